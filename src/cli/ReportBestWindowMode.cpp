/*
 * Runs the --best-window command: reads the span and the chart request from the options, opens the
 * database, finds the best-window table and prints it as tab-separated or aligned text. With
 * --chart the chosen line is drawn to its file and the text is held by ReportOutputs, so that both
 * are committed together; without it the text goes straight to standard output. Mistakes in the
 * span or the chart request exit with ReportBadCommandLine before the database is opened; a
 * --provider that is not in the table does so after the query.
 */
#include "cli/ReportModes.h"

#include "audit/BestWindowChart.h"
#include "audit/BestWindowTable.h"
#include "base/BresolanError.h"
#include "cli/BestWindowText.h"
#include "cli/ConsoleText.h"
#include "cli/ReportCommand.h"
#include "cli/ReportInterrupts.h"
#include "cli/ReportOutputs.h"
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
    // checkBestWindowRequest receives each day or nullopt and throws for a missing one, which the
    // dereferences below depend on.
    checkBestWindowRequest(day(from), day(to), *options.bestWindow);
    return {from->date(), to->date()};
}

// The lines --chart needs kept: the practice's, and the one provider's when --provider is given
// (once: a chart shows one line).
CurveRequest chartCurves(const ReportOptions &options)
{
    // Without --chart no extra lines are kept.
    if (!options.chartFile)
        return {};
    if (options.providers.size() > 1)
        throw BresolanError(QStringLiteral("--chart draws one line: give --provider once"));
    if (options.providers.isEmpty())
        return {CurveRequest::Lines::Practice};
    return {CurveRequest::Lines::PracticeAndOne, options.providers.first()};
}

// The line --chart draws: the practice's, or that of --provider's ID.
const BestWindowLine &chartLine(const BestWindowTable &table, const ReportOptions &options)
{
    // With no --provider the practice line matches; otherwise only a provider line whose addrId
    // equals the one given.
    for (const BestWindowLine &line : table.lines)
        if (options.providers.isEmpty() ? line.practice : !line.practice && line.addrId == options.providers.first())
            return line;
    throw BresolanError(QStringLiteral("provider %1 is not a line of the table").arg(options.providers.first()));
}

// The table for standard output and the chart to its file, put in place together.
int writeWithChart(const ReportRun &run, const BestWindowTable &table, const QString &text)
{
    const ReportOptions &options = run.options;
    const BestWindowLine *line = nullptr;
    try {
        line = &chartLine(table, options);
    } catch (const BresolanError &e) {
        // A provider absent from the table is a command-line mistake, reported before anything is
        // written.
        printText(run.err, QStringLiteral("bresolan-report: %1\n").arg(e.message()));
        return ReportBadCommandLine;
    }
    ReportOutputs outputs(run.interrupts, run.out, run.err);
    try {
        const auto date = [&](const QDate &day) {
            // Chart dates follow the text: ISO with --tsv, the regional short date otherwise.
            return options.tsv ? day.toString(Qt::ISODate) : formatShortDate(day, run.locale);
        };
        // The chart is written before the text is held; a BresolanError from either returns before
        // commit().
        writeShareChart(bestWindowChart(table, *line, date), *options.chartFile, kShareChartFileSize);
        outputs.holdForStandardOutput(text.toLocal8Bit());
    } catch (const BresolanError &e) {
        // After a signal, fail() returns the signal's exit code instead of ReportOutputFailed.
        return run.interrupts.fail(run.err, errorReportText(e.message()), ReportOutputFailed);
    }
    return outputs.commit();
}

} // namespace

int runBestWindowMode(const ReportRun &run)
{
    const ReportOptions &options = run.options;
    std::pair<QDate, QDate> span;
    CurveRequest curves;
    try {
        span = bestWindowSpan(options, run.locale);
        curves = chartCurves(options);
    } catch (const BresolanError &e) {
        printText(run.err, QStringLiteral("bresolan-report: %1\n").arg(e.message()));
        return ReportBadCommandLine;
    }
    ReportSource source;
    // open() gives an exit status when the database cannot be used, nullopt once it is open.
    if (const auto status = source.open(options, run.programFolder, run.interrupts, run.err))
        return *status;
    BestWindowTable table;
    try {
        // Only the first character of the locale's decimal point is passed on.
        table = findBestWindowTable(source.connection(), span.first, span.second, *options.bestWindow, options.basis,
                                    options.all, run.locale.decimalPoint().at(0), curves);
    } catch (const BresolanError &e) {
        return run.interrupts.fail(run.err, errorReportText(e.message()), ReportQueryFailed);
    }
    // Ends the cancelling; a signal during the query gives 128 plus its number here instead of a
    // result.
    if (const auto status = run.interrupts.settle(run.err))
        return *status;
    const QString text = options.tsv ? bestWindowTabSeparated(table) : bestWindowAligned(table, run.locale);
    if (options.chartFile)
        return writeWithChart(run, table, text);
    // Without a chart the text is printed directly, not through ReportOutputs; a stream error
    // shows only after the flush, and the run then exits with ReportOutputFailed.
    printText(run.out, text);
    std::fflush(run.out);
    if (std::ferror(run.out)) {
        printText(run.err, QStringLiteral("bresolan-report: standard output could not be written\n"));
        return ReportOutputFailed;
    }
    return ReportDone;
}

} // namespace bresolan
