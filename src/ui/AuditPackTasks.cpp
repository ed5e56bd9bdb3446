/*
 * Builds three ServerTask values: one writes an audit pack, one verifies a pack against the
 * session's database, and one verifies a pack against a restored backup. Each task's work lambda
 * runs on the worker and stores its result in a shared_ptr that it shares with the finished
 * lambda. The finished lambda then reads that result and passes text to the caller's callback.
 * When a task does not succeed, a failure is rethrown inside the caller's ErrorBoundary and a
 * cancel is dropped. Both verify tasks share a stop flag with the task, so Esc can also interrupt
 * the reading of the pack's files.
 */
#include "ui/AuditPackTasks.h"

#include "audit/AuditPackVerifier.h"
#include "audit/AuditPackWriter.h"
#include "base/BresolanError.h"
#include "db/CopyReach.h"
#include "db/RestoredCopy.h"
#include "stats/PracticeTables.h"
#include "ui/TerminationSignals.h"

#include <QDir>
#include <QFileInfo>

namespace bresolan {

namespace {

// Hands a failed or cancelled task's outcome to the boundary (a cancel reports nothing).
void reportFailure(const ServerTaskOutcome &outcome, const ErrorBoundary &boundary)
{
    // Only a Failed outcome is passed on. Rethrowing inside the boundary lets the boundary handle
    // the exception that the worker caught.
    if (outcome.kind == ServerTaskOutcome::Failed)
        boundary([&] { outcome.rethrow(); });
}

} // namespace

ServerTask auditPackWriteTask(std::shared_ptr<PracticeSession> session, PackParameters parameters, QString folder,
                              std::function<void(const QString &status)> written, ErrorBoundary boundary)
{
    // The work lambda fills this manifest, and finished reads its provider count and visit count
    // from it.
    auto manifest = std::make_shared<AuditManifest>();
    auto unstamped = std::make_shared<QString>(); // why a timestamp asked for is missing
    // The callback is carried inside `parameters`, so whatever notice it gets during the write is
    // recorded in `unstamped` for the status line.
    parameters.sealNotice = [unstamped](const QString &notice) { *unstamped = notice; };
    ServerTask task;
    task.activity = QStringLiteral("Writing the audit pack...");
    // The session is moved into the work lambda, which keeps it alive for as long as the task
    // exists.
    task.work = [session = std::move(session), parameters = std::move(parameters), folder, manifest] {
        *manifest = writeAuditPack(session->conMain, parameters, folder, QStringLiteral("Bresolan"));
        TerminationSignals::reassert();
    };
    task.finished = [folder, manifest, unstamped, written = std::move(written),
                     boundary = std::move(boundary)](const ServerTaskOutcome &outcome) {
        // Any outcome other than Succeeded ends here, so `manifest` is read only after the work
        // has finished.
        if (outcome.kind != ServerTaskOutcome::Succeeded) {
            reportFailure(outcome, boundary);
            return;
        }
        // For example, folder "C:/packs/p1" with 3 providers and 120 visits gives "Audit pack
        // written to C:\packs\p1 (3 providers, 120 visits)" on Windows. A recorded notice adds a
        // second line starting "The pack has no timestamp: ".
        written(QStringLiteral("Audit pack written to %1 (%2 providers, %3 visits)")
                    .arg(QDir::toNativeSeparators(folder))
                    .arg(manifest->providers.size())
                    .arg(manifest->visits)
                + (unstamped->isEmpty() ? QString() : QStringLiteral("\nThe pack has no timestamp: ") + *unstamped));
    };
    return task;
}

ServerTask auditPackVerifyTask(std::shared_ptr<PracticeSession> session, QString folder,
                               std::function<void(const QString &text, PackVerification::Outcome outcome)> verified,
                               ErrorBoundary boundary, TrustAnchors anchors)
{
    auto result = std::make_shared<PackVerification>();
    ServerTask task;
    task.activity = QStringLiteral("Verifying the audit pack...");
    // Esc stops the reading of the pack's files and the drawing of its report's pages too, not
    // only the statements on the server.
    task.stopRequested = std::make_shared<std::atomic<bool>>(false);
    task.work = [session = std::move(session), folder, result, anchors = std::move(anchors), stop = task.stopRequested] {
        // The predicate holds a reference to the captured shared_ptr, which stays alive for the
        // whole call.
        const PackCheck check = checkPackFiles(folder, anchors, [&stop] { return stop->load(); });
        // When the pack has no usable manifest, the check's own failure becomes the result and the
        // database is not read.
        if (!check.manifest) {
            *result = check.failure;
            return;
        }
        // A backup's window names the backup, never the private copy it reads.
        *result = session->restoredCopy ? compareWithDatabase(session->conMain, check, session->restoredCopy->description())
                                        : compareWithDatabase(session->conMain, check);
        TerminationSignals::reassert();
    };
    task.finished = [folder, result, verified = std::move(verified),
                     boundary = std::move(boundary)](const ServerTaskOutcome &outcome) {
        if (outcome.kind != ServerTaskOutcome::Succeeded) {
            reportFailure(outcome, boundary);
            return;
        }
        // The text starts with "Pack: <folder>" and a blank line, followed by the verifier's
        // report.
        verified(QStringLiteral("Pack: %1\n\n").arg(QDir::toNativeSeparators(folder)) + result->report, result->outcome);
    };
    return task;
}

ServerTask auditPackVerifyBackupTask(std::shared_ptr<PracticeSession> session, QString folder, QString backupFile,
                                     std::function<void(const QString &text, PackVerification::Outcome outcome)> verified,
                                     ErrorBoundary boundary, TrustAnchors anchors)
{
    auto result = std::make_shared<PackVerification>();
    // This flag separates a stopped restore from a completed check. Both end with a Succeeded
    // outcome, but only the second shows a result.
    auto stopped = std::make_shared<bool>(false);
    ServerTask task;
    task.activity = QStringLiteral("Restoring %1 to verify the audit pack...").arg(QFileInfo(backupFile).fileName());
    task.stopRequested = std::make_shared<std::atomic<bool>>(false);
    task.work = [session = std::move(session), folder, backupFile, result, stopped, anchors = std::move(anchors),
                 stop = task.stopRequested] {
        const PackCheck check = checkPackFiles(folder, anchors, [&stop] { return stop->load(); });
        if (!check.manifest) {
            *result = check.failure;
            return;
        }
        // The restore polls session->stopRestore through the hooks, and the caller resets that
        // flag before the run.
        RestoreHooks hooks;
        hooks.stop = &session->stopRestore;
        hooks.tables = practiceTables();
        std::unique_ptr<RestoredCopy> copy;
        try {
            // Constructing the copy performs the restore. A stop sets `stopped`; a refusal uses
            // its own text for the file; any other BresolanError is rethrown as "Cannot restore
            // FILE: REASON".
            copy = std::make_unique<RestoredCopy>(backupFile, hooks);
        } catch (const RestoreStopped &) {
            *stopped = true;
            return;
        } catch (const CopyRefused &e) {
            throw BresolanError(e.textFor(backupFile));
        } catch (const BresolanError &e) {
            throw BresolanError(QStringLiteral("Cannot restore %1: %2").arg(backupFile, e.message()));
        }
        DatabaseConnection connection; // before the copy goes
        // Esc cancels the checks of the copy and the comparison on this connection.
        const CopyConnectionScope cancelling(*session, connection);
        try {
            copy->attach(connection, practiceTables());
        } catch (const CopyRefused &e) {
            throw BresolanError(e.textFor(backupFile));
        }
        // The copy's attach may have been the client library's first call.
        TerminationSignals::reassert();
        if (session->stopRestore) { // Esc came during the attach, which cannot be cancelled
            *stopped = true;
            return;
        }
        *result = compareWithDatabase(connection, check, copy->description());
        TerminationSignals::reassert();
    };
    task.finished = [folder, result, stopped, verified = std::move(verified),
                     boundary = std::move(boundary)](const ServerTaskOutcome &outcome) {
        if (outcome.kind != ServerTaskOutcome::Succeeded) {
            reportFailure(outcome, boundary);
            return;
        }
        // A stopped restore returns without calling `verified`, so the user sees no result window.
        if (*stopped)
            return;
        verified(QStringLiteral("Pack: %1\n\n").arg(QDir::toNativeSeparators(folder)) + result->report, result->outcome);
    };
    return task;
}

} // namespace bresolan
