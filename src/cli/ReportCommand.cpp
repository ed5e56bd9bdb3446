#include "cli/ReportCommand.h"

#include "base/BresolanError.h"
#include "base/ProgramVersion.h"
#include "cli/ConsoleText.h"
#include "cli/OutputTargets.h"
#include "cli/ReportInterrupts.h"
#include "cli/ReportModes.h"
#include "cli/ReportOptions.h"

#include <exception>

namespace bresolan {

namespace {

int runMode(const ReportRun &run)
{
    if (run.options.bestWindow)
        return runBestWindowMode(run);
    if (run.options.verifyPack)
        return runVerifyPackMode(run);
    if (run.options.auditPack)
        return runWritePackMode(run);
    return runGridMode(run);
}

} // namespace

int runReportCommand(const QStringList &arguments, const QString &programFolder, const QLocale &locale,
                     std::FILE *out, std::FILE *err)
{
    if (arguments.contains(QStringLiteral("--help"))) {
        printText(out, reportUsage());
        return ReportDone;
    }
    if (arguments.contains(QStringLiteral("--version"))) {
        printText(out, programVersionText(QStringLiteral("bresolan-report")) + u'\n');
        return ReportDone;
    }
    ReportOptions options;
    try {
        options = parseReportOptions(arguments, locale);
        checkOutputTargets(options, programFolder);
    } catch (const BresolanError &e) {
        printText(err, QStringLiteral("bresolan-report: %1\n\n%2").arg(e.message(), reportUsage()));
        return ReportBadCommandLine;
    }
    // Ctrl-C or SIGTERM cancels the statement and ends the command with 130 or 143, writing no
    // output, in every mode.
    ReportInterrupts interrupts;
    try {
        return runMode(ReportRun{options, programFolder, locale, out, err, interrupts});
    } catch (const std::exception &e) {
        // Not one of the program's own failures. Caught here so that the objects that hold what
        // the run made (temporary files, a restored copy) have removed it by now.
        return interrupts.fail(err, QStringLiteral("bresolan-report: %1").arg(QString::fromLocal8Bit(e.what())), ReportOutputFailed);
    } catch (...) {
        return interrupts.fail(err, QStringLiteral("bresolan-report: unexpected failure"), ReportOutputFailed);
    }
}

} // namespace bresolan
