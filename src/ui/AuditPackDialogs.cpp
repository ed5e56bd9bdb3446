#include "AuditPackDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

QString runNewPackFolderDialog(QWidget *parent, const QString &proposed)
{
    // A name for a folder that does not exist yet: the save dialog, which takes a typed name.
    const QFileInfo target(proposed);
    QFileDialog dialog(parent, QStringLiteral("Save Audit Pack"), target.absolutePath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // the pack itself refuses a folder in use
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Pack folder:"));
    dialog.selectFile(target.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString runPackFolderDialog(QWidget *parent, const QString &start)
{
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Verify Audit Pack"), start);
}

void runVerificationWindow(QWidget *parent, const QString &text, bool agrees)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Verify Audit Pack"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *verdict = new QLabel(agrees ? QStringLiteral("The pack is intact and the database still gives its figures.")
                                      : QStringLiteral("The pack and the database do not agree:"),
                               &dialog);
    layout->addWidget(verdict);
    auto *report = new QPlainTextEdit(text, &dialog);
    report->setReadOnly(true);
    report->setLineWrapMode(QPlainTextEdit::NoWrap);
    report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    report->setMinimumSize(640, agrees ? 80 : 360);
    layout->addWidget(report);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}

} // namespace

AuditPackDialogs AuditPackDialogs::platform()
{
    return AuditPackDialogs{&runNewPackFolderDialog, &runPackFolderDialog, &runVerificationWindow};
}

