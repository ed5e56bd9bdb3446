/*
 * Adds the two backup entries to the grid's context menu and runs them. Each entry does nothing
 * while the server is busy. Otherwise it asks for its files inside the error boundary, clears
 * session->stopRestore, sets session->restoring and hands a ServerTask to the window's runner, and
 * every finished path clears restoring again. Showing figures restores the backup while hashing
 * its bytes, checks the copy over a connection that Esc cancels, and then passes the copy and its
 * backup source to m_openWindow. Verifying hands the restore and comparison to
 * auditPackVerifyBackupTask and the result to the AuditPackController.
 */
#include "ui/BackupController.h"

#include "audit/PackBackupSource.h"
#include "base/BresolanError.h"
#include "db/CopyReach.h"
#include "stats/PracticeTables.h"
#include "ui/AuditPackController.h"
#include "ui/FocusReturn.h"
#include "ui/GridContextMenu.h"
#include "ui/PracticeSession.h"
#include "ui/qelUpdater.h"
#include "ui/TerminationSignals.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QCryptographicHash>
#include <QFileInfo>

namespace bresolan {

// `packs` is kept as a reference, so the AuditPackController must outlive this controller.
BackupController::BackupController(ControllerHost host, AuditPackController &packs, WindowMaker openWindow)
    : m_host(std::move(host)), m_packs(packs), m_openWindow(std::move(openWindow))
{
}

void BackupController::addEntries(GridContextMenu &menu)
{
    // addEntry() returns the action, and it is kept so that hideEntries() can hide it later.
    m_actShowBackupFigures = menu.addEntry({
        .text = QStringLiteral("Show &Figures from a Backup..."),
        .name = QStringLiteral("actShowBackupFigures"),
        .needs = GridContextMenu::NeedsServer,
        .handler = [this] { showBackupFigures(); },
        .description = QStringLiteral(
            "Asks for a backup of the practice database (made by gbak), restores it into a private copy (Esc stops "
            "the restore) and opens a second window on that copy with the same dates, grid, Refresh, Print and "
            "Export, its title naming the backup so that nobody takes it for the live figures. Closing that window "
            "removes the copy."),
        .group = true,
    });

    m_actVerifyPackBackup = menu.addEntry({
        .text = QStringLiteral("Verify Audit Pack Against a Bac&kup..."),
        .name = QStringLiteral("actVerifyAuditPackBackup"),
        .needs = GridContextMenu::NeedsServer,
        .handler = [this] { verifyPackAgainstBackup(); },
        .description = QStringLiteral(
            "Asks for an audit pack's folder, then for a backup of the practice database (made by gbak); checks the "
            "pack's files against its manifest, restores the backup into a private copy (Esc stops the restore or "
            "the comparison), compares the pack's figures and visits with the copy's and shows the result, which "
            "names the backup. The copy is removed when it is done; the open database is not read."),
    });
}

// addEntries() must have run first, because both action pointers start out null.
void BackupController::hideEntries()
{
    m_actShowBackupFigures->setVisible(false);
    m_actVerifyPackBackup->setVisible(false);
}

QString BackupController::chooseBackup(const QString &title)
{
    const FocusReturn focus(m_host.window.widget());
    const QString file = m_dialogs.chooseBackupFile(m_host.window.widget(), m_backupFolder.start(), title);
    // The chosen file's place is remembered, so the next backup dialog starts where this one
    // ended.
    m_backupFolder.remember(file);
    return file;
}

void BackupController::verifyPackAgainstBackup()
{
    if (m_host.server.isBusy())
        return;
    m_host.boundary([this] {
        const QString folder =
            m_packs.choosePackToVerify(QStringLiteral("Verify Audit Pack Against a Backup, step 1 of 2: the pack's folder"));
        if (folder.isEmpty())
            return;
        const QString file = chooseBackup(QStringLiteral("Verify Audit Pack Against a Backup, step 2 of 2: the backup"));
        if (file.isEmpty())
            return;
        // The stop flag is cleared before the run, so an Esc from an earlier restore cannot stop
        // this one.
        m_host.session->stopRestore = false;
        m_host.session->restoring = true;
        ServerTask task = auditPackVerifyBackupTask(
            m_host.session, folder, file,
            [this, source = QStringLiteral("the backup %1").arg(QFileInfo(file).fileName())](
                const QString &text, PackVerification::Outcome outcome) { m_packs.showVerification(text, outcome, source); },
            m_host.boundary, m_packs.trustAnchors());
        task = m_packs.sayingWhenCancelled(std::move(task));
        // The inner finished is wrapped so that `restoring` is cleared before it runs, whatever
        // the outcome.
        task.finished = [session = m_host.session, finished = std::move(task.finished)](const ServerTaskOutcome &outcome) {
            session->restoring = false;
            finished(outcome);
        };
        m_host.server.run(std::move(task));
    });
}

void BackupController::showBackupFigures()
{
    if (m_host.server.isBusy())
        return;
    m_host.boundary([this] {
        const QString file = chooseBackup(QStringLiteral("Show Figures from a Backup"));
        if (file.isEmpty())
            return;
        // The copy is the task's until the window for it opens: should this window close first,
        // the copy goes with the abandoned task.
        auto copy = std::make_shared<std::shared_ptr<RestoredCopy>>();
        // A pack written in the backup's window records the backup by the very bytes restored.
        auto source = std::make_shared<std::optional<PackBackupSource>>();
        m_host.session->stopRestore = false;
        m_host.session->restoring = true;
        ServerTask task;
        task.activity = QStringLiteral("Restoring %1...").arg(QFileInfo(file).fileName());
        task.work = [session = m_host.session, file, copy, source] {
            // The bytesRead hook feeds each chunk the restore reads into the digest, so the
            // SHA-256 covers exactly the restored bytes before packBackupSource() reads it.
            QCryptographicHash digest(QCryptographicHash::Sha256);
            RestoreHooks hooks;
            hooks.stop = &session->stopRestore;
            hooks.tables = practiceTables();
            hooks.bytesRead = [&digest](const char *data, qsizetype length) { digest.addData(QByteArrayView(data, length)); };
            *copy = std::make_shared<RestoredCopy>(file, hooks);
            *source = packBackupSource(**copy, digest);
            // The copy is checked before a window opens on it: one that would run stored code is
            // refused here, in this window's words. Esc cancels the checks.
            DatabaseConnection checking;
            const CopyConnectionScope cancelling(*session, checking);
            (*copy)->attach(checking, practiceTables());
            // The copy's attach may have been the client library's first call.
            TerminationSignals::reassert();
            // Throwing RestoreStopped sends this late Esc down the same path in finished as a stop
            // during the restore.
            if (session->stopRestore) // Esc came during the attach, which cannot be cancelled
                throw RestoreStopped();
        };
        task.finished = [this, file, copy, source](const ServerTaskOutcome &outcome) {
            m_host.session->restoring = false;
            // Esc: no window, and a notice that says so.
            const auto sayStopped = [this] {
                m_host.window.showNotice(QStringLiteral("Show Figures from a Backup"),
                                         QStringLiteral("Restoring the backup was cancelled: no window was opened."));
            };
            // A Cancelled outcome and a RestoreStopped exception both lead to the same notice and
            // open no window.
            if (outcome.kind == ServerTaskOutcome::Cancelled) {
                sayStopped();
                return;
            }
            m_host.boundary([&] {
                try {
                    // When rethrow() returns without throwing, the restore succeeded and the code
                    // goes on to open the window.
                    outcome.rethrow();
                } catch (const RestoreStopped &) {
                    sayStopped();
                    return;
                } catch (const CopyRefused &e) {
                    throw BresolanError(e.textFor(file));
                } catch (const BresolanError &e) {
                    throw BresolanError(QStringLiteral("Cannot restore %1: %2").arg(file, e.message()));
                }
                // The copy and the source are moved out of the shared holders, so from here on the
                // new window owns them.
                TfrmDatabaseUpdate *window = m_openWindow(std::move(*copy), std::move(*source));
                // m_backupWindow is a QPointer, so it becomes null once that window is destroyed.
                m_backupWindow = window;
                placeBeside(window, m_host.window.widget());
                window->show();
            });
        };
        m_host.server.run(std::move(task));
    });
}

} // namespace bresolan
