#include "audit/VisitListQuery.h"

#include "base/BresolanError.h"
#include "db/DatabaseConnection.h"
#include "db/ReadSnapshot.h"
#include "stats/VisitQuery.h"

namespace bresolan {

namespace {

// What the statement reads in front of the archive's own columns: the position in the batch of
// the provider that billed and that rendered the visit (NULL: none of the batch), and the
// carrier test for each carrier column.
enum FlagColumn { BilledBy, RenderedBy, PrimaryMedicaidFlag, OtherMedicaidFlag, FlagCount };

// A provider's id as the visit-count statement compares it with a provider column: a value of
// drlabel.addr_id's own type, so that the server converts alike ('05' is 5 for a text column).
const QString kProviderId = QStringLiteral("cast(? as type of column drlabel.addr_id)");

// A batch of providers is read by one statement and its rows held until each provider's lines
// have gone out: as many providers as fit in about kBatchLines lines (by their figures), and no
// more than kMaxBatch, beyond which the server's optimizer stops using the provider indexes and
// walks the code index over the whole archive instead (measured on Firebird 3: 8 per batch
// reads a quarter of 1,000,000 rows in two thirds of the time one per batch takes).
constexpr qint64 kBatchLines = 40000;
constexpr std::size_t kMaxBatch = 8;

// The archive's columns in the table's order, as the server describes `select *`.
std::vector<SqlColumnDescription> describeArchive(DatabaseConnection &connection)
{
    SqlStatement describe(connection, QStringLiteral("select * from archive_transactions"));
    describe.prepare();
    return describe.columns();
}

// The columns of the archive's primary key, in key order (none when it has none).
QStringList primaryKeyColumns(DatabaseConnection &connection)
{
    SqlStatement key(connection, QStringLiteral(
        "select rdb$index_segments.rdb$field_name from rdb$relation_constraints"
        " join rdb$index_segments on rdb$index_segments.rdb$index_name = rdb$relation_constraints.rdb$index_name"
        " where rdb$relation_constraints.rdb$relation_name = 'ARCHIVE_TRANSACTIONS'"
        " and rdb$relation_constraints.rdb$constraint_type = 'PRIMARY KEY'"
        " order by rdb$index_segments.rdb$field_position"));
    key.execute();
    QStringList names;
    while (key.fetch())
        names << key.textValue(0).trimmed();
    return names;
}

int columnIndex(const std::vector<SqlColumnDescription> &columns, const QString &name)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// "case when <column> = id0 then 0 when <column> = id1 then 1 ... end": the batch position of
// the first provider the column names.
QString positionOf(const QString &column, std::size_t batch)
{
    QString text = QStringLiteral("case");
    for (std::size_t i = 0; i < batch; ++i)
        text += QStringLiteral(" when %1 = %2 then %3").arg(column, kProviderId).arg(i);
    return text + QStringLiteral(" end");
}

// The statement for a batch of `batch` providers. Parameters: the batch's ids twice (the
// positions of billed by and rendered by), from, to, then the ids twice again (the filter).
// `order` holds the ORDER BY positions.
QString listStatement(const QStringList &order, std::size_t batch)
{
    const QString &codes = VisitQuery::visitCodesList();
    const QString &medicaid = VisitQuery::medicaidCarriersSelect();
    QStringList marks;
    for (std::size_t i = 0; i < batch; ++i)
        marks << kProviderId;
    const QString ids = marks.join(QStringLiteral(", "));
    QString sql = QStringLiteral(
        "select %4,\n%5,\n"
        "case when archive_transactions.ins_carrier_code in %1 then 1 else 0 end,\n"
        "case when archive_transactions.ins_carrier_code_other in %1 then 1 else 0 end,\n"
        "archive_transactions.*\n"
        "from archive_transactions\n"
        "where (archive_transactions.date1 between ? and ?)\n"
        "and (archive_transactions.cptcode in %2)\n"
        "and (archive_transactions.p_addr_id in (%3) or archive_transactions.rend_addr_id in (%3))")
                      .arg(medicaid, codes, ids, positionOf(QStringLiteral("archive_transactions.p_addr_id"), batch),
                           positionOf(QStringLiteral("archive_transactions.rend_addr_id"), batch));
    if (!order.isEmpty())
        sql += QStringLiteral("\norder by ") + order.join(QStringLiteral(", "));
    return sql;
}

// Positions in ORDER BY count from 1; the archive's columns follow the flags: date1, then the
// primary key's columns.
QStringList orderPositions(const std::vector<SqlColumnDescription> &archive, const QStringList &key)
{
    QStringList order;
    const int date1 = columnIndex(archive, QStringLiteral("DATE1"));
    if (date1 >= 0)
        order << QString::number(FlagCount + date1 + 1);
    for (const QString &name : key) {
        const int index = columnIndex(archive, name);
        if (index >= 0 && index != date1)
            order << QString::number(FlagCount + index + 1);
    }
    return order;
}

// The batch position of the provider a row names in one of its provider columns (none when it
// names none of the batch).
std::optional<std::size_t> providerIn(const SqlStatement &statement, int column)
{
    if (statement.isNull(column))
        return std::nullopt;
    return static_cast<std::size_t>(statement.integerValue(column));
}

MedicaidCarrier carrierOf(bool primary, bool other)
{
    if (primary && other)
        return MedicaidCarrier::Both;
    if (primary)
        return MedicaidCarrier::Primary;
    return other ? MedicaidCarrier::Other : MedicaidCarrier::No;
}

} // namespace

VisitProvider visitProviderOf(const VisitRow &row)
{
    return VisitProvider{row.addrId, row.sigName, qint64{row.totalBilled} + row.totalRender, row.hasId};
}

VisitListQuery::VisitListQuery(DatabaseConnection &connection) : m_connection(connection) {}

VisitListQuery::~VisitListQuery() = default;

void VisitListQuery::prepare()
{
    if (!m_statements.empty() && m_statements.begin()->second->isPrepared())
        return;
    m_statements.clear(); // none yet, or prepared on an attachment that has ended
    ReadSnapshot snapshot(m_connection);
    m_order = orderPositions(describeArchive(m_connection), primaryKeyColumns(m_connection));
    SqlStatement &statement = statementFor(1);
    m_shownColumns.clear();
    m_columnNames.clear();
    m_leftOut.clear();
    const auto &columns = statement.columns();
    for (std::size_t i = FlagCount; i < columns.size(); ++i) {
        if (SqlStatement::hasExactText(columns[i])) {
            m_shownColumns.push_back(static_cast<int>(i));
            m_columnNames << columns[i].name;
        } else {
            m_leftOut << columns[i].name;
        }
    }
}

SqlStatement &VisitListQuery::statementFor(std::size_t batch)
{
    std::unique_ptr<SqlStatement> &statement = m_statements[batch];
    if (!statement)
        statement = std::make_unique<SqlStatement>(m_connection, listStatement(m_order, batch));
    statement->prepare();
    return *statement;
}

bool VisitListQuery::read(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to,
                          const std::vector<VisitProvider> &providers,
                          const std::function<void(const VisitLine &)> &sink, const std::function<bool()> &stopped)
{
    ReadSnapshot snapshot(m_connection);
    prepare();
    // A provider row without an id counts no visit (the statement's comparison with its empty
    // addr_id is never true), so it has no lines.
    std::vector<VisitProvider> withId;
    for (const VisitProvider &provider : providers)
        if (provider.hasId)
            withId.push_back(provider);
    // Providers in batches that one statement reads: the archive's date range is walked once a
    // batch rather than once a provider, and a visit shared by two providers of a batch is read
    // once.
    for (std::size_t first = 0; first < withId.size();) {
        std::size_t end = first + 1;
        qint64 lines = withId[first].expectedLines;
        while (end < withId.size() && end - first < kMaxBatch && lines + withId[end].expectedLines <= kBatchLines)
            lines += withId[end++].expectedLines;
        if (!readBatch(from, to, withId, first, end, sink, stopped))
            return false;
        first = end;
    }
    return true;
}

bool VisitListQuery::readBatch(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to,
                               const std::vector<VisitProvider> &providers, std::size_t first, std::size_t end,
                               const std::function<void(const VisitLine &)> &sink, const std::function<bool()> &stopped)
{
    const std::size_t batch = end - first;
    SqlStatement &statement = statementFor(batch);
    const int n = static_cast<int>(batch);
    statement.setDateTimeParameter(2 * n, from);
    statement.setDateTimeParameter(2 * n + 1, to);
    for (int i = 0; i < n; ++i) {
        const qint32 id = providers[first + static_cast<std::size_t>(i)].addrId;
        statement.setIntegerParameter(i, id);             // position of billed by
        statement.setIntegerParameter(n + i, id);         // position of rendered by
        statement.setIntegerParameter(2 * n + 2 + i, id); // billed by one of the batch
        statement.setIntegerParameter(3 * n + 2 + i, id); // or rendered by one
    }
    statement.execute();

    // The batch's rows in date1 and key order; each provider's lines are those that name it
    // (by position in the batch; equal ids in one batch share the first one's position).
    struct Row
    {
        std::optional<std::size_t> billedBy, renderedBy;
        MedicaidCarrier medicaid;
        QStringList values;
    };
    std::vector<Row> rows;
    while (statement.fetch()) {
        Row row{providerIn(statement, BilledBy), providerIn(statement, RenderedBy),
                carrierOf(statement.integerValue(PrimaryMedicaidFlag) != 0, statement.integerValue(OtherMedicaidFlag) != 0),
                {}};
        row.values.reserve(static_cast<qsizetype>(m_shownColumns.size()));
        for (int column : m_shownColumns)
            row.values << statement.exactText(column).value_or(QString());
        rows.push_back(std::move(row));
    }

    VisitLine line;
    const auto names = [&](const std::optional<std::size_t> &position, qint32 id) {
        return position && *position < batch && providers[first + *position].addrId == id;
    };
    for (std::size_t p = first; p < end; ++p) {
        line.addrId = providers[p].addrId;
        line.sigName = providers[p].sigName;
        for (const Row &row : rows) {
            line.billed = names(row.billedBy, line.addrId);
            line.rendered = names(row.renderedBy, line.addrId);
            if (!line.billed && !line.rendered)
                continue;
            if (stopped && stopped())
                return false;
            line.medicaid = row.medicaid;
            line.values = row.values;
            sink(line);
        }
    }
    return true;
}

} // namespace bresolan
