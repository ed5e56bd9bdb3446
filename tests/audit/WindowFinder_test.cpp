// The finder against a brute force that counts every window from the visits themselves, by
// the statement's rule: a visit counts when its time lies in [first day 00:00, last day 00:00].
#include "audit/BestWindowTable.h"
#include "audit/PracticeDays.h"
#include "audit/WindowFinder.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

// One visit of a generated practice, which both the finder and the brute force read.
struct Visit
{
    int provider;  // index of the provider row
    bool rendered; // role
    int day;       // offset into the span
    bool midnight; // dated exactly 00:00
    // Whether the visit counts toward the Medicaid figure.
    bool medicaid;
};

// Day 0 of every generated span.
const QDate kFirst(2010, 1, 1);

// Provider index p gets address id 100 + p, and each visit is added under that id on the day its
// offset gives.
PracticeDays daysOf(int providers, int days, const std::vector<Visit> &visits)
{
    PracticeDays practice;
    practice.first = kFirst;
    practice.days = days;
    std::vector<ProviderLabel> labels;
    for (int p = 0; p < providers; ++p)
        labels.push_back({100 + p, QStringLiteral("P%1").arg(p)});
    practice.setProviders(labels);
    for (const Visit &v : visits)
        practice.add(100 + v.provider, v.rendered, kFirst.addDays(v.day), v.midnight, v.medicaid, 1);
    return practice;
}

struct Count { std::int64_t total = 0, medicaid = 0; };

// Counts one provider's visits in one role. A visit counts when its day is before end, or on end
// exactly at midnight. For example, start 0 and end 1 count all of day 0 and the midnight visits
// of day 1.
Count countWindow(const std::vector<Visit> &visits, int provider, bool rendered, int start, int end)
{
    Count c;
    for (const Visit &v : visits)
        if (v.provider == provider && v.rendered == rendered
            && ((v.day >= start && v.day < end) || (v.day == end && v.midnight))) {
            ++c.total;
            c.medicaid += v.medicaid ? 1 : 0;
        }
    return c;
}

// Best of the candidates: highest share as an exact fraction, then more Medicaid, then earlier.
std::optional<WindowFigures> bestOf(const std::vector<WindowFigures> &candidates)
{
    // Cross-multiplying compares shares without floating point; for example, 1/2 against 2/4 gives
    // 4 == 4. A tie then goes to more Medicaid visits. Because candidates come in start order and
    // only a strict improvement replaces, a full tie keeps the earlier start. Windows with no
    // visits are skipped, and if all are empty the result is nullopt.
    std::optional<WindowFigures> best;
    for (const WindowFigures &c : candidates) {
        if (c.total == 0)
            continue;
        if (!best) {
            best = c;
            continue;
        }
        const std::int64_t l = c.medicaid * best->total;
        const std::int64_t r = best->medicaid * c.total;
        if (l > r || (l == r && c.medicaid > best->medicaid))
            best = c;
    }
    return best;
}

BestWindows bruteForce(const std::vector<Visit> &visits, int providers, int days, int length, bool billed, bool all)
{
    BestWindows expected;
    std::vector<WindowFigures> practice;
    // One practice candidate for each start where the whole window fits; with 4 days and length 2,
    // that is starts 0, 1 and 2.
    for (int s = 0; s + length <= days; ++s)
        practice.push_back({s, 0, 0});
    for (int p = 0; p < providers; ++p) {
        // Without all, a row is shown only when the provider rendered something in the span under
        // the midnight rule. A provider whose only rendered visit is at 15:00 on the last day is
        // therefore hidden.
        const bool shown = all || countWindow(visits, p, true, 0, days - 1).total != 0;
        std::vector<WindowFigures> mine;
        for (int s = 0; s + length <= days; ++s) {
            // The basis role is rendered unless billed is asked for.
            const Count onBasis = countWindow(visits, p, !billed, s, s + length - 1);
            mine.push_back({s, onBasis.total, onBasis.medicaid});
            // A provider's counts join a window's practice total only when it rendered in that
            // same window, or when all is set. A provider that only bills adds nothing.
            if (all || countWindow(visits, p, true, s, s + length - 1).total != 0) {
                practice[static_cast<std::size_t>(s)].total += onBasis.total;
                practice[static_cast<std::size_t>(s)].medicaid += onBasis.medicaid;
            }
        }
        expected.shown.push_back(shown);
        expected.best.push_back(shown ? bestOf(mine) : std::nullopt);
    }
    expected.practice = bestOf(practice);
    return expected;
}

