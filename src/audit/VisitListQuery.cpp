#include "VisitListQuery.h"

#include "BresolanError.h"
#include "DatabaseConnection.h"
#include "ReadSnapshot.h"
#include "VisitQuery.h"

namespace {

// What the statement reads in front of the archive's own columns: the two provider columns as
// numbers, and the carrier test for each carrier column.
enum FlagColumn { BilledBy, RenderedBy, PrimaryMedicaidFlag, OtherMedicaidFlag, FlagCount };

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

// The statement for a batch of `batch` providers: parameters from, to, then the batch's ids
// twice (billed by, rendered by). `order` holds the ORDER BY positions.
QString listStatement(const QStringList &order, std::size_t batch)
{
    const QString &codes = VisitQuery::visitCodesList();
    const QString &medicaid = VisitQuery::medicaidCarriersSelect();
    QStringList marks;
    for (std::size_t i = 0; i < batch; ++i)
        marks << QStringLiteral("?");
    const QString ids = marks.join(QStringLiteral(", "));
    QString sql = QStringLiteral(
        "select archive_transactions.p_addr_id, archive_transactions.rend_addr_id,\n"
        "case when archive_transactions.ins_carrier_code in %1 then 1 else 0 end,\n"
        "case when archive_transactions.ins_carrier_code_other in %1 then 1 else 0 end,\n"
        "archive_transactions.*\n"
        "from archive_transactions\n"
        "where (archive_transactions.date1 between ? and ?)\n"
        "and (archive_transactions.cptcode in %2)\n"
        "and (archive_transactions.p_addr_id in (%3) or archive_transactions.rend_addr_id in (%3))")
                      .arg(medicaid, codes, ids);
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

// The provider a row names in one of its provider columns (none for an empty one).
std::optional<qint32> providerIn(const SqlStatement &statement, int column)
{
    if (statement.isNull(column))
        return std::nullopt;
    return static_cast<qint32>(statement.integerValue(column));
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
    return VisitProvider{row.addrId, row.sigName, qint64{row.totalBilled} + row.totalRender};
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

void VisitListQuery::read(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to,
                          const std::vector<VisitProvider> &providers,
                          const std::function<void(const VisitLine &)> &sink)
{
    ReadSnapshot snapshot(m_connection);
    prepare();
    // Providers in batches that one statement reads: the archive's date range is walked once a
    // batch rather than once a provider, and a visit shared by two providers of a batch is read
    // once.
    for (std::size_t first = 0; first < providers.size();) {
        std::size_t end = first + 1;
        qint64 lines = providers[first].expectedLines;
        while (end < providers.size() && end - first < kMaxBatch && lines + providers[end].expectedLines <= kBatchLines)
            lines += providers[end++].expectedLines;
        readBatch(from, to, providers, first, end, sink);
        first = end;
    }
}

void VisitListQuery::readBatch(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to,
                               const std::vector<VisitProvider> &providers, std::size_t first, std::size_t end,
                               const std::function<void(const VisitLine &)> &sink)
{
    const std::size_t batch = end - first;
    SqlStatement &statement = statementFor(batch);
    statement.setDateTimeParameter(0, from);
    statement.setDateTimeParameter(1, to);
    for (std::size_t i = 0; i < batch; ++i) {
        statement.setIntegerParameter(static_cast<int>(2 + i), providers[first + i].addrId);
        statement.setIntegerParameter(static_cast<int>(2 + batch + i), providers[first + i].addrId);
    }
    statement.execute();

    // The batch's rows in date1 and key order; each provider's lines are those that name it.
    struct Row
    {
        std::optional<qint32> billedBy, renderedBy;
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
    for (std::size_t p = first; p < end; ++p) {
        line.addrId = providers[p].addrId;
        line.sigName = providers[p].sigName;
        for (const Row &row : rows) {
            line.billed = row.billedBy == line.addrId;
            line.rendered = row.renderedBy == line.addrId;
            if (!line.billed && !line.rendered)
                continue;
            line.medicaid = row.medicaid;
            line.values = row.values;
            sink(line);
        }
    }
}
