// The chart's drawing, read back by pixel colour at places its geometry names: the threshold lines
// in the grid's band colours, the shaded best window, grey gaps with no curve in them (never a
// line at zero), and the curve at its share. The same places hold in the PNG and, rendered by Qt
// Svg's own reader, in the SVG.
#include "grid/GridColumns.h"
#include "report/ShareChart.h"
#include "SuiteApplication.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <limits>
#include <vector>

using namespace bresolan;

namespace {

using ShareChartTest = SuiteApplication<QGuiApplication>;

constexpr float kGap = std::numeric_limits<float>::quiet_NaN();

// 2010 with 30-day windows: no visits in the windows ending before 3/1 and those ending in
// August (gaps); 10 % through June, a zero in July, 50 % from September, best window 9/1..9/30.
struct Fixture
{
    std::vector<float> shares;
    ShareChart chart;
    Fixture()
    {
        const QDate first(2010, 1, 1);
        for (int start = 0; start + 29 < 365; ++start) {
            const QDate end = first.addDays(start + 29);
            if (end < QDate(2010, 3, 1) || end.month() == 8)
                shares.push_back(kGap);
            else if (end.month() == 7)
                shares.push_back(0);
            else
                shares.push_back(end.month() >= 9 ? 50 : 10);
        }
        chart.title = QStringLiteral("Test & <chart>");
        chart.first = first;
        chart.last = QDate(2010, 12, 31);
        chart.length = 30;
        chart.shares = shares;
        chart.bestStart = QDate(2010, 9, 1);
        chart.bestEnd = QDate(2010, 9, 30);
        chart.bestLabel = QStringLiteral("9/1/2010 – 9/30/2010: 50.0%");
        chart.description = QStringLiteral("words & <more>");
    }
};

double dayOf(const ShareChart &chart, int month, int day)
{
    return static_cast<double>(chart.first.daysTo(QDate(2010, month, day))) + 0.5;
}

// Every place checked, on an image of the chart drawn at `size`.
void expectPlaces(const QImage &image, const ShareChart &chart, const char *what)
{
    const ShareChartGeometry g(QRectF(QPointF(0, 0), QSizeF(image.size())), chart);
    const auto at = [&](double day, double share) {
        return image.pixelColor(static_cast<int>(g.dayX(day)), static_cast<int>(std::lround(g.shareY(share))));
    };
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 24;
    };
    const struct { const char *place; double day; double share; QColor expected; } places[] = {
        {"20 % line in May", dayOf(chart, 5, 15), 20, bandColour(ShareBand::From20)},
        {"30 % line in May", dayOf(chart, 5, 15), 30, bandColour(ShareBand::From30)},
        {"curve at 10 % in May", dayOf(chart, 5, 15), 10, shareChartCurveColour()},
        {"curve at 50 % in October", dayOf(chart, 10, 15), 50, shareChartCurveColour()},
        {"curve at 0 % in July", dayOf(chart, 7, 15), 0, shareChartCurveColour()},
        {"best window, under the curve", dayOf(chart, 9, 15), 25, shareChartBestColour()},
        {"best window, over the curve", dayOf(chart, 9, 15), 57, shareChartBestColour()},
        {"no window before 1/30: a gap", dayOf(chart, 1, 20), 10, shareChartGapColour()},
        {"no visits in February: a gap", dayOf(chart, 2, 15), 5, shareChartGapColour()},
        {"gap in August, nothing at zero", dayOf(chart, 8, 15), 1, shareChartGapColour()},
        {"gap in August, nothing at 10 %", dayOf(chart, 8, 15), 10, shareChartGapColour()},
        {"plain background in November", dayOf(chart, 11, 15), 40, QColor(Qt::white)},
    };
    // In a gap's column no pixel anywhere in the plot has the curve's colour (no line at zero).
    for (const double day : {dayOf(chart, 1, 20), dayOf(chart, 8, 15)}) {
        int curve = 0;
        for (int y = static_cast<int>(g.plot().top()); y <= static_cast<int>(g.plot().bottom()) + 2; ++y)
            curve += near(image.pixelColor(static_cast<int>(g.dayX(day)), y), shareChartCurveColour()) ? 1 : 0;
        EXPECT_EQ(curve, 0) << what << ": the curve is drawn in a gap, day " << day;
    }
    // Within a pixel up or down: the SVG reader smooths the edges of lines.
    for (const auto &p : places) {
        const QColor found = at(p.day, p.share);
        bool seen = false;
        for (const int dy : {-1, 0, 1})
            seen = seen || near(image.pixelColor(static_cast<int>(g.dayX(p.day)),
                                                 static_cast<int>(std::lround(g.shareY(p.share))) + dy),
                                p.expected);
        EXPECT_TRUE(seen) << what << ": " << p.place << " is " << found.name().toStdString() << ", not "
                          << p.expected.name().toStdString();
    }
}

