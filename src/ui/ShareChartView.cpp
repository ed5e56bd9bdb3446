/*
 * Paints a rolling share chart, or a placeholder text on white when no chart is set, and keeps the
 * accessible description in step with what is shown. setChart and clearChart store the state and
 * schedule a repaint; paintEvent draws it, then greys it over when disabled and frames it when
 * focused.
 */
#include "ui/ShareChartView.h"

#include <QPainter>

namespace bresolan {

ShareChartView::ShareChartView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(360, 180);
    setAccessibleName(QStringLiteral("Rolling share chart"));
    // Every branch of paintEvent fills the whole rectangle, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ShareChartView::setChart(const ShareChart &chart)
{
    m_chart = chart;
    setAccessibleDescription(chart.description);
    update();
}

void ShareChartView::clearChart(const QString &placeholder)
{
    m_chart.reset();
    m_placeholder = placeholder;
    setAccessibleDescription(placeholder);
    update();
}

void ShareChartView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_chart) {
        drawShareChart(painter, QRectF(rect()), *m_chart);
    } else {
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
    }
    if (!isEnabled()) // greyed with the table when it no longer answers the inputs
        painter.fillRect(rect(), QColor(255, 255, 255, 150));
    if (hasFocus()) {
        painter.setPen(QPen(palette().highlight(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

} // namespace bresolan
