// dsAT: the results as an item model — roles, colour bands, footer texts, sorting, resets.
#include "grid/RowFilter.h"
#include "ui/ResultsModel.h"
#include "WindowTestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

using windowtest::visitRow;

int column(GridField field)
{
    // Column numbers come from the model's field-to-column mapping, so tests name fields instead
    // of fixed positions.
    return ResultsModel::columnOf(field);
}

QVariant cell(const ResultsModel &model, int row, GridField field, int role = Qt::DisplayRole)
{
    // Reads one role of a cell, the display text by default. Row numbers count only the rows left
    // after filtering.
    return model.data(model.index(row, column(field)), role);
}

QStringList footerTexts(const ResultsModel &model)
{
    // One footer text per model column, blanks included, so the list always compares against all
    // eight columns.
    QStringList texts;
    for (int c = 0; c < model.columnCount(); ++c)
        texts << model.footerText(c);
    return texts;
}

// Loads rows the way the refresh does, with the row filter installed.
void load(ResultsModel &model, std::vector<VisitRow> rows)
{
    // The filter goes in through change before any rows arrive. suspend and resume then hand the
    // rows over as one load.
    model.change([](ResultsTable &table) { installRenderedVisitFilter(table.filter()); });
    model.suspend();
    model.resume(std::move(rows));
}

