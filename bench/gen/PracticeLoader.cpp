/*
 * Fills a new database in three timed phases. It creates the three tables and loads the provider
 * and carrier rows in one transaction, then streams the generated transactions in, and only
 * afterwards adds the primary key and indexes of archive_transactions. Each insert is prepared
 * once with its parameters bound to local buffers, so a loop only overwrites those buffers before
 * each execute. A final row count compares what was stored with what was asked for.
 */
#include "PracticeLoader.h"

#include "Isc.h"
#include "PracticeShape.h"

#include <chrono>
#include <cstring>

namespace gen {

namespace {

// With 12000 rows the loader commits after rows 5000 and 10000, and the last commit takes the
// remaining 2000.
constexpr int kRowsPerCommit = 5000;

// Laid out as the engine reads a SQL_VARYING value: a short length, then up to 64 bytes with no
// terminator.
struct VaryingText
{
    short length = 0;
    char bytes[64] = {};
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Points a parameter at a buffer of the type the loader fills.
void bind(XSQLVAR &parameter, short type, void *data, short length, short *nullFlag)
{
    // Setting the low bit of the type marks the parameter as nullable, so the engine reads sqlind:
    // 0 for a value, -1 for NULL. The buffers must keep their address until the last execute,
    // which is why callers declare them before their loops.
    parameter.sqltype = static_cast<ISC_SHORT>(type | 1);
    parameter.sqlscale = 0;
    parameter.sqllen = length;
    parameter.sqldata = static_cast<char *>(data);
    parameter.sqlind = nullFlag;
}

void setText(VaryingText &target, short &nullFlag, const char *text)
{
    // A null text only sets the flag and leaves the buffer as it was.
    nullFlag = text ? 0 : -1;
    if (!text)
        return;
    const std::size_t length = std::strlen(text);
    std::memcpy(target.bytes, text, length);
    target.length = static_cast<short>(length);
}

void createSchema(Database &database)
{
    // archive_transactions gets no key or index here; createIndexes adds them once the rows are
    // in, so the load does not maintain them row by row.
    database.execute("CREATE TABLE drlabel (addr_id INTEGER NOT NULL PRIMARY KEY, signame VARCHAR(40), "
                     "typeprovider SMALLINT)");
    database.execute("CREATE TABLE ins_carrier (ins_carrier_code VARCHAR(10) NOT NULL PRIMARY KEY, "
                     "claim_filing_code CHAR(2))");
    database.execute("CREATE TABLE archive_transactions (transaction_id INTEGER NOT NULL, cptcode VARCHAR(10), "
                     "date1 DATE, p_addr_id INTEGER, rend_addr_id INTEGER, ins_carrier_code VARCHAR(10), "
                     "ins_carrier_code_other VARCHAR(10))");
}

void loadProvidersAndCarriers(Database &database, const std::vector<Provider> &providers)
{
    // Both tables go into one transaction, and each PreparedInsert lives in its own block so that
    // it ends before the commit.
    Transaction transaction(database);
    {
        PreparedInsert insert(database, transaction, "INSERT INTO drlabel (addr_id, signame, typeprovider) VALUES (?, ?, ?)");
        int addrId = 0;
        VaryingText name;
        int typeProvider = 0;
        short notNull = 0, nameNull = 0, typeNull = 0;
        bind(insert.parameter(0), SQL_LONG, &addrId, sizeof addrId, &notNull);
        bind(insert.parameter(1), SQL_VARYING, &name, sizeof name.bytes, &nameNull);
        bind(insert.parameter(2), SQL_LONG, &typeProvider, sizeof typeProvider, &typeNull);
        for (const Provider &p : providers) {
            addrId = p.addrId;
            setText(name, nameNull, p.sigName.c_str());
            // An empty typeProvider is stored as NULL, and the 0 written to the buffer then goes
            // unused.
            typeNull = p.typeProvider ? 0 : -1;
            typeProvider = p.typeProvider.value_or(0);
            insert.execute(transaction);
        }
    }
    {
        PreparedInsert insert(database, transaction, "INSERT INTO ins_carrier (ins_carrier_code, claim_filing_code) VALUES (?, ?)");
        VaryingText code, filing;
        short codeNull = 0, filingNull = 0;
        bind(insert.parameter(0), SQL_VARYING, &code, sizeof code.bytes, &codeNull);
        bind(insert.parameter(1), SQL_VARYING, &filing, sizeof filing.bytes, &filingNull);
        for (const Carrier &c : practiceCarriers()) {
            setText(code, codeNull, c.code);
            setText(filing, filingNull, c.claimFilingCode);
            insert.execute(transaction);
        }
    }
    transaction.commit();
}

void loadTransactions(Database &database, const std::vector<Provider> &providers, std::int64_t rows, int years)
{
    Transaction transaction(database);
    PreparedInsert insert(database, transaction,
                          "INSERT INTO archive_transactions (transaction_id, cptcode, date1, p_addr_id, rend_addr_id, "
                          "ins_carrier_code, ins_carrier_code_other) VALUES (?, ?, ?, ?, ?, ?, ?)");
    int id = 0, billedBy = 0, renderedBy = 0;
    ISC_DATE date = 0;
    VaryingText code, carrier, other;
    // notNull serves the id, the date and both provider parameters, none of which is ever NULL.
    short notNull = 0, codeNull = 0, carrierNull = 0, otherNull = 0;
    bind(insert.parameter(0), SQL_LONG, &id, sizeof id, &notNull);
    bind(insert.parameter(1), SQL_VARYING, &code, sizeof code.bytes, &codeNull);
    bind(insert.parameter(2), SQL_TYPE_DATE, &date, sizeof date, &notNull);
    bind(insert.parameter(3), SQL_LONG, &billedBy, sizeof billedBy, &notNull);
    bind(insert.parameter(4), SQL_LONG, &renderedBy, sizeof renderedBy, &notNull);
    bind(insert.parameter(5), SQL_VARYING, &carrier, sizeof carrier.bytes, &carrierNull);
    bind(insert.parameter(6), SQL_VARYING, &other, sizeof other.bytes, &otherNull);

    TransactionStream stream(providers, rows, years);
    for (std::int64_t row = 1; row <= rows; ++row) {
        const ArchiveRow t = stream.next();
        id = t.transactionId;
        setText(code, codeNull, t.cptCode);
        date = t.dayNumber;
        billedBy = t.billedBy;
        renderedBy = t.renderedBy;
        setText(carrier, carrierNull, t.carrier);
        setText(other, otherNull, t.carrierOther);
        insert.execute(transaction);
        // Committing and starting again on the same Transaction keeps each transaction to
        // kRowsPerCommit rows.
        if (row % kRowsPerCommit == 0) {
            transaction.commit();
            transaction.start();
        }
    }
    transaction.commit();
}

void createIndexes(Database &database)
{
    database.execute("ALTER TABLE archive_transactions ADD CONSTRAINT pk_archive PRIMARY KEY (transaction_id)");
    database.execute("CREATE INDEX archive_date1 ON archive_transactions (date1)");
    database.execute("CREATE INDEX archive_p_addr_id ON archive_transactions (p_addr_id)");
    database.execute("CREATE INDEX archive_rend_addr_id ON archive_transactions (rend_addr_id)");
    database.execute("CREATE INDEX archive_cptcode ON archive_transactions (cptcode)");
}

} // namespace

LoadTimes buildPracticeDatabase(const std::string &path, int listedProviders, std::int64_t rows, int years)
{
    LoadTimes times;
    const std::vector<Provider> providers = practiceProviders(listedProviders);
    // The providers are generated before the clock starts, so schemaSeconds covers only the
    // database work.
    auto start = std::chrono::steady_clock::now();
    Database database = Database::create(path);
    createSchema(database);
    loadProvidersAndCarriers(database, providers);
    times.schemaSeconds = secondsSince(start);

    start = std::chrono::steady_clock::now();
    loadTransactions(database, providers, rows, years);
    times.rowsSeconds = secondsSince(start);

    start = std::chrono::steady_clock::now();
    createIndexes(database);
    times.indexSeconds = secondsSince(start);

    // Comparing the stored count with the requested rows makes a short load fail instead of
    // leaving a database with fewer rows.
    const long long stored = database.scalar("SELECT COUNT(*) FROM archive_transactions");
    if (stored != rows)
        throw IscError(path + ": " + std::to_string(stored) + " rows stored, " + std::to_string(rows) + " expected");
    return times;
}

} // namespace gen
