#include "audit/PracticeDays.h"

#include "db/DatabaseConnection.h"
#include "db/ReadSnapshot.h"
#include "db/SqlStatement.h"
#include "stats/VisitQuery.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace bresolan {

namespace {

constexpr int kSigNameLength = 40;

// A provider column as the visit-count statement compares it with drlabel.addr_id: converted to
// that column's type by the server, so that a text column's '05' is provider 5, and text that is
// no number fails the read as it fails the statement.
QString providerOf(const QString &column)
{
    return QStringLiteral("cast(archive_transactions.%1 as type of column drlabel.addr_id)").arg(column);
}

// Every visit of the span once, read by date: both provider columns, the timestamp (date-only
// columns become 00:00) and whether the visit is a Medicaid visit. The codes and the carrier test
// are the visit-count statement's own. A visit whose carrier test is not true (also when it is
// unknown because a code is empty) is not a Medicaid visit, as in the statement's where clause.
QString visitSelect()
{
    const QString &medicaid = VisitQuery::medicaidCarriersSelect();
    return QStringLiteral(
               "select %3 as billed_by, %4 as rendered_by, "
               "cast(archive_transactions.date1 as timestamp) as visit_time, "
               "case when (archive_transactions.ins_carrier_code in %1) "
               "or (archive_transactions.ins_carrier_code_other in %1) then 1 else 0 end as medicaid "
               "from archive_transactions "
               "where (archive_transactions.date1 between ? and ?) "
               "and (archive_transactions.cptcode in %2)")
        .arg(medicaid, VisitQuery::visitCodesList(), providerOf(QStringLiteral("p_addr_id")),
             providerOf(QStringLiteral("rend_addr_id")));
}

void setSpan(SqlStatement &statement, const QDate &first, const QDate &last)
{
    for (int position = 0; position < statement.parameterCount(); ++position)
        statement.setDateTimeParameter(position, QDateTime(position % 2 == 0 ? first : last, QTime(0, 0), Qt::UTC));
}

} // namespace

const QString &providerStatementText()
{
    static const QString text = QStringLiteral(
        "select drlabel.addr_id, drlabel.addr_id, drlabel.signame from drlabel where drlabel.typeprovider>0");
    return text;
}

