/*
 * Puts one event filter, owned by the window, on each button the window holds when
 * pressButtonsWithEnter runs; buttons added later get none.
 */
#include "ui/EnterPressesButtons.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

namespace bresolan {

namespace {

class EnterFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter carries the keypad modifier, so only that one is masked off; Ctrl+Enter or
        // Shift+Return pass on.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return QObject::eventFilter(watched, event);
        auto *button = qobject_cast<QAbstractButton *>(watched);
        // Only the focused, enabled button takes the key; on any other widget it passes on.
        if (!button || !button->hasFocus() || !button->isEnabled())
            return QObject::eventFilter(watched, event);
        // Claiming the shortcut override makes Qt deliver the key as a KeyPress, which then clicks
        // the button.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // the key is the button's, not a window shortcut's
            return true;
        }
        button->click();
        return true;
    }
};

} // namespace

void pressButtonsWithEnter(QWidget *window)
{
    auto *filter = new EnterFilter(window);
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        button->installEventFilter(filter);
}

} // namespace bresolan
