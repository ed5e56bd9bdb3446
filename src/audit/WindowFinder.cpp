#include "WindowFinder.h"

#include <cstddef>

namespace {

// Every window's counts on one role, by sliding: each step adds the day that now lies before
// the last day and swaps the last day's midnight counts.
struct WindowSums
{
    std::vector<std::int64_t> total;
    std::vector<std::int64_t> medicaid;
};

WindowSums slide(const std::vector<DayCount> &days, int dayCount, int length)
{
    const int windows = dayCount - length + 1;
    WindowSums sums;
    sums.total.resize(static_cast<std::size_t>(windows));
    sums.medicaid.resize(static_cast<std::size_t>(windows));
    const auto day = [&days](int d) -> const DayCount & { return days[static_cast<std::size_t>(d)]; };
    // Whole days s .. s+length-2.
    std::int64_t total = 0, medicaid = 0;
    for (int d = 0; d < length - 1; ++d) {
        total += day(d).total;
        medicaid += day(d).medicaid;
    }
    for (int s = 0; s < windows; ++s) {
        const DayCount &last = day(s + length - 1);
        sums.total[static_cast<std::size_t>(s)] = total + last.totalAtMidnight;
        sums.medicaid[static_cast<std::size_t>(s)] = medicaid + last.medicaidAtMidnight;
        if (s + 1 < windows) {
            total += last.total - day(s).total;
            medicaid += last.medicaid - day(s).medicaid;
        }
    }
    return sums;
}

void consider(std::optional<WindowFigures> &best, const WindowFigures &candidate)
{
    if (candidate.total == 0)
        return; // a window without a visit on the basis does not compete
    if (!best || betterWindow(candidate, *best))
        best = candidate;
}

} // namespace

bool betterWindow(const WindowFigures &a, const WindowFigures &b)
{
    // Counts stay below 2^31 per row and below 2^40 for any practice, so the products fit.
    const std::int64_t left = a.medicaid * b.total;
    const std::int64_t right = b.medicaid * a.total;
    if (left != right)
        return left > right;
    if (a.medicaid != b.medicaid)
        return a.medicaid > b.medicaid;
    return a.start < b.start;
}

WindowFigures windowFigures(const std::vector<DayCount> &days, int start, int length)
{
    WindowFigures figures{start, 0, 0};
    for (int d = start; d < start + length - 1; ++d) {
        figures.total += days[static_cast<std::size_t>(d)].total;
        figures.medicaid += days[static_cast<std::size_t>(d)].medicaid;
    }
    const DayCount &last = days[static_cast<std::size_t>(start + length - 1)];
    figures.total += last.totalAtMidnight;
    figures.medicaid += last.medicaidAtMidnight;
    return figures;
}

BestWindows findBestWindows(const std::vector<ProviderDays> &providers, int days, int length, WindowBasis basis,
                            bool allRows)
{
    BestWindows result;
    result.shown.resize(providers.size());
    result.best.resize(providers.size());
    if (length < 1 || length > days)
        return result;
    const int windows = days - length + 1;
    std::vector<std::int64_t> practiceTotal(static_cast<std::size_t>(windows), 0);
    std::vector<std::int64_t> practiceMedicaid(static_cast<std::size_t>(windows), 0);

    for (std::size_t p = 0; p < providers.size(); ++p) {
        const ProviderDays &provider = providers[p];
        const WindowSums rendered = slide(provider.rendered, days, length);
        const WindowSums billed = basis == WindowBasis::Billed ? slide(provider.billed, days, length) : WindowSums{};
        const WindowSums &onBasis = basis == WindowBasis::Billed ? billed : rendered;
        result.shown[p] = allRows || windowFigures(provider.rendered, 0, days).total != 0;
        for (int s = 0; s < windows; ++s) {
            const std::size_t i = static_cast<std::size_t>(s);
            // The footer for this window sums the rows the grid would show for it.
            if (allRows || rendered.total[i] != 0) {
                practiceTotal[i] += onBasis.total[i];
                practiceMedicaid[i] += onBasis.medicaid[i];
            }
            if (result.shown[p])
                consider(result.best[p], {s, onBasis.total[i], onBasis.medicaid[i]});
        }
    }
    for (int s = 0; s < windows; ++s)
        consider(result.practice,
                 {s, practiceTotal[static_cast<std::size_t>(s)], practiceMedicaid[static_cast<std::size_t>(s)]});
    return result;
}
