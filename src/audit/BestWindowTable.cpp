/*
 * Turns per-day visit counts into the best-window table. A WindowScan slides each provider row's
 * days and the practice's sums; tableOf then makes a line from each row's best result, giving its
 * dates, share text, band and Meets text, and ends with the practice line. The request is checked
 * before the span is read, so a scan is only built for a span at least as long as the window. Rows
 * the scan marks as not shown are left out, and the remaining lines keep the rows' order.
 */
#include "audit/BestWindowTable.h"

#include "base/BresolanError.h"
#include "stats/MedicaidShare.h"

#include <functional>

namespace bresolan {

namespace {

// best->start is a day offset from the span's first date, and the window ends length − 1 days
// later. Example: first 1 Jan, start 10, length 7 gives 11 Jan to 17 Jan.
BestWindowLine lineFor(const std::optional<WindowFigures> &best, const QDate &first, int length)
{
    BestWindowLine line;
    // Without a best result, start stays empty and the line has no window, counts or share.
    if (!best)
        return line;
    line.start = first.addDays(best->start);
    line.end = first.addDays(best->start + length - 1);
    line.total = best->total;
    line.medicaid = best->medicaid;
    line.meets = meetsText(best->medicaid, best->total);
    return line;
}

} // namespace

void checkBestWindowRequest(const std::optional<QDate> &first, const std::optional<QDate> &last, int length)
{
    if (!first || !first->isValid())
        throw BresolanError(QStringLiteral("the span has no start date"));
    if (!last || !last->isValid())
        throw BresolanError(QStringLiteral("the span has no end date"));
    if (length < 1 || length > kLongestWindow)
        throw BresolanError(QStringLiteral("the window length must be a whole number from 1 to %1").arg(kLongestWindow));
    // daysTo counts the days between the two dates, so adding 1 counts both ends. Example: 1 Jan
    // to 31 Mar in a non-leap year is 90 days, which is enough for a 90-day window. A last date
    // before the first gives zero or less, and the message shows that as 0.
    const qint64 days = first->daysTo(*last) + 1;
    if (days < length)
        throw BresolanError(QStringLiteral("the span from %1 to %2 has %3 days, fewer than the window's %4")
                                .arg(first->toString(Qt::ISODate), last->toString(Qt::ISODate))
                                .arg(std::max<qint64>(days, 0))
                                .arg(length));
}

int parseWindowLength(const QString &text)
{
    bool ok = false;
    // Surrounding whitespace is accepted, while text or fractions fail toInt. The range check also
    // rejects 0 and 367.
    const int length = text.trimmed().toInt(&ok);
    if (!ok || length < 1 || length > kLongestWindow)
        throw BresolanError(QStringLiteral("the window length '%1' is not a whole number from 1 to %2")
                                .arg(text)
                                .arg(kLongestWindow));
    return length;
}

QString meetsText(qint64 medicaid, qint64 total)
{
    // With no visits nothing is met, so shareReaches is only asked with a positive total.
    if (total <= 0)
        return {};
    // 30% is tried first, so a share that reaches both limits gives "30%".
    if (shareReaches(medicaid, total, 30))
        return QStringLiteral("30%");
    if (shareReaches(medicaid, total, 20))
        return QStringLiteral("20%");
    return {};
}

// The table from each provider row's result (in the rows' order) and the practice's best window.
BestWindowTable tableOf(const QDate &first, int days, int length, WindowBasis basis,
                        const std::vector<ProviderLabel> &providers, std::vector<WindowScan::Row> &rows,
                        const WindowScan &scan, const CurveRequest &curves, QChar decimalSeparator)
{
    BestWindowTable table;
    table.first = first;
    table.last = first.addDays(days - 1);
    table.length = length;
    table.basis = basis;
    for (std::size_t p = 0; p < providers.size(); ++p) {
        // rows and providers are indexed alike, so they must be the same length. A row the scan
        // does not show gives no line.
        if (!rows[p].shown)
            continue;
        BestWindowLine line = lineFor(rows[p].best, first, length);
        line.addrId = providers[p].addrId;
        line.name = providers[p].sigName;
        // The curve is moved out of the row, which leaves the row without it.
        line.curve = std::move(rows[p].curve);
        if (line.start) {
            const double share = medicaidShare(line.medicaid, line.total);
            line.shareText = shareDisplayText(share, decimalSeparator);
            line.band = shareBand(share);
        }
        table.lines.push_back(std::move(line));
    }
    BestWindowLine line = lineFor(scan.practice(), first, length);
    line.practice = true;
    if (curves.keepsPractice())
        line.curve = scan.practiceCurve();
    line.name = QStringLiteral("Practice");
    if (line.start) {
        // The practice line takes the footer's share text and computes its band from the counts in
        // long double. Provider lines go through medicaidShare instead.
        line.shareText = footerShareText(line.medicaid, line.total, decimalSeparator);
        const long double share = static_cast<long double>(line.medicaid) / static_cast<long double>(line.total) * 100.0L;
        line.band = shareBand(static_cast<double>(share));
    }
    table.lines.push_back(std::move(line));
    return table;
}

BestWindowTable bestWindowTable(const PracticeDays &practice, int length, WindowBasis basis, bool allRows,
                                QChar decimalSeparator, const CurveRequest &curves)
{
    // The counts are already in memory, and each provider's counts are added in the providers'
    // order.
    WindowScan scan(practice.days, length, basis, allRows);
    std::vector<WindowScan::Row> rows;
    for (std::size_t p = 0; p < practice.counts.size(); ++p)
        rows.push_back(scan.add(practice.counts[p], curves.keeps(practice.providers[p].addrId)));
    return tableOf(practice.first, practice.days, length, basis, practice.providers, rows, scan, curves,
                   decimalSeparator);
}

BestWindowTable findBestWindowTable(DatabaseConnection &connection, const std::optional<QDate> &first,
                                    const std::optional<QDate> &last, int length, WindowBasis basis, bool allRows,
                                    QChar decimalSeparator, const CurveRequest &curves)
{
    checkBestWindowRequest(first, last, length);
    // checkBestWindowRequest has made sure both dates are valid and that days is at least length.
    const int days = static_cast<int>(first->daysTo(*last)) + 1;
    // Each provider row's days are slid as they arrive and then forgotten: what stays is one
    // result per row and the practice's sums per window.
    WindowScan scan(days, length, basis, allRows);
    std::vector<ProviderLabel> providers;
    std::vector<WindowScan::Row> rows;
    // The first callback sets every row to a result without visits, so providers whose days never
    // arrive still get a row. The second callback replaces a row by its index as its days arrive.
    readProviderDays(
        connection, *first, *last,
        [&](const std::vector<ProviderLabel> &labels) {
            providers = labels;
            rows.clear();
            for (const ProviderLabel &label : labels)
                rows.push_back(scan.withoutVisits(curves.keeps(label.addrId)));
        },
        [&](std::size_t row, const ProviderDays &counts) {
            rows[row] = scan.add(counts, curves.keeps(providers[row].addrId));
        });
    return tableOf(*first, days, length, basis, providers, rows, scan, curves, decimalSeparator);
}

QStringList bestWindowCaptions(WindowBasis basis)
{
    QStringList captions = {QStringLiteral("Prov ID"), QStringLiteral("Provider Name"), QStringLiteral("Window Start"),
                            QStringLiteral("Window End")};
    if (basis == WindowBasis::Billed)
        captions << QStringLiteral("Total Billed") << QStringLiteral("MCD Billed") << QStringLiteral("% MCD Billed");
    else
        captions << QStringLiteral("Total Render") << QStringLiteral("MCD Render") << QStringLiteral("% MCD Render");
    captions << QStringLiteral("Meets");
    return captions;
}

QStringList bestWindowCells(const BestWindowLine &line, const std::function<QString(const QDate &)> &date)
{
    QStringList cells;
    // The practice line leaves the id cell empty. Without a window, six empty cells keep the line
    // at the captions' eight columns.
    cells << (line.practice ? QString() : QString::number(line.addrId)) << line.name;
    if (line.start)
        cells << date(*line.start) << date(*line.end) << QString::number(line.total) << QString::number(line.medicaid)
              << line.shareText << line.meets;
    else
        cells << QString() << QString() << QString() << QString() << QString() << QString();
    return cells;
}

} // namespace bresolan
