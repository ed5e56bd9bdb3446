#pragma once
// What a controller of the grid's context menu uses of the main window: the window as GridWindow
// (the parent of its dialogs, the grid's figures and current row, the dates), the session the
// server's work shares, the runner that does that work, and the window's error boundary. The
// window makes one for each controller and outlives them all. A controller adds its own entries
// to the menu (addEntries).

#include "ui/AuditPackTasks.h"
#include "ui/GridWindow.h"
#include "ui/PracticeSession.h"
#include "ui/ServerTaskRunner.h"

#include <memory>

namespace bresolan {

struct ControllerHost
{
    GridWindow &window;
    std::shared_ptr<PracticeSession> session;
    ServerTaskRunner &server;
    ErrorBoundary boundary; // runs a handler's work and shows any failure in the default error report
    QString programFolder;  // where telvosetup.ini is (how packs are signed and checked)
};

} // namespace bresolan
