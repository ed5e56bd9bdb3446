#pragma once
// "Save Audit Pack..." and "Verify Audit Pack..." of the grid's context menu: the folder dialogs,
// writing a pack for the date fields and the grid's filter, and verifying one against the open
// database, each on the window's server worker; the messages that say how it went. A pack
// written in a backup's window records the backup. The folder dialogs open where the last pack
// or list was saved or verified.

#include "ui/AuditPackDialogs.h"
#include "ui/ControllerHost.h"
#include "ui/RememberedFolder.h"

#include <QObject>

namespace bresolan {

class GridContextMenu;

class AuditPackController : public QObject
{
public:
    AuditPackController(ControllerHost host, std::shared_ptr<RememberedFolder> listFolder);

    // "Save Audit Pack..." and "Verify Audit Pack...".
    void addEntries(GridContextMenu &menu);

    // Each does nothing while a server task runs.
    void savePack();
    void verifyPack();

    // An existing pack's folder, in a dialog titled `title` (which step of which command);
    // empty when the user cancelled. The focus goes back where it was.
    QString choosePackToVerify(const QString &title);
    // The certificates signers and time-stamping authorities must chain to (telvosetup.ini's
    // [Signing] TrustCa and TrustTsa); none when not set. Throws BresolanError when the file cannot be used.
    TrustAnchors trustAnchors() const;
    // The verification's text, in its window.
    // What this window's packs are compared with: "the database", or "the backup <file name>".
    QString comparedSource() const;
    // `source`: what the pack was compared with ("the database", "the backup <file name>").
    void showVerification(const QString &text, PackVerification::Outcome outcome, const QString &source);
    // A verification's task that, stopped by Esc, shows no verdict and says it was cancelled.
    ServerTask sayingWhenCancelled(ServerTask verification);

    // Test seam: the folder dialogs, the messages and the verification's window.
    void setDialogs(AuditPackDialogs dialogs) { m_dialogs = std::move(dialogs); }
    const AuditPackDialogs &dialogs() const { return m_dialogs; }

private:
    ControllerHost m_host;
    std::shared_ptr<RememberedFolder> m_listFolder;
    AuditPackDialogs m_dialogs = AuditPackDialogs::platform();
};

} // namespace bresolan
