/*
 * Builds the provider visit-count statement once from text pieces, turns its named date markers
 * into positional placeholders, and runs it to fill a vector of rows. Four calls to countLines
 * make the statement's four counts, and the result is kept in a static so every caller shares one
 * string. The constructor records the marker names in m_markerNames while m_statement is built
 * from the rewritten text. setParameterText stores dates in two slots, and open() binds each
 * position from its slot. open() reads all rows, ends the default transaction, and only then
 * publishes the rows and marks the query open; close() drops the rows and the cursor.
 */
#include "stats/VisitQuery.h"

#include "base/BresolanError.h"
#include "db/DatabaseConnection.h"
#include "stats/DateText.h"
#include "stats/MedicaidShare.h"

#include <QRegularExpression>

namespace bresolan {

namespace {

// Used both as the SIGNAME field's size and to cut each row's text in open(), so the two agree.
constexpr int kSigNameLength = 40;

// One of the statement's four counts: the visits whose `providerColumn` names the provider row,
// only those billed to a Medicaid carrier when `medicaidOnly`; then an empty line.
QStringList countLines(const char *providerColumn, bool medicaidOnly, const char *alias)
{
    // Taken from the same static functions that other readers use, so every count matches the
    // statement's own code list and carrier rule.
    const QString &codes = VisitQuery::visitCodesList();
    const QString &medicaid = VisitQuery::medicaidCarriersSelect();
    QStringList lines = {
        QStringLiteral("(select count(archive_transactions.cptcode) from archive_transactions"),
        QStringLiteral("where (archive_transactions.date1 between :sdate and :edate)"),
        QStringLiteral("and (archive_transactions.cptcode in ") + codes + u')',
    };
    // A visit counts as Medicaid when either its carrier code or its other carrier code is in the
    // sub-select. A row that matches both still counts once.
    if (medicaidOnly) {
        lines << QStringLiteral("and ((archive_transactions.ins_carrier_code in ") + medicaid + u')'
              << QStringLiteral(" or (archive_transactions.ins_carrier_code_other in ") + medicaid + QStringLiteral("))");
    }
    // Each alias carries its own trailing comma except "MC_RENDER", the last select item. The
    // empty string becomes a blank line when the lines are joined.
    lines << QStringLiteral("and (archive_transactions.%1=drlabel.addr_id)) as %2").arg(QLatin1String(providerColumn), QLatin1String(alias))
          << QString();
    return lines;
}

const QStringList &statementLines()
{
    // Line count: 1 header line, plus 5 lines per count without the Medicaid filter and 7 with it,
    // plus 2 "from/where" lines, gives 1 + 5 + 7 + 5 + 7 + 2 = 27, as the header states.
    static const QStringList lines = QStringList{QStringLiteral("select drlabel.addr_id, drlabel.signame,")}
        + countLines("p_addr_id", false, "TOTAL_BILLED,") + countLines("p_addr_id", true, "MC_BILLED,")
        + countLines("rend_addr_id", false, "TOTAL_RENDER,") + countLines("rend_addr_id", true, "MC_RENDER")
        + QStringList{QStringLiteral("from drlabel"), QStringLiteral("where drlabel.typeprovider>0")};
    return lines;
}

// The statement with each ":name" marker replaced by "?", and the names in marker order.
QString positionalStatement(std::vector<QString> &names)
{
    // The \b stops a longer name such as ":sdatex" from matching.
    static const QRegularExpression marker(QStringLiteral(":(sdate|edate)\\b"));
    QString text = VisitQuery::statementText();
    names.clear();
    QString result;
    qsizetype last = 0;
    // Each match appends the text before it and a "?", and records its name, so names[i] belongs
    // to the i-th "?". Each count has one "between :sdate and :edate", so the statement gets eight
    // "?" with names sdate, edate, sdate, edate and so on.
    for (auto it = marker.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(text).mid(last, m.capturedStart() - last);
        result += u'?';
        names.push_back(m.captured(1));
        last = m.capturedEnd();
    }
    // The tail after the last marker; text with no markers comes back unchanged.
    result += QStringView(text).mid(last);
    return result;
}

// Maps a name to its index in m_values, ignoring case, so "SDATE" also maps to 0. Any other name
// throws.
int slotOf(const QString &name)
{
    if (name.compare(QLatin1String("sdate"), Qt::CaseInsensitive) == 0)
        return 0;
    if (name.compare(QLatin1String("edate"), Qt::CaseInsensitive) == 0)
        return 1;
    throw BresolanError(QStringLiteral("Field %1 not found").arg(name));
}

} // namespace

const QString &VisitQuery::visitCodesList()
{
    static const QString codes = QStringLiteral(
        "('99201','99202','99203','99204','99205','99212','99213','99214','99215','99381','99382','99383',"
        "'99384','99385','99391','99392','99393','99394','99395')");
    return codes;
}

const QString &VisitQuery::medicaidCarriersSelect()
{
    static const QString medicaid = QStringLiteral(
        "(select ins_carrier.ins_carrier_code from ins_carrier where ins_carrier.claim_filing_code='MC')");
    return medicaid;
}

const QString &VisitQuery::statementText()
{
    static const QString text = statementLines().join(u'\n');
    return text;
}

const std::vector<VisitField> &VisitQuery::fields()
{
    static const std::vector<VisitField> list = {
        {"ADDR_ID", "qryATADDR_ID", "Integer", 0, false, false, "Prov ID"},
        {"SIGNAME", "qryATSIGNAME", "String", kSigNameLength, false, false, "Provider Name"},
        {"TOTAL_BILLED", "qryATTOTAL_BILLED", "Integer", 0, true, false, "Total Billed"},
        {"MC_BILLED", "qryATMC_BILLED", "Integer", 0, true, false, "Medicaid Billed"},
        {"PCT_BILLED", "qryATPCT_BILLED", "Float", 0, false, true, ""},
        {"TOTAL_RENDER", "qryATTOTAL_RENDER", "Integer", 0, true, false, "Total Rendered"},
        {"MC_RENDER", "qryATMC_RENDER", "Integer", 0, true, false, "Medicaid Rendered"},
        {"PCT_RENDER", "qryATPCT_RENDER", "Float", 0, false, true, ""},
    };
    return list;
}

// m_markerNames is declared before m_statement, so it is already constructed when
// positionalStatement fills it here.
VisitQuery::VisitQuery(DatabaseConnection &connection)
    : m_connection(connection), m_statement(connection, positionalStatement(m_markerNames))
{
}

void VisitQuery::close()
{
    m_rows.clear();
    m_open = false;
    m_statement.closeCursor();
}

// slotOf throws before anything else happens, so an unknown name leaves the statement and the
// stored values unchanged.
void VisitQuery::setParameterText(const QString &name, const QString &text, const QLocale &locale)
{
    const int slot = slotOf(name);
    m_statement.prepare();
    m_values[slot] = parseDateText(text, locale);
}

void VisitQuery::open()
{
    // A new run needs close() first; otherwise, dates set after the first open() are not used.
    if (m_open)
        return;
    m_statement.prepare();
    for (int position = 0; position < m_statement.parameterCount(); ++position) {
        const std::size_t p = static_cast<std::size_t>(position);
        // A position with no recorded name gets an empty name, which slotOf rejects instead of
        // binding some date.
        const QString &name = p < m_markerNames.size() ? m_markerNames[p] : QString();
        m_statement.setDateTimeParameter(position, m_values[slotOf(name)]);
    }
    m_statement.execute();
    std::vector<VisitRow> rows;
    while (m_statement.fetch()) {
        VisitRow row;
        row.addrId = static_cast<qint32>(m_statement.integerValue(0));
        row.hasId = !m_statement.isNull(0);
        row.sigName = m_statement.textValue(1).left(kSigNameLength);
        row.totalBilled = static_cast<qint32>(m_statement.integerValue(2));
        row.mcBilled = static_cast<qint32>(m_statement.integerValue(3));
        row.totalRender = static_cast<qint32>(m_statement.integerValue(4));
        row.mcRender = static_cast<qint32>(m_statement.integerValue(5));
        qryATCalcFields(row);
        rows.push_back(std::move(row));
    }
    // Done after every row is fetched, before the rows are published.
    m_connection.endDefaultTransactionUnlessHeld();
    // Rows are collected locally and moved in only after the loop, so a throw from fetch leaves
    // m_rows and m_open as they were.
    m_rows = std::move(rows);
    m_open = true;
}

} // namespace bresolan
