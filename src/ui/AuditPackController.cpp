/*
 * Adds the two audit-pack entries to the grid's context menu and runs each as a server task, with
 * the setup inside the host's boundary. Saving reads the date fields and asks for a folder. It
 * then builds a manifest sealer when signing is configured and hands the task to the server,
 * wrapping its finished callback to add a cancellation message. Verifying asks for a folder, then
 * builds the verify task with trust anchors and the compared source. It wraps that task so a
 * cancelled run shows a notice instead of a verdict. The remembered folder is updated after each
 * folder dialog; m_dialogs can be replaced through setDialogs.
 */
#include "ui/AuditPackController.h"

#include "db/RestoredCopy.h"
#include "report/ExportNames.h"
#include "startup/StartupSequence.h"
#include "stats/DateText.h"
#include "ui/FocusReturn.h"
#include "ui/GridContextMenu.h"
#include "ui/PackSigningConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace bresolan {

AuditPackController::AuditPackController(ControllerHost host, std::shared_ptr<RememberedFolder> listFolder)
    : m_host(std::move(host)), m_listFolder(std::move(listFolder))
{
}

void AuditPackController::addEntries(GridContextMenu &menu)
{
    menu.addEntry({
        .text = QStringLiteral("&Save Audit Pack..."),
        .name = QStringLiteral("actSaveAuditPack"),
        .keys = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        .needs = GridContextMenu::NeedsServer,
        .handler = [this] { savePack(); },
        .description = QStringLiteral(
            "Asks for a new or empty folder and writes an audit pack there for the date fields and the grid's "
            "filter: report.pdf, providers.csv, providers.xls, visits.csv and manifest.json, read from one snapshot "
            "of the database. A pack stopped or failing halfway leaves no folder. bresolan-report --verify-pack "
            "checks it too."),
        .group = true,
    });

    menu.addEntry({
        .text = QStringLiteral("Ve&rify Audit Pack..."),
        .name = QStringLiteral("actVerifyAuditPack"),
        .keys = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
        .needs = GridContextMenu::NeedsServer,
        .handler = [this] { verifyPack(); },
        .description = QStringLiteral(
            "Asks for an audit pack's folder, checks its files against its manifest, reads the figures and the "
            "visits again with the pack's dates from the open database, and shows whether anything changed."),
    });
}

void AuditPackController::savePack()
{
    // A request made while a task runs is ignored without a message.
    if (m_host.server.isBusy())
        return;
    m_host.boundary([this] {
        GridWindow &window = m_host.window;
        // The dates as the refresh reads the fields; the grid's filter (rows with visits rendered).
        PackParameters parameters;
        parameters.locale = QLocale::system();
        parameters.backup = m_host.session->backupSource; // none for the live database
        // The fields' values as the refresh reads them, a typed time of day included.
        parameters.from = parseDateText(window.startDateText(), parameters.locale);
        parameters.to = parseDateText(window.endDateText(), parameters.locale);
        // Keeps only the date for the proposed folder name; an empty field gives none.
        const auto day = [](const std::optional<QDateTime> &value) {
            return value ? std::optional<QDate>(value->date()) : std::nullopt;
        };
        const QString folder = m_dialogs.chooseNewPackFolder(
            window.widget(), QDir(m_listFolder->start()).filePath(proposedAuditPackName(day(parameters.from), day(parameters.to))));
        // An empty folder means the dialog was cancelled: nothing is remembered and nothing runs.
        if (folder.isEmpty())
            return;
        m_listFolder->remember(folder);
        // Signed when telvosetup.ini says how; a key that cannot be used fails here, before any work.
        const PackSigningSettings signing = packSigningSettings(configurationPath(m_host.programFolder));
        if (signing.signs())
            parameters.sealer = std::make_shared<const ManifestSealer>(signing);
        // The status bar stays empty: the outcome comes in a message of its own.
        ServerTask task = auditPackWriteTask(
            m_host.session, std::move(parameters), folder,
            [this, folder](const QString &text) {
                // Skipped when no such dialog is set.
                if (m_dialogs.showPackWritten) {
                    // FocusReturn restores the focus when the message closes.
                    const FocusReturn focus(m_host.window.widget());
                    m_dialogs.showPackWritten(m_host.window.widget(), text, folder);
                }
            },
            m_host.boundary);
        // The task's own finished callback is moved in and called first, when set; the
        // cancellation message follows.
        task.finished = [this, folder, finished = std::move(task.finished)](const ServerTaskOutcome &outcome) {
            if (finished)
                finished(outcome);
            // Only a Cancelled outcome shows the message, and only when that dialog is set.
            if (outcome.kind == ServerTaskOutcome::Cancelled && m_dialogs.showPackCancelled) {
                const FocusReturn focus(m_host.window.widget());
                m_dialogs.showPackCancelled(m_host.window.widget(), folder);
            }
        };
        m_host.server.run(std::move(task));
    });
}

QString AuditPackController::choosePackToVerify(const QString &title)
{
    const FocusReturn focus(m_host.window.widget());
    const QString folder = m_dialogs.choosePackFolder(m_host.window.widget(), m_listFolder->start(), title);
    m_listFolder->remember(folder);
    return folder;
}

TrustAnchors AuditPackController::trustAnchors() const
{
    // Read on each call, so a changed trust file applies to the next verification.
    const PackSigningSettings settings = packSigningSettings(configurationPath(m_host.programFolder));
    return TrustAnchors(settings.trustCaFile, settings.trustTsaFile);
}

void AuditPackController::showVerification(const QString &text, PackVerification::Outcome outcome,
                                           const QString &source)
{
    const FocusReturn focus(m_host.window.widget());
    m_dialogs.showVerification(m_host.window.widget(), text, outcome, source);
}

ServerTask AuditPackController::sayingWhenCancelled(ServerTask verification)
{
    verification.finished = [this, finished = std::move(verification.finished)](const ServerTaskOutcome &outcome) {
        // Esc: no verdict, even when the checks had all been made; the user hears that it stopped.
        if (outcome.cancelRequested && outcome.kind != ServerTaskOutcome::Failed) {
            m_host.window.showNotice(QStringLiteral("Verify Audit Pack"),
                                     QStringLiteral("The verification was cancelled: the pack was not judged."));
            return;
        }
        if (finished)
            finished(outcome);
    };
    return verification;
}

QString AuditPackController::comparedSource() const
{
    // A backup's window compares with its restored copy: the pack is compared with the backup.
    if (m_host.session->restoredCopy)
        return QStringLiteral("the backup %1").arg(QFileInfo(m_host.session->restoredCopy->backupFile()).fileName());
    // Used when the session has no restored copy.
    return QStringLiteral("the database");
}

void AuditPackController::verifyPack()
{
    if (m_host.server.isBusy())
        return;
    m_host.boundary([this] {
        const QString folder = choosePackToVerify(QStringLiteral("Verify Audit Pack: the pack's folder"));
        if (folder.isEmpty())
            return;
        // comparedSource() and trustAnchors() are evaluated here, before the task is handed to the
        // server, so a configuration error throws inside the boundary before anything runs.
        m_host.server.run(sayingWhenCancelled(auditPackVerifyTask(
            m_host.session, folder,
            [this, source = comparedSource()](const QString &text, PackVerification::Outcome outcome) {
                showVerification(text, outcome, source);
            },
            m_host.boundary, trustAnchors())));
    });
}

} // namespace bresolan
