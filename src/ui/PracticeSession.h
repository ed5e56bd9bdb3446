#pragma once
// What the window's server work touches: the connection conMain and the statement qryAT. The
// window and each running task share it, so that a task abandoned at closing (an attach that
// never returns) still has them when the client library finally returns.

#include "DatabaseConnection.h"
#include "VisitQuery.h"

struct PracticeSession
{
    DatabaseConnection conMain;
    VisitQuery qryAT{conMain};
};
