#pragma once
// The backup entries of the grid's context menu, which this controller adds to it: "Show
// Figures from a Backup..." restores a backup on the window's server worker (the overlay shows
// it, Esc stops it) into a private copy and opens a second window on that copy; "Verify Audit
// Pack Against a Backup..." asks for a pack's folder, then a backup, restores it and compares the
// pack with the copy. The backup dialog opens where the last backup was chosen.

#include "ui/BackupDialogs.h"
#include "ui/ControllerHost.h"
#include "ui/RememberedFolder.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;

namespace bresolan {

class AuditPackController;
class GridContextMenu;
class TfrmDatabaseUpdate;

class BackupController : public QObject
{
public:
    // openWindow: makes the second window for a restored copy, with this window's dates and
    // test seams (the main window's part); the controller shows it beside this one.
    using WindowMaker = std::function<TfrmDatabaseUpdate *(std::shared_ptr<RestoredCopy> copy,
                                                            std::optional<PackBackupSource> source)>;
    BackupController(ControllerHost host, AuditPackController &packs, WindowMaker openWindow);

    // "Show Figures from a Backup..." and "Verify Audit Pack Against a Backup...".
    void addEntries(GridContextMenu &menu);

    // Each does nothing while a server task runs.
    void showBackupFigures();
    void verifyPackAgainstBackup();

    // A window that shows a backup offers neither entry.
    void hideEntries();

    // The window of the last backup opened while it is open, else null.
    TfrmDatabaseUpdate *backupWindow() const { return m_backupWindow; }

    // Test seam: the file dialog that chooses a backup.
    void setDialogs(BackupDialogs dialogs) { m_dialogs = std::move(dialogs); }

private:
    // A backup file, in a dialog titled `title`; empty when the user cancelled.
    QString chooseBackup(const QString &title);

    ControllerHost m_host;
    AuditPackController &m_packs;
    WindowMaker m_openWindow;
    BackupDialogs m_dialogs = BackupDialogs::platform();
    RememberedFolder m_backupFolder;
    QPointer<TfrmDatabaseUpdate> m_backupWindow;
    QAction *m_actShowBackupFigures = nullptr;
    QAction *m_actVerifyPackBackup = nullptr;
};

} // namespace bresolan
