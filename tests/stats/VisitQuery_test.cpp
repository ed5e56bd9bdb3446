// Counting against real databases: every expected figure is counted here from the rows the
// fixture inserted, never by running the statement's SQL.
#include "base/BresolanError.h"
#include "CountingPractice.h"
#include "db/DatabaseConnection.h"
#include "PracticeFixture.h"
#include "stats/RefreshResults.h"
#include "stats/VisitQuery.h"


#include <gtest/gtest.h>

#include <map>

using namespace bresolan;

namespace {

// Locale under which refreshResults reads the range texts: "10/1/2010" is October 1, as each row
// of ranges below pairs it with QDate(2010, 10, 1).
const QLocale kUnitedStates(QLocale::English, QLocale::UnitedStates);

// Hour and minute default to 0, so at(2010, 12, 31) is an entry with no time of day, while
// at(2010, 12, 31, 10, 15) keeps one.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Keys each row's four counts by addrId, in the order billed total, billed Medicaid, rendered
// total, rendered Medicaid, so the whole result compares with expectedCounts in one EXPECT_EQ; a
// repeated addrId keeps only its last row.
std::map<int, Counts> countsOf(const VisitQuery &query)
{
    std::map<int, Counts> counts;
    for (const VisitRow &r : query.rows())
        counts[r.addrId] = {r.totalBilled, r.mcBilled, r.totalRender, r.mcRender};
    return counts;
}

// Each TEST_P below runs once per SchemaVariant listed in INSTANTIATE_TEST_SUITE_P.
class VisitCounting : public ::testing::TestWithParam<SchemaVariant>
{
};

TEST_P(VisitCounting, MatchesTheRowsForEveryRange)
{
    const PracticeData data = countingPractice();
    PracticeFixture fixture(QStringLiteral("counting"), data, {GetParam()});
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    VisitQuery query(connection);

    // Each range pairs the texts given to refreshResults with the dates expectedCounts counts by;
    // an empty text becomes std::nullopt, an open end, and the cases cover one day, start after
    // end and a start with a time part.
    const struct { const char *start; const char *end; std::optional<QDate> from, to; } ranges[] = {
        {"10/1/2010", "12/31/2010", QDate(2010, 10, 1), QDate(2010, 12, 31)},
        {"10/5/2010", "10/5/2010", QDate(2010, 10, 5), QDate(2010, 10, 5)},    // one day
        {"12/31/2010", "10/1/2010", QDate(2010, 12, 31), QDate(2010, 10, 1)},  // start after end
        {"", "12/31/2010", std::nullopt, QDate(2010, 12, 31)},
        {"10/1/2010", "", QDate(2010, 10, 1), std::nullopt},
        {"9/1/2010 00:00", "1/31/2011", QDate(2010, 9, 1), QDate(2011, 1, 31)},
    };
    // One VisitQuery is refreshed for every range, so each refresh must replace the rows of the
    // one before, not add to them.
    for (const auto &range : ranges) {
        SCOPED_TRACE(std::string(range.start) + " to " + range.end);
        refreshResults(query, QString::fromLatin1(range.start), QString::fromLatin1(range.end), kUnitedStates);
        ASSERT_TRUE(query.isOpen());
        const auto expected = expectedCounts(data, GetParam(), range.from, range.to);
        EXPECT_EQ(countsOf(query), expected);
        // Six rows for every range, start after end included: the range changes the counts, not
        // which providers are listed.
        EXPECT_EQ(query.rows().size(), 6u);
    }
    // Compares the list with one holding only its own first element, which holds only when exactly
    // one statement was prepared over all the refreshes: an empty list would differ from {""}, two
    // entries from one.
    EXPECT_EQ(connection.preparedStatements(), QStringList{connection.preparedStatements().value(0)});
}

INSTANTIATE_TEST_SUITE_P(AllSchemas, VisitCounting,
                         ::testing::Values(SchemaVariant::Dialect3Date, SchemaVariant::Dialect3Timestamp,
                                           SchemaVariant::Dialect1));

// Both entries fall on the end day; the expected counts differ only by schema.
TEST(VisitQuery, EndDayEntriesCountOnlyWithoutATimeOfDay)
{
    PracticeData data;
    data.providers = {{1, QStringLiteral("A"), 1}};
    data.transactions = {{QStringLiteral("99213"), at(2010, 12, 31), 1, 1, {}, {}},
                         {QStringLiteral("99213"), at(2010, 12, 31, 10, 15), 1, 1, {}, {}}};
    // Under Dialect3Date both entries count; under the other two only the midnight one does.
    const struct { SchemaVariant variant; qint32 counted; } cases[] = {
        {SchemaVariant::Dialect3Date, 2}, {SchemaVariant::Dialect3Timestamp, 1}, {SchemaVariant::Dialect1, 1}};
    for (const auto &c : cases) {
        // Each case builds its own fixture and connection, and they end with the loop iteration.
        PracticeFixture fixture(QStringLiteral("endday"), data, {c.variant});
        DatabaseConnection connection;
        connection.setDatabaseName(fixture.tcpName());
        VisitQuery query(connection);
        refreshResults(query, QStringLiteral("10/1/2010"), QStringLiteral("12/31/2010"), kUnitedStates);
        ASSERT_EQ(query.rows().size(), 1u);
        EXPECT_EQ(query.rows()[0].totalRender, c.counted);
    }
}

TEST(VisitQuery, RowsInServerOrderWithSharesAndNamesCut)
{
    PracticeData data;
    // Ids 30, 10, 20 are neither numeric nor name order, so matching the plain select below shows
    // the rows keep the server's order; provider 10's name has 48 characters.
    data.providers = {{30, QStringLiteral("Zeta"), 1}, {10, QString(48, u'N'), 1}, {20, QStringLiteral("Alpha"), 1}};
    data.carriers = {{QStringLiteral("M"), QStringLiteral("MC")}};
    // Three visits billed by provider 10 and rendered by provider 20; only the first carries
    // carrier M.
    for (int i = 0; i < 3; ++i)
        data.transactions.push_back({QStringLiteral("99213"), at(2010, 11, 1), 10, 20,
                                     i == 0 ? std::optional<QString>(QStringLiteral("M")) : std::nullopt, {}});
    PracticeFixture fixture(QStringLiteral("order"), data, {SchemaVariant::Dialect3Date, QStringLiteral("WIN1252"), 60});
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    VisitQuery query(connection);
    refreshResults(query, QStringLiteral("10/1/2010"), QStringLiteral("12/31/2010"), kUnitedStates);

    // The order a bare select on drlabel returns, fetched through isql, compared position by
    // position with the query's rows.
    QStringList serverOrder = isqlQuery(fixture.tcpName(), QStringLiteral("select addr_id from drlabel where typeprovider>0"));
    ASSERT_EQ(query.rows().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(QString::number(query.rows()[i].addrId), serverOrder.value(static_cast<qsizetype>(i)));
    // The row at index 1 is expected to be provider 10, whose 48-character name is cut to the 40
    // that SIGNAME holds.
    const VisitRow &billing = query.rows()[1];
    EXPECT_EQ(billing.sigName, QString(40, u'N'));
    EXPECT_EQ(billing.totalBilled, 3);
    // One Medicaid visit of three billed: 100 / 3, about 33.333.
    EXPECT_DOUBLE_EQ(billing.pctBilled, 100.0 / 3.0);
    EXPECT_EQ(billing.totalRender, 0);
    // No rendered visits give a share of 0.0 rather than a division by zero.
    EXPECT_EQ(billing.pctRender, 0.0);
}

TEST(VisitQuery, FailuresLeaveTheResultClosed)
{
    PracticeData data;
    data.providers = {{1, QStringLiteral("A"), 1}};
    data.transactions = {{QStringLiteral("99213"), at(2010, 11, 1), 1, 1, {}, {}}};
    PracticeFixture fixture(QStringLiteral("failure"), data);
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    VisitQuery query(connection);
    // Counts the hook calls: each refresh, successful or failed, calls both hooks once, so one
    // good refresh and three bad ones give 4.
    int resumed = 0, defaultPointer = 0;
    RefreshHooks hooks;
    hooks.resumeView = [&] { ++resumed; };
    hooks.showDefaultPointer = [&] { ++defaultPointer; };

    refreshResults(query, QStringLiteral("10/1/2010"), QStringLiteral("12/31/2010"), kUnitedStates, hooks);
    EXPECT_EQ(query.rows().size(), 1u);
    EXPECT_FALSE(connection.hasTransaction()); // ended once every row is read
    // An impossible day, no date at all, and a time without a date; each must throw with a message
    // quoting the text.
    for (const char *bad : {"31/31/2010", "garbage", "12:30"}) {
        try {
            refreshResults(query, QString::fromLatin1(bad), QStringLiteral("12/31/2010"), kUnitedStates, hooks);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const BresolanError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid date and time").arg(QString::fromLatin1(bad)));
        }
        // The rows from the earlier good refresh are gone after a failure as well.
        EXPECT_FALSE(query.isOpen());
        EXPECT_TRUE(query.rows().empty());
    }
    EXPECT_EQ(resumed, 4);
    EXPECT_EQ(defaultPointer, 4);
    // A good refresh after three failures fills the rows again, and the failures left no further
    // prepared statement behind.
    refreshResults(query, QStringLiteral("10/1/2010"), QStringLiteral("12/31/2010"), kUnitedStates, hooks);
    EXPECT_EQ(query.rows().size(), 1u);
    EXPECT_EQ(connection.preparedStatements().size(), 1);
}

TEST(VisitQuery, StatementAndFields)
{
    const QStringList lines = VisitQuery::statementText().split(u'\n');
    ASSERT_EQ(lines.size(), 27);
    for (int empty : {6, 13, 18, 25})
        EXPECT_TRUE(lines[empty - 1].isEmpty()) << empty;
    EXPECT_TRUE(lines[10].startsWith(" or (archive_transactions.ins_carrier_code_other in"));
    EXPECT_TRUE(lines[22].startsWith(" or ("));
    EXPECT_EQ(lines[26], "where drlabel.typeprovider>0");
    // Each date parameter appears four times in the text.
    EXPECT_EQ(VisitQuery::statementText().count(":sdate"), 4);
    EXPECT_EQ(VisitQuery::statementText().count(":edate"), 4);
    EXPECT_EQ(lines[3].count(u','), 18 + 0); // the 19 codes

    const auto &fields = VisitQuery::fields();
    ASSERT_EQ(fields.size(), 8u);
    const char *names[] = {"ADDR_ID", "SIGNAME", "TOTAL_BILLED", "MC_BILLED", "PCT_BILLED", "TOTAL_RENDER", "MC_RENDER", "PCT_RENDER"};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_STREQ(fields[i].name, names[i]);
    EXPECT_STREQ(fields[3].displayLabel, "Medicaid Billed");
    EXPECT_EQ(fields[1].size, 40);
    // The four count columns are read-only; the id and the name are not.
    EXPECT_TRUE(fields[2].readOnly && fields[3].readOnly && fields[5].readOnly && fields[6].readOnly);
    EXPECT_FALSE(fields[0].readOnly || fields[1].readOnly);
}

} // namespace
