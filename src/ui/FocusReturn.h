#pragma once
// The control a command came from gets the focus back, shown as keyboard focus, once what the
// command opened (a window, a dialog, a message) has closed, so that the next Tab goes on from
// where the user was.

#include <QPointer>
#include <QWidget>

namespace bresolan {

// Gives `origin` the focus again in its window, brought forward; nothing when it has gone or
// cannot take the focus.
void returnFocusTo(QWidget *origin);

// Remembers the focused control of `window` now and gives it back on leaving the scope (a
// modal dialog's or message's handler).
class FocusReturn
{
public:
    explicit FocusReturn(QWidget *window) : m_origin(window ? window->focusWidget() : nullptr) {}
    ~FocusReturn() { returnFocusTo(m_origin); }
    FocusReturn(const FocusReturn &) = delete;
    FocusReturn &operator=(const FocusReturn &) = delete;

    QWidget *origin() const { return m_origin; }

private:
    QPointer<QWidget> m_origin;
};

} // namespace bresolan
