/*
 * Paints a strip of footer cells that line up with a header view's sections, with text and
 * tooltips from callbacks taken by logical column. Cell rectangles are recomputed from the header
 * on every call, so the footer follows resizing, moving and horizontal scrolling without storing
 * positions. The constructor ties the header's layout signals to a repaint, and columnAt maps a
 * pointer position to a logical column for the tooltip handling in event().
 */
#include "ui/GridFooter.h"

#include "grid/GridSnapshot.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace bresolan {

namespace {

constexpr int kTextMargin = 3;

} // namespace

GridFooter::GridFooter(QHeaderView &header, std::function<QString(int)> text, QWidget *parent)
    : QWidget(parent)
    , m_header(header)
    , m_text(std::move(text))
{
    setFocusPolicy(Qt::NoFocus);
    // Every header change that can shift a cell triggers a repaint, because painting reads all
    // positions straight from the header.
    const auto repaint = [this] { update(); };
    connect(&header, &QHeaderView::sectionResized, this, repaint);
    connect(&header, &QHeaderView::sectionMoved, this, repaint);
    connect(&header, &QHeaderView::sectionCountChanged, this, repaint);
    connect(&header, &QHeaderView::geometriesChanged, this, repaint);
}

QString GridFooter::cellText(int logicalColumn) const
{
    return m_text ? m_text(logicalColumn) : QString();
}

QString GridFooter::cellToolTip(int logicalColumn) const
{
    return m_tip ? m_tip(logicalColumn) : QString();
}

int GridFooter::columnAt(int x) const
{
    // Positions beyond the header's width have no cell, even where a scrolled-out section would
    // reach.
    if (x < 0 || x >= m_header.width())
        return -1;
    // Hidden sections give an empty rectangle and are passed over; cells do not overlap, because
    // right() is left plus width minus one.
    for (int logical = 0; logical < m_header.count(); ++logical)
        if (const QRect cell = cellRect(logical); !cell.isEmpty() && x >= cell.left() && x <= cell.right())
            return logical;
    return -1;
}

bool GridFooter::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int column = columnAt(help->pos().x());
        const QString tip = column < 0 ? QString() : cellToolTip(column);
        // With no tip the shown one is hidden; returning true either way keeps QWidget from
        // showing its own toolTip().
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Passing the cell's rectangle hides the tip once the pointer leaves that cell.
            QToolTip::showText(help->globalPos(), tip, this, cellRect(column));
        }
        return true;
    }
    return QWidget::event(event);
}

QRect GridFooter::cellRect(int logicalColumn) const
{
    if (m_header.isSectionHidden(logicalColumn))
        return {};
    // The viewport position already subtracts the header's scroll offset, so a scrolled column's x
    // can be negative.
    return QRect(m_header.sectionViewportPosition(logicalColumn), 0, m_header.sectionSize(logicalColumn), height());
}

QSize GridFooter::sizeHint() const
{
    // Font height, a margin above and below, and two pixels for the top and bottom lines: a
    // 16-pixel font gives 16 + 6 + 2 = 24.
    return QSize(m_header.length(), fontMetrics().height() + 2 * kTextMargin + 2);
}

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), GridLook::footerBackground());
    painter.setPen(GridLook::gridLine());
    painter.drawLine(0, 0, width() - 1, 0);

    // Only as wide as the data area beside it, so the cells scroll under nothing.
    painter.setClipRect(0, 0, m_header.width(), height());
    // Visual order, so cells are painted where moved columns now stand.
    for (int visual = 0; visual < m_header.count(); ++visual) {
        const int logical = m_header.logicalIndex(visual);
        const QRect cell = cellRect(logical);
        // Cells wholly outside the header's width are skipped.
        if (cell.isEmpty() || cell.right() < 0 || cell.left() > m_header.width())
            continue;
        painter.setPen(GridLook::gridLine());
        painter.drawLine(cell.right(), 1, cell.right(), height() - 1);
        const QString text = cellText(logical);
        if (text.isEmpty())
            continue;
        painter.setPen(GridLook::text());
        // The right inset is one pixel wider to stay clear of the border line drawn at
        // cell.right().
        painter.drawText(cell.adjusted(kTextMargin, 1, -kTextMargin - 1, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    }
    // The bottom line spans the whole widget, past the clipped data width.
    painter.setClipping(false);
    painter.setPen(GridLook::gridLine());
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

} // namespace bresolan
