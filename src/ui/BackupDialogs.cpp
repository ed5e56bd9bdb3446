/*
 * Supplies the platform backup chooser: a standard open-file dialog that lists .fbk and .gbk files
 * first, with an all-files choice as a fallback.
 */
#include "ui/BackupDialogs.h"

#include <QFileDialog>

namespace bresolan {

BackupDialogs BackupDialogs::platform()
{
    BackupDialogs dialogs;
    dialogs.chooseBackupFile = [](QWidget *parent, const QString &start, const QString &title) {
        return QFileDialog::getOpenFileName(parent, title, start,
                                            QStringLiteral("Firebird backups (*.fbk *.gbk);;All files (*)"));
    };
    return dialogs;
}

} // namespace bresolan
