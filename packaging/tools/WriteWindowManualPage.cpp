// Build tool: writes the manual page bresolan(1) to the file named by its first argument, for the
// program installed in the folder named by its second.
#include "WindowManualPage.h"

#include <QApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: bresolan-window-manual-page OUTPUT PROGRAM_FOLDER\n");
        return 1;
    }
    QSaveFile file(arguments.at(1));
    const QByteArray page = windowManualPage(arguments.at(2)).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit()) {
        std::fprintf(stderr, "bresolan-window-manual-page: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
