#pragma once
// The chart of a rolling share as a widget: the drawing the PNG and SVG files get, painted at the
// widget's size (and the screen's scale), redrawn when the chart or the size changes. Tab reaches
// it; a screen reader gets its content from the accessible description (the chart in words).

#include "report/ShareChart.h"

#include <QWidget>

namespace bresolan {

class ShareChartView : public QWidget
{
public:
    explicit ShareChartView(QWidget *parent = nullptr);

    // The chart to show; its shares must stay alive while it is shown. `placeholder` is shown
    // instead when there is no chart (none: nothing found yet).
    void setChart(const ShareChart &chart);
    void clearChart(const QString &placeholder);
    const std::optional<ShareChart> &chart() const { return m_chart; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<ShareChart> m_chart;
    QString m_placeholder;
};

} // namespace bresolan
