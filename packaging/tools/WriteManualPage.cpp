// Build tool: writes the manual page bresolan-report(1) to the file named by its argument.
#include "cli/ReportManualPage.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

using namespace bresolan;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // QCoreApplication::arguments() counts the program's own name, so a size of 2 means exactly
    // one argument, the output path.
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bresolan-manual-page OUTPUT\n");
        return 1;
    }
    QSaveFile file(arguments.at(1));
    const QByteArray page = reportManualPage().toUtf8();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, a short write or a failed commit leaves any earlier page in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit()) {
        std::fprintf(stderr, "bresolan-manual-page: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
