#include "ReportCommand.h"

#include "AuditManifest.h"
#include "AuditPackCommand.h"
#include "BackupRestore.h"
#include "BestWindowTable.h"
#include "BestWindowText.h"
#include "BresolanError.h"
#include "ConsoleText.h"
#include "DatabaseConnection.h"
#include "DateText.h"
#include "ErrorReport.h"
#include "ProgramVersion.h"
#include "RefreshResults.h"
#include "ReportOptions.h"
#include "ReportInterrupts.h"
#include "ReportOutputs.h"
#include "PackSeal.h"
#include "ReplacingFile.h"
#include "ReadSnapshot.h"
#include "RestoredCopy.h"
#include "ResultsTable.h"
#include "StartupSequence.h"
#include "TextTable.h"
#include "VisitListQuery.h"
#include "VisitQuery.h"
#include "VisitsOutput.h"

#include <QCryptographicHash>

namespace {

// Attaches to the restored copy, the configured or the given database; the failure's text, if any.
std::optional<QString> openDatabase(DatabaseConnection &connection, const ReportOptions &options,
                                    const QString &programFolder, const RestoredCopy *restored = nullptr)
{
    if (!options.database && !restored)
        return openPracticeDatabase(connection, options.configFile.value_or(configurationPath(programFolder)));
    try {
        connection.setDatabaseName(restored ? restored->databaseName() : *options.database);
        connection.connect();
    } catch (const BresolanError &e) {
        return e.message();
    }
    return std::nullopt;
}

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

int runBestWindow(const ReportOptions &options, const QString &programFolder, const QLocale &locale, std::FILE *out,
                  std::FILE *err, ReportInterrupts &interrupts)
{
    std::pair<QDate, QDate> span;
    try {
        span = bestWindowSpan(options, locale);
    } catch (const BresolanError &e) {
        printText(err, QStringLiteral("bresolan-report: %1\n").arg(e.message()));
        return ReportBadCommandLine;
    }
    std::unique_ptr<RestoredCopy> restored; // outlives the connection to it
    DatabaseConnection connection;
    if (options.backup) {
        auto copy = restoreBackupForRun(*options.backup, interrupts, err);
        if (const int *status = std::get_if<int>(&copy))
            return *status;
        restored = std::move(std::get<std::unique_ptr<RestoredCopy>>(copy));
    }
    const std::optional<QString> openFailure = openDatabase(connection, options, programFolder, restored.get());
    interrupts.reassert(); // the attach was the client library's first call
    if (openFailure)
        return interrupts.fail(err, openingFailedText() + u'\n' + *openFailure, ReportOpenFailed);
    const ReportInterrupts::Cancelling cancelling(interrupts, connection);
    BestWindowTable table;
    try {
        table = findBestWindowTable(connection, span.first, span.second, *options.bestWindow, options.basis,
                                    options.all, locale.decimalPoint().at(0));
    } catch (const BresolanError &e) {
        return interrupts.fail(err, errorReportText(e.message()), ReportQueryFailed);
    }
    if (const auto status = interrupts.settle(err))
        return *status;
    printText(out, options.tsv ? bestWindowTabSeparated(table) : bestWindowAligned(table, locale));
    std::fflush(out);
    if (std::ferror(out)) {
        printText(err, QStringLiteral("bresolan-report: standard output could not be written\n"));
        return ReportOutputFailed;
    }
    return ReportDone;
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
    } catch (const BresolanError &e) {
        printText(err, QStringLiteral("bresolan-report: %1\n\n%2").arg(e.message(), reportUsage()));
        return ReportBadCommandLine;
    }
    // Ctrl-C or SIGTERM cancels the statement and ends the command with 130 or 143, writing no
    // output, in every mode.
    ReportInterrupts interrupts;
    if (options.bestWindow)
        return runBestWindow(options, programFolder, locale, out, err, interrupts);
    if (options.verifyPack)
        return runVerifyPack(options, programFolder, out, err, interrupts);

    // The signing key and certificates are read before anything else is done.
    std::shared_ptr<const ManifestSealer> sealer;
    try {
        sealer = packSealer(options);
    } catch (const BresolanError &e) {
        printText(err, QStringLiteral("bresolan-report: %1\n").arg(e.message()));
        return ReportBadCommandLine;
    }

