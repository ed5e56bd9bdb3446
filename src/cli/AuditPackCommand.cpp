/*
 * Runs the two pack commands of bresolan-report, writing a pack over an attached connection and
 * verifying one, and turns each outcome into an exit status. runAuditPack gives writeAuditPack
 * callbacks that ask ReportInterrupts whether to stop, plus an announce that prints the line while
 * a take-back is registered. runVerifyPack checks the pack's files, then compares them with a
 * database opened through ReportSource unless offline. packSealer builds the signing settings from
 * the options.
 */
#include "cli/AuditPackCommand.h"

#include "audit/AuditPackVerifier.h"
#include "audit/AuditPackWriter.h"
#include "base/BresolanError.h"
#include "base/SystemReason.h"
#include "cli/BackupRestore.h"
#include "cli/ConsoleText.h"
#include "cli/ReportCommand.h"
#include "cli/ReportInterrupts.h"
#include "cli/ReportSource.h"
#include "db/DatabaseConnection.h"
#include "db/RestoredCopy.h"
#include "signing/PackSeal.h"
#include "startup/ErrorReport.h"
#include "startup/StartupSequence.h"
#include "stats/DateText.h"

#include <cerrno>

namespace bresolan {

namespace {

// The date field's value as the refresh reads it, time of day included.
std::optional<QDateTime> packDate(const QString &text, const QLocale &locale)
{
    return parseDateText(text, locale);
}

} // namespace

std::shared_ptr<const ManifestSealer> packSealer(const ReportOptions &options)
{
    // Trust files alone do not ask for a sealer; any of key, certificate, timestamp URL or
    // timestampOptional does, and an option not given becomes an empty string below.
    if (!options.signKey && !options.signCert && !options.timestampUrl && !options.timestampOptional)
        return nullptr;
    PackSigningSettings settings;
    settings.keyFile = options.signKey.value_or(QString());
    settings.certificateFile = options.signCert.value_or(QString());
    settings.timestampUrl = options.timestampUrl.value_or(QString());
    settings.trustTsaFile = options.trustTsa.value_or(QString());
    settings.trustCaFile = options.trustCa.value_or(QString());
    settings.timestampOptional = options.timestampOptional;
    return std::make_shared<const ManifestSealer>(settings);
}

int runAuditPack(DatabaseConnection &connection, const ReportOptions &options, const QLocale &locale,
                 const std::optional<PackBackupSource> &backup, std::shared_ptr<const ManifestSealer> sealer,
                 std::FILE *out, std::FILE *err, ReportInterrupts &interrupts)
{
    PackParameters parameters;
    parameters.backup = backup;
    parameters.sealer = std::move(sealer);
    parameters.sealNotice = [&](const QString &notice) {
        printText(err, QStringLiteral("bresolan-report: the pack has no timestamp: %1\n").arg(notice));
    };
    parameters.all = options.all;
    parameters.locale = locale;
    try {
        parameters.from = packDate(options.from, locale);
        parameters.to = packDate(options.to, locale);
        // In place: the line is printed and the pack stays, or the pack goes again (also when a
        // signal comes while a full pipe holds the line up); a signal after the line changes
        // nothing.
        const PackAnnounce announce = [&](const AuditManifest &manifest, const std::function<void()> &takeBack) {
            interrupts.undoable(takeBack);
            const bool printed = interrupts.writeThenKeep(
                out, QStringLiteral("audit pack written to %1 (%2 providers, %3 visits)\n")
                         .arg(*options.auditPack).arg(manifest.providers.size()).arg(manifest.visits)
                         .toLocal8Bit());
            if (printed)
                return true;
            // errno is taken at once, before undoable() and printText() can change it.
            const int error = errno;
            // The take-back is withdrawn before answering false, so no later interrupt calls it.
            interrupts.undoable({});
            printText(err, QStringLiteral("bresolan-report: standard output could not be written: %1; the audit pack \"%2\" was not left\n")
                               .arg(systemReason(error), *options.auditPack));
            return false;
        };
        // writeAuditPack gets four callbacks: a notice per left-out column, a check whether an
        // interrupt came, the decision asked of ReportInterrupts, and the announce above.
        writeAuditPack(connection, parameters, *options.auditPack, QStringLiteral("bresolan-report"),
                       [&](const QString &column) { printText(err, leftOutColumnNotice(column)); },
                       [&interrupts] { return interrupts.interrupted(); },
                       [&interrupts] { return interrupts.decideUnlessInterrupted(); }, announce);
        interrupts.reported();
        return ReportDone;
    } catch (const PackAnnounceFailure &) {
        // No line is added here, unlike the two handlers below.
        return ReportOutputFailed;
    } catch (const PackWriteFailure &e) {
        // Caught ahead of the general BresolanError handler, so an output failure gives
        // ReportOutputFailed where a database error gives ReportQueryFailed.
        return interrupts.fail(err, errorReportText(e.message()), ReportOutputFailed);
    } catch (const BresolanError &e) {
        return interrupts.fail(err, errorReportText(e.message()), ReportQueryFailed);
    }
}

int runVerifyPack(const ReportOptions &options, const QString &programFolder, std::FILE *out, std::FILE *err,
                  ReportInterrupts &interrupts)
{
    // What was printed must reach standard output whole, like every other output.
    const auto printed = [&](const QString &text, int status) {
        printText(out, text);
        std::fflush(out);
        if (std::ferror(out)) {
            printText(err, QStringLiteral("bresolan-report: standard output could not be written\n"));
            return int(ReportOutputFailed);
        }
        return status;
    };
    TrustAnchors anchors;
    // Without --trust-ca or --trust-tsa the default TrustAnchors is used; an unusable trust file
    // counts as a bad command line.
    if (options.trustCa || options.trustTsa) {
        try {
            anchors = TrustAnchors(options.trustCa.value_or(QString()), options.trustTsa.value_or(QString()));
        } catch (const BresolanError &e) {
            printText(err, QStringLiteral("bresolan-report: %1\n").arg(e.message()));
            return ReportBadCommandLine;
        }
    }
    const PackCheck check = checkPackFiles(*options.verifyPack, anchors);
    // With no manifest the failure report goes to standard output; only an Unreadable outcome maps
    // to ReportPackUnreadable, every other one to ReportPackAltered.
    if (!check.manifest)
        return printed(check.failure.report,
                       check.failure.outcome == PackVerification::Unreadable ? ReportPackUnreadable : ReportPackAltered);
    // Offline stops after the file checks, with the check's notes on the lines after the summary.
    if (options.offline)
        return printed(QStringLiteral("pack intact (%1 providers, %2 visits); not compared with a database\n")
                               .arg(check.manifest->providers.size())
                               .arg(check.manifest->visits)
                           + check.notes.join(u'\n') + u'\n',
                       ReportDone);
    // The database the program is configured for, the one given or the backup's copy: never the
    // one the pack names, which is information from a file of unknown origin, not a place to
    // log in to.
    ReportSource source;
    // open() returns a status when the source cannot be used; it is passed on as it is.
    if (const auto status = source.open(options, programFolder, interrupts, err))
        return *status;
    // Empty unless the database is a copy restored from --backup, whose description the result
    // then names.
    const QString comparedWith = source.restored() ? source.restored()->description() : QString();
    try {
        const PackVerification result = compareWithDatabase(source.connection(), check, comparedWith);
        // An interrupt during the comparison wins over its result.
        if (const auto status = interrupts.settle(err))
            return *status;
        // Intact gives ReportDone, FiguresChanged gives ReportFiguresDiffer, Unreadable gives
        // ReportPackUnreadable, and any other outcome gives ReportPackAltered.
        return printed(result.report, result.outcome == PackVerification::Intact           ? ReportDone
                                      : result.outcome == PackVerification::FiguresChanged ? ReportFiguresDiffer
                                      : result.outcome == PackVerification::Unreadable     ? ReportPackUnreadable
                                                                                            : ReportPackAltered);
    } catch (const BresolanError &e) {
        return interrupts.fail(err, errorReportText(e.message()), ReportQueryFailed);
    }
}

} // namespace bresolan
