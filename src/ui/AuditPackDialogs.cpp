#include "ui/AuditPackDialogs.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace bresolan {

namespace {

// The save dialog for a folder: a typed name of a folder that does not exist yet, or of an empty
// one, is the answer; the name of a folder that holds something opens it, as in any save dialog.
class NewFolderDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty()) {
            const QFileInfo info(chosen.constFirst());
            if (info.isDir() && !info.isSymLink()
                && QDir(info.filePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }
};

QString runNewPackFolderDialog(QWidget *parent, const QString &proposed)
{
    const QFileInfo target(proposed);
    NewFolderDialog dialog(parent, QStringLiteral("Save Audit Pack: a new or empty folder"), target.absolutePath());
    dialog.setOption(QFileDialog::DontUseNativeDialog); // the platform's own cannot be told to want a new folder
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // the pack itself refuses a folder in use
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("New pack folder:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save Pack"));
    // A folder has no file type: the type line says nothing here.
    for (const char *name : {"fileTypeCombo", "fileTypeLabel"})
        if (QWidget *typeLine = dialog.findChild<QWidget *>(QString::fromLatin1(name)))
            typeLine->hide();
    dialog.selectFile(target.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString runPackFolderDialog(QWidget *parent, const QString &start, const QString &title)
{
    return QFileDialog::getExistingDirectory(parent, title, start);
}

void runVerificationWindow(QWidget *parent, const QString &text, PackVerification::Outcome outcome)
{
    const bool agrees = outcome == PackVerification::Intact;
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Verify Audit Pack"));
    if (parent)
        dialog.setFont(parent->font()); // a dialog of its own takes the desktop's font otherwise
    auto *layout = new QVBoxLayout(&dialog);
    auto *verdict = new QLabel(packVerificationHeadline(outcome), &dialog);
    layout->addWidget(verdict);
    auto *report = new QPlainTextEdit(text, &dialog);
    report->setReadOnly(true);
    // Long lines (a backup's name and database) wrap at the window's edge.
    report->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    report->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    report->setMinimumSize(640, agrees ? 80 : 360);
    layout->addWidget(report);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}

void runPackWrittenMessage(QWidget *parent, const QString &text, const QString &folder)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Save Audit Pack"), text, QMessageBox::Close, parent);
    if (parent)
        box.setFont(parent->font());
    QPushButton *open = box.addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Close);
    box.exec();
    if (box.clickedButton() == open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void runPackCancelledMessage(QWidget *parent, const QString &folder)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Save Audit Pack"),
                    QStringLiteral("The audit pack was cancelled: nothing was written to %1.")
                        .arg(QDir::toNativeSeparators(folder)),
                    QMessageBox::Close, parent);
    if (parent)
        box.setFont(parent->font());
    box.exec();
}

} // namespace

AuditPackDialogs AuditPackDialogs::platform()
{
    return AuditPackDialogs{&runNewPackFolderDialog, &runPackFolderDialog, &runVerificationWindow,
                            &runPackWrittenMessage, &runPackCancelledMessage};
}

} // namespace bresolan
