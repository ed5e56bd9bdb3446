/*
 * Finds, for each provider row and for the practice, the window of a fixed number of days with the
 * highest exact Medicaid share. Slide keeps a running sum over a window's whole days and adds the
 * last day's midnight counts only when figures() is read, so each step costs constant time.
 * WindowScan::add slides both roles together: the rendered slide decides whether a row and each of
 * its windows count toward the practice, and the basis slide gives the figures that compete.
 * Practice sums per window start build up across add() calls and are read by practice() and
 * practiceCurve().
 */
#include "audit/WindowFinder.h"

#include <cstddef>
#include <limits>

namespace bresolan {

namespace {

// Every window's counts on one role, in order of start, by sliding: each step adds the day that
// now lies before the last day and swaps the last day's midnight counts.
class Slide
{
public:
    // Needs length >= 1 and at least `length` days; WindowScan builds it only when m_windows > 0.
    // For length 3 it sums days 0 and 1, and day 2 adds only its midnight counts in figures().
    Slide(const std::vector<DayCount> &days, int length) : m_days(days), m_length(length)
    {
        // Whole days s .. s+length-2.
        for (int d = 0; d < length - 1; ++d) {
            m_total += day(d).total;
            m_medicaid += day(d).medicaid;
        }
    }
    // The window starting at start(); then next() for the one after it.
    WindowFigures figures() const
    {
        // The midnight counts are added to the returned copy, not to the running sums, so those
        // sums keep holding whole days only.
        const DayCount &last = day(m_start + m_length - 1);
        return {m_start, m_total + last.totalAtMidnight, m_medicaid + last.medicaidAtMidnight};
    }
    void next()
    {
        // The old last day joins as a whole day and day `start` leaves: with length 3, days 0+1
        // become 1+2. next() reads at most day start+length-1, so one call after the final window
        // stays inside the days, but figures() must not follow it.
        const DayCount &last = day(m_start + m_length - 1);
        m_total += last.total - day(m_start).total;
        m_medicaid += last.medicaid - day(m_start).medicaid;
        ++m_start;
    }

private:
    const DayCount &day(int d) const { return m_days[static_cast<std::size_t>(d)]; }

