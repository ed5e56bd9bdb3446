// The windows the finder names, checked two ways on real databases of each schema variant:
// the grid refreshed for a reported window shows exactly the reported figures (row and footer),
// and no window does better, by a brute force over the fixture's own rows. The rolling share of
// every line (the chart's data, from the same pass) equals that brute force window by window.
#include "audit/BestWindowTable.h"
#include "audit/PracticeDays.h"
#include "base/BresolanError.h"
#include "db/DatabaseConnection.h"
#include "grid/ResultsTable.h"
#include "PracticeFixture.h"
#include "stats/DateText.h"
#include "stats/MedicaidShare.h"
#include "stats/RefreshResults.h"
#include "stats/VisitQuery.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace bresolan;

namespace {

const QLocale kUnitedStates(QLocale::English, QLocale::UnitedStates);
const QDate kFirst(2010, 1, 1);
const QDate kLast(2010, 2, 28);
constexpr int kLength = 20;

// Providers 1..5, 10 and 1042 are listed (5 bills but never renders), and a row without an id;
// 6 has type 0; visits of provider 0 belong to no row. Text provider columns store some ids with
// leading zeros ("0005").
const QList<int> kListed = {1, 2, 3, 4, 5, 10, 1042};

PracticeData windowPractice()
{
    PracticeData data;
    data.providers = {{1, QStringLiteral("Avery, Ann MD"), 1},  {2, QStringLiteral("Brook, Bo DO"), 1},
                      {3, QStringLiteral("Cole, Cy PA-C"), 2},  {std::nullopt, QStringLiteral("No Id Yet"), 1},
                      {4, QStringLiteral("Dunn, Di NP"), 1},    {5, QStringLiteral("Billing Only"), 1},
                      {6, QStringLiteral("Type Zero"), 0},      {10, QStringLiteral("Ten, Two Digits"), 1},
                      {1042, QStringLiteral("Four Digits"), 1}};
    data.carriers = {{QStringLiteral("MCD1"), QStringLiteral("MC")}, {QStringLiteral("MCD2"), QStringLiteral("MC")},
                     {QStringLiteral("BCBS"), QStringLiteral("BL")}};
    const QStringList carriers = {QStringLiteral("MCD1"), QStringLiteral("MCD2"), QStringLiteral("BCBS"),
                                  QStringLiteral("NONE")};
    QStringList codes = visitCodes();
    codes << QStringLiteral("99211") << QStringLiteral("90658");
    QRandomGenerator random(90);
    const auto pick = [&random](int n) { return static_cast<int>(random.bounded(n)); };
    // Times of day that matter on a window's last day: midnight, a second after, late evening.
    const QList<QTime> times = {QTime(0, 0), QTime(0, 0), QTime(0, 0, 1), QTime(10, 30), QTime(23, 59, 59)};
    for (int i = 0; i < 700; ++i) {
        TransactionRow t;
        t.cptCode = codes.at(pick(static_cast<int>(codes.size())));
        t.date1 = QDateTime(QDate(2009, 12, 25).addDays(pick(72)), times.at(pick(static_cast<int>(times.size()))));
        const QList<int> ids = {1, 2, 3, 4, 5, 6, 10, 1042, 0};
        t.billedBy = ids.at(pick(static_cast<int>(ids.size())));
        t.renderedBy = ids.at(pick(static_cast<int>(ids.size())));
        if (*t.renderedBy == 5)
            t.renderedBy = 4;
        t.idDigits = pick(3) == 0 ? 4 : pick(2);
        // Provider 3 sees more Medicaid patients early in February.
        const bool heavy = *t.renderedBy == 3 && t.date1->date() >= QDate(2010, 2, 1) && t.date1->date() < QDate(2010, 2, 15);
        if (heavy || pick(3) > 0)
            t.carrier = heavy ? QStringLiteral("MCD1") : carriers.at(pick(4));
        if (pick(4) == 0)
            t.carrierOther = carriers.at(pick(4));
        // Now and then only one of the two providers is known: the visit counts for that one.
        const int known = pick(16);
        if (known == 0)
            t.billedBy.reset();
        else if (known == 1)
            t.renderedBy.reset();
        data.transactions.push_back(t);
    }
    data.transactions.push_back({QStringLiteral("99213"), std::nullopt, 1, 1, QStringLiteral("MCD1"), std::nullopt});
    data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 1, 5), QTime()), std::nullopt,
                                 std::nullopt, QStringLiteral("MCD1"), std::nullopt});
    return data;
}

struct Figures { qint64 total = 0, medicaid = 0; };

