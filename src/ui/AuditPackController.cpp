#include "ui/AuditPackController.h"

#include "db/RestoredCopy.h"

#include <QFileInfo>

#include "startup/StartupSequence.h"
#include "ui/PackSigningConfig.h"

#include "report/ExportNames.h"
#include "stats/DateText.h"
#include "ui/DateField.h"
#include "ui/FocusReturn.h"
#include "ui/qelUpdater.h"

#include <QDir>
#include <QLocale>

namespace bresolan {

AuditPackController::AuditPackController(ControllerHost host, std::shared_ptr<RememberedFolder> listFolder)
    : m_host(std::move(host)), m_listFolder(std::move(listFolder))
{
}

void AuditPackController::savePack()
{
    if (m_host.server.isBusy())
        return;
    m_host.boundary([this] {
        TfrmDatabaseUpdate &window = m_host.window;
        // The dates as the refresh reads the fields; the grid's filter (rows with visits rendered).
        PackParameters parameters;
        parameters.locale = QLocale::system();
        parameters.backup = m_host.session->backupSource; // none for the live database
        // The fields' values as the refresh reads them, a typed time of day included.
        parameters.from = parseDateText(window.edtStartDate->text(), parameters.locale);
        parameters.to = parseDateText(window.edtEndDate->text(), parameters.locale);
        const auto day = [](const std::optional<QDateTime> &value) {
            return value ? std::optional<QDate>(value->date()) : std::nullopt;
        };
        const QString folder = m_dialogs.chooseNewPackFolder(
            &window, QDir(m_listFolder->start()).filePath(proposedAuditPackName(day(parameters.from), day(parameters.to))));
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
                if (m_dialogs.showPackWritten) {
                    const FocusReturn focus(&m_host.window);
                    m_dialogs.showPackWritten(&m_host.window, text, folder);
                }
            },
            m_host.boundary);
        task.finished = [this, folder, finished = std::move(task.finished)](const ServerTaskOutcome &outcome) {
            if (finished)
                finished(outcome);
            if (outcome.kind == ServerTaskOutcome::Cancelled && m_dialogs.showPackCancelled) {
                const FocusReturn focus(&m_host.window);
                m_dialogs.showPackCancelled(&m_host.window, folder);
            }
        };
        m_host.server.run(std::move(task));
    });
}

QString AuditPackController::choosePackToVerify(const QString &title)
{
    const FocusReturn focus(&m_host.window);
    const QString folder = m_dialogs.choosePackFolder(&m_host.window, m_listFolder->start(), title);
    m_listFolder->remember(folder);
    return folder;
}

TrustAnchors AuditPackController::trustAnchors() const
{
    const PackSigningSettings settings = packSigningSettings(configurationPath(m_host.programFolder));
    return TrustAnchors(settings.trustCaFile, settings.trustTsaFile);
}

void AuditPackController::showVerification(const QString &text, PackVerification::Outcome outcome,
                                           const QString &source)
{
    const FocusReturn focus(&m_host.window);
    m_dialogs.showVerification(&m_host.window, text, outcome, source);
}

QString AuditPackController::comparedSource() const
{
    // A backup's window compares with its restored copy: the pack is compared with the backup.
    if (m_host.session->restoredCopy)
        return QStringLiteral("the backup %1").arg(QFileInfo(m_host.session->restoredCopy->backupFile()).fileName());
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
        m_host.server.run(auditPackVerifyTask(
            m_host.session, folder,
            [this, source = comparedSource()](const QString &text, PackVerification::Outcome outcome) {
                showVerification(text, outcome, source);
            },
            m_host.boundary, trustAnchors()));
    });
}

} // namespace bresolan
