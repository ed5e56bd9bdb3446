/*
 * Draws the rolling-share chart through one painting routine, drawShareChart. It builds a
 * ShareChartGeometry for the area and paints layers in a fixed order: grey gaps, the best window's
 * shading, threshold lines, frame and axes, the curve, the best window's label and the legend. The
 * geometry maps day offsets to x and percents to y, with the plot's top share taken from the data.
 * The PNG and SVG outputs paint the same drawing into an image or an SVG generator, and the SVG
 * gets its escaped title and description spliced in afterwards. writeShareChart picks the format
 * from the file name and hands finished bytes to replaceFileContents.
 */
#include "report/ShareChart.h"

#include "base/BresolanError.h"
#include "base/ReplacingFile.h"
#include "grid/GridColumns.h"
#include "grid/GridSnapshot.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace bresolan {

namespace {

// Pixel margins between the area and the plot: the left holds the share labels, the right the
// threshold labels (drawn kRight wide), the top the title and best label, the bottom the month
// labels and legend.
constexpr double kLeft = 44, kRight = 40, kTop = 46, kBottom = 44;
constexpr int kDotsPerMeter = 3780; // 96 dpi

bool hasShare(float share)
{
    // Only NaN means "no share"; a share of 0 still counts and is drawn.
    return !std::isnan(share);
}

// The share at the plot's top: 40 % at least, else the next 10 above the highest share plus a margin.
double topShare(std::span<const float> shares)
{
    float highest = 0;
    for (const float share : shares)
        if (hasShare(share))
            highest = std::max(highest, share);
    // Worked values: highest 27 gives ceil(3.2)*10 = 40; highest 38 gives ceil(4.3)*10 = 50;
    // highest 96 gives 110, clamped to 100; no shares at all gives 10, raised to 40.
    return std::clamp(std::ceil((highest + 5.0) / 10.0) * 10.0, 40.0, 100.0);
}

QFont chartFont(double pixels, bool bold = false)
{
    QFont font = gridFont();
    // The pixel size is rounded and never falls below 8.
    font.setPixelSize(std::max(8, static_cast<int>(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

// The share drawn at a day: that of the window ending there (NaN before the first whole window).
float shareAt(const ShareChart &chart, int day)
{
    // The window ending on `day` starts length-1 days earlier: with length 7, day 6 reads
    // shares[0], and days 0 to 5 give NaN; a start past the end of `shares` also gives NaN.
    const int start = day - (chart.length - 1);
    return start >= 0 && start < static_cast<int>(chart.shares.size()) ? chart.shares[static_cast<std::size_t>(start)]
                                                                      : std::numeric_limits<float>::quiet_NaN();
}

// Grey where no window ends with a share.
void drawGaps(QPainter &painter, const ShareChartGeometry &g, const ShareChart &chart)
{
    // Each run of consecutive days without a share is filled as one rectangle, from the left edge
    // of its first day to the left edge of the day after the run.
    for (int day = 0; day < g.days();) {
        if (hasShare(shareAt(chart, day))) {
            ++day;
            continue;
        }
        int end = day;
        while (end < g.days() && !hasShare(shareAt(chart, end)))
            ++end;
        painter.fillRect(QRectF(QPointF(g.dayX(day), g.plot().top()), QPointF(g.dayX(end), g.plot().bottom())),
                         shareChartGapColour());
        day = end;
    }
}

// The curve, broken where there is no share.
void drawCurve(QPainter &painter, const ShareChartGeometry &g, const ShareChart &chart)
{
    painter.save();
    painter.setClipRect(g.plot().adjusted(-2, -2, 2, 2)); // a share of 0 lies on the frame
    painter.setPen(QPen(shareChartCurveColour(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    bool drawing = false;
    for (int day = 0; day < g.days(); ++day) {
        const float share = shareAt(chart, day);
        if (!hasShare(share)) {
            drawing = false;
            continue;
        }
        // The point sits in the middle of the day's column, so the curve lines up with the gap and
        // best-window shading, which cover whole columns.
        const QPointF point(g.dayX(day + 0.5), g.shareY(share));
        if (drawing) {
            path.lineTo(point);
        } else {
            path.moveTo(point);
            path.lineTo(point + QPointF(0.01, 0)); // a lone day shows as a dot
        }
        drawing = true;
    }
    // The path is stroked once, so the round joins apply along each unbroken run.
    painter.drawPath(path);
    painter.restore();
}

void drawBestWindow(QPainter &painter, const ShareChartGeometry &g, const ShareChart &chart)
{
    // Both dates are needed to give the shaded span its two edges.
    if (!chart.bestStart || !chart.bestEnd)
        return;
    const double left = g.dayX(static_cast<double>(chart.first.daysTo(*chart.bestStart)));
    // The +1 takes the right edge of the end day's column: with first on Jan 1, a best window Jan
    // 10 to Jan 16 covers columns 9 up to 16.
    const double right = g.dayX(static_cast<double>(chart.first.daysTo(*chart.bestEnd)) + 1);
    painter.fillRect(QRectF(QPointF(left, g.plot().top()), QPointF(right, g.plot().bottom())), shareChartBestColour());
}

void drawBestLabel(QPainter &painter, const ShareChartGeometry &g, const ShareChart &chart, double unit)
{
    if (!chart.bestStart || chart.bestLabel.isEmpty())
        return;
    painter.setFont(chartFont(unit, true));
    const QFontMetricsF metrics(painter.font());
    const double width = metrics.horizontalAdvance(chart.bestLabel) + unit;
    const double middle = (g.dayX(static_cast<double>(chart.first.daysTo(*chart.bestStart)))
                           + g.dayX(static_cast<double>(chart.first.daysTo(*chart.bestEnd)) + 1)) / 2;
    // Keeps the label inside the plot horizontally; when the label is wider than the plot, the
    // upper bound falls to the plot's left edge and the label starts there.
    const double left = std::clamp(middle - width / 2, g.plot().left(), std::max(g.plot().left(), g.plot().right() - width));
    // The label box sits just above the plot's top edge, in the top margin.
    const QRectF box(left, g.plot().top() - metrics.height() - unit * 0.3, width, metrics.height());
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, chart.bestLabel);
}

void drawThresholds(QPainter &painter, const ShareChartGeometry &g, double unit)
{
    painter.setFont(chartFont(unit * 0.9));
    // Each threshold is a 3-pixel line in its band's colour, with its percent written in the right
    // margin beside the plot.
    for (const auto &[percent, band] : {std::pair{20, ShareBand::From20}, std::pair{30, ShareBand::From30}}) {
        const double y = g.shareY(percent);
        painter.setPen(QPen(bandColour(band), 3, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(g.plot().left(), y), QPointF(g.plot().right(), y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(g.plot().right() + 4, y - unit, kRight, unit * 2), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1%").arg(percent));
    }
}

// Shares every 10 % on the left; months (or years, over a long span) under the plot.
void drawAxes(QPainter &painter, const ShareChartGeometry &g, const ShareChart &chart, double unit)
{
    painter.setFont(chartFont(unit * 0.9));
    const QFontMetricsF metrics(painter.font());
    painter.setPen(QColor(120, 120, 120));
    painter.drawRect(g.plot());
    // The ticks run every 10 % up to g.top(), which topShare always makes a multiple of 10 from 40
    // to 100.
    for (int percent = 0; percent <= g.top(); percent += 10) {
        const double y = g.shareY(percent);
        painter.drawLine(QPointF(g.plot().left() - 3, y), QPointF(g.plot().left(), y));
        painter.drawText(QRectF(0, y - unit, g.plot().left() - 5, unit * 2), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1%").arg(percent));
    }
    // Over 800 days only first days of January get ticks, labelled with the year; otherwise every
    // month's first day does, January with the year and other months with C-locale short names, so
    // they stay in English whatever the user's locale.
    const bool years = g.days() > 800;
    double labelEnd = -1e9;
    for (QDate day = chart.first; day <= chart.last; day = day.addDays(1)) {
        if (day.day() != 1 || (years && day.month() != 1))
            continue;
        const double x = g.dayX(static_cast<double>(chart.first.daysTo(day)));
        painter.drawLine(QPointF(x, g.plot().bottom()), QPointF(x, g.plot().bottom() + 4));
        const QString text = years || day.month() == 1 ? day.toString(QStringLiteral("yyyy"))
                                                       : QLocale::c().monthName(day.month(), QLocale::ShortFormat);
        const double width = metrics.horizontalAdvance(text);
        // A label that would overlap the previous one (labelEnd is its right end plus a unit of
        // space) or run past the right margin is skipped, though its tick has already been drawn.
        if (x + 2 < labelEnd || x + width > g.plot().right() + kRight)
            continue;
        painter.drawText(QPointF(x + 2, g.plot().bottom() + 4 + metrics.ascent()), text);
        labelEnd = x + 2 + width + unit;
    }
}

void drawLegend(QPainter &painter, const QRectF &area, const ShareChartGeometry &g, double unit)
{
    painter.setFont(chartFont(unit * 0.9));
    const QFontMetricsF metrics(painter.font());
    double x = g.plot().left();
    // The legend is one line at the area's bottom; the lambda captures x by reference and moves it
    // past each swatch, its text and 1.5 units of space.
    const double y = area.bottom() - metrics.height() - 2;
    const auto item = [&](const QColor &colour, bool line, const QString &text) {
        const QRectF swatch(x, y + metrics.height() / 2 - unit / 2, unit * 1.6, unit);
        if (line)
            painter.fillRect(QRectF(swatch.left(), swatch.center().y() - 1, swatch.width(), 2), colour);
        else
            painter.fillRect(swatch, colour);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(swatch.right() + 4, y + metrics.ascent()), text);
        x = swatch.right() + 4 + metrics.horizontalAdvance(text) + unit * 1.5;
    };
    item(shareChartCurveColour(), true, QStringLiteral("share of the window ending that day"));
    item(shareChartBestColour(), false, QStringLiteral("best window"));
    item(shareChartGapColour(), false, QStringLiteral("no share (no visits, or before a whole window)"));
}

QImage chartImage(const ShareChart &chart, QSize size)
{
    // Painted onto a white RGB image; the dots-per-metre settings are saved with the PNG as its
    // resolution.
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawShareChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), chart);
    return image;
}

} // namespace

// The plot is the area less the margins; days counts both ends, so first == last gives 1, and a
// last before first also gives 1.
ShareChartGeometry::ShareChartGeometry(const QRectF &area, const ShareChart &chart)
    : m_plot(area.adjusted(kLeft, kTop, -kRight, -kBottom)),
      m_days(std::max<int>(1, static_cast<int>(chart.first.daysTo(chart.last)) + 1)), m_top(topShare(chart.shares))
{
    // A plot less than a pixel wide or high is widened to 1 (keeping its top-left corner), so
    // positions stay inside a non-empty rectangle even for a tiny area.
    if (m_plot.width() < 1)
        m_plot.setWidth(1);
    if (m_plot.height() < 1)
        m_plot.setHeight(1);
}

double ShareChartGeometry::dayX(double day) const
{
    // With the plot's left at 44, a width of 816 and 30 days, day 15 maps to 44 + 816*15/30 = 452.
    return m_plot.left() + m_plot.width() * day / m_days;
}

double ShareChartGeometry::shareY(double percent) const
{
    // Percents are clamped to 0..top, so values outside lie on the frame; with top 40, height 270
    // and bottom 316, 20 % maps to 316 - 270*20/40 = 181.
    return m_plot.bottom() - m_plot.height() * std::clamp(percent, 0.0, m_top) / m_top;
}

QColor shareChartCurveColour()
{
    return {0, 60, 150};
}

QColor shareChartBestColour()
{
    return {190, 210, 240};
}

QColor shareChartGapColour()
{
    return {225, 225, 225};
}

void drawShareChart(QPainter &painter, const QRectF &area, const ShareChart &chart)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The white fill gives the widget, PNG and SVG the same background.
    painter.fillRect(area, Qt::white);
    const ShareChartGeometry g(area, chart);
    const double unit = 12;
    painter.setPen(Qt::black);
    painter.setFont(chartFont(unit * 1.1, true));
    painter.drawText(QRectF(area.left() + kLeft, area.top() + 2, area.width() - kLeft - kRight, unit * 1.6),
                     Qt::AlignLeft | Qt::AlignVCenter, chart.title);
    // Order matters: shadings first so that thresholds, axes and curve lie on them, and the best
    // label last so nothing covers it.
    drawGaps(painter, g, chart);
    drawBestWindow(painter, g, chart);
    drawThresholds(painter, g, unit);
    drawAxes(painter, g, chart, unit);
    drawCurve(painter, g, chart);
    drawBestLabel(painter, g, chart, unit);
    drawLegend(painter, area, g, unit);
    painter.restore();
}

QByteArray shareChartPng(const ShareChart &chart, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed PNG encoding throws rather than returning partial bytes.
    if (!chartImage(chart, size).save(&buffer, "PNG"))
        throw BresolanError(QStringLiteral("the chart could not be made into a PNG image"));
    return bytes;
}

QByteArray shareChartSvg(const ShareChart &chart, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(96);
        QPainter painter(&svg);
        drawShareChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), chart);
    }
    // The generator writes its title and description as given, unescaped (a provider named
    // "Smith & Jones" would make the document unreadable): they go in here, escaped.
    const QByteArray heading = "<title>" + chart.title.toHtmlEscaped().toUtf8() + "</title>\n<desc>"
                               + chart.description.toHtmlEscaped().toUtf8() + "</desc>\n";
    const qsizetype empty = bytes.indexOf("<title></title>");
    if (empty >= 0) {
        const qsizetype end = bytes.indexOf("<desc></desc>", empty);
        // "<desc></desc>" has 13 characters, so end + 14 also takes the one character after it;
        // without a desc, 16 takes the 15-character empty title and one character after it.
        bytes.replace(empty, end >= 0 ? end + 14 - empty : 16, heading);
    } else {
        // With no empty title to replace, the heading goes right after the '>' that closes the
        // opening svg tag.
        const qsizetype tagEnd = bytes.indexOf('>', bytes.indexOf("<svg"));
        bytes.insert(tagEnd + 1, "\n" + heading);
    }
    return bytes;
}

bool isShareChartName(const QString &path)
{
    // The match ignores case: "Chart.PNG" and "chart.Svg" both pass.
    return path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)
           || path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

void writeShareChart(const ShareChart &chart, const QString &path, QSize size)
{
    if (!isShareChartName(path))
        throw BresolanError(QStringLiteral("the chart's file name '%1' ends neither in .png nor in .svg").arg(path));
    // Past the check above, any name not ending in .svg ends in .png.
    const bool svg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    // The bytes are made in full before the file is touched, so a painting or encoding failure
    // throws while the file is unchanged.
    replaceFileContents(path, svg ? shareChartSvg(chart, size) : shareChartPng(chart, size));
}

} // namespace bresolan
