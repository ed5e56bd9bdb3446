#include "WindowPlacement.h"

#include <QScreen>
#include <QWidget>

void placeBeside(QWidget *window, const QWidget *anchor)
{
    if (!window || !anchor)
        return;
    const QScreen *screen = anchor->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect beside = anchor->frameGeometry();
    // The frame around the client area: the window's own once shown, else the anchor's.
    const QSize frame = window->isVisible() ? window->frameGeometry().size() - window->size()
                                            : beside.size() - anchor->size();
    const QSize size = window->size() + frame;
    const auto clampedY = [&](int y) { return qBound(available.top(), y, qMax(available.top(), available.bottom() + 1 - size.height())); };
    const auto clampedX = [&](int x) { return qBound(available.left(), x, qMax(available.left(), available.right() + 1 - size.width())); };

    QPoint at;
    if (beside.right() + 1 + size.width() <= available.right() + 1)
        at = QPoint(beside.right() + 1, clampedY(beside.top()));
    else if (beside.left() - size.width() >= available.left())
        at = QPoint(beside.left() - size.width(), clampedY(beside.top()));
    else if (beside.bottom() + 1 + size.height() <= available.bottom() + 1)
        at = QPoint(clampedX(beside.left()), beside.bottom() + 1);
    else if (beside.center().x() - available.left() > available.right() - beside.center().x())
        at = QPoint(clampedX(available.left()), clampedY(beside.top()));
    else
        at = QPoint(clampedX(available.right() + 1 - size.width()), clampedY(beside.top()));
    window->move(at);
}