// Counts straight from the rows: a visit counts when its code is one of the 19, its provider
// column is the provider, and date1 lies in [start 00:00, end 00:00] (date-only columns drop
// the time of day, so the whole end day counts there).
Figures countRows(const PracticeData &data, SchemaVariant variant, int provider, bool rendered, const QDate &start,
                  const QDate &end)
{
    QStringList medicaidCodes;
    for (const CarrierRow &c : data.carriers)
        if (c.claimFilingCode == QLatin1String("MC"))
            medicaidCodes << c.code;
    const QDateTime from(start, QTime(0, 0)), to(end, QTime(0, 0));
    Figures f;
    for (const TransactionRow &t : data.transactions) {
        const std::optional<int> who = rendered ? t.renderedBy : t.billedBy;
        if (!t.cptCode || !visitCodes().contains(*t.cptCode) || !t.date1 || who != provider)
            continue;
        const QDateTime when = variant == SchemaVariant::Dialect3Date ? QDateTime(t.date1->date(), QTime(0, 0)) : *t.date1;
        if (when < from || when > to)
            continue;
        ++f.total;
        if ((t.carrier && medicaidCodes.contains(*t.carrier)) || (t.carrierOther && medicaidCodes.contains(*t.carrierOther)))
            ++f.medicaid;
    }
    return f;
}

bool better(const Figures &a, const Figures &b) // exact share, then more Medicaid
{
    const qint64 l = a.medicaid * b.total, r = b.medicaid * a.total;
    return l != r ? l > r : a.medicaid > b.medicaid;
}

struct Brute { std::optional<QDate> start; Figures figures; };

// One window's counts for a provider, or for the practice (none): the sums over the providers
// the grid shows for that window.
Figures bruteWindow(const PracticeData &data, SchemaVariant variant, std::optional<int> provider, bool billed, bool all,
                    const QDate &s)
{
    const QDate e = s.addDays(kLength - 1);
    Figures f;
    for (const int p : kListed) {
        if (provider && p != *provider)
            continue;
        if (!provider && !all && countRows(data, variant, p, true, s, e).total == 0)
            continue;
        const Figures mine = countRows(data, variant, p, !billed, s, e);
        f.total += mine.total;
        f.medicaid += mine.medicaid;
    }
    return f;
}

// The best window of a provider, or of the practice (none), on the basis.
Brute bruteBest(const PracticeData &data, SchemaVariant variant, std::optional<int> provider, bool billed, bool all)
{
    Brute best;
    for (QDate s = kFirst; s.addDays(kLength - 1) <= kLast; s = s.addDays(1)) {
        const Figures f = bruteWindow(data, variant, provider, billed, all, s);
        if (f.total != 0 && (!best.start || better(f, best.figures)))
            best = {s, f};
    }
    return best;
}

// The line's rolling share against every window counted from the rows: each share (a gap
// exactly where the window has no visit on the basis) and the tallies of days that reach 20 %
// and 30 %, compared by exact counts.
void expectCurveOfRows(const BestWindowLine &line, const PracticeData &data, SchemaVariant variant, bool billed,
                       bool all, const std::string &what)
{
    const std::optional<int> provider = line.practice ? std::nullopt : std::optional<int>(line.addrId);
    const std::string who = what + " provider " + std::to_string(provider.value_or(-1));
    const int windows = static_cast<int>(kFirst.daysTo(kLast)) + 2 - kLength;
    ASSERT_EQ(static_cast<int>(line.curve.shares.size()), windows) << who;
    int withVisits = 0, from20 = 0, from30 = 0;
    for (int w = 0; w < windows; ++w) {
        const Figures f = bruteWindow(data, variant, provider, billed, all, kFirst.addDays(w));
        const float share = line.curve.shares[static_cast<std::size_t>(w)];
        if (f.total == 0) {
            EXPECT_TRUE(std::isnan(share)) << who << " window " << w << " has no visit but a share " << share;
            continue;
        }
        ++withVisits;
        from20 += f.medicaid * 100 >= f.total * 20 ? 1 : 0;
        from30 += f.medicaid * 100 >= f.total * 30 ? 1 : 0;
        EXPECT_FLOAT_EQ(share, static_cast<float>(100.0 * static_cast<double>(f.medicaid) / static_cast<double>(f.total)))
            << who << " window " << w << " (" << f.medicaid << " of " << f.total << ")";
    }
    EXPECT_EQ(line.curve.withVisits, withVisits) << who;
    EXPECT_EQ(line.curve.from20, from20) << who;
    EXPECT_EQ(line.curve.from30, from30) << who;
}

class BestWindowInvariant : public testing::TestWithParam<std::tuple<SchemaVariant, ProviderColumns>>
{
};

