// The connection against the real server started by scripts/test (127.0.0.1:3050, SYSDBA/masterkey).
#include "base/BresolanError.h"
#include "db/DatabaseConnection.h"
#include "db/SqlStatement.h"
#include "PracticeFixture.h"

#include <QFile>

#include <gtest/gtest.h>
#include <ibase.h>

#include <dlfcn.h>

using namespace bresolan;

namespace {

// Sets up two providers, one whose name has non-ASCII letters and one with an apostrophe, one
// carrier, and a single archive transaction. The tests below count on these two drlabel rows and
// that one archive row.
PracticeData smallPractice()
{
    PracticeData data;
    data.providers = {{1, QStringLiteral("Zoë Ümlaut, PA-C"), 1}, {2, QStringLiteral("O'Brien"), 1}};
    data.carriers = {{QStringLiteral("MCD"), QStringLiteral("MC")}};
    data.transactions = {{QStringLiteral("99213"), QDateTime(QDate(2010, 10, 5), QTime(0, 0)), 1, 2,
                          QStringLiteral("MCD"), std::nullopt}};
    return data;
}

// Runs the action and returns the message of the BresolanError it throws, or a marker text if it
// throws nothing, so failures can be compared as strings. Other exception types are not caught.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const BresolanError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Attaches over TCP to a fresh practice database and reads the non-ASCII provider name back
// intact. That result depends on text being decoded by the column's character set.
TEST(DatabaseConnection, AttachesOverTcpAndReadsTextByCharacterSet)
{
    PracticeFixture fixture(QStringLiteral("attach"), smallPractice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    EXPECT_EQ(connection.databaseName(), fixture.tcpName());
    connection.connect();
    ASSERT_TRUE(connection.isConnected());
    // The fixture's default schema is dialect 3 and writable.
    EXPECT_EQ(connection.sqlDialect(), 3);
    EXPECT_FALSE(connection.isReadOnly());
    connection.connect(); // a second connect does nothing

    SqlStatement statement(connection, QStringLiteral("select addr_id, signame from drlabel order by addr_id"));
    statement.execute();
    ASSERT_TRUE(statement.fetch());
    EXPECT_EQ(statement.integerValue(0), 1);
    EXPECT_EQ(statement.textValue(1), QStringLiteral("Zoë Ümlaut, PA-C"));
    ASSERT_TRUE(statement.fetch());
    EXPECT_EQ(statement.textValue(1), QStringLiteral("O'Brien"));
    EXPECT_FALSE(statement.fetch());

    // Changing the name while attached throws, and the earlier name stays in place.
    EXPECT_EQ(errorOf([&] { connection.setDatabaseName(QStringLiteral("elsewhere:/x.gdb")); }),
              "Cannot change while connected");
    EXPECT_EQ(connection.databaseName(), fixture.tcpName());
}

// For each schema variant, the parameter compared with date1 takes the column's type: a DATE in
// the dialect 3 date schema and a TIMESTAMP in the other two. setDateTimeParameter must fill
// either one.
TEST(DatabaseConnection, DescribesDateParametersInTheColumnsType)
{
    const struct { SchemaVariant variant; int dialect; short type; } cases[] = {
        {SchemaVariant::Dialect3Date, 3, SQL_TYPE_DATE},
        {SchemaVariant::Dialect3Timestamp, 3, SQL_TIMESTAMP},
        {SchemaVariant::Dialect1, 1, SQL_TIMESTAMP},
    };
    for (const auto &c : cases) {
        PracticeFixture fixture(QStringLiteral("describe"), smallPractice(), {c.variant});
        DatabaseConnection connection;
        connection.setDatabaseName(fixture.tcpName());
        SqlStatement statement(connection,
                               QStringLiteral("select count(*) from archive_transactions where date1 between ? and ?"));
        statement.prepare(); // attaches by itself
        EXPECT_EQ(connection.sqlDialect(), c.dialect);
        ASSERT_EQ(statement.parameterCount(), 2);
        EXPECT_EQ(statement.parameterType(0), c.type);
        statement.setDateTimeParameter(0, QDateTime(QDate(2010, 10, 1), QTime(0, 0)));
        statement.setDateTimeParameter(1, QDateTime(QDate(2010, 10, 31), QTime(0, 0)));
        statement.execute();
        ASSERT_TRUE(statement.fetch());
        // The single archive transaction lies inside the range, so the count is 1.
        EXPECT_EQ(statement.integerValue(0), 1);
        // A null upper bound makes "between" unknown for every row, so the count drops to 0 with
        // no new prepare.
        statement.setDateTimeParameter(1, std::nullopt);
        statement.execute();
        ASSERT_TRUE(statement.fetch());
        EXPECT_EQ(statement.integerValue(0), 0);
        // The connection keeps the statement as one prepared statement, however often it has run.
        EXPECT_EQ(connection.preparedStatements().size(), 1);
    }
}

// A statement run again and again with values of different lengths: no value cuts the next one
// short (a text column's "1" must not turn the next "10" or "2010-10-31 00:00:00" into "1").
TEST(DatabaseConnection, ParametersKeepWhatTheServerDescribed)
{
    // Builds five archive rows with provider ids 1, 10, 100, 1000 and 10. With text provider
    // columns, the first parameter is described as VARYING even though integers are set into it.
    PracticeData data = smallPractice();
    data.transactions.clear();
    for (const int id : {1, 10, 100, 1000, 10})
        data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 10, 5), QTime(0, 0)), id, id,
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0});
    FixtureOptions options;
    options.providerColumns = ProviderColumns::Text;
    PracticeFixture fixture(QStringLiteral("parameters"), data, options);
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    SqlStatement statement(connection, QStringLiteral("select count(*) from archive_transactions where p_addr_id = ? "
                                                      "and cast(date1 as varchar(30)) < ?"));
    statement.prepare();
    ASSERT_EQ(statement.parameterType(0), SQL_VARYING);
    const QDateTime late(QDate(2010, 10, 31), QTime(0, 0));
    // Pairs of id and expected count: 10 appears twice among the rows, so it expects 2. The order
    // puts each id after one of a different length, in both directions.
    for (const auto &[id, expected] : std::vector<std::pair<int, int>>{{1, 1}, {10, 2}, {1000, 1}, {1, 1}, {100, 1}, {10, 2}}) {
        statement.setIntegerParameter(0, id);
        statement.setDateTimeParameter(1, late);
        statement.execute();
        ASSERT_TRUE(statement.fetch());
        EXPECT_EQ(statement.integerValue(0), expected) << id;
        // Setting an integer value does not change the type the server described.
        EXPECT_EQ(statement.parameterType(0), SQL_VARYING);
    }
    // A value longer than the column is the server's to refuse, not ours to cut.
    statement.setIntegerParameter(0, 123456789012LL);
    // The fetch is inside the action because the refusal may come from either execute or fetch.
    EXPECT_NE(errorOf([&] { statement.execute(); statement.fetch(); }), "<no error>");
}

