// best-window-chart: the best-window search as the dialog runs it, keeping every line's rolling
// share, with the chart drawn, beside the same search without the chart's data and beside one
// run of the visit-count statement for the span; in one process over one connection.
//
//   best-window-chart DATABASE FROM TO [RUNS]      (dates as YYYY-MM-DD; RUNS defaults to 1)
//
// Prints chart_ms (read the span once, slide every 90-day window keeping each line's curve, then
// draw the practice's chart and the first provider's as PNG and SVG), finder_ms (the same search
// without curves or drawing), statement_ms (the visit-count statement for the span), ratio
// (chart_ms / statement_ms), lines, days and peak_mb (the process's peak resident size, VmHWM);
// medians.
#include "audit/BestWindowChart.h"
#include "audit/BestWindowTable.h"
#include "base/BresolanError.h"
#include "db/DatabaseConnection.h"
#include "report/ShareChart.h"
#include "stats/DateText.h"
#include "stats/RefreshResults.h"
#include "stats/VisitQuery.h"
#include "SpanTool.h"

#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace bresolan;
using bench::median;
using bench::millisecondsSince;

namespace {

// The drawing of one line, as Save... writes it, in both formats.
qsizetype drawBoth(const BestWindowTable &table, const BestWindowLine &line)
{
    const ShareChart chart = bestWindowChart(table, line, [](const QDate &d) { return d.toString(Qt::ISODate); });
    return shareChartPng(chart, kShareChartFileSize).size() + shareChartSvg(chart, kShareChartFileSize).size();
}

// The process's peak resident size in MB, as the kernel counts it.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const std::optional<bench::SpanArguments> span = bench::spanArguments("best-window-chart", 1);
    if (!span)
        return 2;
    const QLocale locale = QLocale::system();
    const QDate first = span->first, last = span->last;
    const int runs = span->runs;
    try {
        DatabaseConnection connection;
        connection.setDatabaseName(span->database);
        connection.connect();
        VisitQuery query(connection);
        // The caches warmed by one search first.
        (void)findBestWindowTable(connection, first, last, kDefaultWindowLength, WindowBasis::Rendered, true, u'.');
        std::vector<double> chart, finder, statement;
        std::size_t lines = 0;
        for (int run = 0; run < runs; ++run) {
            auto start = std::chrono::steady_clock::now();
            {
                const BestWindowTable table = findBestWindowTable(connection, first, last, kDefaultWindowLength,
                                                                  WindowBasis::Rendered, true, u'.',
                                                                  {CurveRequest::Lines::Every});
                drawBoth(table, table.lines.back());
                drawBoth(table, table.lines.front());
                lines = table.lines.size();
            }
            chart.push_back(millisecondsSince(start));

            start = std::chrono::steady_clock::now();
            (void)findBestWindowTable(connection, first, last, kDefaultWindowLength, WindowBasis::Rendered, true, u'.');
            finder.push_back(millisecondsSince(start));

            start = std::chrono::steady_clock::now();
            refreshResults(query, formatShortDate(first, locale), formatShortDate(last, locale), locale);
            statement.push_back(millisecondsSince(start));
        }
        std::printf("chart_ms=%.2f\nfinder_ms=%.2f\nstatement_ms=%.2f\nratio=%.3f\nlines=%zu\ndays=%lld\npeak_mb=%.1f\n",
                    median(chart), median(finder), median(statement), median(chart) / median(statement), lines,
                    static_cast<long long>(first.daysTo(last) + 1), peakMegabytes());
        return 0;
    } catch (const BresolanError &e) {
        std::fprintf(stderr, "best-window-chart: %s\n", qPrintable(e.message()));
        return 1;
    }
}
