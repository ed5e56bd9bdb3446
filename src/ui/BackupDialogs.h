#pragma once
// The dialog of the grid's backup entries: which backup (.fbk) to read. Behind a seam, so that
// tests answer it without a modal dialog.

#include <QString>

#include <functional>

class QWidget;

namespace bresolan {

struct BackupDialogs
{
    // A backup file, looked for in `start`, in a dialog titled `title` (which step of which
    // command); empty when the user cancelled.
    std::function<QString(QWidget *parent, const QString &start, const QString &title)> chooseBackupFile;

    // The platform's file dialog.
    static BackupDialogs platform();
};

} // namespace bresolan
