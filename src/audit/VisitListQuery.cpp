#include "VisitListQuery.h"

#include "BresolanError.h"
#include "DatabaseConnection.h"
#include "ReadSnapshot.h"
#include "VisitQuery.h"

namespace {

// The flags the statement computes in front of the archive's own columns.
enum FlagColumn { BilledFlag, RenderedFlag, PrimaryMedicaidFlag, OtherMedicaidFlag, FlagCount };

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

QString listStatement(const std::vector<SqlColumnDescription> &archive, const QStringList &key)
{
    const QString &codes = VisitQuery::visitCodesList();
    const QString &medicaid = VisitQuery::medicaidCarriersSelect();
    // Positions in ORDER BY count from 1; the archive's columns follow the flags.
    QStringList order;
    const int date1 = columnIndex(archive, QStringLiteral("DATE1"));
    if (date1 >= 0)
        order << QString::number(FlagCount + date1 + 1);
    for (const QString &name : key) {
        const int index = columnIndex(archive, name);
        if (index >= 0 && index != date1)
            order << QString::number(FlagCount + index + 1);
    }
    QString sql = QStringLiteral(
        "select case when archive_transactions.p_addr_id = ? then 1 else 0 end,\n"
        "case when archive_transactions.rend_addr_id = ? then 1 else 0 end,\n"
        "case when archive_transactions.ins_carrier_code in %1 then 1 else 0 end,\n"
        "case when archive_transactions.ins_carrier_code_other in %1 then 1 else 0 end,\n"
        "archive_transactions.*\n"
        "from archive_transactions\n"
        "where (archive_transactions.date1 between ? and ?)\n"
        "and (archive_transactions.cptcode in %2)\n"
        "and (archive_transactions.p_addr_id = ? or archive_transactions.rend_addr_id = ?)")
                      .arg(medicaid, codes);
    if (!order.isEmpty())
        sql += QStringLiteral("\norder by ") + order.join(QStringLiteral(", "));
    return sql;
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

VisitListQuery::VisitListQuery(DatabaseConnection &connection) : m_connection(connection) {}

VisitListQuery::~VisitListQuery() = default;

void VisitListQuery::prepare()
{
    if (m_statement && m_statement->isPrepared())
        return;
    ReadSnapshot snapshot(m_connection);
    const std::vector<SqlColumnDescription> archive = describeArchive(m_connection);
    auto statement = std::make_unique<SqlStatement>(m_connection, listStatement(archive, primaryKeyColumns(m_connection)));
    statement->prepare();
    m_shownColumns.clear();
    m_columnNames.clear();
    m_leftOut.clear();
    const auto &columns = statement->columns();
    for (std::size_t i = FlagCount; i < columns.size(); ++i) {
        if (SqlStatement::hasExactText(columns[i])) {
            m_shownColumns.push_back(static_cast<int>(i));
            m_columnNames << columns[i].name;
        } else {
            m_leftOut << columns[i].name;
        }
    }
    m_statement = std::move(statement);
}

void VisitListQuery::read(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to,
                          const std::vector<VisitProvider> &providers,
                          const std::function<void(const VisitLine &)> &sink)
{
    ReadSnapshot snapshot(m_connection);
    prepare();
    SqlStatement &statement = *m_statement;
    VisitLine line;
    for (const VisitProvider &provider : providers) {
        statement.setIntegerParameter(0, provider.addrId);
        statement.setIntegerParameter(1, provider.addrId);
        statement.setDateTimeParameter(2, from);
        statement.setDateTimeParameter(3, to);
        statement.setIntegerParameter(4, provider.addrId);
        statement.setIntegerParameter(5, provider.addrId);
        statement.execute();
        line.addrId = provider.addrId;
        line.sigName = provider.sigName;
        while (statement.fetch()) {
            line.billed = statement.integerValue(BilledFlag) != 0;
            line.rendered = statement.integerValue(RenderedFlag) != 0;
            line.medicaid = carrierOf(statement.integerValue(PrimaryMedicaidFlag) != 0,
                                      statement.integerValue(OtherMedicaidFlag) != 0);
            line.values.clear();
            for (int column : m_shownColumns)
                line.values << statement.exactText(column).value_or(QString());
            sink(line);
        }
    }
}
