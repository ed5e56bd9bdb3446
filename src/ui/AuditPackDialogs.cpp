/*
 * Supplies the platform versions of the five audit-pack dialog callbacks: a save-mode folder
 * chooser for a new pack, the stock folder picker for an existing pack, a modal verification
 * window, and two message boxes for a written or cancelled pack. Each function blocks in exec()
 * until the user closes its dialog. verificationHeadline() turns an outcome into the plain words
 * shown above the report. platform() gathers the free functions into an AuditPackDialogs value, so
 * callers and tests see only the struct's std::function fields.
 */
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
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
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

    // A save-mode QFileDialog with a folder selected would open that folder instead of returning
    // it. This override returns the first selected path at once when it is an existing, non-link
    // directory with no entries at all, hidden and system ones included. Every other case goes to
    // QFileDialog::accept(), which opens a folder that holds something and accepts a name that
    // does not exist yet.
    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty()) {
            const QFileInfo info(chosen.constFirst());
            // A symbolic link, even one to an empty folder, is left to QFileDialog::accept().
            if (info.isDir() && !info.isSymLink()
                && QDir(info.filePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                // QDialog::accept() skips QFileDialog's own handling, so the dialog closes and
                // selectedFiles() still holds the empty folder.
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }
};

// The dialog opens in the proposed path's parent with its last component typed in. For example,
// "/data/packs/pack-1" starts in "/data/packs" with "pack-1" in the name field.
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
    // selectFile() comes after the mode and options are set, so the name lands in the save-mode
    // name field.
    dialog.selectFile(target.fileName());
    // An accepted dialog with no selection is treated like a cancel, so the result is empty in
    // both cases.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// The stock directory picker returns an empty string when the user cancels, as the struct's
// contract requires.
QString runPackFolderDialog(QWidget *parent, const QString &start, const QString &title)
{
    return QFileDialog::getExistingDirectory(parent, title, start);
}

void runVerificationWindow(QWidget *parent, const QString &text, PackVerification::Outcome outcome,
                           const QString &source)
{
    const bool agrees = outcome == PackVerification::Intact;
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Verify Audit Pack"));
    if (parent)
        dialog.setFont(parent->font()); // a dialog of its own takes the desktop's font otherwise
    auto *layout = new QVBoxLayout(&dialog);
    // The verdict for the office manager: an icon and plain words; the exact lines below it.
    auto *top = new QHBoxLayout;
    // Intact gets the information icon and Altered the critical one. FiguresChanged, Unreadable
    // and NotAPack all get the warning icon.
    const QStyle::StandardPixmap picture = agrees ? QStyle::SP_MessageBoxInformation
                                           : outcome == PackVerification::Altered ? QStyle::SP_MessageBoxCritical
                                                                                 : QStyle::SP_MessageBoxWarning;
    auto *icon = new QLabel(&dialog);
    // The icon is drawn at the style's message-box icon size, so it matches the size QMessageBox
    // uses.
    const int side = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    icon->setPixmap(dialog.style()->standardIcon(picture, nullptr, &dialog).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto *verdict = new QLabel(verificationHeadline(outcome, source), &dialog);
    verdict->setObjectName(QStringLiteral("lblVerdict"));
    verdict->setWordWrap(true);
    verdict->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    top->addWidget(verdict, 1);
    layout->addLayout(top);
    // The ampersand makes Alt+D a mnemonic; setBuddy() below sends it to the report.
    auto *detailsCaption = new QLabel(QStringLiteral("&Details for the auditor:"), &dialog);
    layout->addWidget(detailsCaption);
    auto *report = new QPlainTextEdit(text, &dialog);
    detailsCaption->setBuddy(report);
    report->setAccessibleName(QStringLiteral("Details for the auditor"));
    report->setReadOnly(true);
    // Long lines (a backup's name and database) wrap at the window's edge.
    report->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // WrapAtWordBoundaryOrAnywhere also breaks a long path that has no spaces in the middle, so it
    // stays inside the window's width.
    report->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The minimum width is 640. The minimum height is 80 for an intact pack and 360 for any other
    // outcome.
    report->setMinimumSize(640, agrees ? 80 : 360);
    layout->addWidget(report);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // Close emits rejected(), which ends exec(); Esc ends it the same way.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The focus starts on Close, where it shows; Tab or Alt+D reaches the lines.
    if (QPushButton *close = buttons->button(QDialogButtonBox::Close)) {
        close->setDefault(true);
        close->setFocus(Qt::OtherFocusReason);
    }
    // The window's result is not used, because closing it is the only action it offers.
    dialog.exec();
}

// Any button closes a QMessageBox. Comparing clickedButton() after exec() tells whether Open
// Folder ended it.
void runPackWrittenMessage(QWidget *parent, const QString &text, const QString &folder)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Save Audit Pack"), text, QMessageBox::Close, parent);
    if (parent)
        box.setFont(parent->font());
    QPushButton *open = box.addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
    // Close is the default button, so Enter dismisses the box without opening the folder.
    box.setDefaultButton(QMessageBox::Close);
    box.exec();
    if (box.clickedButton() == open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void runPackCancelledMessage(QWidget *parent, const QString &folder)
{
    // The folder is shown with native separators, for example "C:\packs\p1" on Windows.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Save Audit Pack"),
                    QStringLiteral("The audit pack was cancelled: nothing was written to %1.")
                        .arg(QDir::toNativeSeparators(folder)),
                    QMessageBox::Close, parent);
    if (parent)
        box.setFont(parent->font());
    box.exec();
}

} // namespace

// Only Intact and FiguresChanged put `source` into the text; Altered and Unreadable do not use it.
QString verificationHeadline(PackVerification::Outcome outcome, const QString &source)
{
    switch (outcome) {
    case PackVerification::Intact:
        return QStringLiteral("This pack has not been changed since it was written, and its figures are still what %1 "
                              "gives. Nothing needs to be done.")
            .arg(source);
    case PackVerification::FiguresChanged:
        return QStringLiteral("This pack has not been changed since it was written, but %1 no longer gives its "
                              "figures: visits were added, changed or removed since. Keep the pack as the record of "
                              "what was reported; the details below name the differences.")
            .arg(source);
    case PackVerification::Altered:
        return QStringLiteral("This pack's files were changed after it was written: do not rely on it. Use the "
                              "original pack or a copy kept elsewhere; the details below name what differs.");
    case PackVerification::Unreadable:
        return QStringLiteral("This pack could not be read, so it was not checked. Check that the disk or share "
                              "holding it is attached and that you may read its files, then verify it again; the "
                              "details below name the file and the reason.");
    case PackVerification::NotAPack:
        // NotAPack leaves the switch, and so does any value the switch does not list; both get the
        // text after it.
        break;
    }
    return QStringLiteral("This folder is not an audit pack. Choose the folder that holds the pack's manifest.json "
                          "and its other files.");
}

// The pointers are given in the struct's field order: new pack folder, existing pack folder,
// verification, pack written, pack cancelled.
AuditPackDialogs AuditPackDialogs::platform()
{
    return AuditPackDialogs{&runNewPackFolderDialog, &runPackFolderDialog, &runVerificationWindow,
                            &runPackWrittenMessage, &runPackCancelledMessage};
}

} // namespace bresolan
