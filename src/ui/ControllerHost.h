#pragma once
// What a controller of the grid's context menu uses of the main window: the window itself (the
// parent of its dialogs, its grid and date fields), the session the server's work shares, the
// runner that does that work, and the window's error boundary. The window makes one for each
// controller and outlives them all.

#include "ui/AuditPackTasks.h"
#include "ui/PracticeSession.h"
#include "ui/ServerTaskRunner.h"

#include <memory>

namespace bresolan {

class TfrmDatabaseUpdate;

struct ControllerHost
{
    TfrmDatabaseUpdate &window;
    std::shared_ptr<PracticeSession> session;
    ServerTaskRunner &server;
    ErrorBoundary boundary; // runs a handler's work and shows any failure in the default error report
    QString programFolder;  // where telvosetup.ini is (how packs are signed and checked)
};

} // namespace bresolan
