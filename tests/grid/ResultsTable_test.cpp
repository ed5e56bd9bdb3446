/*
 * Tests the results grid. Rows built from raw visit counts get their derived shares from
 * qryATCalcFields, and they pass through a filter that hides rows without rendered visits before
 * they reach a ResultsTable. The footer sums only visible rows and works its share out from those
 * sums. Cell bands follow the stored share rather than the rounded text. Header clicks reorder the
 * rows without changing the footer. Snapshots carry the chosen columns, widths, locale and
 * footers.
 */
#include "grid/ResultsTable.h"
#include "stats/MedicaidShare.h"

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

// Only the raw counts are set here; qryATCalcFields fills in the derived share fields that the
// cell checks read.
VisitRow row(qint32 id, const char *name, qint32 totalRender, qint32 mcRender, qint32 totalBilled, qint32 mcBilled)
{
    VisitRow r;
    r.addrId = id;
    r.sigName = QString::fromUtf8(name);
    r.totalRender = totalRender;
    r.mcRender = mcRender;
    r.totalBilled = totalBilled;
    r.mcBilled = mcBilled;
    qryATCalcFields(r);
    return r;
}

// The filter is installed before setRows, so the rows are filtered as soon as they arrive.
ResultsTable filteredTable(std::vector<VisitRow> rows)
{
    ResultsTable table;
    installRenderedVisitFilter(table.filter());
    table.setRows(std::move(rows));
    return table;
}

TEST(ResultsTable, FooterTable)
{
    // The footer share is mcBilled/totalBilled to one decimal: 49/400 = 12.25 shows 12.3% and
    // 247/2000 = 12.35 shows 12.4%, so halves round up, and 0/0 shows 0.0% rather than failing.
    const struct { qint32 m, t; const char *text; } cases[] = {
        {45, 180, "25.0%"}, {7, 7, "100.0%"}, {49, 400, "12.3%"}, {247, 2000, "12.4%"}, {0, 0, "0.0%"}, {1, 3, "33.3%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The billed pair carries the case; the rendered pair keeps the row visible.
        const ResultsTable table = filteredTable({row(1, "A", 1, 0, c.t, c.m)});
        EXPECT_EQ(table.footerText(GridField::PctBilled), c.text);
        EXPECT_EQ(table.footerText(GridField::TotalBilled), QString::number(c.t));
        EXPECT_EQ(table.footerText(GridField::McBilled), QString::number(c.m));
    }
}

TEST(ResultsTable, FilterHidesRowsWithoutRenderedVisitsFromViewAndFooter)
{
    // Row 2 has no rendered visits and is hidden, so the footers sum rows 1 and 3: 120 + 1114 =
    // 1234 rendered and 130 billed, with 35/130 = 26.92 shown as 26.9%.
    ResultsTable table = filteredTable({row(1, "A", 120, 30, 130, 35), row(2, "Bills only", 0, 0, 500, 400),
                                        row(3, "B", 1114, 0, 0, 0)});
    ASSERT_EQ(table.visibleCount(), 2);
    // Visible row 1 is the third row given, because the second is hidden.
    EXPECT_EQ(table.visibleRow(1).addrId, 3);
    EXPECT_EQ(table.footerText(GridField::TotalRender), "1234");
    EXPECT_EQ(table.footerText(GridField::TotalBilled), "130");
    EXPECT_EQ(table.footerText(GridField::McBilled), "35");
    EXPECT_EQ(table.footerText(GridField::PctBilled), "26.9%");
    // The text columns and the share have no sum: their footer text is blank or computed, and the
    // share's footerSum is empty.
    EXPECT_EQ(table.footerText(GridField::AddrId), "");
    EXPECT_EQ(table.footerText(GridField::SigName), "");
    EXPECT_EQ(table.footerSum(GridField::TotalBilled), 130);
    EXPECT_EQ(table.footerSum(GridField::PctBilled), std::nullopt);
    // A cell with a zero share shows ".0%" without the leading zero that the footer's 0.0% has.
    EXPECT_EQ(table.cellText(1, GridField::PctBilled), ".0%"); // the row's own zero share

    // However often the filter is installed, it holds one condition.
    installRenderedVisitFilter(table.filter());
    installRenderedVisitFilter(table.filter());
    EXPECT_EQ(table.filter().conditions().size(), 1u);
    EXPECT_EQ(table.visibleCount(), 2);
}

TEST(ResultsTable, NoVisibleRowLeavesEveryFooterBlank)
{
    // An empty set and a row with only billed visits both leave nothing visible; every footer is
    // then blank, even the share, which would otherwise show 0.0%.
    for (const std::vector<VisitRow> &rows : {std::vector<VisitRow>{}, std::vector<VisitRow>{row(1, "A", 0, 0, 9, 9)}}) {
        const ResultsTable table = filteredTable(rows);
        EXPECT_EQ(table.visibleCount(), 0);
        for (const GridColumnSpec &c : gridColumns()) {
            EXPECT_EQ(table.footerText(c.field), "");
            EXPECT_EQ(table.footerSum(c.field), std::nullopt);
        }
    }
}

TEST(ResultsTable, BandsFollowTheStoredNumber)
{
    // 2500/499 = 19.96 shows 20.0% on red; 29.99 stays yellow.
    const ResultsTable table = filteredTable({row(1, "a", 2500, 499, 0, 0), row(2, "b", 5, 1, 0, 0),
                                              row(3, "c", 10000, 2999, 0, 0), row(4, "d", 10, 3, 0, 0),
                                              row(5, "e", 1, 0, 0, 0)});
    // 1/5 is exactly 20 and falls in From20; 3/10 is exactly 30 and falls in From30; the billed
    // shares are all 0/0 and stay Below20; count columns have no band.
    const struct { const char *text; ShareBand band; } expected[] = {
        {"20.0%", ShareBand::Below20}, {"20.0%", ShareBand::From20}, {"30.0%", ShareBand::From20},
        {"30.0%", ShareBand::From30}, {".0%", ShareBand::Below20}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table.cellText(i, GridField::PctRender), expected[i].text) << i;
        EXPECT_EQ(table.cellBand(i, GridField::PctRender), expected[i].band) << i;
        EXPECT_EQ(table.cellBand(i, GridField::PctBilled), ShareBand::Below20) << i;
        EXPECT_EQ(table.cellBand(i, GridField::TotalRender), std::nullopt);
    }
    EXPECT_EQ(bandColour(ShareBand::Below20), QColor(255, 128, 128));
    EXPECT_EQ(bandColour(ShareBand::From20), QColor(255, 255, 128));
    EXPECT_EQ(bandColour(ShareBand::From30), QColor(128, 255, 128));
}

