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

void MessageBoxDialogs::showMessage(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent ? parent : m_parent.data());
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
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