TEST_P(BestWindowInvariant, TheGridShowsWhatTheFinderReportsAndNoWindowDoesBetter)
{
    const auto [variant, providerColumns] = GetParam();
    const PracticeData data = windowPractice();
    FixtureOptions options;
    options.variant = variant;
    options.providerColumns = providerColumns;
    PracticeFixture fixture(QStringLiteral("best-window"), data, options);
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    connection.connect();
    VisitQuery query(connection);

    int checkedWindows = 0;
    for (const WindowBasis basis : {WindowBasis::Rendered, WindowBasis::Billed})
        for (const bool all : {false, true}) {
            const bool billed = basis == WindowBasis::Billed;
            const std::string what = std::string(billed ? "billed" : "rendered") + (all ? " all" : "");
            // The rolling shares come from the same pass; keeping them changes nothing else.
            const BestWindowTable table = findBestWindowTable(connection, kFirst, kLast, kLength, basis, all, u'.',
                                                              {CurveRequest::Lines::Every});
            ASSERT_FALSE(connection.hasTransaction()) << "the transaction ends after reading";

            // The rows the grid shows for the span, in its order.
            ResultsTable span;
            if (!all)
                installRenderedVisitFilter(span.filter());
            refreshResults(query, formatShortDate(kFirst, kUnitedStates), formatShortDate(kLast, kUnitedStates),
                           kUnitedStates);
            span.setRows(query.rows());
            ASSERT_EQ(static_cast<int>(table.lines.size()), span.visibleCount() + 1) << what;

            for (std::size_t i = 0; i < table.lines.size(); ++i) {
                const BestWindowLine &line = table.lines[i];
                const std::optional<int> provider = line.practice ? std::nullopt : std::optional<int>(line.addrId);
                expectCurveOfRows(line, data, variant, billed, all, what);
                if (!line.practice) {
                    const VisitRow &row = span.visibleRow(static_cast<int>(i));
                    EXPECT_EQ(line.addrId, row.addrId) << what;
                    if (!row.hasId) { // its zeros only: no window
                        EXPECT_FALSE(line.start.has_value()) << what << " the row without an id has a window";
                        continue;
                    }
                }
                const Brute brute = bruteBest(data, variant, provider, billed, all);
                ASSERT_EQ(line.start.has_value(), brute.start.has_value()) << what << " provider " << provider.value_or(-1);
                if (!line.start)
                    continue;
                EXPECT_EQ(*line.start, *brute.start) << what << " provider " << provider.value_or(-1);
                EXPECT_EQ(line.total, brute.figures.total) << what << " provider " << provider.value_or(-1);
                EXPECT_EQ(line.medicaid, brute.figures.medicaid) << what << " provider " << provider.value_or(-1);
                EXPECT_EQ(*line.end, line.start->addDays(kLength - 1));

                // The grid for that window.
                ResultsTable grid;
                if (!all)
                    installRenderedVisitFilter(grid.filter());
                refreshResults(query, formatShortDate(*line.start, kUnitedStates),
                               formatShortDate(*line.end, kUnitedStates), kUnitedStates);
                grid.setRows(query.rows());
                const GridField totalField = billed ? GridField::TotalBilled : GridField::TotalRender;
                const GridField medicaidField = billed ? GridField::McBilled : GridField::McRender;
                const GridField shareField = billed ? GridField::PctBilled : GridField::PctRender;
                if (line.practice) {
                    EXPECT_EQ(grid.footerText(totalField), QString::number(line.total)) << what;
                    EXPECT_EQ(grid.footerText(medicaidField), QString::number(line.medicaid)) << what;
                    EXPECT_EQ(grid.footerText(shareField), line.shareText) << what;
                } else {
                    int found = -1;
                    for (int r = 0; r < grid.visibleCount(); ++r)
                        if (grid.visibleRow(r).addrId == line.addrId)
                            found = r;
                    ASSERT_GE(found, 0) << what << " provider " << line.addrId << " is not in the window's grid";
                    EXPECT_EQ(grid.cellText(found, totalField), QString::number(line.total)) << what;
                    EXPECT_EQ(grid.cellText(found, medicaidField), QString::number(line.medicaid)) << what;
                    EXPECT_EQ(grid.cellText(found, shareField), line.shareText) << what;
                }
                ++checkedWindows;
            }
        }
    EXPECT_GE(checkedWindows, 16);
}

