#include "AuditPackCommand.h"

#include "AuditPackVerifier.h"
#include "AuditPackWriter.h"
#include "BresolanError.h"
#include "ConsoleText.h"
#include "DatabaseConnection.h"
#include "DateText.h"
#include "ErrorReport.h"
#include "ReportCommand.h"
#include "ReportInterrupts.h"
#include "StartupSequence.h"

namespace {

std::optional<QDate> packDate(const QString &text, const QLocale &locale)
{
    const std::optional<QDateTime> value = parseDateText(text, locale);
    return value ? std::optional<QDate>(value->date()) : std::nullopt;
}

} // namespace

int runAuditPack(DatabaseConnection &connection, const ReportOptions &options, const QLocale &locale, std::FILE *out,
                 std::FILE *err, ReportInterrupts &interrupts)
{
    PackParameters parameters;
    parameters.all = options.all;
    parameters.locale = locale;
    try {
        parameters.from = packDate(options.from, locale);
        parameters.to = packDate(options.to, locale);
        const AuditManifest manifest = writeAuditPack(connection, parameters, *options.auditPack,
                                                      QStringLiteral("bresolan-report"),
                                                      [&](const QString &column) { printText(err, leftOutColumnNotice(column)); },
                                                      [&interrupts] { return interrupts.interrupted(); },
                                                      [&interrupts] { return interrupts.decideUnlessInterrupted(); });
        // Decided: the pack is in place and whole; a later signal changes nothing.
        printText(out, QStringLiteral("audit pack written to %1 (%2 providers, %3 visits)\n")
                       .arg(*options.auditPack).arg(manifest.providers.size()).arg(manifest.visits));
        std::fflush(out);
        interrupts.reported();
        return ReportDone;
    } catch (const PackWriteFailure &e) {
        return interrupts.fail(err, errorReportText(e.message), ReportOutputFailed);
    } catch (const BresolanError &e) {
        return interrupts.fail(err, errorReportText(e.message()), ReportQueryFailed);
    }
}

int runVerifyPack(const ReportOptions &options, std::FILE *out, std::FILE *err, ReportInterrupts &interrupts)
{
    const PackCheck check = checkPackFiles(*options.verifyPack);
    if (!check.manifest) {
        printText(out, check.failure.report);
        return ReportPackAltered;
    }
    DatabaseConnection connection;
    // The database given on the command line, else the one the pack was read from.
    std::optional<QString> failure;
    if (options.configFile) {
        failure = openPracticeDatabase(connection, *options.configFile);
    } else {
        try {
            connection.setDatabaseName(options.database.value_or(check.manifest->databaseName));
            connection.connect();
        } catch (const BresolanError &e) {
            failure = e.message();
        }
    }
    interrupts.reassert(); // the attach was the client library's first call
    if (failure)
        return interrupts.fail(err, openingFailedText() + u'\n' + *failure, ReportOpenFailed);
    const ReportInterrupts::Cancelling cancelling(interrupts, connection);
    try {
        const PackVerification result = compareWithDatabase(connection, *options.verifyPack, *check.manifest);
        if (const auto status = interrupts.settle(err))
            return *status;
        printText(out, result.report);
        return result.outcome == PackVerification::Intact ? ReportDone : ReportFiguresDiffer;
    } catch (const BresolanError &e) {
        return interrupts.fail(err, errorReportText(e.message()), ReportQueryFailed);
    }
}
