#pragma once
// The chart of a rolling share: one drawing, painted alike into the window's widget, a PNG and
// an SVG. Across the span, day by day, the share of the window that ends on that day; lines at
// 20 % and 30 % in the grid's band colours; the best window shaded with its dates and share;
// the days without a share (no visits in the window, or too early for a whole window) shaded
// grey with the curve broken there, never drawn as zeros.

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <span>

class QPainter;

namespace bresolan {

struct ShareChart
{
    QString title;
    QDate first;                // the span's first day
    QDate last;                 // its last day
    int length = 1;             // the window's days: shares[i] is the window first+i .. first+i+length-1
    std::span<const float> shares; // per window start, in percent; NaN where the window has no visit
    std::optional<QDate> bestStart; // the best window, shaded when given
    std::optional<QDate> bestEnd;
    QString bestLabel;          // written over the shaded window: its dates and share
    QString description;        // the chart in words (for screen readers, and the SVG's description)
};

// Where the drawing puts things inside an area: the plot's rectangle, a day's column and a
// share's height. The chart and its tests share it.
class ShareChartGeometry
{
public:
    ShareChartGeometry(const QRectF &area, const ShareChart &chart);
    const QRectF &plot() const { return m_plot; }
    // The left edge of a day's column (offset from the span's first day); days()+0 is the right edge.
    double dayX(double day) const;
    double shareY(double percent) const;
    double top() const { return m_top; } // the share at the plot's top edge, in percent
    int days() const { return m_days; }

private:
    QRectF m_plot;
    int m_days;
    double m_top;
};

// Fixed colours of the drawing (the thresholds take the grid's band colours).
QColor shareChartCurveColour();
QColor shareChartBestColour();
QColor shareChartGapColour();

// Paints the chart into `area` of whatever the painter draws on.
void drawShareChart(QPainter &painter, const QRectF &area, const ShareChart &chart);

// The chart as a PNG or an SVG document of `size` pixels (96 dpi).
QByteArray shareChartPng(const ShareChart &chart, QSize size);
QByteArray shareChartSvg(const ShareChart &chart, QSize size);

// Writes the chart to `path`, as SVG when its name ends in ".svg" and PNG when in ".png" (in
// any case); throws BresolanError for another name, FileWriteError when it cannot be written.
// Written beside the target and renamed into place.
void writeShareChart(const ShareChart &chart, const QString &path, QSize size);

// True when `path` names a format writeShareChart writes.
bool isShareChartName(const QString &path);

constexpr QSize kShareChartFileSize(900, 360);

} // namespace bresolan
