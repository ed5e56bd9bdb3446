/*
 * Writes the --visits list for one report run. It picks the providers from the table, then streams
 * the visit query's lines into the output. The output is committed only after the whole list has
 * been read, and every failure becomes the run's exit status.
 */
#include "cli/ReportModes.h"

#include "audit/VisitListQuery.h"
#include "base/BresolanError.h"
#include "base/FileWriteError.h"
#include "cli/ConsoleText.h"
#include "cli/ReportCommand.h"
#include "cli/ReportInterrupts.h"
#include "cli/VisitsOutput.h"
#include "startup/ErrorReport.h"
#include "stats/DateText.h"

namespace bresolan {

std::optional<int> writeVisitList(const ReportRun &run, DatabaseConnection &connection, const ResultsTable &table,
                                  VisitsOutput &visits)
{
    std::vector<VisitProvider> providers;
    try {
        // A --provider ID that is not a row of the table is reported as a command-line error
        // before any query runs.
        providers = visitProviders(table, run.options.providers);
    } catch (const BresolanError &e) {
        printText(run.err, QStringLiteral("bresolan-report: %1\n").arg(e.message()));
        return ReportBadCommandLine;
    }
    ReportInterrupts &interrupts = run.interrupts;
    try {
        // The stop callback asks the interrupts at every line, so Ctrl-C or SIGTERM ends the
        // listing and the run exits with ReportQueryFailed.
        VisitListQuery list(connection);
        // The texts were read as dates by the refresh just now.
        if (!visits.read(list, parseDateText(run.options.from, run.locale), parseDateText(run.options.to, run.locale),
                         providers, [&interrupts] { return interrupts.interrupted(); }))
            return interrupts.fail(run.err, errorReportText(QStringLiteral("The visit list was stopped")), ReportQueryFailed);
        // Reached only after a full read, so a stopped or failed listing never puts its file in
        // place.
        visits.commit();
    } catch (const FileWriteError &e) {
        // Write failures end with ReportOutputFailed. Read failures, caught below, end with
        // ReportQueryFailed.
        return interrupts.fail(run.err, errorReportText(e.message()), ReportOutputFailed);
    } catch (const BresolanError &e) {
        return interrupts.fail(run.err, errorReportText(e.message()), ReportQueryFailed);
    }
    // nullopt tells the caller the list was written.
    return std::nullopt;
}

} // namespace bresolan