    std::unique_ptr<RestoredCopy> restored; // outlives the connection to it
    std::optional<PackBackupSource> backupSource; // for a pack's manifest
    DatabaseConnection connection;
    if (options.backup) {
        // A pack records the backup's SHA-256: of the very bytes restored, taken as they are read.
        std::unique_ptr<QCryptographicHash> digest;
        if (options.auditPack)
            digest = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
        auto copy = restoreBackupForRun(*options.backup, interrupts, err, digest.get());
        if (const int *status = std::get_if<int>(&copy))
            return *status;
        restored = std::move(std::get<std::unique_ptr<RestoredCopy>>(copy));
        if (digest)
            backupSource = packBackupSource(*restored, *digest);
    }
    const std::optional<QString> openFailure = openDatabase(connection, options, programFolder, restored.get());
    interrupts.reassert(); // the attach was the client library's first call
    if (openFailure)
        return interrupts.fail(err, openingFailedText() + u'\n' + *openFailure, ReportOpenFailed);
    const ReportInterrupts::Cancelling cancelling(interrupts, connection);

    if (options.auditPack)
        return runAuditPack(connection, options, locale, backupSource, sealer, out, err, interrupts);

    ResultsTable table;
    table.setLocale(locale);
    if (!options.all)
        installRenderedVisitFilter(table.filter());
    VisitQuery query(connection);
    // Every output file is written under a temporary name; the batch puts them all in place at
    // one point, or none.
    ReplacingFileBatch outputs;
    std::unique_ptr<VisitsOutput> visits;
    // Every output's place is checked before the database is read: a temporary file is made
    // beside each (the visit list's is kept for writing).
    try {
        for (const std::optional<QString> &file : {options.csvFile, options.pdfFile})
            if (file && *file != QStringLiteral("-"))
                ReplacingFile probe(*file);
        if (options.xlsFile) {
            try {
                ReplacingFile probe(*options.xlsFile);
            } catch (const FileWriteError &) {
                throw BresolanError(QStringLiteral("Can't create the export output file")); // as the export says it
            }
        }
        if (options.visitsFile)
            visits = std::make_unique<VisitsOutput>(*options.visitsFile, out, err);
    } catch (const VisitsOutput::WriteFailure &e) {
        return interrupts.fail(err, errorReportText(e.message), ReportOutputFailed);
    } catch (const BresolanError &e) {
        return interrupts.fail(err, errorReportText(e.message()), ReportOutputFailed);
    }
    {
        // The figures and the visits come from one moment of the archive.
        ReadSnapshot snapshot(connection);
        try {
            refreshResults(query, options.from, options.to, locale);
        } catch (const BresolanError &e) {
            return interrupts.fail(err, errorReportText(e.message()), ReportQueryFailed);
        }
        table.setRows(query.rows());
        if (options.visitsFile) {
            std::vector<VisitProvider> providers;
            try {
                providers = visitProviders(table, options.providers);
            } catch (const BresolanError &e) {
                printText(err, QStringLiteral("bresolan-report: %1\n").arg(e.message()));
                return ReportBadCommandLine;
            }
            try {
                VisitListQuery list(connection);
                // The texts were read as dates by the refresh just now.
                visits->read(list, parseDateText(options.from, locale), parseDateText(options.to, locale), providers,
                             [&interrupts] { return interrupts.interrupted(); });
                visits->commit();
            } catch (const VisitsOutput::WriteFailure &e) {
                return interrupts.fail(err, errorReportText(e.message), ReportOutputFailed);
            } catch (const BresolanError &e) {
                return interrupts.fail(err, errorReportText(e.message()), ReportQueryFailed);
            }
        }
    }
    if (const auto status = interrupts.settle(err))
        return *status;
    const GridSnapshot grid = table.snapshot();

    try {
        writeReportOutputs(grid, options, locale, out, [&interrupts] { return interrupts.interrupted(); });
        if (!outputs.putInPlace([&interrupts] { return interrupts.decideUnlessInterrupted(); }))
            return *interrupts.settle(err);
    } catch (const BresolanError &e) {
        return interrupts.fail(err, errorReportText(e.message()), ReportOutputFailed);
    }
    // Decided: the outputs are in place, later signals change nothing.
    const bool stdoutTaken = options.csvFile == QStringLiteral("-") || options.visitsFile == QStringLiteral("-");
    if (!stdoutTaken)
        printText(out, options.tsv ? tabSeparatedText(grid) : alignedText(grid));
    std::fflush(out);
    if (std::ferror(out)) {
        printText(err, QStringLiteral("bresolan-report: standard output could not be written\n"));
        return ReportOutputFailed;
    }
    interrupts.reported();
    return ReportDone;
}
