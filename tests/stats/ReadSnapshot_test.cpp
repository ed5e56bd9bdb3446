// One refresh reads one moment of the archive and leaves no transaction open, however it ends.
// Visits committed by another connection while a refresh (or a held snapshot) reads are not
// seen until the next refresh.
#include "base/BresolanError.h"
#include "db/DatabaseConnection.h"
#include "db/ReadSnapshot.h"
#include "db/SqlStatement.h"
#include "PracticeFixture.h"
#include "stats/RefreshResults.h"
#include "stats/VisitQuery.h"

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

const QLocale kUnitedStates(QLocale::English, QLocale::UnitedStates);
const QString kFrom = QStringLiteral("10/1/2010");
const QString kTo = QStringLiteral("12/31/2010");

QDateTime at(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// Provider 1 renders two visits (one Medicaid), provider 2 one plain visit.
PracticeData twoProviders()
{
    PracticeData data;
    data.providers = {{1, QStringLiteral("First"), 1}, {2, QStringLiteral("Second"), 1}};
    data.carriers = {{QStringLiteral("MCD"), QStringLiteral("MC")}, {QStringLiteral("BCBS"), QStringLiteral("BL")}};
    data.transactions = {
        {QStringLiteral("99213"), at(2010, 11, 1), 1, 1, QStringLiteral("MCD"), {}},
        {QStringLiteral("99213"), at(2010, 11, 2), 1, 1, QStringLiteral("BCBS"), {}},
        {QStringLiteral("99214"), at(2010, 11, 3), 2, 2, QStringLiteral("BCBS"), {}},
    };
    return data;
}

// Commits two Medicaid visits of provider 2 through a connection of isql's own.
void postMedicaidVisitsForSecond(const PracticeFixture &fixture)
{
    runIsqlScript(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n"
                                 "INSERT INTO archive_transactions VALUES (101, '99213', '2010-11-20', 2, 2, 'MCD', NULL);\n"
                                 "INSERT INTO archive_transactions VALUES (102, '99395', '2010-11-21', 2, 2, NULL, 'MCD');\n"
                                 "COMMIT;\nQUIT;\n")
                      .arg(fixture.tcpName()));
}

std::pair<int, int> rendered(const VisitQuery &query, int addrId)
{
    for (const VisitRow &row : query.rows())
        if (row.addrId == addrId)
            return {row.totalRender, row.mcRender};
    ADD_FAILURE() << "no row " << addrId;
    return {-1, -1};
}

TEST(ReadSnapshot, ReadersInsideOneSnapshotSeeOneMomentAndTheNextRefreshSeesNewVisits)
{
    PracticeFixture fixture(QStringLiteral("snapshot"), twoProviders());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    VisitQuery query(connection);
    {
        ReadSnapshot snapshot(connection);
        refreshResults(query, kFrom, kTo, kUnitedStates);
        EXPECT_EQ(rendered(query, 2), std::make_pair(1, 0));
        EXPECT_TRUE(connection.hasTransaction()) << "the snapshot is held for further readers";
        postMedicaidVisitsForSecond(fixture);
        refreshResults(query, kFrom, kTo, kUnitedStates);
        EXPECT_EQ(rendered(query, 2), std::make_pair(1, 0)) << "a second reader in the same snapshot";
        EXPECT_EQ(rendered(query, 1), std::make_pair(2, 1));
    }
    EXPECT_FALSE(connection.hasTransaction());
    refreshResults(query, kFrom, kTo, kUnitedStates);
    EXPECT_EQ(rendered(query, 2), std::make_pair(3, 2));
    EXPECT_FALSE(connection.hasTransaction());
}

// Rows fetched after another connection committed still come from the moment the statement's
// transaction started: one provider's figures cannot include visits that another's do not. The
// practice has more providers than the client library fetches ahead in one batch, so the last
// row is evaluated by the server after the commit.
TEST(ReadSnapshot, RowsFetchedLaterComeFromTheMomentTheTransactionStarted)
{
    PracticeData data = twoProviders();
    constexpr int kProviders = 3000;
    for (int id = 3; id <= kProviders; ++id)
        data.providers.push_back({id, QStringLiteral("Provider %1").arg(id), 1});
    PracticeFixture fixture(QStringLiteral("snapshot-fetch"), data);
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    SqlStatement statement(connection, QStringLiteral(
        "select drlabel.addr_id, (select count(*) from archive_transactions"
        " where archive_transactions.rend_addr_id = drlabel.addr_id) from drlabel order by drlabel.addr_id desc"));
    statement.execute();
    ASSERT_TRUE(statement.fetch());
    EXPECT_EQ(statement.integerValue(0), kProviders);
    runIsqlScript(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n"
                                 "INSERT INTO archive_transactions VALUES (101, '99213', '2010-11-20', 2, 2, 'MCD', NULL);\n"
                                 "COMMIT;\nQUIT;\n")
                      .arg(fixture.tcpName()));
    int rows = 1;
    while (statement.fetch()) {
        ++rows;
        if (statement.integerValue(0) == 2) {
            EXPECT_EQ(statement.integerValue(1), 1) << "a visit committed after the transaction started";
        }
    }
    EXPECT_EQ(rows, kProviders);
}

TEST(ReadSnapshot, FailedRefreshesLeaveNoTransactionOpen)
{
    PracticeFixture fixture(QStringLiteral("snapshot-failures"), twoProviders());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    VisitQuery query(connection);

    // A bad date: the statement was already prepared (and the transaction started) for it.
    EXPECT_THROW(refreshResults(query, QStringLiteral("garbage"), kTo, kUnitedStates), BresolanError);
    EXPECT_TRUE(connection.isConnected());
    EXPECT_FALSE(connection.hasTransaction());

    // The server rejects the statement.
    runIsqlScript(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n"
                                 "ALTER TABLE archive_transactions DROP ins_carrier_code_other;\nCOMMIT;\nQUIT;\n")
                      .arg(fixture.tcpName()));
    DatabaseConnection second;
    second.setDatabaseName(fixture.tcpName());
    VisitQuery rejected(second);
    EXPECT_THROW(refreshResults(rejected, kFrom, kTo, kUnitedStates), BresolanError);
    EXPECT_TRUE(second.isConnected());
    EXPECT_FALSE(second.hasTransaction());
}

} // namespace