// Binary text comes out as hexadecimal, every byte of it (CHAR pads with zero bytes).
TEST(DatabaseConnection, BinaryTextIsHexadecimal)
{
    PracticeData data = smallPractice();
    // The tag holds four bytes, including a zero byte and CR LF, none of which would survive as
    // readable text.
    data.transactions[0].tag = QByteArray::fromHex("00410D0A");
    FixtureOptions options;
    options.extraColumns = true;
    PracticeFixture fixture(QStringLiteral("octets"), data, options);
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    SqlStatement statement(connection, QStringLiteral("select tag, cast(tag as varchar(4) character set octets), "
                                                      "x'FF80C3A9', cast(x'41' as char(3) character set octets), "
                                                      "cast(null as char(2) character set octets) from archive_transactions"));
    statement.execute();
    ASSERT_TRUE(statement.fetch());
    // The one byte cast to CHAR(3) is padded with two zero bytes, giving 0x410000. The null column
    // gives an empty string that still has a value, so the "?" fallback would show a missing
    // result as a mismatch.
    const QStringList expected = {"0x00410D0A", "0x00410D0A", "0xFF80C3A9", "0x410000", ""};
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(statement.exactText(column).value_or("?"), expected.at(column)) << column;
}

TEST(DatabaseConnection, AFailedFetchLeavesTheStatementReadyToRunAgain)
{
    // The row of provider 1 divides by zero for the 1st of a month, no row does for the 3rd:
    // the server reports it while the rows are fetched, after the cursor has opened.
    PracticeFixture fixture(QStringLiteral("fetchfails"), smallPractice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    SqlStatement statement(connection, QStringLiteral("select 10 / (addr_id - extract(day from cast(? as date))) "
                                                      "from drlabel order by addr_id"));
    // Each call prepares, binds and runs again, so a later call shows whether an earlier failed
    // fetch left the statement usable.
    const auto run = [&](int day) {
        statement.prepare();
        statement.setDateTimeParameter(0, QDateTime(QDate(2010, 10, day), QTime(0, 0)));
        statement.execute();
        QList<qint64> values;
        while (statement.fetch())
            values << statement.integerValue(0);
        return values;
    };

    // Day 1 gives provider 1 a divisor of 1 - 1 = 0. Two failing runs in a row show that the first
    // failure does not change what the second one reports.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString failure = errorOf([&] { run(1); });
        EXPECT_TRUE(failure.contains(QLatin1String("divide by zero"))) << attempt << ": " << failure.toStdString();
    }
    // Day 3 gives 10 / (1 - 3) = -5 and 10 / (2 - 3) = -10, in addr_id order.
    EXPECT_EQ(run(3), (QList<qint64>{-5, -10}));
}

