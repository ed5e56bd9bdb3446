/*
 * Builds made-up provider rows carrying only their four counts, then runs them through the
 * program's own path to a grid snapshot: shares are computed per row, the rows are loaded into a
 * results table with the rendered-visit filter installed first, and the snapshot is taken.
 */
#include "SyntheticGrid.h"

#include "grid/ResultsTable.h"
#include "stats/MedicaidShare.h"

#include <QLocale>

using namespace bresolan;

std::vector<VisitRow> fetchedRows(int count, int zeroRenderEvery)
{
    std::vector<VisitRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        VisitRow row;
        row.addrId = 101 + i;
        row.sigName = QStringLiteral("Provider %1, Physician MD").arg(row.addrId);
        row.totalBilled = 40 + (i * 37) % 900;
        // Integer arithmetic keeps the share below 45%: for i = 1, totalBilled is 77 and the
        // factor is 11, so mcBilled is 77 * 11 / 100 = 8.
        row.mcBilled = row.totalBilled * ((i * 11) % 45) / 100;
        // With zeroRenderEvery = 3, rows 2, 5, 8 and so on get no rendered visits.
        const bool noRendered = zeroRenderEvery > 0 && i % zeroRenderEvery == zeroRenderEvery - 1;
        row.totalRender = noRendered ? 0 : 30 + (i * 53) % 800;
        row.mcRender = row.totalRender * ((i * 13) % 45) / 100;
        rows.push_back(std::move(row));
    }
    return rows;
}

GridSnapshot gridFromFetchedRows(std::vector<VisitRow> rows)
{
    for (VisitRow &row : rows)
        qryATCalcFields(row);
    ResultsTable table;
    table.setLocale(QLocale::system());
    installRenderedVisitFilter(table.filter());
    table.setRows(std::move(rows));
    GridSnapshot grid = table.snapshot();
    // Ends the run unless there is exactly one footer text per column.
    if (grid.footerTexts.size() != grid.columns.size())
        qFatal("the footer has %d texts for %d columns", int(grid.footerTexts.size()), int(grid.columns.size()));
    return grid;
}
