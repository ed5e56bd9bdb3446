#pragma once
// The manual page bresolan-report(1), in roff (man macros), made from the tables that also
// make --help's text (ReportOptionTable.h).

#include <QString>

namespace bresolan {

QString reportManualPage();

} // namespace bresolan
