/*
 * Reads a pack's content and turns the grid into manifest rows. readPackContent fixes the order of
 * steps. First it sets the grid's locale and filter and turns the dates into the texts the date
 * fields would show. Then, inside one ReadSnapshot, the visit counts fill the table, and the visit
 * list is read for the providers left visible. packProviderFigures and packFooterFigures take the
 * figures from the table as it shows them.
 */
#include "audit/PackReading.h"

#include "audit/VisitListQuery.h"
#include "db/ReadSnapshot.h"
#include "stats/DateText.h"
#include "stats/RefreshResults.h"
#include "stats/VisitQuery.h"

namespace bresolan {

QString packDateText(const std::optional<QDateTime> &value, const QLocale &locale)
{
    if (!value)
        return {};
    QString text = formatShortDate(value->date(), locale);
    const QTime time = value->time();
    // Midnight gives the date alone; otherwise seconds and milliseconds appear only when they are
    // not zero, so 23:59 reads "23:59" and 23:59:30.5 reads "23:59:30.500".
    if (time != QTime(0, 0))
        text += u' '
                + time.toString(time.msec()     ? QStringLiteral("H:mm:ss.zzz")
                                : time.second() ? QStringLiteral("H:mm:ss")
                                                : QStringLiteral("H:mm"));
    return text;
}

PackReading readPackContent(DatabaseConnection &connection, const PackParameters &parameters,
                            const std::function<void(const QStringList &)> &columnsKnown,
                            const std::function<void(const VisitLine &)> &visitSink)
{
    PackReading reading;
    reading.table.setLocale(parameters.locale);
    if (!parameters.all)
        installRenderedVisitFilter(reading.table.filter());
    const QString fromText = packDateText(parameters.from, parameters.locale);
    const QString toText = packDateText(parameters.to, parameters.locale);

    // The snapshot lives until return, so the counts and the visit list see the same data.
    ReadSnapshot snapshot(connection);
    VisitQuery query(connection);
    refreshResults(query, fromText, toText, parameters.locale);
    reading.table.setRows(query.rows());

    std::vector<VisitProvider> providers;
    // Only rows that the filter leaves visible give providers, so the visit list covers exactly
    // the grid's rows.
    for (int i = 0; i < reading.table.visibleCount(); ++i)
        providers.push_back(visitProviderOf(reading.table.visibleRow(i)));
    VisitListQuery list(connection);
    list.prepare();
    reading.visitColumns = list.columnNames();
    reading.leftOutColumns = list.leftOutColumns();
    // The column names are handed on before the first visit line reaches visitSink.
    columnsKnown(reading.visitColumns);
    // The bounds are parsed back from the same texts the refresh used, so both statements read the
    // same dates.
    list.read(parseDateText(fromText, parameters.locale), parseDateText(toText, parameters.locale), providers,
              [&](const VisitLine &line) {
                  ++reading.visits;
                  visitSink(line);
              });
    return reading;
}

QList<PackFigureRow> packProviderFigures(const ResultsTable &table)
{
    QList<PackFigureRow> rows;
    for (int i = 0; i < table.visibleCount(); ++i) {
        const VisitRow &row = table.visibleRow(i);
        PackFigureRow figures;
        // A row without an id is recorded with id 0 and hasId false.
        figures.id = row.hasId ? row.addrId : 0;
        figures.hasId = row.hasId;
        figures.name = row.sigName;
        figures.totalBilled = row.totalBilled;
        figures.mcBilled = row.mcBilled;
        figures.totalRender = row.totalRender;
        figures.mcRender = row.mcRender;
        // Percentages are kept as the grid's cell text, with its rounding and locale, not as
        // numbers.
        figures.pctBilled = table.cellText(i, GridField::PctBilled);
        figures.pctRender = table.cellText(i, GridField::PctRender);
        rows << figures;
    }
    return rows;
}

PackFigureRow packFooterFigures(const ResultsTable &table)
{
    PackFigureRow footer;
    // A footer sum that is absent counts as 0.
    footer.totalBilled = table.footerSum(GridField::TotalBilled).value_or(0);
    footer.mcBilled = table.footerSum(GridField::McBilled).value_or(0);
    footer.totalRender = table.footerSum(GridField::TotalRender).value_or(0);
    footer.mcRender = table.footerSum(GridField::McRender).value_or(0);
    footer.pctBilled = table.footerText(GridField::PctBilled);
    footer.pctRender = table.footerText(GridField::PctRender);
    return footer;
}

} // namespace bresolan