void expectSame(const std::optional<WindowFigures> &actual, const std::optional<WindowFigures> &expected,
                const std::string &what)
{
    // ASSERT leaves this helper early, so an unexpected nullopt is never dereferenced.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (!expected)
        return;
    EXPECT_EQ(actual->start, expected->start) << what;
    EXPECT_EQ(actual->total, expected->total) << what;
    EXPECT_EQ(actual->medicaid, expected->medicaid) << what;
}

TEST(WindowFinder, AgreesWithBruteForceOnRandomPractices)
{
    // A fixed seed, so that a failing round can be reproduced.
    QRandomGenerator random(15);
    const auto pick = [&random](int n) { return static_cast<int>(random.bounded(n)); };
    for (int round = 0; round < 400; ++round) {
        const int providers = 1 + pick(4);
        const int days = 1 + pick(20);
        // Length is between 1 and days, so at least one window always fits.
        const int length = 1 + pick(days);
        // Sparse practices give ties and empty windows; dense ones give close fractions.
        const int visitCount = pick(round % 2 == 0 ? 8 : 60);
        std::vector<Visit> visits;
        for (int i = 0; i < visitCount; ++i)
            visits.push_back({pick(providers), pick(2) == 0, pick(days), pick(3) == 0, pick(3) == 0});
        const PracticeDays practice = daysOf(providers, days, visits);
        for (const bool billed : {false, true})
            for (const bool all : {false, true}) {
                const std::string what = "round " + std::to_string(round) + (billed ? " billed" : " rendered")
                                         + (all ? " all" : "") + " length " + std::to_string(length);
                const BestWindows actual = findBestWindows(practice.counts, days, length,
                                                           billed ? WindowBasis::Billed : WindowBasis::Rendered, all);
                const BestWindows expected = bruteForce(visits, providers, days, length, billed, all);
                ASSERT_EQ(actual.shown, expected.shown) << what;
                for (int p = 0; p < providers; ++p)
                    expectSame(actual.best[static_cast<std::size_t>(p)], expected.best[static_cast<std::size_t>(p)],
                               what + " provider " + std::to_string(p));
                expectSame(actual.practice, expected.practice, what + " practice");
            }
    }
}