TEST_F(ShareChartTest, PixelsAtKnownPlacesInThePngAndTheSvg)
{
    const Fixture f;
    for (const QSize size : {kShareChartFileSize, QSize(1500, 500)}) {
        const QImage png = QImage::fromData(shareChartPng(f.chart, size), "PNG");
        ASSERT_EQ(png.size(), size);
        expectPlaces(png, f.chart, "png");

        QSvgRenderer svg(shareChartSvg(f.chart, size));
        ASSERT_TRUE(svg.isValid());
        QImage rendered(size, QImage::Format_RGB32);
        rendered.fill(Qt::white);
        QPainter painter(&rendered);
        svg.render(&painter);
        painter.end();
        expectPlaces(rendered, f.chart, "svg");
    }
}

// The chart's longest span: ten years, years marked instead of months, drawn into a small image
// without a share anywhere (all gaps): still a chart, no curve.
TEST_F(ShareChartTest, WithoutAnyShareEverythingIsAGap)
{
    Fixture f;
    std::vector<float> none(3653 - 89, kGap);
    f.chart.first = QDate(2001, 1, 1);
    f.chart.last = QDate(2010, 12, 31);
    f.chart.length = 90;
    f.chart.shares = none;
    f.chart.bestStart.reset();
    f.chart.bestEnd.reset();
    const QImage image = QImage::fromData(shareChartPng(f.chart, QSize(400, 200)), "PNG");
    const ShareChartGeometry g(QRectF(0, 0, 400, 200), f.chart);
    int curve = 0;
    for (int x = static_cast<int>(g.plot().left()) + 2; x < g.plot().right() - 2; ++x)
        for (int y = static_cast<int>(g.plot().top()) + 2; y < g.plot().bottom() - 2; ++y)
            curve += image.pixelColor(x, y) == shareChartCurveColour() ? 1 : 0;
    EXPECT_EQ(curve, 0);
    EXPECT_EQ(image.pixelColor(static_cast<int>(g.dayX(1000)), static_cast<int>(g.shareY(5))), shareChartGapColour());
}

TEST_F(ShareChartTest, FileFormatFollowsTheName)
{
    const Fixture f;
    EXPECT_TRUE(isShareChartName(QStringLiteral("a.PNG")));
    EXPECT_TRUE(isShareChartName(QStringLiteral("b.svg")));
    EXPECT_FALSE(isShareChartName(QStringLiteral("c.jpg")));
    EXPECT_FALSE(isShareChartName(QStringLiteral("png")));
    EXPECT_TRUE(shareChartPng(f.chart, QSize(300, 150)).startsWith("\x89PNG"));
    const QByteArray svg = shareChartSvg(f.chart, QSize(300, 150));
    EXPECT_TRUE(svg.contains("<desc>words &amp; &lt;more&gt;</desc>")) << svg.left(600).toStdString();
}

} // namespace
