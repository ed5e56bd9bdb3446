#pragma once
// The visits behind the figures: every archive row that the visit-count statement counts for
// a provider, once per provider it counts for, with every column of archive_transactions.
//
// The rules are the statement's own (same date bounds and parameter values, the same 19 codes,
// the same carrier test, the same NULL behaviour, and "billed by"/"rendered by" decided by the
// same comparison of the provider column with a value of drlabel.addr_id's type, so that a text
// column's '05' is provider 5 here as it is there), so that for every provider the lines marked
// billed number TOTAL_BILLED, billed and Medicaid MC_BILLED, and the same for rendered. The
// columns come from the server's description of the table at run time. Lines go to a sink as
// they are read, a provider's lines in date1 order, then by the table's primary key. Providers
// are read in batches of one statement each, sized by their figures so that a batch's rows (held
// until its providers' lines have gone out) stay a few megabytes.

#include "audit/VisitLine.h"
#include "db/SqlStatement.h"
#include "stats/VisitRow.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace bresolan {

class DatabaseConnection;

struct VisitProvider
{
    qint32 addrId = 0;
    QString sigName;
    qint64 expectedLines = 0; // its figures' Total Billed + Total Render: at most that many lines
    bool hasId = true;        // false for a provider row with an empty addr_id: it has no lines
};

// The provider of a grid row, with its figures as the expected lines.
VisitProvider visitProviderOf(const VisitRow &row);

class VisitListQuery
{
public:
    explicit VisitListQuery(DatabaseConnection &connection);
    ~VisitListQuery();
    VisitListQuery(const VisitListQuery &) = delete;
    VisitListQuery &operator=(const VisitListQuery &) = delete;

    // Describes the archive and prepares the statement (attaching a closed connection).
    void prepare();
    // After prepare(): the names of the columns each line carries, in the table's order, and
    // those left out because they have no text form (ARRAY, binary BLOB).
    const QStringList &columnNames() const { return m_columnNames; }
    const QStringList &leftOutColumns() const { return m_leftOut; }

    // Streams the lines of each provider in turn, in the order given. `from`/`to` are the
    // visit-count statement's parameter values (nullopt is NULL: no lines). Inside a caller's
    // ReadSnapshot the lines come from the same moment as the figures read there; otherwise
    // the transaction ends when the lines are read or the reading fails. `stopped`, when given,
    // is asked before each line: once it answers true no more lines go out and read() returns
    // false; true when every line went out.
    bool read(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to,
              const std::vector<VisitProvider> &providers, const std::function<void(const VisitLine &)> &sink,
              const std::function<bool()> &stopped = {});

private:
    // The prepared statement for batches of `batch` providers.
    SqlStatement &statementFor(std::size_t batch);
    bool readBatch(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to,
                   const std::vector<VisitProvider> &providers, std::size_t first, std::size_t end,
                   const std::function<void(const VisitLine &)> &sink, const std::function<bool()> &stopped);

    DatabaseConnection &m_connection;
    QStringList m_order; // ORDER BY positions
    std::map<std::size_t, std::unique_ptr<SqlStatement>> m_statements;
    std::vector<int> m_shownColumns; // statement columns that go into each line
    QStringList m_columnNames;
    QStringList m_leftOut;
};

} // namespace bresolan
