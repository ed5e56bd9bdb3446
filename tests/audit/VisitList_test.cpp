// The visit list against the fixture's own rows: every line is a row the figures count for that
// provider, every counted row is a line, and the lines marked billed/rendered/Medicaid number
// exactly the four counts, in all three schema shapes.
#include "audit/VisitListQuery.h"
#include "CountingPractice.h"
#include "db/DatabaseConnection.h"
#include "PracticeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace bresolan;

namespace {

// The grid's rows; a row without an id shows 0 and has no lines.
std::vector<VisitProvider> listedProviders(const PracticeData &data)
{
    // Keeps only provider rows whose typeProvider is set and above zero, in the fixture's order.
    // The fourth field records whether the row had an id, so a row without one still enters the
    // list with address id 0.
    std::vector<VisitProvider> providers;
    for (const ProviderRow &p : data.providers)
        if (p.typeProvider && *p.typeProvider > 0)
            providers.push_back({p.addrId.value_or(0), p.sigName, 0, p.addrId.has_value()});
    return providers;
}

// Gives the text the TAG column is compared against: "0x" and then uppercase hex digits, or an
// empty string when there are no bytes. For example, the bytes 0x0A and 0xFF give "0x0AFF".
QString hex(const std::optional<QByteArray> &bytes)
{
    return bytes ? QStringLiteral("0x") + QString::fromLatin1(bytes->toHex().toUpper()) : QString();
}

// Classifies a transaction by which of its two carrier codes names a carrier whose claim filing
// code is MC. A missing code never matches.
MedicaidCarrier expectedCarrier(const PracticeData &data, const TransactionRow &t)
{
    // A linear search over the fixture's carriers; one row with the same code and filing code MC
    // is enough.
    const auto isMc = [&](const std::optional<QString> &code) {
        if (!code)
            return false;
        for (const CarrierRow &c : data.carriers)
            if (c.code == *code && c.claimFilingCode == QLatin1String("MC"))
                return true;
        return false;
    };
    const bool primary = isMc(t.carrier), other = isMc(t.carrierOther);
    // Both must be tested first: a transaction with MC on both codes would otherwise be classified
    // as Primary.
    return primary && other ? MedicaidCarrier::Both
           : primary        ? MedicaidCarrier::Primary
           : other          ? MedicaidCarrier::Other
                            : MedicaidCarrier::No;
}

// Run once for each pair of schema shape and provider column type. The instantiation below gives
// three shapes times two types, so six runs.
class VisitListInvariant : public ::testing::TestWithParam<std::tuple<SchemaVariant, ProviderColumns>>
{
};

TEST_P(VisitListInvariant, LinesAreExactlyTheCountedRowsOfEachProvider)
{
    const auto [variant, providerColumns] = GetParam();
    const PracticeData data = mixedArchivePractice();
    FixtureOptions options;
    options.variant = variant;
    options.providerColumns = providerColumns;
    // With extra columns on, NOTE and TAG follow the seven columns the counts use, as the column
    // list below requires.
    options.extraColumns = true;
    PracticeFixture fixture(QStringLiteral("visit-list"), data, options);
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    VisitListQuery query(connection);
    // prepare() has to come before columnNames(), leftOutColumns() and read().
    query.prepare();
    ASSERT_EQ(query.columnNames(), QStringList({"TRANSACTION_ID", "CPTCODE", "DATE1", "P_ADDR_ID", "REND_ADDR_ID",
                                                "INS_CARRIER_CODE", "INS_CARRIER_CODE_OTHER", "NOTE", "TAG"}));
    // No column lacks a text form here, so none is dropped.
    EXPECT_TRUE(query.leftOutColumns().isEmpty());
    // Providers are read in batches sized by their expected lines: all in one, a few at a time
    // (in the reverse order), or each alone give the same lines in the providers' order.
    const struct { qint64 expectedLines; bool reversed; } batchings[] = {{0, false}, {15000, true}, {40000, false}};
    for (const auto &batching : batchings) {
        SCOPED_TRACE(testing::Message() << "expected lines " << batching.expectedLines);
        std::vector<VisitProvider> providers = listedProviders(data);
        for (VisitProvider &provider : providers)
            provider.expectedLines = batching.expectedLines;
        if (batching.reversed)
            std::reverse(providers.begin(), providers.end());
        // The order passed to read(), after any reversal. The ordering check after each range
        // compares against it.
        std::vector<int> givenOrder;
        for (const VisitProvider &provider : providers)
            givenOrder.push_back(provider.addrId);

        // The ranges are a quarter, a single day, a wider span, a reversed range and an open
        // start. Whatever lines the odd ranges yield must still equal expectedCounts for the same
        // bounds.
        const struct { std::optional<QDate> from, to; } ranges[] = {
            {QDate(2010, 10, 1), QDate(2010, 12, 31)},
            {QDate(2010, 10, 5), QDate(2010, 10, 5)},
            {QDate(2010, 9, 1), QDate(2011, 1, 31)},
            {QDate(2010, 12, 31), QDate(2010, 10, 1)},
            {std::nullopt, QDate(2010, 12, 31)},
        };
        for (const auto &range : ranges) {
            SCOPED_TRACE(range.from.value_or(QDate()).toString(Qt::ISODate).toStdString() + " to "
                         + range.to.value_or(QDate()).toString(Qt::ISODate).toStdString());
            // A date becomes midnight of that day; a missing bound stays missing.
            const auto bound = [](std::optional<QDate> d) {
                return d ? std::optional<QDateTime>(QDateTime(*d, QTime(0, 0))) : std::nullopt;
            };
            // The four counts per provider, rebuilt from the lines and compared with the fixture's
            // expected counts.
            std::map<int, Counts> counted;
            std::set<std::pair<int, int>> seen; // provider, transaction id
            std::vector<int> providerOrder;
            QString lastKey;
            query.read(bound(range.from), bound(range.to), providers, [&](const VisitLine &line) {
                // A change of addrId starts a new provider block. lastKey is reset there, so sort
                // order is checked only within one provider.
                if (providerOrder.empty() || providerOrder.back() != line.addrId) {
                    providerOrder.push_back(line.addrId);
                    lastKey.clear();
                }
                // Column 0 is TRANSACTION_ID, and fixture ids are 1-based positions in
                // data.transactions. The bounds are asserted before indexing.
                const int id = line.values.at(0).toInt();
                // An ASSERT inside this lambda returns only from the callback for this line, so
                // read() goes on with the next line.
                ASSERT_GE(id, 1);
                ASSERT_LE(id, static_cast<int>(data.transactions.size()));
                const TransactionRow &t = data.transactions[static_cast<std::size_t>(id - 1)];
                EXPECT_TRUE(seen.insert({line.addrId, id}).second) << "a row listed twice for one provider";
                EXPECT_TRUE(countedInRange(t, variant, range.from, range.to)) << id;
                // The flags must say exactly whether this provider billed or rendered the row. A
                // line with neither would be a row that does not belong to the provider.
                EXPECT_EQ(line.billed, t.billedBy == line.addrId) << id;
                EXPECT_EQ(line.rendered, t.renderedBy == line.addrId) << id;
                EXPECT_TRUE(line.billed || line.rendered) << id;
                EXPECT_EQ(line.medicaid, expectedCarrier(data, t)) << id;
                EXPECT_NE(line.addrId, 0) << "a line for the provider row without an id";
                // Columns 7 and 8 are NOTE and TAG; a NULL note is expected as an empty string.
                EXPECT_EQ(line.values.at(7), t.note.value_or(QString())) << id;
                EXPECT_EQ(line.values.at(8), hex(t.tag)) << id;
                // Within a provider: by date1, then by the primary key.
                const QString key = line.values.at(2) + QStringLiteral("|%1").arg(id, 6, 10, QChar(u'0'));
                // The id is padded to six digits so that text order follows number order; for
                // example, "|000007" sorts before "|000042". The comparison is strict, so an equal
                // key fails. The empty lastKey sorts before any first key.
                EXPECT_LT(lastKey, key);
                lastKey = key;
                // The first line of a provider inserts zeroed Counts; each bool then adds 0 or 1.
                Counts &c = counted[line.addrId];
                c.totalBilled += line.billed;
                c.mcBilled += line.billed && line.isMedicaid();
                c.totalRender += line.rendered;
                c.mcRender += line.rendered && line.isMedicaid();
            });
            std::map<int, Counts> expected = expectedCounts(data, variant, range.from, range.to);
            // Providers with all-zero expected counts are removed, because counted only holds
            // providers that produced a line.
            std::erase_if(expected, [](const auto &entry) { return entry.second == Counts{}; });
            EXPECT_EQ(counted, expected);
            // One provider's lines are together, the providers in the order given.
            auto next = givenOrder.begin();
            for (const int provider : providerOrder) {
                next = std::find(next, givenOrder.end(), provider);
                ASSERT_NE(next, givenOrder.end()) << "provider " << provider << " out of order or listed twice";
                ++next;
            }
            // read() must leave no transaction open on the connection.
            EXPECT_FALSE(connection.hasTransaction());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllSchemas, VisitListInvariant,
                         ::testing::Combine(::testing::Values(SchemaVariant::Dialect3Date, SchemaVariant::Dialect3Timestamp,
                                                              SchemaVariant::Dialect1),
                                            ::testing::Values(ProviderColumns::Integer, ProviderColumns::Text)));

// Columns beyond the six the figures use: exact numbers, text BLOBs, fractions of a second,
// NULL; a binary BLOB has no text form and is left out.
TEST(VisitList, EveryColumnOfTheArchiveAsExactText)
{
    PracticeData data;
    // One provider, whose id 1 the query is then asked for.
    data.providers = {{1, QStringLiteral("Zoë Ümlaut, PA-C"), 1}};
    data.carriers = {{QStringLiteral("MCD"), QStringLiteral("MC")}};
    // Both visits are billed and rendered by provider 1. Only the first has carrier MCD, which has
    // filing code MC.
    data.transactions = {{QStringLiteral("99213"), QDateTime(QDate(2010, 11, 1), QTime(0, 0)), 1, 1, QStringLiteral("MCD"), {}},
                         {QStringLiteral("99214"), QDateTime(QDate(2010, 11, 2), QTime(0, 0)), 1, 1, {}, {}}};
    PracticeFixture fixture(QStringLiteral("visit-columns"), data, {SchemaVariant::Dialect3Timestamp});
    // Adds extra columns of several types but fills them only on transaction 1, so transaction 2's
    // extras are NULL.
    runIsqlScript(QStringLiteral(
        "SET NAMES UTF8;\nCONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n"
        "ALTER TABLE archive_transactions ADD amount NUMERIC(15,2), ADD ratio DOUBLE PRECISION, "
        "ADD note BLOB SUB_TYPE TEXT CHARACTER SET WIN1252, ADD picture BLOB SUB_TYPE BINARY, ADD posted TIMESTAMP, "
        "ADD seen TIME, ADD flag BOOLEAN;\nCOMMIT;\n"
        "UPDATE archive_transactions SET amount = -0.05, ratio = 0.1, note = 'Café, \"quoted\"', "
        "picture = x'00FF', posted = '2010-11-01 08:30:15.1250', seen = '23:59:59', flag = TRUE "
        "WHERE transaction_id = 1;\nCOMMIT;\nQUIT;\n").arg(fixture.tcpName()));
    DatabaseConnection connection;
    connection.setDatabaseName(fixture.tcpName());
    VisitListQuery query(connection);
    query.prepare();
    // The added columns follow the seven in declared order, and PICTURE is absent.
    EXPECT_EQ(query.columnNames().mid(7), QStringList({"AMOUNT", "RATIO", "NOTE", "POSTED", "SEEN", "FLAG"}));
    EXPECT_EQ(query.leftOutColumns(), QStringList{"PICTURE"});
    std::vector<QStringList> lines;
    query.read(QDateTime(QDate(2010, 10, 1), QTime(0, 0)), QDateTime(QDate(2010, 12, 31), QTime(0, 0)),
               {{1, QStringLiteral("Zoë Ümlaut, PA-C")}}, [&](const VisitLine &line) { lines.push_back(line.values); });
    // Both visits fall inside the quarter and come in date order.
    ASSERT_EQ(lines.size(), 2u);
    // The expected texts are: the exact NUMERIC "-0.05"; the double "0.1"; the WIN1252 text blob
    // read back with its accents and quotes; the timestamp with ".1250" shortened to ".125"; the
    // boolean as "true"; and the missing other carrier as "".
    EXPECT_EQ(lines[0], QStringList({"1", "99213", "2010-11-01 00:00:00", "1", "1", "MCD", "", "-0.05", "0.1",
                                     "Café, \"quoted\"", "2010-11-01 08:30:15.125", "23:59:59", "true"}));
    // Each NULL extra reads as an empty string.
    EXPECT_EQ(lines[1].mid(7), QStringList({"", "", "", "", "", ""}));
}

} // namespace