TEST(ResultsTable, HeaderClicksSortWithoutTouchingTheFooter)
{
    ResultsTable table = filteredTable({row(1, "b", 10, 5, 4, 1), row(2, "A", 10, 1, 4, 2), row(3, "c", 20, 5, 4, 3)});
    const QString footer = table.footerText(GridField::PctRender);
    const auto order = [&table] {
        QList<int> ids;
        for (int i = 0; i < table.visibleCount(); ++i)
            ids << table.visibleRow(i).addrId;
        return ids;
    };
    // Rows 1, 2 and 3 are "b" (10, 5), "A" (10, 1) and "c" (20, 5). With Total Render ascending,
    // the Shift click orders the tie at 10 by MCD Render (1 before 5), giving 2, 1, 3. After the
    // Ctrl click, MCD Render descending puts rows 1 and 3 (both 5) in server order ahead of row 2.
    const struct { GridField field; Qt::KeyboardModifiers modifiers; QList<int> ids; } clicks[] = {
        {GridField::SigName, Qt::NoModifier, {2, 1, 3}},              // ascending, case-blind
        {GridField::SigName, Qt::NoModifier, {3, 1, 2}},              // then descending
        {GridField::TotalRender, Qt::NoModifier, {1, 2, 3}},          // a plain click drops the name; ties keep server order
        {GridField::McRender, Qt::ShiftModifier, {2, 1, 3}},          // Shift adds a second key
        {GridField::McRender, Qt::ShiftModifier, {1, 2, 3}},          // and turns it round
        {GridField::TotalRender, Qt::ControlModifier, {1, 3, 2}},     // Ctrl removes the first key; MCD Render stays descending
        {GridField::McRender, Qt::ControlModifier, {1, 2, 3}},        // no sort: server order
    };
    for (const auto &click : clicks) {
        table.sort().click(click.field, click.modifiers);
        table.sortChanged();
        EXPECT_EQ(order(), click.ids);
        // Sorting only reorders the rows, so the footer computed before any click must stay the
        // same.
        EXPECT_EQ(table.footerText(GridField::PctRender), footer);
    }
}

TEST(ResultsTable, SnapshotFollowsColumnOrderAndLocale)
{
    ResultsTable table = filteredTable({row(12, "Provider A, MD", 3, 1, 0, 0)});
    table.setLocale(QLocale(QLocale::German, QLocale::Germany));
    // Only the two listed columns appear, in the order and widths given, and the dpi value is
    // carried through unchanged.
    const GridSnapshot s = table.snapshot({{GridField::PctRender, 60}, {GridField::AddrId, 40}}, 144);
    ASSERT_EQ(s.columns.size(), 2);
    EXPECT_EQ(s.columns[0].caption, "% MCD Render");
    EXPECT_EQ(s.columns[0].width, 60);
    EXPECT_EQ(s.screenDpi, 144);
    ASSERT_EQ(s.rows.size(), 1);
    // The German locale gives a decimal comma: 1/3 shows 33,3% and falls in From30.
    EXPECT_EQ(s.rows[0][0].text, "33,3%");
    EXPECT_EQ(s.rows[0][0].band, ShareBand::From30);
    EXPECT_EQ(s.rows[0][1].text, "12");
    EXPECT_EQ(s.footerTexts, (QStringList{"33,3%", ""}));
    // Without arguments the snapshot holds all eight columns in their default order, and
    // footerSums[2] is the Total Render sum of the single row, 3.
    const GridSnapshot all = table.snapshot();
    QStringList captions;
    for (const SnapshotColumn &c : all.columns)
        captions << c.caption;
    EXPECT_EQ(captions, (QStringList{"Prov ID", "Provider Name", "Total Render", "MCD Render", "% MCD Render",
                                     "Total Billed", "MCD Billed", "% MCD Billed"}));
    EXPECT_EQ(all.footerSums[2], 3);
}

} // namespace