TEST(DatabaseConnection, AttachFailuresCarryTheServersText)
{
    PracticeFixture fixture(QStringLiteral("failures"), smallPractice());

    // Uses the default client library with a password other than the server's.
    DatabaseConnection wrongPassword(DatabaseConnection::defaultClientLibrary(), "not-the-password");
    wrongPassword.setDatabaseName(fixture.tcpName());
    const QString rejected = errorOf([&] { wrongPassword.connect(); });
    EXPECT_TRUE(rejected.startsWith("ISC ERROR CODE:335544472\r\n\r\nISC ERROR MESSAGE:\r\n")) << rejected.toStdString();
    EXPECT_TRUE(rejected.contains("Your user name and password are not defined")) << rejected.toStdString();
    EXPECT_FALSE(wrongPassword.isConnected());

    DatabaseConnection missingFile;
    // The message for the missing file names the path on the server and ends in the CR LF of its
    // last line.
    missingFile.setDatabaseName(fixture.tcpName() + QStringLiteral(".missing"));
    const QString missing = errorOf([&] { missingFile.connect(); });
    EXPECT_TRUE(missing.startsWith("ISC ERROR CODE:335544344\r\n")) << missing.toStdString();
    EXPECT_TRUE(missing.contains(fixture.path() + ".missing")) << missing.toStdString();
    EXPECT_TRUE(missing.endsWith("\r\n"));

    DatabaseConnection closedPort;
    // The test counts on nothing listening on port 3059, so the network request fails before any
    // server sees it.
    closedPort.setDatabaseName(QStringLiteral("127.0.0.1/3059:") + fixture.path());
    const QString refused = errorOf([&] { closedPort.connect(); });
    EXPECT_TRUE(refused.startsWith("ISC ERROR CODE:335544721\r\n")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("Unable to complete network request")) << refused.toStdString();

    DatabaseConnection badPath;
    badPath.setDatabaseName(QStringLiteral("server:c:medical.gdb"));
    // A path the path check refuses fails with that check's own message, with no ISC header.
    EXPECT_EQ(errorOf([&] { badPath.connect(); }), "Invalid connection path");
}