// One visit a day, each with another code or carrier: codes the statement counts, codes beside
// them, carriers whose claim filing code is or resembles the Medicaid one. Whatever either
// statement's list of codes or carrier test says, the grid for a day and the best window's
// count of that day must agree.
TEST(BestWindowCounts, SameCodesAndCarriersAsTheGrid)
{
    PracticeData data;
    data.providers = {{7, QStringLiteral("Only, One MD"), 1}};
    data.carriers = {{QStringLiteral("MCD"), QStringLiteral("MC")}, {QStringLiteral("HMO"), QStringLiteral("MC")},
                     {QStringLiteral("MCR"), QStringLiteral("MB")}, {QStringLiteral("LOW"), QStringLiteral("mc")},
                     {QStringLiteral("PAD"), QStringLiteral("M ")}, {QStringLiteral("CI"), QStringLiteral("CI")}};
    QStringList codes = visitCodes();
    codes << QStringLiteral("99211") << QStringLiteral("99206") << QStringLiteral("99210") << QStringLiteral("99396")
          << QStringLiteral("99200") << QStringLiteral("9921") << QStringLiteral("99213A") << QStringLiteral("36415")
          << QString();
    const QStringList carriers = {QStringLiteral("MCD"), QStringLiteral("HMO"), QStringLiteral("MCR"),
                                  QStringLiteral("LOW"), QStringLiteral("PAD"), QStringLiteral("CI"),
                                  QStringLiteral("NONE")};
    QDate day = kFirst;
    std::vector<QDate> days;
    for (const QString &code : codes)
        for (int c = 0; c <= carriers.size(); ++c) {
            TransactionRow t{code, QDateTime(day, QTime(0, 0)), 7, 7, std::nullopt, std::nullopt};
            if (c < carriers.size()) // on the first carrier column for even days, the other for odd
                (days.size() % 2 == 0 ? t.carrier : t.carrierOther) = carriers.at(c);
            data.transactions.push_back(t);
            days.push_back(day);
            day = day.addDays(1);
        }
    PracticeFixture fixture(QStringLiteral("best-window-codes"), data);
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    connection.connect();
    const PracticeDays practice = readPracticeDays(connection, kFirst, days.back());
    ASSERT_EQ(practice.counts.size(), 1u);
    VisitQuery query(connection);
    qint64 counted = 0, medicaid = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        refreshResults(query, formatShortDate(days[i], kUnitedStates), formatShortDate(days[i], kUnitedStates),
                       kUnitedStates);
        ASSERT_EQ(query.rows().size(), 1u);
        const VisitRow &row = query.rows().front();
        const DayCount &billed = practice.counts[0].billed[i];
        const DayCount &rendered = practice.counts[0].rendered[i];
        const QString what = QStringLiteral("code '%1', day %2").arg(*data.transactions[i].cptCode).arg(i);
        EXPECT_EQ(billed.total, row.totalBilled) << qPrintable(what);
        EXPECT_EQ(billed.medicaid, row.mcBilled) << qPrintable(what);
        EXPECT_EQ(rendered.total, row.totalRender) << qPrintable(what);
        EXPECT_EQ(rendered.medicaid, row.mcRender) << qPrintable(what);
        counted += row.totalRender;
        medicaid += row.mcRender;
    }
    // Neither side counts nothing: the 19 codes on every carrier, two Medicaid carriers each.
    EXPECT_EQ(counted, visitCodes().size() * (carriers.size() + 1));
    EXPECT_EQ(medicaid, visitCodes().size() * 2);
}

// A provider column holding text that is no number: the grid's statement fails on it, and so
// does the best window, rather than count without it.
TEST(BestWindowCounts, TextThatIsNoNumberFailsAsTheGridFails)
{
    PracticeData data;
    data.providers = {{5, QStringLiteral("Five, Fay MD"), 1}};
    data.transactions = {{QStringLiteral("99213"), QDateTime(kFirst, QTime(0, 0)), 5, 5, std::nullopt, std::nullopt}};
    FixtureOptions options;
    options.providerColumns = ProviderColumns::Text;
    PracticeFixture fixture(QStringLiteral("best-window-text"), data, options);
    isqlQuery(fixture.tcpName(), QStringLiteral("update archive_transactions set p_addr_id = 'Dr. Five'; commit"));
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    connection.connect();
    VisitQuery query(connection);
    const auto refresh = [&] {
        refreshResults(query, formatShortDate(kFirst, kUnitedStates), formatShortDate(kLast, kUnitedStates),
                       kUnitedStates);
    };
    EXPECT_THROW(refresh(), BresolanError);
    EXPECT_THROW(findBestWindowTable(connection, kFirst, kLast, kLength, WindowBasis::Rendered, false, u'.'),
                 BresolanError);
    EXPECT_FALSE(connection.hasTransaction()) << "the transaction ends after the failed read";
}

INSTANTIATE_TEST_SUITE_P(AllSchemas, BestWindowInvariant,
                         testing::Combine(testing::Values(SchemaVariant::Dialect3Date, SchemaVariant::Dialect3Timestamp,
                                                          SchemaVariant::Dialect1),
                                          testing::Values(ProviderColumns::Integer, ProviderColumns::Text)));

} // namespace
