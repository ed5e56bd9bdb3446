// The server process dies under an open connection and comes back (fbguard restarts it).
// Runs alone: it takes the test server away from everybody for a moment.
#include "base/BresolanError.h"
#include "db/DatabaseConnection.h"
#include "PracticeFixture.h"
#include "ServerRestart.h"
#include "stats/RefreshResults.h"
#include "stats/VisitQuery.h"

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

TEST(LostConnection, TheNextStatementAttachesAgain)
{
    PracticeData data;
    data.providers = {{1, QStringLiteral("A"), 1}};
    data.transactions = {{QStringLiteral("99213"), QDateTime(QDate(2010, 11, 1), QTime(0, 0)), 1, 1, {}, {}}};
    PracticeFixture fixture(QStringLiteral("lost"), data);
    const QLocale us(QLocale::English, QLocale::UnitedStates);

    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    connection.connect();
    VisitQuery query(connection);
    refreshResults(query, QStringLiteral("10/1/2010"), QStringLiteral("12/31/2010"), us);
    ASSERT_EQ(query.rows().size(), 1u);

    ASSERT_EQ(killServerAndWaitForItsReturn().toStdString(), "");

    // The refresh right after the loss reports it once...
    try {
        refreshResults(query, QStringLiteral("10/1/2010"), QStringLiteral("12/31/2010"), us);
        ADD_FAILURE() << "the lost connection went unnoticed";
    } catch (const BresolanError &e) {
        EXPECT_TRUE(e.message().startsWith("ISC ERROR CODE:")) << e.message().toStdString();
    }
    EXPECT_FALSE(connection.isConnected());
    EXPECT_FALSE(query.isOpen());

    // ...and the next one attaches again by itself and shows the rows.
    refreshResults(query, QStringLiteral("10/1/2010"), QStringLiteral("12/31/2010"), us);
    EXPECT_TRUE(connection.isConnected());
    ASSERT_EQ(query.rows().size(), 1u);
    EXPECT_EQ(query.rows()[0].totalRender, 1);
    EXPECT_EQ(connection.preparedStatements().size(), 2); // prepared again on the new attachment
}

} // namespace
