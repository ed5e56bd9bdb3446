#include "cli/ReportModes.h"

#include "base/BresolanError.h"
#include "base/FileWriteError.h"
#include "base/ReplacingFile.h"
#include "cli/ReportCommand.h"
#include "cli/ConsoleText.h"
#include "cli/ReportInterrupts.h"
#include "cli/ReportOutputs.h"
#include "cli/ReportSource.h"
#include "cli/TextTable.h"
#include "cli/VisitsOutput.h"
#include "db/ReadSnapshot.h"
#include "grid/ResultsTable.h"
#include "startup/ErrorReport.h"
#include "stats/RefreshResults.h"
#include "stats/VisitQuery.h"

#include <memory>

namespace bresolan {

namespace {

// Every output's place is checked before the database is read: a temporary file is made beside
// each (the visit list's is kept for writing). Throws BresolanError as writing would.
std::unique_ptr<VisitsOutput> checkOutputPlaces(const ReportOptions &options, ReportOutputs &outputs, std::FILE *err)
{
    // A trial file that stays is named, not left behind in silence.
    const auto tryPlace = [err](const QString &file) {
        if (const QString left = ReplacingFile(file).discard(); !left.isEmpty())
            printText(err, QStringLiteral("bresolan-report: %1: remove it by hand\n").arg(left));
    };
    for (const std::optional<QString> &file : {options.csvFile, options.pdfFile})
        if (file && *file != QStringLiteral("-"))
            tryPlace(*file);
    if (options.xlsFile) {
        try {
            tryPlace(*options.xlsFile);
        } catch (const FileWriteError &e) {
            // As the export says it, then which file and why.
            throw BresolanError(QStringLiteral("Can't create the export output file.\n") + e.message());
        }
    }
    if (!options.visitsFile)
        return nullptr;
    return std::make_unique<VisitsOutput>(*options.visitsFile,
                                          [&outputs](QByteArrayView bytes) { outputs.holdForStandardOutput(bytes); }, err);
}

} // namespace

int runGridMode(const ReportRun &run)
{
    const ReportOptions &options = run.options;
    ReportInterrupts &interrupts = run.interrupts;
    ReportSource source;
    if (const auto status = source.open(options, run.programFolder, interrupts, run.err))
        return *status;

    ResultsTable table;
    table.setLocale(run.locale);
    if (!options.all)
        installRenderedVisitFilter(table.filter());
    // Every output is written under a temporary name; commit() puts them all in place, or none.
    ReportOutputs outputs(interrupts, run.out, run.err);
    std::unique_ptr<VisitsOutput> visits;
    try {
        visits = checkOutputPlaces(options, outputs, run.err);
    } catch (const BresolanError &e) {
        return interrupts.fail(run.err, errorReportText(e.message()), ReportOutputFailed);
    }
    VisitQuery query(source.connection());
    {
        // The figures and the visits come from one moment of the archive.
        ReadSnapshot snapshot(source.connection());
        try {
            refreshResults(query, options.from, options.to, run.locale);
        } catch (const BresolanError &e) {
            return interrupts.fail(run.err, errorReportText(e.message()), ReportQueryFailed);
        }
        table.setRows(query.rows());
        if (visits)
            if (const auto status = writeVisitList(run, source.connection(), table, *visits))
                return *status;
    }
    if (const auto status = interrupts.settle(run.err))
        return *status;
    const GridSnapshot grid = table.snapshot();
    try {
        outputs.writeGridFiles(grid, options, run.locale);
        // The table goes to standard output unless an output took it.
        if (options.csvFile != QStringLiteral("-") && options.visitsFile != QStringLiteral("-"))
            outputs.holdForStandardOutput((options.tsv ? tabSeparatedText(grid) : alignedText(grid)).toLocal8Bit());
    } catch (const BresolanError &e) {
        return interrupts.fail(run.err, errorReportText(e.message()), ReportOutputFailed);
    }
    return outputs.commit();
}

} // namespace bresolan
