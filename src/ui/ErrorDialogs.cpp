/*
 * Each dialog runs a QMessageBox modally with plain-text formatting, so markup in a message shows
 * as written. The windows' messages use the warning or information icon with selectable text; the
 * opening failure and the error report use the critical icon, the first with its description
 * behind the details button.
 */
#include "ui/ErrorDialogs.h"

#include "startup/ErrorReport.h"
#include "startup/StartupSequence.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace bresolan {

namespace {

void showError(QWidget *parent, const QString &caption, const QString &text, const QString &details)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

} // namespace

namespace {

void showBox(QMessageBox::Icon icon, QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

} // namespace

void MessageBoxDialogs::showMessage(QWidget *parent, const QString &caption, const QString &text)
{
    // With no parent given, the box goes over the dialogs' own parent, or over none once that
    // widget is gone and the QPointer is null.
    showBox(QMessageBox::Warning, parent ? parent : m_parent.data(), caption, text);
}

void MessageBoxDialogs::showNotice(QWidget *parent, const QString &caption, const QString &text)
{
    showBox(QMessageBox::Information, parent ? parent : m_parent.data(), caption, text);
}

void MessageBoxDialogs::showOpeningFailed(const QString &description)
{
    showError(m_parent, QStringLiteral("Error"), openingFailedText(), description);
}

void MessageBoxDialogs::showErrorReport(const QString &text)
{
    showError(m_parent, errorReportCaption(QCoreApplication::applicationFilePath()), text, {});
}

} // namespace bresolan