    const std::vector<DayCount> &m_days;
    int m_length;
    int m_start = 0;
    // 64-bit, so sums of 32-bit day counts over a long span do not overflow.
    std::int64_t m_total = 0, m_medicaid = 0;
};

void consider(std::optional<WindowFigures> &best, const WindowFigures &candidate)
{
    if (candidate.total == 0)
        return; // a window without a visit on the basis does not compete
    // Windows arrive in order of start, so on a full tie betterWindow keeps the earlier one
    // already held.
    if (!best || betterWindow(candidate, *best))
        best = candidate;
}

} // namespace

bool shareReaches(std::int64_t medicaid, std::int64_t total, int percent)
{
    // Integer cross-multiplication avoids float rounding: 1 Medicaid of 5 gives 100 >= 100, which
    // reaches 20 %.
    return total > 0 && medicaid * 100 >= total * percent;
}

float curveShare(std::int64_t medicaid, std::int64_t total)
{
    if (total <= 0)
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(static_cast<double>(medicaid) * 100.0 / static_cast<double>(total));
}

void addToCurve(ShareCurve &curve, std::int64_t medicaid, std::int64_t total)
{
    // One entry per window, NaN when it is empty, so index s stays the window starting at s; only
    // windows with visits are tallied.
    curve.shares.push_back(curveShare(medicaid, total));
    if (total <= 0)
        return;
    ++curve.withVisits;
    curve.from20 += shareReaches(medicaid, total, 20) ? 1 : 0;
    curve.from30 += shareReaches(medicaid, total, 30) ? 1 : 0;
}

bool betterWindow(const WindowFigures &a, const WindowFigures &b)
{
    // Counts stay below 2^31 per row and below 2^40 for any practice, so the products fit.
    const std::int64_t left = a.medicaid * b.total;
    const std::int64_t right = b.medicaid * a.total;
    if (left != right)
        return left > right;
    // Equal shares such as 1/5 and 2/10 (10 = 10) go to the window with more Medicaid visits, here
    // 2/10.
    if (a.medicaid != b.medicaid)
        return a.medicaid > b.medicaid;
    return a.start < b.start;
}

WindowFigures windowFigures(const std::vector<DayCount> &days, int start, int length)
{
    WindowFigures figures{start, 0, 0};
    // Direct sum in time linear in `length`; add() calls it with the whole span to decide whether
    // a row is shown.
    for (int d = start; d < start + length - 1; ++d) {
        figures.total += days[static_cast<std::size_t>(d)].total;
        figures.medicaid += days[static_cast<std::size_t>(d)].medicaid;
    }
    const DayCount &last = days[static_cast<std::size_t>(start + length - 1)];
    figures.total += last.totalAtMidnight;
    figures.medicaid += last.medicaidAtMidnight;
    return figures;
}

WindowScan::WindowScan(int days, int length, WindowBasis basis, bool allRows)
    : m_days(days), m_length(length), m_windows(length >= 1 && length <= days ? days - length + 1 : 0),
      m_basis(basis), m_allRows(allRows)
{
    m_practiceTotal.assign(static_cast<std::size_t>(m_windows), 0);
    m_practiceMedicaid.assign(static_cast<std::size_t>(m_windows), 0);
}

WindowScan::Row WindowScan::withoutVisits(bool keepCurve) const
{
    Row row{m_windows > 0 && m_allRows, std::nullopt, {}};
    if (row.shown && keepCurve)
        row.curve.shares.assign(static_cast<std::size_t>(m_windows), curveShare(0, 0));
    return row;
}

WindowScan::Row WindowScan::add(const ProviderDays &provider, bool keepCurve)
{
    Row row;
    if (m_windows == 0)
        return row;
    const bool billed = m_basis == WindowBasis::Billed;
    // Over the whole span the last day contributes only its midnight visits, as the statement
    // counts the span's end.
    row.shown = m_allRows || windowFigures(provider.rendered, 0, m_days).total != 0;
    const bool curve = keepCurve && row.shown;
    if (curve)
        row.curve.shares.reserve(static_cast<std::size_t>(m_windows));
    // Both slides are built, but onBilled is advanced only on the billed basis, the only case in
    // which its figures are read.
    Slide rendered(provider.rendered, m_length);
    Slide onBilled(provider.billed, m_length);
    for (int s = 0; s < m_windows; ++s) {
        const std::size_t i = static_cast<std::size_t>(s);
        const WindowFigures renderedWindow = rendered.figures();
        const WindowFigures window = billed ? onBilled.figures() : renderedWindow;
        // The footer for this window sums the rows the grid would show for it.
        if (m_allRows || renderedWindow.total != 0) {
            // On the billed basis a window still counts toward the footer only through a rendered
            // visit in that same window.
            m_practiceTotal[i] += window.total;
            m_practiceMedicaid[i] += window.medicaid;
        }
        // Only a shown row competes, so a hidden row's best stays empty.
        if (row.shown)
            consider(row.best, window);
        if (curve)
            addToCurve(row.curve, window.medicaid, window.total);
        rendered.next();
        if (billed)
            onBilled.next();
    }
    return row;
}

std::optional<WindowFigures> WindowScan::practice() const
{
    std::optional<WindowFigures> best;
    // The practice's windows compete under the same rules, including skipping windows without a
    // visit.
    for (int s = 0; s < m_windows; ++s)
        consider(best, {s, m_practiceTotal[static_cast<std::size_t>(s)], m_practiceMedicaid[static_cast<std::size_t>(s)]});
    return best;
}

ShareCurve WindowScan::practiceCurve() const
{
    ShareCurve curve;
    curve.shares.reserve(static_cast<std::size_t>(m_windows));
    for (std::size_t s = 0; s < static_cast<std::size_t>(m_windows); ++s)
        addToCurve(curve, m_practiceMedicaid[s], m_practiceTotal[s]);
    return curve;
}

BestWindows findBestWindows(const std::vector<ProviderDays> &providers, int days, int length, WindowBasis basis,
                            bool allRows)
{
    BestWindows result;
    // Sized up front, so that entry p answers providers[p].
    result.shown.resize(providers.size());
    result.best.resize(providers.size());
    WindowScan scan(days, length, basis, allRows);
    for (std::size_t p = 0; p < providers.size(); ++p) {
        WindowScan::Row row = scan.add(providers[p]);
        result.shown[p] = row.shown;
        result.best[p] = row.best;
    }
    result.practice = scan.practice();
    return result;
}

} // namespace bresolan
