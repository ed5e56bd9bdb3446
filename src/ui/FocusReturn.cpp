#include "ui/FocusReturn.h"

namespace bresolan {

void returnFocusTo(QWidget *origin)
{
    if (!origin || !origin->isEnabled() || !origin->isVisible())
        return;
    QWidget *window = origin->window();
    window->activateWindow();
    // Shown as after a key: the style draws the focus frame once the window is marked so (the
    // mark a key press sets; setting the focus by code on a window not yet active does not).
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    origin->setFocus(Qt::ShortcutFocusReason);
}

} // namespace bresolan
