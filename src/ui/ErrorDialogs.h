#pragma once
// The two message boxes the window can show, behind one seam so that tests record them instead
// of blocking on a modal dialog.

#include <QPointer>
#include <QString>
#include <QWidget>

namespace bresolan {

class ErrorDialogs
{
public:
    virtual ~ErrorDialogs() = default;

    // The start-up sequence could not open the practice database: "Error opening database."
    // captioned "Error". `description` says why (shown only on request).
    virtual void showOpeningFailed(const QString &description) = 0;

    // The default error report: the failure's text (already with its final period) under the
    // program's name.
    virtual void showErrorReport(const QString &text) = 0;

    // A message of one of the windows (a dialog's input error, a help address that could not be
    // opened): modal over `parent`, whose window it belongs to, with its text selectable so that
    // it can be copied.
    virtual void showMessage(QWidget *parent, const QString &caption, const QString &text) = 0;

    // A notice that is no failure (a command the user stopped): as showMessage, with the
    // information icon.
    virtual void showNotice(QWidget *parent, const QString &caption, const QString &text)
    {
        showMessage(parent, caption, text);
    }
};

// The real dialogs: modal message boxes over `parent`, each with the error icon and one OK.
class MessageBoxDialogs : public ErrorDialogs
{
public:
    explicit MessageBoxDialogs(QWidget *parent) : m_parent(parent) {}

    void showOpeningFailed(const QString &description) override;
    void showErrorReport(const QString &text) override;
    void showMessage(QWidget *parent, const QString &caption, const QString &text) override;
    void showNotice(QWidget *parent, const QString &caption, const QString &text) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace bresolan
