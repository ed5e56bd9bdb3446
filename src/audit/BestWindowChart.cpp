/*
 * Builds the chart for one line of a best-window table, and the same chart in words. The title,
 * the best window's label and the description all write dates through the caller's `date` and name
 * the basis the same way. The chart takes the shares of the line's curve, and the description
 * counts from that same list. The days without visits are the days that end a whole window less
 * those with a share.
 */
#include "audit/BestWindowChart.h"

namespace bresolan {

namespace {

QString basisWords(WindowBasis basis)
{
    return basis == WindowBasis::Billed ? QStringLiteral("billed visits") : QStringLiteral("rendered visits");
}

} // namespace

QString bestWindowChartDescription(const BestWindowTable &table, const BestWindowLine &line,
                                   const std::function<QString(const QDate &)> &date)
{
    QString text = QStringLiteral("Rolling %1-day Medicaid share of %2 for %3, from %4 to %5, drawn at each window's "
                                  "last day.")
                       .arg(table.length)
                       .arg(basisWords(table.basis), line.name, date(table.first), date(table.last));
    // A line without a start has no window holding a visit on the basis, so no dates or share are
    // named.
    if (line.start)
        text += QStringLiteral(" Best window %1 to %2, share %3.").arg(date(*line.start), date(*line.end), line.shareText);
    else
        text += QStringLiteral(" No window holds a visit on the basis.");
    const ShareCurve &curve = line.curve;
    const qsizetype windows = static_cast<qsizetype>(curve.shares.size());
    // The share list has one entry per day that ends a whole window. Example: 300 entries, 250
    // with visits, 40 from 30% and 120 from 20% reads "Of the 300 days …, 250 have a share: 40 at
    // or above 30%, 120 at or above 20%; 50 have no visits."
    text += QStringLiteral(" Of the %1 days that end a whole window, %2 have a share: %3 at or above 30%, %4 at or "
                           "above 20%; %5 have no visits.")
                .arg(windows)
                .arg(curve.withVisits)
                .arg(curve.from30)
                .arg(curve.from20)
                .arg(windows - curve.withVisits);
    return text;
}

ShareChart bestWindowChart(const BestWindowTable &table, const BestWindowLine &line,
                           const std::function<QString(const QDate &)> &date)
{
    ShareChart chart;
    chart.title = QStringLiteral("%1: rolling %2-day Medicaid share, %3, %4 to %5")
                      .arg(line.name)
                      .arg(table.length)
                      .arg(basisWords(table.basis), date(table.first), date(table.last));
    chart.first = table.first;
    chart.last = table.last;
    chart.length = table.length;
    chart.shares = line.curve.shares;
    chart.bestStart = line.start;
    chart.bestEnd = line.end;
    // Without a best window the label stays empty, and so do bestStart and bestEnd.
    if (line.start)
        chart.bestLabel = QStringLiteral("%1 – %2: %3").arg(date(*line.start), date(*line.end), line.shareText);
    chart.description = bestWindowChartDescription(table, line, date);
    return chart;
}

} // namespace bresolan