TEST(GridModel, PassesTheItemModelTesterThroughLoadsSortsAndClears)
{
    ResultsModel model;
    // In Fatal mode, any inconsistency in the model's signals or indexes stops the run while the
    // loads, sorts and the clear below take place.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The arguments are id, name, total billed, MCD billed, total rendered and MCD rendered, as
    // the caption test maps them. Avery has 0 rendered visits, so the filter drops that row.
    load(model, {visitRow(3, "Cole", 10, 2, 8, 1), visitRow(1, "Avery", 4, 4, 0, 0), visitRow(2, "Baker", 7, 0, 7, 3)});
    EXPECT_EQ(model.rowCount(), 2); // Avery rendered nothing: filtered out
    model.sortByHeader(column(GridField::SigName), Qt::NoModifier);
    // A plain click sorts by name first, and Shift then adds the render share as a second key.
    model.sortByHeader(column(GridField::PctRender), Qt::ShiftModifier);
    model.suspend();
    // Resuming with no rows empties the model, and the tester checks the rows being removed.
    model.resume({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(GridModel, ShowsCaptionsTextsAndAlignmentReadOnly)
{
    ResultsModel model;
    load(model, {visitRow(7, "Dr. Zoë Ng", 2000, 250, 400, 49)});
    const QStringList captions = {"Prov ID", "Total Render", "MCD Render", "% MCD Render", "Total Billed",
                                  "MCD Billed", "% MCD Billed"};
    QStringList shown;
    for (int c = 0; c < model.columnCount(); ++c)
        if (c != column(GridField::SigName))
            shown << model.headerData(c, Qt::Horizontal).toString();
    // The list leaves out the name column, whose caption is checked on its own just below.
    EXPECT_EQ(shown, captions);
    EXPECT_EQ(model.headerData(column(GridField::SigName), Qt::Horizontal).toString(), "Provider Name");
    // Headers are centred. Only the alignment bits are compared, so any vertical alignment passes.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignCenter, int(Qt::AlignCenter));

    // Worked values: 49 of 400 rendered is 12.25 %, shown as 12.3%, and 250 of 2000 billed is
    // exactly 12.5%. Only the name is left-aligned.
    const struct { GridField field; const char *text; Qt::Alignment horizontal; } cells[] = {
        {GridField::AddrId, "7", Qt::AlignRight},         {GridField::SigName, "Dr. Zoë Ng", Qt::AlignLeft},
        {GridField::TotalRender, "400", Qt::AlignRight},  {GridField::McRender, "49", Qt::AlignRight},
        {GridField::PctRender, "12.3%", Qt::AlignRight},  {GridField::TotalBilled, "2000", Qt::AlignRight},
        {GridField::McBilled, "250", Qt::AlignRight},     {GridField::PctBilled, "12.5%", Qt::AlignRight},
    };
    for (const auto &c : cells) {
        SCOPED_TRACE(gridColumn(c.field).name);
        EXPECT_EQ(cell(model, 0, c.field).toString(), c.text);
        EXPECT_EQ(cell(model, 0, c.field, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(c.horizontal));
        // Every cell must be selectable and none editable.
        const Qt::ItemFlags flags = model.flags(model.index(0, column(c.field)));
        EXPECT_FALSE(flags & Qt::ItemIsEditable);
        EXPECT_TRUE(flags & Qt::ItemIsSelectable);
    }
}

TEST(GridModel, BandsColourBothShareColumnsByTheStoredNumber)
{
    const QColor red(255, 128, 128), yellow(255, 255, 128), green(128, 255, 128);
    // The band follows the exact share, not the rounded text: red below 20, yellow from 20 to
    // under 30, green from 30 on. 19.96 is shown as 20.0% yet stays red, and 29.99 is shown as
    // 30.0% yet stays yellow.
    const struct { int medicaid, total; const char *text; QColor band; } cases[] = {
        {499, 2500, "20.0%", red},     // 19.96: reads 20.0% on a red band
        {1, 5, "20.0%", yellow},       // exactly 20
        {299, 997, "30.0%", yellow},   // 29.99
        {3, 10, "30.0%", green},       // exactly 30
        {0, 5, ".0%", red},
        {0, 0, ".0%", red},            // no visits: no share
        {7, 7, "100.0%", green},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.medicaid).arg(c.total).toStdString());
        ResultsModel model;
        // Render and billed counts differ, so each column is seen to read its own share.
        load(model, {visitRow(1, "A", c.total, c.medicaid, 1, 1), visitRow(2, "B", 1, 1, c.total == 0 ? 1 : c.total,
                                                                           c.total == 0 ? 0 : c.medicaid)});
        // Row A carries the billed share and row B the render share, with each row's other share
        // held at 1 of 1. When the total is 0, row B gets one rendered visit so the filter keeps
        // it, and its render share is 0 of 1. The indexes rely on the load keeping this order.
        const int billedRow = 0, renderRow = 1;
        EXPECT_EQ(cell(model, billedRow, GridField::PctBilled).toString(), c.text);
        EXPECT_EQ(cell(model, billedRow, GridField::PctBilled, Qt::BackgroundRole).value<QColor>(), c.band);
        // Both share columns must pick the same band for the same fraction.
        EXPECT_EQ(cell(model, renderRow, GridField::PctRender, Qt::BackgroundRole).value<QColor>(), c.band);
        EXPECT_EQ(cell(model, billedRow, GridField::PctRender, Qt::BackgroundRole).value<QColor>(), green); // 1 of 1
        // The count, id and name columns carry no background role at all.
        for (GridField plain : {GridField::AddrId, GridField::SigName, GridField::TotalRender, GridField::McBilled})
            EXPECT_FALSE(cell(model, billedRow, plain, Qt::BackgroundRole).isValid());
    }
}

TEST(GridModel, FooterSumsTheVisibleRowsOnlyAndSortingLeavesItAlone)
{
    ResultsModel model;
    // Eight empty strings, one blank text per column.
    EXPECT_EQ(footerTexts(model), QStringList(8)) << "blank before the first query";
    load(model, {visitRow(1, "A", 100, 20, 90, 30), visitRow(2, "B", 80, 25, 0, 0), // B: no rendered visit, hidden
                 visitRow(3, "C", 80, 25, 1144, 5)});
    // Row B has no rendered visit and is hidden, so its billed 80 and 25 stay out. Rendered is
    // 90+1144=1234 and MCD rendered 30+5=35, so 35/1234≈2.84 % shows as 2.8%. Billed is 100+80=180
    // and 20+25=45, so 45/180=25.0%.
    const QStringList expected = {"", "", "1234", "35", "2.8%", "180", "45", "25.0%"};
    EXPECT_EQ(footerTexts(model), expected);

    // The spy counts modelReset. Two clicks on one header sort ascending, then descending.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.sortByHeader(column(GridField::PctBilled), Qt::NoModifier);
    model.sortByHeader(column(GridField::PctBilled), Qt::NoModifier);
    EXPECT_EQ(resets.count(), 0) << "a sort moves rows; it does not reset the view";
    EXPECT_EQ(footerTexts(model), expected);

    // Rows with billed totals of 0: the billed share reads 0.0% in the footer.
    load(model, {visitRow(4, "D", 0, 0, 3, 1)});
    // Rendered 1 of 3 is 33.3%. The billed total is 0, and the footer's share reads 0.0% with a
    // leading zero, unlike a cell's .0%.
    EXPECT_EQ(footerTexts(model), QStringList({"", "", "3", "1", "33.3%", "0", "0", "0.0%"}));
    load(model, {});
    EXPECT_EQ(footerTexts(model), QStringList(8));
}

TEST(GridModel, HeaderClicksSortWithShiftAddingAndCtrlRemovingKeepingTheCurrentProvider)
{
    ResultsModel model;
    // Billed shares: ids 1 and 2 at 10 %, ids 3 and 4 at 50 %. The rows arrive in the server's
    // order, ids 1 to 4.
    load(model, {visitRow(1, "Baker", 10, 1, 10, 5), visitRow(2, "Avery", 10, 1, 10, 2), visitRow(3, "Cole", 10, 5, 10, 5),
                 visitRow(4, "Avery", 10, 5, 10, 2)});
    const auto ids = [&] {
        QList<int> order;
        for (int r = 0; r < model.rowCount(); ++r)
            order << cell(model, r, GridField::AddrId).toInt();
        return order;
    };
    // A persistent index on row 2 (id 3, Cole) follows that row through every sort.
    const QPersistentModelIndex current = model.index(2, 0); // Cole
    const int name = column(GridField::SigName), pct = column(GridField::PctBilled);

    model.sortByHeader(name, Qt::NoModifier);
    EXPECT_EQ(ids(), QList<int>({2, 4, 1, 3})); // ties keep the server's order
    EXPECT_EQ(model.sortOrder(name), Qt::AscendingOrder);
    // Cole sorts last by name, so the persistent index is now at row 3.
    EXPECT_EQ(current.row(), 3);
    model.sortByHeader(pct, Qt::ShiftModifier);
    model.sortByHeader(pct, Qt::ShiftModifier); // turned round: descending within the name
    // Within the two Averys, id 4 (50 %) now comes before id 2 (10 %).
    EXPECT_EQ(ids(), QList<int>({4, 2, 1, 3}));
    EXPECT_EQ(model.sortOrder(pct), Qt::DescendingOrder);
    // Ctrl removes the name key and leaves the billed share descending: 3 and 4 at 50 % in server
    // order, then 1 and 2.
    model.sortByHeader(name, Qt::ControlModifier);
    EXPECT_EQ(ids(), QList<int>({3, 4, 1, 2}));
    EXPECT_FALSE(model.sortOrder(name).has_value());
    model.sortByHeader(pct, Qt::ControlModifier);
    EXPECT_EQ(ids(), QList<int>({1, 2, 3, 4})) << "without a sort the server's order returns";
    // Cole is back at row 2, and the persistent index still points at id 3.
    EXPECT_EQ(cell(model, current.row(), GridField::AddrId).toInt(), 3);
    model.sortByHeader(name, Qt::NoModifier);
    model.sortByHeader(name, Qt::NoModifier);
    // Two plain clicks give ascending, then descending: Cole, Baker, then both Averys in server
    // order.
    EXPECT_EQ(ids(), QList<int>({3, 1, 2, 4}));
    EXPECT_EQ(model.sortOrder(name), Qt::DescendingOrder);
}

} // namespace
