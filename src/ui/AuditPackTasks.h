#pragma once
// The server work of the grid's "Save Audit Pack...", "Verify Audit Pack..." and "Verify Audit
// Pack Against a Backup..." entries, as tasks
// for the window's ServerTaskRunner: the pack is written or verified on the worker thread over
// the window's connection, and the outcome comes back on the window's thread.

#include "audit/AuditPackVerifier.h"
#include "audit/PackReading.h"
#include "ui/PracticeSession.h"
#include "ui/ServerTaskRunner.h"

#include <functional>
#include <memory>

namespace bresolan {

// Runs a piece of the window's work inside its error boundary.
using ErrorBoundary = std::function<void(const std::function<void()> &)>;

// Writes the pack for `parameters` into `folder`. `written` gets the status line to show
// ("Audit pack written to <folder> (N providers, M visits)"); a failure (the folder is taken or
// cannot be written, the statement failed) goes to `boundary` with its message. A cancelled run
// leaves no folder and reports nothing. A pack signed without the timestamp it asked for (the
// timestamp being optional) says so in the status line.
ServerTask auditPackWriteTask(std::shared_ptr<PracticeSession> session, PackParameters parameters, QString folder,
                              std::function<void(const QString &status)> written, ErrorBoundary boundary);

// Checks the pack against itself and, when it agrees with itself, compares its figures and
// visits with the session's database. `verified` gets the text to show and the outcome (the
// signer and the timestamp among its lines); a failure to read the database goes to `boundary`.
// `anchors`: what a signed pack's signer and authority must chain to.
ServerTask auditPackVerifyTask(std::shared_ptr<PracticeSession> session, QString folder,
                               std::function<void(const QString &text, PackVerification::Outcome outcome)> verified,
                               ErrorBoundary boundary, TrustAnchors anchors = {});

// Checks the pack against itself and, when it agrees with itself, restores `backupFile` into a
// private copy (Esc stops the restore: session->restoring is set by the caller) and compares
// the pack with the copy, over a connection of its own that Esc cancels. The text names the
// backup ("compared with: backup FILE ..."); the copy is removed before the task ends. A backup
// that cannot be restored goes to `boundary` as "Cannot restore FILE: REASON"; a stopped restore
// reports nothing.
ServerTask auditPackVerifyBackupTask(std::shared_ptr<PracticeSession> session, QString folder, QString backupFile,
                                     std::function<void(const QString &text, PackVerification::Outcome outcome)> verified,
                                     ErrorBoundary boundary, TrustAnchors anchors = {});

} // namespace bresolan
