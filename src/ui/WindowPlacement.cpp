/*
 * Moves a top-level window next to an anchor window on the anchor's screen. It adds a frame to the
 * window's client size to get its outer size and builds four positions around the anchor, each
 * clamped to the screen. With FitRoom::Shrink, when none of those positions is clear of the
 * anchor, it first tries to resize the window into the free room on the right, left or below.
 * Otherwise it moves the window, keeping its size, to whichever candidate covers the least of the
 * anchor.
 */
#include "ui/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace bresolan {

void placeBeside(QWidget *window, const QWidget *anchor, FitRoom fit)
{
    // A null window or anchor, or an anchor without a screen, leaves the window where it is.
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
    // Each clamp keeps the whole frame inside the available area, and pins a frame bigger than
    // that area to its top or left edge: with top 0, bottom 1079 and height 1200, the upper bound
    // is qMax(0, 1080 - 1200) = 0, so y becomes 0.
    const auto clampedY = [&](int y) { return qBound(available.top(), y, qMax(available.top(), available.bottom() + 1 - size.height())); };
    const auto clampedX = [&](int x) { return qBound(available.left(), x, qMax(available.left(), available.right() + 1 - size.width())); };

    // Right, left, below, above, each kept inside the screen: the first that leaves the anchor
    // uncovered, else the one that covers the least of it.
    const QPoint candidates[] = {
        QPoint(clampedX(beside.right() + 1), clampedY(beside.top())),
        QPoint(clampedX(beside.left() - size.width()), clampedY(beside.top())),
        QPoint(clampedX(beside.left()), clampedY(beside.bottom() + 1)),
        QPoint(clampedX(beside.left()), clampedY(beside.top() - size.height())),
    };
    if (fit == FitRoom::Shrink) {
        const bool fitsAlready = std::any_of(std::begin(candidates), std::end(candidates), [&](const QPoint &candidate) {
            return !QRect(candidate, size).intersects(beside);
        });
        if (!fitsAlready) {
            // The room on each side, the frame taken off: the first where the smallest size fits.
            const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
            // The client size is capped so that it fits the screen with its frame; only three
            // rooms are tried, none above the anchor.
            const int height = qMin(window->height(), available.height() - frame.height());
            const int width = qMin(window->width(), available.width() - frame.width());
            const struct
            {
                QSize client;
                QPoint at;
            } rooms[] = {
                {QSize(available.right() - beside.right() - frame.width(), height), QPoint(beside.right() + 1, clampedY(beside.top()))},
                {QSize(beside.left() - available.left() - frame.width(), height),
                 QPoint(available.left(), clampedY(beside.top()))},
                {QSize(width, available.bottom() - beside.bottom() - frame.height()),
                 QPoint(clampedX(beside.left()), beside.bottom() + 1)},
            };
            for (const auto &room : rooms) {
                if (room.client.width() >= smallest.width() && room.client.height() >= smallest.height()) {
                    // resize takes the room's client size and move takes the frame's top-left
                    // corner, since the room's width or height already has the frame taken off.
                    window->resize(room.client);
                    window->move(room.at);
                    return;
                }
            }
        }
    }
    QPoint at = candidates[0];
    qint64 leastCovered = -1;
    for (const QPoint &candidate : candidates) {
        const QRect covered = QRect(candidate, size).intersected(beside);
        const qint64 area = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
        // The strict < keeps the earlier candidate on a tie, and the first candidate with no
        // overlap ends the search, so the order right, left, below, above decides.
        if (leastCovered < 0 || area < leastCovered) {
            leastCovered = area;
            at = candidate;
        }
        if (area == 0)
            break;
    }
    window->move(at);
}

} // namespace bresolan
