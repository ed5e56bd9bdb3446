#pragma once
// qryAT: the one statement of the program. It counts, per provider, the office and preventive
// visits billed under and rendered by the provider in a date range, and the Medicaid visits
// among them; the client adds the two shares to each row as it is read.

#include "db/SqlStatement.h"
#include "stats/VisitRow.h"

#include <QLocale>
#include <QString>

#include <vector>

namespace bresolan {

class DatabaseConnection;

struct VisitField
{
    const char *name;          // field name, e.g. "ADDR_ID"
    const char *object;        // field object, e.g. "qryATADDR_ID"
    const char *type;          // "Integer", "String", "Float"
    int size;                  // characters for text, 0 otherwise
    bool readOnly;
    bool calculated;
    const char *displayLabel;  // empty where none is shown
};

class VisitQuery
{
public:
    explicit VisitQuery(DatabaseConnection &connection);

    // The statement's 27 lines joined by line breaks, with the markers :sdate and :edate.
    static const QString &statementText();
    // The eight result fields in their order.
    static const std::vector<VisitField> &fields();
    // The statement's two rules as its text writes them, for every reader that must count
    // exactly as it does: the 19 visit codes "('99201',...,'99395')" and the sub-select of the
    // Medicaid carriers' codes.
    static const QString &visitCodesList();
    static const QString &medicaidCarriersSelect();

    // Discards the rows of the previous run.
    void close();
    bool isOpen() const { return m_open; }

    // Sets a parameter ("sdate" or "edate") from a date field's text: empty text is NULL,
    // otherwise the short date of `locale` with an optional time. The statement is prepared
    // first when it is not yet prepared (which attaches a closed connection).
    void setParameterText(const QString &name, const QString &text, const QLocale &locale);

    // Runs the statement and reads every row, computing the shares of each; then ends the
    // default transaction unless a ReadSnapshot keeps it for further readers, so that a window
    // left open all day does not hold back the server's garbage collection.
    void open();

    DatabaseConnection &connection() const { return m_connection; }

    const std::vector<VisitRow> &rows() const { return m_rows; }

private:
    DatabaseConnection &m_connection;
    std::vector<QString> m_markerNames; // the parameter name of each "?" position (set up first)
    SqlStatement m_statement;
    std::optional<QDateTime> m_values[2];
    std::vector<VisitRow> m_rows;
    bool m_open = false;
};

} // namespace bresolan
