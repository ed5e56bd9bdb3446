#include "BackupDialogs.h"

#include <QFileDialog>

BackupDialogs BackupDialogs::platform()
{
    BackupDialogs dialogs;
    dialogs.chooseBackupFile = [](QWidget *parent, const QString &start) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Show Figures from a Backup"), start,
                                            QStringLiteral("Firebird backups (*.fbk *.gbk);;All files (*)"));
    };
    return dialogs;
}
