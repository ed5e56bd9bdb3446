// bresolan-report: the window's figures without a window.
#include "base/BlockedSignals.h"
#include "base/FileNameBytes.h"
#include "base/TemporaryPaths.h"
#include "cli/ReportCommand.h"
#include "cli/ReportOptions.h"
#include "db/RestoreFolders.h"
#include "db/RestoreWorker.h"

#include <QGuiApplication>

#include <cstdio>
#include <memory>

using namespace bresolan;

namespace {

QtMessageHandler qtHandler = nullptr;

// The offscreen platform asks for the session's runtime folder, which a scheduled or remote run
// has none of; Qt's warning about that says nothing about the report, so it is left out.
void withoutRuntimeFolderWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    qtHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    // Started again as the restore worker of a backup (RestoreWorker.h): nothing else runs.
    if (const int workerStatus = runRestoreWorkerIfAsked(argc, argv); workerStatus >= 0)
        return workerStatus;
    // INT, TERM, HUP and QUIT reach the run only as data for its signal watcher: blocked here,
    // before any thread starts, so that no thread of a library takes one through a handler while
    // the run decides whether its outputs stay.
    BlockedSignals::blockFromNowOn();
    // The copies that killed runs of either program left behind go first, whatever this run does.
    removeStaleCopiesAtStart();
    // File names are taken byte for byte, also those that are not valid UTF-8.
    const auto argumentsOf = [](int count, char **values) {
        QStringList arguments;
        for (int i = 1; i < count; ++i)
            arguments << fileNameText(values[i]);
        return arguments;
    };
    // Only the options that draw (the option table marks them) need fonts and a paint engine; the
    // report never shows a window.
    std::unique_ptr<QCoreApplication> application;
    if (reportNeedsFonts(argumentsOf(argc, argv))) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qtHandler = qInstallMessageHandler(withoutRuntimeFolderWarning);
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    const int status = runReportCommand(argumentsOf(argc, argv), QCoreApplication::applicationDirPath(), QLocale::system(), stdout, stderr);
    // Whatever is still listed for removal (nothing, when every part cleaned up after itself)
    // goes before the process does.
    TemporaryPaths::abandon();
    return status;
}
