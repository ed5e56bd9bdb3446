#pragma once
// The best window of a fixed number of days: for every provider and for the practice, the
// run of consecutive days inside a span with the highest Medicaid share, from plain per-day
// counts. No database and no Qt: the counts come in, the windows go out.
//
// How a day counts. The visit-count statement takes a window [s, e] as "date1 between s 00:00
// and e 00:00". So a window counts every visit of its days s .. e-1, and of its last day only
// the visits at exactly 00:00 (all of them where date1 carries no time of day). Each day
// therefore holds two pairs of counts: all its visits, and those at midnight.

#include <cstdint>
#include <optional>
#include <vector>

namespace bresolan {

struct DayCount
{
    std::int32_t total = 0;            // visits of the day
    std::int32_t medicaid = 0;         // of which Medicaid visits
    std::int32_t totalAtMidnight = 0;  // visits dated exactly 00:00 of the day
    std::int32_t medicaidAtMidnight = 0;
};

enum class WindowBasis { Rendered, Billed };

// One row of the grid: a provider, with a DayCount per day of the span for both roles.
struct ProviderDays
{
    std::vector<DayCount> billed;   // one per day of the span
    std::vector<DayCount> rendered; // one per day of the span
};

struct WindowFigures
{
    int start = 0;              // first day, as an offset into the span
    std::int64_t total = 0;     // visits on the basis
    std::int64_t medicaid = 0;  // of which Medicaid visits
};

struct BestWindows
{
    // Per provider row, in the order given: whether the grid shows the row for the whole span
    // (a rendered visit in the span, or every row when all rows are asked for)...
    std::vector<bool> shown;
    // ...and its best window on the basis; none when no window holds a visit on the basis.
    std::vector<std::optional<WindowFigures>> best;
    // The practice: per window the sums over the rows the grid shows for that window (a rendered
    // visit in the window, or every row), as its footer would; none when no window has a visit.
    std::optional<WindowFigures> practice;
};

// True when medicaid / total reaches `percent` %, compared exactly.
bool shareReaches(std::int64_t medicaid, std::int64_t total, int percent);

// The rolling share of one row: per window, in order of start, the window's Medicaid share on
// the basis in percent, or NaN where the window holds no visit on the basis (no share to show).
// A chart draws each share at the window's last day.
struct ShareCurve
{
    std::vector<float> shares; // one per window start; empty when the row's curve was not kept
    int withVisits = 0;        // windows that hold a visit on the basis
    int from20 = 0;            // windows whose exact share reaches 20 %
    int from30 = 0;            // ... and 30 %
};

// A window's share as a curve holds it (NaN without a visit), and the curve's tallies for it.
float curveShare(std::int64_t medicaid, std::int64_t total);
void addToCurve(ShareCurve &curve, std::int64_t medicaid, std::int64_t total);

// True when a has the higher share, compared exactly (m·t' against m'·t); at an equal share
// the one with more Medicaid visits; at that too, the earlier start.
bool betterWindow(const WindowFigures &a, const WindowFigures &b);

// The same, one provider row at a time, for rows that arrive one by one: it keeps only the
// practice's sums per window, so its memory grows with the span's days, not with the rows.
class WindowScan
{
public:
    struct Row
    {
        bool shown = false;                // as BestWindows::shown
        std::optional<WindowFigures> best; // as BestWindows::best
        ShareCurve curve;                  // with add(row, true) for a shown row: its rolling share
    };

    // `days` is the span's length; windows have `length` days (1 .. days; else none is found).
    WindowScan(int days, int length, WindowBasis basis, bool allRows);

    // The next row's days (each of its two roles holds `days` days); with `keepCurve`, a shown
    // row's rolling share is kept from the same slide that finds its best window.
    Row add(const ProviderDays &row, bool keepCurve = false);
    // A row without a visit in the span: what add() gives for it, without its days (a kept
    // curve is all gaps).
    Row withoutVisits(bool keepCurve = false) const;
    // The practice's best window over every row added so far.
    std::optional<WindowFigures> practice() const;
    // The practice's rolling share over every row added so far.
    ShareCurve practiceCurve() const;

private:
    int m_days;
    int m_length;
    int m_windows; // 0 when the length does not fit the span
    WindowBasis m_basis;
    bool m_allRows;
    std::vector<std::int64_t> m_practiceTotal; // per window start
    std::vector<std::int64_t> m_practiceMedicaid;
};

// `days` is the span's length; every ProviderDays holds that many days. Windows have `length`
// days (1 .. days) and lie wholly inside the span. Runs in time linear in days × providers.
BestWindows findBestWindows(const std::vector<ProviderDays> &providers, int days, int length, WindowBasis basis,
                            bool allRows);

// The counts of one window [start, start + length - 1] on one role, as the statement counts them.
WindowFigures windowFigures(const std::vector<DayCount> &days, int start, int length);

} // namespace bresolan
