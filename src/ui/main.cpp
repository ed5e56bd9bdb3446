// Bresolan: per-provider Medicaid visit shares from the practice's billing database.
#include "base/BresolanError.h"
#include "base/TemporaryPaths.h"
#include "db/RestoreFolders.h"
#include "db/RestoreWorker.h"
#include "ui/qelUpdater.h"
#include "ui/ServerTaskRunner.h"
#include "ui/TerminationSignals.h"

#include <QApplication>

#include <cstdio>

using namespace bresolan;

int main(int argc, char *argv[])
{
    // Started again as the restore worker of a backup (RestoreWorker.h): nothing else runs.
    if (const int workerStatus = runRestoreWorkerIfAsked(argc, argv); workerStatus >= 0)
        return workerStatus;
    // The program takes no arguments: the application sees only the program's name, so that
    // Qt's own options (-reverse, -style, -platform, ...) change nothing.
    static char fallbackName[] = "Bresolan";
    int applicationArgc = 1;
    char *applicationArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    QApplication application(applicationArgc, applicationArgv);

    // The copies that killed runs of either program left behind go first.
    removeStaleCopiesAtStart();

    int result = 0;
    {
        TfrmDatabaseUpdate frmDatabaseUpdate;
        // SIGTERM and SIGINT close the window as the user would; the connection detaches when the
        // window goes, and the program ends with status 0.
        TerminationSignals terminationSignals([&frmDatabaseUpdate] {
            frmDatabaseUpdate.close();
            QCoreApplication::quit();
        });
        frmDatabaseUpdate.show();
        result = application.exec();
    }
    // Closing abandoned a task that has not returned: its thread is still inside the client
    // library, so the program removes the temporary files and folders the task made (a pack
    // being written, say) and leaves without running the library's or Qt's destructors.
    if (ServerTaskRunner::runningWorkers() > 0) {
        TemporaryPaths::abandonAndExit(result, {}, [] { std::fflush(nullptr); });
    }
    return result;
}