TEST(DatabaseConnection, AnAttachmentTheServerDropsIsAttachedAgainByTheFollowingStatement)
{
    PracticeFixture fixture(QStringLiteral("dropped"), smallPractice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    // Each call opens a new statement on the same connection and returns the server's id for the
    // attachment in use.
    const auto attachmentId = [&] {
        SqlStatement statement(connection, QStringLiteral("select current_connection from rdb$database"));
        statement.execute();
        EXPECT_TRUE(statement.fetch());
        return statement.integerValue(0);
    };
    const qint64 first = attachmentId();
    // attachmentNumber is kept so it can be compared after the connection attaches again.
    const unsigned firstNumber = connection.attachmentNumber();

    // Another attachment ends this one, as an administrator would.
    isqlQuery(fixture.tcpName(), QStringLiteral("delete from mon$attachments where mon$attachment_id = %1;\ncommit").arg(first));

    // The first statement after the attachment is dropped fails with the server's error text.
    const QString failure = errorOf([&] { attachmentId(); });
    EXPECT_TRUE(failure.startsWith("ISC ERROR CODE:")) << failure.toStdString();
    EXPECT_FALSE(connection.isConnected()) << "the lost attachment is released";
    // The next statement attaches by itself and gets a new attachment id from the server.
    EXPECT_NE(attachmentId(), first);
    EXPECT_GT(connection.attachmentNumber(), firstNumber);
}

TEST(DatabaseConnection, MissingClientLibraryFailsEveryAttempt)
{
    // Names a library that cannot be loaded. Both connect attempts and the statement's implicit
    // attach fail with the same fixed message.
    DatabaseConnection connection("libfbclient-not-here.so.2");
    connection.setDatabaseName(QStringLiteral("127.0.0.1:/nowhere/medical.gdb"));
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(errorOf([&] { connection.connect(); }), "InterBase Client GDS32.DLL is not installed");
    SqlStatement statement(connection, QStringLiteral("select 1 from rdb$database"));
    EXPECT_EQ(errorOf([&] { statement.execute(); }), "InterBase Client GDS32.DLL is not installed");
}

TEST(DatabaseConnection, TheClientLibraryOutlivesItsLastConnection)
{
    // The library's own threads may still run in it after the last connection went (one that
    // was cancelled, or whose server stopped answering): unmapping it under them crashes the
    // program on its way out.
    PracticeFixture fixture(QStringLiteral("library"), smallPractice());
    {
        DatabaseConnection connection;
        connection.setDatabaseName(fixture.tcpName());
        connection.connect();
    }
    // With RTLD_NOLOAD, dlopen returns a handle only if the library is still mapped, and it adds a
    // reference that the dlclose below gives back.
    void *const stillLoaded = ::dlopen(DatabaseConnection::defaultClientLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(stillLoaded, nullptr);
    if (stillLoaded)
        ::dlclose(stillLoaded);
}

TEST(DatabaseConnection, EmbeddedAttachToALocalPath)
{
    PracticeFixture fixture(QStringLiteral("embedded"), smallPractice());
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.path()); // a plain local path: opened in this process
    // A plain local path gives no protocol entry.
    EXPECT_EQ(connection.settings().protocol(), "");
    SqlStatement statement(connection, QStringLiteral("select count(*) from drlabel"));
    statement.execute();
    ASSERT_TRUE(statement.fetch());
    // Both drlabel rows are visible through the attachment opened in this process.
    EXPECT_EQ(statement.integerValue(0), 2);
}

TEST(DatabaseConnection, ReadOnlyDatabaseGetsAReadTransaction)
{
    PracticeFixture fixture(QStringLiteral("readonly"), smallPractice());
    // gfix switches the database to read-only before the connection ever attaches, so the
    // connection finds it read-only from the start.
    ASSERT_EQ(std::system(("gfix -user SYSDBA -password masterkey -mode read_only " + fixture.tcpName()).toLocal8Bit()), 0);
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    SqlStatement statement(connection, QStringLiteral("select count(*) from archive_transactions"));
    statement.execute(); // a write transaction would be refused on a read-only database
    ASSERT_TRUE(statement.fetch());
    // isReadOnly reflects the database only after the statement's implicit attach has run.
    EXPECT_TRUE(connection.isReadOnly());
    EXPECT_EQ(statement.integerValue(0), 1);
}

} // namespace
