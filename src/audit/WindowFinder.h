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

// True when a has the higher share, compared exactly (m·t' against m'·t); at an equal share
// the one with more Medicaid visits; at that too, the earlier start.
bool betterWindow(const WindowFigures &a, const WindowFigures &b);

// `days` is the span's length; every ProviderDays holds that many days. Windows have `length`
// days (1 .. days) and lie wholly inside the span. Runs in time linear in days × providers.
BestWindows findBestWindows(const std::vector<ProviderDays> &providers, int days, int length, WindowBasis basis,
                            bool allRows);

// The counts of one window [start, start + length - 1] on one role, as the statement counts them.
WindowFigures windowFigures(const std::vector<DayCount> &days, int start, int length);
