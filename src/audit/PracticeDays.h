#pragma once
// The archive of a span read once, as the best-window finder needs it: the provider rows the
// visit-count statement lists, in its order, and per row and day the visits billed and rendered
// (all of the day's, and those at exactly 00:00), each with its Medicaid part. Read one row at a
// time (readProviderDays), or whole (PracticeDays).

#include "audit/WindowFinder.h"

#include <QDate>
#include <QString>

#include <functional>
#include <unordered_map>
#include <vector>

namespace bresolan {

class DatabaseConnection;

struct ProviderLabel
{
    qint32 addrId = 0;
    QString sigName; // at most 40 characters, as the grid shows it
    bool hasId = true; // false for an empty addr_id: the row counts no visit
};

struct PracticeDays
{
    QDate first;                        // the span's first day (offset 0)
    int days = 0;                       // the span's length
    std::vector<ProviderLabel> providers; // drlabel rows with typeprovider > 0, in the server's order
    std::vector<ProviderDays> counts;   // one per provider row, one DayCount per day

    // Adds grouped counts for one provider id (every row with that id), one role, one day.
    // Rows for ids without a provider row, or days outside the span, are left out.
    void add(qint32 addrId, bool rendered, const QDate &day, bool atMidnight, bool medicaid, qint64 visits);
    void setProviders(std::vector<ProviderLabel> providers);

private:
    std::unordered_map<qint32, std::vector<std::size_t>> m_rowsOfId; // built by setProviders
};

// Runs the provider statement, then the grouped statement over [first 00:00, last 00:00], in one
// read-only snapshot (the connection's default transaction), and ends it once every row is read
// or a statement failed, unless an outer ReadSnapshot holds it. `providers` gets the provider
// rows first; then `row` gets each row's days in turn, for every row with a visit in the span,
// in no set order, each row once. A row's visits are those the visit-count statement counts for
// it: the comparison of the provider columns with its addr_id is the statement's own, so a
// text column's '05' counts for provider 5 and a row without an id has none. Only one row's
// days are held at a time: memory grows with the span's days, not with the rows.
void readProviderDays(DatabaseConnection &connection, const QDate &first, const QDate &last,
                      const std::function<void(const std::vector<ProviderLabel> &)> &providers,
                      const std::function<void(std::size_t row, const ProviderDays &days)> &row);

// Every row's days at once (for measuring and testing the finder on a real span).
PracticeDays readPracticeDays(DatabaseConnection &connection, const QDate &first, const QDate &last);

// The two statements' texts (with "?" for the span's bounds).
const QString &providerStatementText();
const QString &dailyVisitStatementText();

} // namespace bresolan
