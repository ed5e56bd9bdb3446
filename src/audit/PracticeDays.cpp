#include "PracticeDays.h"

#include "DatabaseConnection.h"
#include "ReadSnapshot.h"
#include "SqlStatement.h"

#include <QStringList>

namespace {

constexpr int kSigNameLength = 40;

// The visit codes and the Medicaid test exactly as the visit-count statement writes them.
const QString &visitCodeList()
{
    static const QString codes = QStringLiteral(
        "('99201','99202','99203','99204','99205','99212','99213','99214','99215','99381','99382','99383',"
        "'99384','99385','99391','99392','99393','99394','99395')");
    return codes;
}

// Every visit of the span once: both provider columns, the timestamp (date-only columns become
// 00:00) and whether the row is a Medicaid visit. A row whose carrier test is not true (also when
// it is unknown because a code is empty) is not a Medicaid visit, as in the statement's where
// clause.
QString visitSelect()
{
    static const QString medicaid = QStringLiteral(
        "(select ins_carrier.ins_carrier_code from ins_carrier where ins_carrier.claim_filing_code='MC')");
    return QStringLiteral(
               "select archive_transactions.p_addr_id as billed_by, archive_transactions.rend_addr_id as rendered_by, "
               "cast(archive_transactions.date1 as timestamp) as visit_time, "
               "case when (archive_transactions.ins_carrier_code in %1) "
               "or (archive_transactions.ins_carrier_code_other in %1) then 1 else 0 end as medicaid "
               "from archive_transactions "
               "where (archive_transactions.date1 between ? and ?) "
               "and (archive_transactions.cptcode in %2)")
        .arg(medicaid, visitCodeList());
}

void setSpan(SqlStatement &statement, const QDate &first, const QDate &last)
{
    for (int position = 0; position < statement.parameterCount(); ++position)
        statement.setDateTimeParameter(position, QDateTime(position % 2 == 0 ? first : last, QTime(0, 0), Qt::UTC));
}

} // namespace

const QString &providerStatementText()
{
    static const QString text =
        QStringLiteral("select drlabel.addr_id, drlabel.signame from drlabel where drlabel.typeprovider>0");
    return text;
}

const QString &dailyVisitStatementText()
{
    // One pass over the span, grouped by both providers at once: each group counts for its
    // billing provider and for its rendering provider. (The empty second branch is there for
    // Firebird 3, which rejects a grouped derived table whose select list holds an IN sub-select
    // unless it is a union: "context already in use".)
    static const QString text =
        QStringLiteral("select v.billed_by, v.rendered_by, extract(year from v.visit_time), "
                       "extract(month from v.visit_time), extract(day from v.visit_time), "
                       "case when extract(hour from v.visit_time)=0 and extract(minute from v.visit_time)=0 "
                       "and extract(second from v.visit_time)=0 then 1 else 0 end, "
                       "v.medicaid, count(*) from (")
        + visitSelect()
        + QStringLiteral(" union all select null, null, null, null from rdb$database where 1=0"
                         ") v group by 1, 2, 3, 4, 5, 6, 7");
    return text;
}

void PracticeDays::setProviders(std::vector<ProviderLabel> list)
{
    providers = std::move(list);
    counts.assign(providers.size(), ProviderDays{std::vector<DayCount>(static_cast<std::size_t>(days)),
                                                 std::vector<DayCount>(static_cast<std::size_t>(days))});
    m_rowsOfId.clear();
    for (std::size_t i = 0; i < providers.size(); ++i)
        if (providers[i].hasId) // an empty id equals no provider column
            m_rowsOfId[providers[i].addrId].push_back(i);
}

void PracticeDays::add(qint32 addrId, bool rendered, const QDate &day, bool atMidnight, bool medicaid, qint64 visits)
{
    const auto rows = m_rowsOfId.find(addrId);
    const qint64 offset = first.daysTo(day);
    if (rows == m_rowsOfId.end() || offset < 0 || offset >= days)
        return;
    const auto n = static_cast<std::int32_t>(visits);
    for (std::size_t row : rows->second) {
        std::vector<DayCount> &role = rendered ? counts[row].rendered : counts[row].billed;
        DayCount &c = role[static_cast<std::size_t>(offset)];
        c.total += n;
        c.totalAtMidnight += atMidnight ? n : 0;
        c.medicaid += medicaid ? n : 0;
        c.medicaidAtMidnight += atMidnight && medicaid ? n : 0;
    }
}

PracticeDays readPracticeDays(DatabaseConnection &connection, const QDate &first, const QDate &last)
{
    PracticeDays result;
    result.first = first;
    result.days = static_cast<int>(first.daysTo(last)) + 1;
    if (result.days < 0)
        result.days = 0;

    // Both statements see one moment; the transaction ends with the scope, also after a failure.
    const ReadSnapshot snapshot(connection);
    SqlStatement providerStatement(connection, providerStatementText());
    SqlStatement visitStatement(connection, dailyVisitStatementText());
    providerStatement.prepare();
    providerStatement.execute();
    std::vector<ProviderLabel> providers;
    while (providerStatement.fetch())
        providers.push_back({static_cast<qint32>(providerStatement.integerValue(0)),
                             providerStatement.textValue(1).left(kSigNameLength), !providerStatement.isNull(0)});
    providerStatement.closeCursor();
    result.setProviders(std::move(providers));

    visitStatement.prepare();
    setSpan(visitStatement, first, last);
    visitStatement.execute();
    while (visitStatement.fetch()) {
        const QDate day(static_cast<int>(visitStatement.integerValue(2)), static_cast<int>(visitStatement.integerValue(3)),
                        static_cast<int>(visitStatement.integerValue(4)));
        const bool atMidnight = visitStatement.integerValue(5) == 1;
        const bool medicaid = visitStatement.integerValue(6) == 1;
        const qint64 visits = visitStatement.integerValue(7);
        if (!visitStatement.isNull(0))
            result.add(static_cast<qint32>(visitStatement.integerValue(0)), false, day, atMidnight, medicaid, visits);
        if (!visitStatement.isNull(1))
            result.add(static_cast<qint32>(visitStatement.integerValue(1)), true, day, atMidnight, medicaid, visits);
    }
    visitStatement.closeCursor();
    connection.endDefaultTransactionUnlessHeld();
    return result;
}