const QString &dailyVisitStatementText()
{
    // The span is read once, by date, and grouped by both providers, the day, the visit's time
    // at midnight and the carrier test. Each group then counts for its billing provider and for
    // its rendering provider (the join with two constant rows; the left join keeps the groups
    // the outer stream, so they are computed once), and the result is sorted by that provider:
    // each provider's groups of both roles arrive together. (The empty second branch is there for
    // Firebird 3, which rejects a grouped derived table whose select list holds an IN sub-select
    // unless it is a union: "context already in use".)
    static const QString text =
        QStringLiteral("select case r.rendered when 0 then g.billed_by else g.rendered_by end, r.rendered, "
                       "g.visit_year, g.visit_month, g.visit_day, g.at_midnight, g.medicaid, g.visits from ("
                       "select v.billed_by, v.rendered_by, extract(year from v.visit_time) as visit_year, "
                       "extract(month from v.visit_time) as visit_month, extract(day from v.visit_time) as visit_day, "
                       "case when extract(hour from v.visit_time)=0 and extract(minute from v.visit_time)=0 "
                       "and extract(second from v.visit_time)=0 then 1 else 0 end as at_midnight, "
                       "v.medicaid, count(*) as visits from (")
        + visitSelect()
        + QStringLiteral(" union all select null, null, null, null from rdb$database where 1=0"
                         ") v group by 1, 2, 3, 4, 5, 6, 7) g "
                         "left join (select 0 as rendered from rdb$database "
                         "union all select 1 from rdb$database) r on 1=1 "
                         "order by 1");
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

void readProviderDays(DatabaseConnection &connection, const QDate &first, const QDate &last,
                      const std::function<void(const std::vector<ProviderLabel> &)> &providers,
                      const std::function<void(std::size_t row, const ProviderDays &days)> &row)
{
    const int days = std::max(0, static_cast<int>(first.daysTo(last)) + 1);

    // Both statements see one moment; the transaction ends with the scope, also after a failure.
    const ReadSnapshot snapshot(connection);
    SqlStatement providerStatement(connection, providerStatementText());
    SqlStatement visitStatement(connection, dailyVisitStatementText());
    providerStatement.prepare();
    providerStatement.execute();
    std::vector<ProviderLabel> labels;
    std::unordered_map<QString, std::vector<std::size_t>> rowsOfKey; // rows without an id get no visits
    while (providerStatement.fetch()) {
        if (!providerStatement.isNull(0))
            rowsOfKey[providerStatement.exactText(0).value_or(QString())].push_back(labels.size());
        labels.push_back({static_cast<qint32>(providerStatement.integerValue(1)),
                          providerStatement.textValue(2).left(kSigNameLength), !providerStatement.isNull(1)});
    }
    providerStatement.closeCursor();
    providers(labels);

    if (rowsOfKey.empty()) { // no row can count a visit, and the statement reads no archive row
        connection.endDefaultTransactionUnlessHeld();
        return;
    }

    visitStatement.prepare();
    setSpan(visitStatement, first, last);
    visitStatement.execute();
    ProviderDays current{std::vector<DayCount>(static_cast<std::size_t>(days)),
                         std::vector<DayCount>(static_cast<std::size_t>(days))};
    const std::vector<std::size_t> *currentRows = nullptr;
    QString currentKey;
    const auto handOver = [&] {
        if (!currentRows)
            return;
        for (std::size_t each : *currentRows)
            row(each, current);
        std::fill(current.billed.begin(), current.billed.end(), DayCount{});
        std::fill(current.rendered.begin(), current.rendered.end(), DayCount{});
        currentRows = nullptr;
    };
    while (visitStatement.fetch()) {
        if (visitStatement.isNull(0))
            continue; // the group's role has no provider (its NULLs sort first)
        const QString key = visitStatement.exactText(0).value_or(QString());
        if (key != currentKey || !currentRows) {
            handOver();
            currentKey = key;
            const auto found = rowsOfKey.find(key);
            if (found == rowsOfKey.end())
                continue; // an id that no provider row has
            currentRows = &found->second;
        }
        const QDate day(static_cast<int>(visitStatement.integerValue(2)), static_cast<int>(visitStatement.integerValue(3)),
                        static_cast<int>(visitStatement.integerValue(4)));
        const qint64 offset = first.daysTo(day);
        if (offset < 0 || offset >= days)
            continue;
        const bool atMidnight = visitStatement.integerValue(5) == 1;
        const bool medicaid = visitStatement.integerValue(6) == 1;
        const auto n = static_cast<std::int32_t>(visitStatement.integerValue(7));
        DayCount &c = (visitStatement.integerValue(1) == 1 ? current.rendered : current.billed)[static_cast<std::size_t>(offset)];
        c.total += n;
        c.totalAtMidnight += atMidnight ? n : 0;
        c.medicaid += medicaid ? n : 0;
        c.medicaidAtMidnight += atMidnight && medicaid ? n : 0;
    }
    handOver();
    visitStatement.closeCursor();
    connection.endDefaultTransactionUnlessHeld();
}

PracticeDays readPracticeDays(DatabaseConnection &connection, const QDate &first, const QDate &last)
{
    PracticeDays result;
    result.first = first;
    result.days = std::max(0, static_cast<int>(first.daysTo(last)) + 1);
    readProviderDays(
        connection, first, last, [&](const std::vector<ProviderLabel> &labels) { result.setProviders(labels); },
        [&](std::size_t row, const ProviderDays &days) { result.counts[row] = days; });
    return result;
}

} // namespace bresolan
