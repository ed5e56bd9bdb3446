// Bresolan: per-provider Medicaid visit shares from the practice's billing database.
#include "TerminationSignals.h"
#include "qelUpdater.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The program takes no arguments: the application sees only the program's name, so that
    // Qt's own options (-reverse, -style, -platform, ...) change nothing.
    static char fallbackName[] = "Bresolan";
    int applicationArgc = 1;
    char *applicationArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    QApplication application(applicationArgc, applicationArgv);

    TfrmDatabaseUpdate frmDatabaseUpdate;
    // SIGTERM and SIGINT close the window as the user would; the connection detaches when the
    // window goes, and the program ends with status 0.
    TerminationSignals terminationSignals([&frmDatabaseUpdate] {
        frmDatabaseUpdate.close();
        QCoreApplication::quit();
    });
    frmDatabaseUpdate.show();
    return application.exec();
}
