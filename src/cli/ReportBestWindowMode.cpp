#include "cli/ReportModes.h"

#include "audit/BestWindowTable.h"
#include "base/BresolanError.h"
#include "cli/BestWindowText.h"
#include "cli/ConsoleText.h"
#include "cli/ReportCommand.h"
#include "cli/ReportInterrupts.h"
#include "cli/ReportSource.h"
#include "startup/ErrorReport.h"
#include "stats/DateText.h"

namespace bresolan {

namespace {

// The span of --best-window as days: an empty date, an unreadable one, a span shorter than the
// window throw BresolanError with the reason.
std::pair<QDate, QDate> bestWindowSpan(const ReportOptions &options, const QLocale &locale)
{
    const std::optional<QDateTime> from = parseDateText(options.from, locale);
    const std::optional<QDateTime> to = parseDateText(options.to, locale);
    const auto day = [](const std::optional<QDateTime> &t) { return t ? std::optional<QDate>(t->date()) : std::nullopt; };
    checkBestWindowRequest(day(from), day(to), *options.bestWindow);
    return {from->date(), to->date()};
}

} // namespace

int runBestWindowMode(const ReportRun &run)
{
    const ReportOptions &options = run.options;
    std::pair<QDate, QDate> span;
    try {
        span = bestWindowSpan(options, run.locale);
    } catch (const BresolanError &e) {
        printText(run.err, QStringLiteral("bresolan-report: %1\n").arg(e.message()));
        return ReportBadCommandLine;
    }
    ReportSource source;
    if (const auto status = source.open(options, run.programFolder, run.interrupts, run.err))
        return *status;
    BestWindowTable table;
    try {
        table = findBestWindowTable(source.connection(), span.first, span.second, *options.bestWindow, options.basis,
                                    options.all, run.locale.decimalPoint().at(0));
    } catch (const BresolanError &e) {
        return run.interrupts.fail(run.err, errorReportText(e.message()), ReportQueryFailed);
    }
    if (const auto status = run.interrupts.settle(run.err))
        return *status;
    printText(run.out, options.tsv ? bestWindowTabSeparated(table) : bestWindowAligned(table, run.locale));
    std::fflush(run.out);
    if (std::ferror(run.out)) {
        printText(run.err, QStringLiteral("bresolan-report: standard output could not be written\n"));
        return ReportOutputFailed;
    }
    return ReportDone;
}

} // namespace bresolan