// Hand-made cases for the rules a random practice may hit rarely.
TEST(WindowFinder, TiesMidnightAndTheBilledFooter)
{
    struct Case
    {
        const char *name;
        int days, length;
        WindowBasis basis;
        std::vector<Visit> visits;
        std::optional<int> providerStart; // provider 0
        std::int64_t total, medicaid;
        std::optional<int> practiceStart;
        std::int64_t practiceTotal, practiceMedicaid;
    };
    // Visits are at midnight unless told otherwise, so by default they also count on a window's
    // last day.
    const auto R = [](int p, int day, bool mc, bool midnight = true) { return Visit{p, true, day, midnight, mc}; };
    const auto B = [](int p, int day, bool mc, bool midnight = true) { return Visit{p, false, day, midnight, mc}; };
    const std::vector<Case> cases = {
        // 1/2 in the window from day 0, 2/4 from day 1 (and from day 2): more Medicaid visits wins,
        // then the earlier start.
        {"more Medicaid wins a tie", 4, 2, WindowBasis::Rendered,
         {R(0, 0, true), R(0, 0, false), R(0, 2, true), R(0, 2, true), R(0, 2, false), R(0, 2, false)},
         1, 4, 2, 1, 4, 2},
        // The same share and count twice: the earlier start.
        {"earlier start wins a full tie", 6, 2, WindowBasis::Rendered,
         {R(0, 1, true), R(0, 1, false), R(0, 4, true), R(0, 4, false)}, 0, 2, 1, 0, 2, 1},
        // A Medicaid visit at 15:00 on day 2 counts only in windows that end after day 2.
        {"the last day counts only midnight", 4, 2, WindowBasis::Rendered,
         {R(0, 0, false), R(0, 2, true, false), R(0, 3, false, false)}, 2, 1, 1, 2, 1, 1},
        // Provider 1 bills two Medicaid visits on day 3 but renders nothing: its billed visits are
        // in no window's footer (2/2 would win), and its row is not shown.
        {"billed footer follows the rendered filter", 4, 1, WindowBasis::Billed,
         {R(0, 0, false), B(0, 0, false), R(0, 1, false), B(0, 1, true), B(1, 3, true), B(1, 3, true)}, 1, 1, 1, 1,
         1, 1},
        {"no visit on the basis: no window", 3, 3, WindowBasis::Billed, {R(0, 1, true)}, std::nullopt, 0, 0,
         std::nullopt, 0, 0},
    };
    for (const Case &c : cases) {
        const PracticeDays practice = daysOf(2, c.days, c.visits);
        const BestWindows found = findBestWindows(practice.counts, c.days, c.length, c.basis, false);
        const auto expected = [](std::optional<int> start, std::int64_t t, std::int64_t m) {
            return start ? std::optional<WindowFigures>(WindowFigures{*start, t, m}) : std::nullopt;
        };
        expectSame(found.best[0], expected(c.providerStart, c.total, c.medicaid), c.name);
        expectSame(found.practice, expected(c.practiceStart, c.practiceTotal, c.practiceMedicaid), c.name);
    }
}

TEST(BestWindowTable, MeetsByTheExactShareAndRequestChecks)
{
    // 499 of 2500 shows 20.0% but is below 20; 3 of 10 is exactly 30.
    EXPECT_EQ(meetsText(499, 2500), QString());
    EXPECT_EQ(meetsText(500, 2500), QStringLiteral("20%"));
    // 2 of 7 is about 28.6%: at least 20 but below 30, so 20% is the level shown.
    EXPECT_EQ(meetsText(2, 7), QStringLiteral("20%"));
    EXPECT_EQ(meetsText(3, 10), QStringLiteral("30%"));
    // Zero visits meets nothing.
    EXPECT_EQ(meetsText(0, 0), QString());

    // Among the cases tested, 366 is accepted and 0, 367, a decimal, a word, an empty string and a
    // negative number all throw.
    EXPECT_EQ(parseWindowLength(QStringLiteral("366")), 366);
    for (const char *bad : {"0", "367", "9.5", "ninety", "", "-3"})
        EXPECT_ANY_THROW(parseWindowLength(QString::fromLatin1(bad))) << bad;
    // January 1 to March 31, 2010 is 31 + 28 + 31 = 90 days, so a 90-day window fits. Ending on
    // March 30 leaves 89 days and throws.
    EXPECT_NO_THROW(checkBestWindowRequest(QDate(2010, 1, 1), QDate(2010, 3, 31), 90));
    EXPECT_ANY_THROW(checkBestWindowRequest(QDate(2010, 1, 1), QDate(2010, 3, 30), 90));
    // A missing bound throws even with length 1.
    EXPECT_ANY_THROW(checkBestWindowRequest(std::nullopt, QDate(2010, 3, 30), 1));
    EXPECT_ANY_THROW(checkBestWindowRequest(QDate(2010, 1, 1), std::nullopt, 1));
}

} // namespace
