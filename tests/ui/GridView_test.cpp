// grdAT as the user meets it: header clicks with modifiers, the footer row following the
// columns, "<No data to display>", and the row highlight only while the grid has the focus.
#include "grid/RowFilter.h"
#include "ReliabilitySupport.h"
#include "ui/GridContextMenu.h"
#include "ui/DateField.h"
#include "ui/GridFooter.h"
#include "ui/ResultsGridView.h"
#include "ui/ResultsModel.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

using windowtest::visitRow;

// A grid in a small window, beside a line edit that can take the focus away from it.
struct GridOnScreen
{
    // The line edit comes first and the grid second in a vertical layout. The window is shown and
    // exposed before any test paints or clicks.
    GridOnScreen()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(&other);
        layout->addWidget(&grid);
        window.resize(560, 300);
        window.show();
        // EXPECT rather than ASSERT, since a fatal assertion cannot return out of a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void load(std::vector<VisitRow> rows)
    {
        // The filter goes in before the rows, as the refresh does. Pending events are then run
        // before the test reads the grid.
        model.change([](ResultsTable &table) { installRenderedVisitFilter(table.filter()); });
        model.suspend();
        model.resume(std::move(rows));
        QCoreApplication::processEvents();
    }

    void clickHeader(GridField field, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QHeaderView *header = grid.header();
        const int logical = ResultsModel::columnOf(field);
        // sectionViewportPosition takes the logical index and allows for moved and scrolled
        // sections, so the click hits the middle of the section wherever it is shown.
        const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, at);
    }

    QList<int> shownIds() const
    {
        QList<int> ids;
        // Column 0 holds the row's id, read in the model's current order.
        for (int r = 0; r < model.rowCount(); ++r)
            ids << model.data(model.index(r, 0)).toInt();
        return ids;
    }

    QStringList footerInVisualOrder() const
    {
        QStringList texts;
        // Each visual position is mapped to its logical column through the header, so after a move
        // the list reads left to right as on screen.
        for (int visual = 0; visual < grid.header()->count(); ++visual)
            texts << grid.footer()->cellText(grid.header()->logicalIndex(visual));
        return texts;
    }

    QColor pixelOfCell(int row, GridField field)
    {
        const QRect rect = grid.view()->visualRect(model.index(row, ResultsModel::columnOf(field)));
        // The grab has device pixels: at a scale of 2 a logical point is two of them across.
        const QImage image = grid.view()->viewport()->grab().toImage();
        // Left of the right-aligned text, at mid-height: clear of the current row's outline.
        return image.pixelColor(QPoint(rect.left() + 3, rect.center().y()) * image.devicePixelRatio());
    }

    // Declared first, the window is destroyed last. By then the child widgets other and grid have
    // already gone and removed themselves from it, so it never deletes a member.
    QWidget window;
    QLineEdit other;
    ResultsModel model;
    // Members are built in declaration order, so the model exists before the grid that takes it.
    ResultsGridView grid{model};
};

TEST(GridView, IsReadOnlyWholeRowSingleSelectionWithMovableColumnsOfTheirWidths)
{
    GridOnScreen s;
    QTableView *view = s.grid.view();
    EXPECT_EQ(view->objectName(), "viewAT");
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    // With click focus only, the Tab key does not move the focus into the view.
    EXPECT_EQ(view->focusPolicy(), Qt::ClickFocus);
    EXPECT_TRUE(view->verticalHeader()->isHidden());
    // Qt's own sorting stays off; the header clicks in the tests below reach the model's sort
    // instead.
    EXPECT_FALSE(view->isSortingEnabled());
    QHeaderView *header = s.grid.header();
    EXPECT_TRUE(header->sectionsMovable());
    EXPECT_TRUE(header->sectionsClickable());
    // Widths are given at 96 dpi and scale with the logical DPI. At 144 dpi, for example, the
    // 120-pixel name column becomes 180.
    const double scale = s.grid.logicalDpiX() / 96.0;
    const int widths[] = {40, 120, 45, 45, 45, 45, 45, 45};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Interactive);
        EXPECT_EQ(header->sectionSize(c), qRound(widths[c] * scale)) << c;
    }
    // Captions wrap: "% MCD Render" needs two lines in 45 pixels, and the header is as tall.
    EXPECT_GE(header->height(), 2 * header->fontMetrics().height());
}

TEST(GridView, FooterFollowsMovedResizedAndScrolledColumns)
{
    GridOnScreen s;
    // These are rows A and C of the model test without the hidden B, so the footer again reads
    // 1234 rendered and 180 billed.
    s.load({visitRow(1, "A", 100, 20, 90, 30), visitRow(3, "C", 80, 25, 1144, 5)});
    EXPECT_EQ(s.footerInVisualOrder(), QStringList({"", "", "1234", "35", "2.8%", "180", "45", "25.0%"}));

    QHeaderView *header = s.grid.header();
    const int pctBilled = ResultsModel::columnOf(GridField::PctBilled);
    // Moving the billed share's section to visual 0 changes only where it is shown; its logical
    // column stays the same.
    header->moveSection(header->visualIndex(pctBilled), 0);
    EXPECT_EQ(s.footerInVisualOrder().first(), "25.0%");
    // Its footer cell now starts at x 0, and the snapshot lists its columns and footer texts in
    // visual order too.
    EXPECT_EQ(s.grid.footer()->cellRect(pctBilled).left(), 0);
    EXPECT_EQ(s.grid.snapshot().columns.first().field, GridField::PctBilled);
    EXPECT_EQ(s.grid.snapshot().footerTexts.first(), "25.0%");

    // At 300 pixels, the columns no longer fit in the 560-pixel window.
    header->resizeSection(pctBilled, 300);
    EXPECT_EQ(s.grid.footer()->cellRect(pctBilled).width(), 300);
    QCoreApplication::processEvents();
    // The bar set here belongs to the grid. Setting it must carry the view's bar to the same value
    // and shift the footer cell 50 pixels to the left.
    QScrollBar *bar = s.grid.horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "the columns no longer fit: a horizontal scroll bar";
    bar->setValue(50);
    EXPECT_EQ(s.grid.view()->horizontalScrollBar()->value(), 50);
    EXPECT_EQ(s.grid.footer()->cellRect(pctBilled).left(), -50);
}

TEST(GridView, HeaderClicksSortWithShiftAndCtrlAndNeverChangeTheFooter)
{
    GridOnScreen s;
    s.load({visitRow(1, "Baker", 10, 1, 10, 5), visitRow(2, "Avery", 10, 1, 10, 2), visitRow(3, "Cole", 10, 5, 10, 5),
            visitRow(4, "Avery", 10, 5, 10, 2)});
    // The footer texts are taken before any click, so every sort below can be checked against
    // them.
    const QStringList footer = s.footerInVisualOrder();

    s.clickHeader(GridField::SigName);
    // These are the rows of the model's sort test, with real header clicks in place of
    // sortByHeader calls.
    EXPECT_EQ(s.shownIds(), QList<int>({2, 4, 1, 3}));
    s.clickHeader(GridField::PctBilled, Qt::ShiftModifier);
    s.clickHeader(GridField::PctBilled, Qt::ShiftModifier);
    EXPECT_EQ(s.shownIds(), QList<int>({4, 2, 1, 3}));
    s.clickHeader(GridField::SigName, Qt::ControlModifier);
    // With the name key dropped, only the billed share, descending, remains.
    EXPECT_EQ(s.shownIds(), QList<int>({3, 4, 1, 2}));
    s.clickHeader(GridField::AddrId);
    // Two plain clicks on the id column give ascending, then descending.
    s.clickHeader(GridField::AddrId);
    EXPECT_EQ(s.shownIds(), QList<int>({4, 3, 2, 1})) << "a plain click drops the other sort columns";
    EXPECT_EQ(s.footerInVisualOrder(), footer);
}

TEST(GridView, EmptyGridSaysSoInTheDataAreaWithABlankFooter)
{
    GridOnScreen s;
    // True if any pixel of a 120×16 block at the viewport's centre differs from the background.
    // This is how the test sees the empty-grid words without reading text.
    const auto middleHasText = [&] {
        const QImage image = s.grid.view()->viewport()->grab().toImage();
        // Below any row: the top left corner may hold the current row's outline.
        const QColor background = image.pixelColor(2, image.height() - 3);
        const QRect middle(image.width() / 2 - 60, image.height() / 2 - 8, 120, 16);
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                if (image.pixelColor(x, y) != background)
                    return true;
        return false;
    };
    s.load({visitRow(1, "Billed only", 10, 5, 0, 0)}); // filtered out
    EXPECT_EQ(s.model.rowCount(), 0);
    // The filter leaves no row, so the words are expected in the middle of the data area and the
    // footer stays blank.
    EXPECT_TRUE(middleHasText());
    EXPECT_EQ(s.footerInVisualOrder(), QStringList(8));

    // One rendered visit keeps this row. It sits at the top and leaves the middle empty.
    s.load({visitRow(1, "Shown", 10, 5, 1, 0)});
    EXPECT_FALSE(middleHasText()) << "the words go once a row shows";
}

TEST(GridView, FocusedRowIsHighlightedOnlyWhileTheGridHasTheFocus)
{
    GridOnScreen s;
    // Row A bills 1 of 10 (10 %, red band) and row B 5 of 10 (50 %, green band).
    s.load({visitRow(1, "A", 10, 1, 10, 1), visitRow(2, "B", 10, 5, 10, 5)});
    const QColor red(255, 128, 128);
    QTableView *view = s.grid.view();
    const QRect rowRect = view->visualRect(s.model.index(0, ResultsModel::columnOf(GridField::SigName)));
    // A click on the name cell makes row 0 current and selected, and gives the view the focus.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rowRect.center());
    ASSERT_TRUE(view->hasFocus());
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
    EXPECT_NE(s.pixelOfCell(0, GridField::PctBilled), red) << "selection colours while focused";
    EXPECT_EQ(s.pixelOfCell(1, GridField::PctBilled), QColor(128, 255, 128)) << "other rows keep their bands";

    // The focus goes to the line edit, and pending events run before the next grab.
    s.other.setFocus();
    QCoreApplication::processEvents();
    ASSERT_FALSE(view->hasFocus());
    EXPECT_EQ(s.pixelOfCell(0, GridField::PctBilled), red) << "the band shows once the focus left";
    // Without the focus the current row is outlined in the highlight colour, its bands kept.
    const QImage image = view->viewport()->grab().toImage();
    // The middle of the row, one pixel above its bottom edge, is where the outline is sampled.
    const QPoint edge(rowRect.center().x(), rowRect.bottom() - 1);
    // The point is in logical pixels and is scaled to the grab's device pixels before sampling.
    EXPECT_EQ(image.pixelColor(edge * image.devicePixelRatio()), view->palette().color(QPalette::Highlight));
}

TEST(GridView, ShareCellsAndFooterSharesExplainTheirExactShareWithTheirTextsUnchanged)
{
    GridOnScreen s;
    // 499 of 2500 shows 20.0% on a red band; the footer adds both rows' counts.
    s.load({visitRow(1, "A", 2500, 499, 140, 61), visitRow(2, "B", 0, 0, 10, 3)});
    // Reads the tooltip role of one cell of the model.
    const auto tip = [&](int row, GridField field) {
        return s.model.data(s.model.index(row, ResultsModel::columnOf(field)), Qt::ToolTipRole).toString();
    };
    EXPECT_EQ(s.model.data(s.model.index(0, ResultsModel::columnOf(GridField::PctBilled))).toString(), "20.0%");
    // 499/2500 = 19.960 % to three decimals, with a second line giving the gap to 20 %: 20 − 19.96
    // = 0.04.
    EXPECT_EQ(tip(0, GridField::PctBilled), "499 of 2500 visits = 19.960 %\n0.04 points under 20 %");
    // At 61/140 = 43.571 % no second line is expected.
    EXPECT_EQ(tip(0, GridField::PctRender), "61 of 140 visits = 43.571 %");
    // Row B's billed total is 0, and its tooltip is expected to read 0.000 %.
    EXPECT_EQ(tip(1, GridField::PctBilled), "0 of 0 visits = 0.000 %");
    EXPECT_EQ(tip(0, GridField::TotalBilled), "") << "only the share cells explain themselves";

    // The footer sums both rows. Rendered is 140+10=150 and 61+3=64, so 64/150=42.667 % shows as
    // 42.7%. Billed is 2500+0 and 499+0, so its share and tooltip equal row A's.
    EXPECT_EQ(s.footerInVisualOrder(), QStringList({"", "", "150", "64", "42.7%", "2500", "499", "20.0%"}));
    GridFooter *footer = s.grid.footer();
    const int pctBilled = ResultsModel::columnOf(GridField::PctBilled);
    const int pctRender = ResultsModel::columnOf(GridField::PctRender);
    EXPECT_EQ(footer->cellToolTip(pctBilled), "499 of 2500 visits = 19.960 %\n0.04 points under 20 %");
    EXPECT_EQ(footer->cellToolTip(pctRender), "64 of 150 visits = 42.667 %");
    EXPECT_EQ(footer->cellToolTip(ResultsModel::columnOf(GridField::McBilled)), "");
    // The pointer resting on the footer's share finds its column.
    EXPECT_EQ(footer->columnAt(footer->cellRect(pctRender).center().x()), pctRender);

    s.load({visitRow(1, "Billed only", 10, 5, 0, 0)}); // no row in the view: blank footer, no tooltip
    // With no row in the view, even the share column's tooltip is empty.
    EXPECT_EQ(footer->cellToolTip(pctBilled), "");
}

// The grid's menu knows no entry of its own: whoever adds one says what it needs and what it does;
// the menu enables it by that, takes its key in the whole window, sends a server entry asked for
// while the server is busy to `refused`, and opens a row entry on Enter and a double-click.
TEST(GridView, MenuEntriesComeFromWhoeverAddsThem)
{
    GridOnScreen screen;
    screen.load({visitRow(101, "Adams", 10, 2, 10, 2), visitRow(102, "Baker", 5, 1, 5, 1)});
    QString busy;
    QStringList refused;
    // The menu gets the view and two callbacks: one returns the busy text, which is empty here
    // when the server is free, and one records each refused entry. The window is its parent.
    GridContextMenu menu(screen.grid.view(), {[&] { return busy; }, [&](const QString &entry) { refused << entry; }},
                         &screen.window);
    EXPECT_EQ(menu.entry(u"actShowVisits"), nullptr);
    int rowRuns = 0;
    int serverRuns = 0;
    GridContextMenu::Entry row;
    row.text = QStringLiteral("&Look at Row...");
    row.name = QStringLiteral("actLook");
    row.keys = QKeySequence(Qt::CTRL | Qt::Key_L);
    // NeedsCurrentRow ties enabling to the view's current index, and onRow makes Enter and a
    // double-click run the entry.
    row.needs = GridContextMenu::NeedsCurrentRow;
    row.handler = [&] { ++rowRuns; };
    row.description = QStringLiteral("Looks at the current row.");
    row.onRow = true;
    menu.addEntry(row);
    GridContextMenu::Entry server;
    server.text = QStringLiteral("&Ask the Server...");
    server.name = QStringLiteral("actAsk");
    // NeedsServer makes each trigger consult the busy callback before the handler runs.
    server.needs = GridContextMenu::NeedsServer;
    server.handler = [&] { ++serverRuns; };
    server.group = true;
    menu.addEntry(server);

    QAction *look = menu.entry(u"actLook");
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->whatsThis(), QStringLiteral("Looks at the current row."));
    // Clearing the current index and then running events must disable the row entry.
    screen.grid.view()->setCurrentIndex({});
    QCoreApplication::processEvents();
    EXPECT_FALSE(look->isEnabled()) << "no current row";
    // Setting an index must enable the entry at once, with no turn of the event loop.
    screen.grid.view()->setCurrentIndex(screen.model.index(1, 0));
    EXPECT_TRUE(look->isEnabled());

    // Its key from another control of the window; Enter in the grid; a double-click on a row.
    screen.other.setFocus();
    // Ctrl+L sent to the line edit still runs the entry, so its shortcut works anywhere in the
    // window.
    QTest::keyClick(&screen.other, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(rowRuns, 1);
    screen.grid.view()->setFocus();
    QTest::keyClick(screen.grid.view(), Qt::Key_Return);
    EXPECT_EQ(rowRuns, 2);
    const QRect cell = screen.grid.view()->visualRect(screen.model.index(0, 1));
    QTest::mouseClick(screen.grid.view()->viewport(), Qt::LeftButton, {}, cell.center());
    // The click selects row 0. The count going from 2 to 3 means that the click and the
    // double-click together ran the entry exactly once.
    QTest::mouseDClick(screen.grid.view()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(rowRuns, 3);

    busy = QStringLiteral("Counting visits...");
    // While the busy text is set, a trigger does not run the handler. The refused list gets the
    // entry's text without its & and trailing dots.
    menu.entry(u"actAsk")->trigger();
    EXPECT_EQ(serverRuns, 0);
    EXPECT_EQ(refused, QStringList{QStringLiteral("Ask the Server")});
    busy.clear();
    menu.entry(u"actAsk")->trigger();
    EXPECT_EQ(serverRuns, 1);
}

} // namespace

// The grid as the real window shows it, on a practice database.
namespace inwindow {

using reliability::PracticeFolder;
using reliability::RunningWindow;

// Long enough to be wider than the name column's starting width, which the last test asserts.
const QString kLongName = QStringLiteral("Featherstonehaugh-Cholmondeley, Barty");

class GridInWindow : public testing::Test
{
protected:
    // Runs once for the suite: every test opens its own window on the same practice folder.
    static void SetUpTestSuite()
    {
        // Each provider renders visits in the default range, so every one is listed.
        PracticeData data;
        data.carriers = {{QStringLiteral("MCD"), QStringLiteral("MC")}, {QStringLiteral("BCBS"), QStringLiteral("CI")}};
        data.providers = {{1, QStringLiteral("Avery, MD"), 1}, {2, QStringLiteral("Zoë Ümlaut, PA-C"), 1}, {3, kLongName, 1}};
        // Every visit falls on 2 November 2010, with the same provider in both provider fields and
        // no value in the last field.
        const auto visit = [](int provider, const char *carrier) {
            return TransactionRow{QStringLiteral("99213"), QDateTime(QDate(2010, 11, 2), QTime(0, 0)), provider, provider,
                                  QString::fromLatin1(carrier), std::nullopt};
        };
        // Provider 1 has two visits, one for each carrier. Provider 2 has one with MCD and
        // provider 3 one with BCBS.
        data.transactions = {visit(1, "MCD"), visit(1, "BCBS"), visit(2, "MCD"), visit(3, "BCBS")};
        folder = std::make_unique<PracticeFolder>();
        folder->createPractice(data);
    }
    // The folder is dropped after the suite's last test.
    static void TearDownTestSuite() { folder.reset(); }

    static int rowOf(const RunningWindow &w, const QString &name)
    {
        // A linear search of the displayed name column, giving -1 when no row bears the name.
        for (int r = 0; r < w.rows(); ++r)
            if (w.cell(r, ResultsModel::columnOf(GridField::SigName)) == name)
                return r;
        return -1;
    }

    // The data row as painted now, across every column.
    static QImage rowImage(RunningWindow &w, int row)
    {
        QTableView *view = w.window.viewAT;
        const QRect first = view->visualRect(w.window.dsAT->index(row, 0));
        // A strip as wide as all the columns together, at the row's top and height, starting at
        // the viewport's left edge.
        const QRect band(0, first.top(), w.window.grdAT->header()->length(), first.height());
        return view->viewport()->grab().toImage().copy(band);
    }

    static void clickRow(RunningWindow &w, int row)
    {
        QTableView *view = w.window.viewAT;
        const QRect cell = view->visualRect(w.window.dsAT->index(row, ResultsModel::columnOf(GridField::SigName)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    // Inline static, so the pointer is defined here and shared by all the suite's tests.
    static inline std::unique_ptr<PracticeFolder> folder;
};

TEST_F(GridInWindow, WithoutTheFocusTheSelectedRowIsPaintedAsAnUnselectedRow)
{
    RunningWindow w(folder->path());
    // On failure, the texts of the dialogs the window showed are printed as the message.
    ASSERT_EQ(w.rows(), 3) << w.dialogs.shown.join('\n').toStdString();
    const int avery = rowOf(w, QStringLiteral("Avery, MD"));
    // Taken before the click, for comparison once the focus has left the grid.
    const QImage unselected = rowImage(w, avery);

    clickRow(w, avery);
    ASSERT_TRUE(w.window.viewAT->hasFocus());
    ASSERT_TRUE(w.window.viewAT->selectionModel()->isRowSelected(avery, {}));
    EXPECT_TRUE(rowImage(w, avery) != unselected) << "highlighted while the grid has the focus";

    // Clicking the start date field takes the focus away from the grid; the test itself does
    // nothing to the selection.
    QTest::mouseClick(w.window.edtStartDate, Qt::LeftButton);
    ASSERT_FALSE(w.window.viewAT->hasFocus());
    EXPECT_TRUE(rowImage(w, avery) == unselected) << "every cell, plain and banded, as before the click";
}

TEST_F(GridInWindow, HorizontalScrollBarFollowsTheWidthsAtEveryResize)
{
    RunningWindow w(folder->path());
    ResultsGridView *grid = w.window.grdAT;
    QHeaderView *header = grid->header();
    QScrollBar *bar = grid->horizontalScrollBar();
    const int height = w.window.height();
    // The columns overflow when their total width exceeds the view's viewport.
    const auto overflows = [&] { return header->length() > w.window.viewAT->viewport()->width(); };
    // The data, the footer on it and the bar (when shown) under that fill the grid without a gap.
    const auto stacked = [&] {
        const QRect view = w.window.viewAT->geometry();
        const QRect footer = grid->footer()->geometry();
        const int bottom = bar->isVisible() ? bar->geometry().bottom() : footer.bottom();
        return view.top() == grid->contentsRect().top() && view.bottom() + 1 == footer.top()
               && (!bar->isVisible() || footer.bottom() + 1 == bar->geometry().top())
               && bottom == grid->contentsRect().bottom();
    };
    // The layout follows a change through queued events: waits until `changed` and the bar agrees
    // with the widths and the parts are stacked again.
    const auto laidOut = [&](const std::function<bool()> &changed) {
        // qWaitFor keeps running events for up to 60000 ms until all three conditions hold. A
        // timeout is recorded as a failure without stopping the test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return changed() && bar->isVisible() == overflows() && stacked(); }, 60000));
    };
    const auto resizeWindow = [&](int width) {
        // The viewport width from before the resize lets the wait notice when the layout has
        // actually reacted.
        const int before = w.window.viewAT->viewport()->width();
        w.window.resize(w.window.scaled(width), height);
        laidOut([&] { return w.window.viewAT->viewport()->width() != before; });
    };

    // Widening the first column makes the columns overflow at the window's starting width.
    header->resizeSection(0, header->sectionSize(0) + w.window.scaled(60)); // "Prov ID" made wider
    // The widening needs no separate sign of change, so the wait is only on the bar and the
    // stacking.
    laidOut([] { return true; });
    ASSERT_TRUE(overflows());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(stacked());
    // At 600 the columns fit again, and the bar must hide.
    resizeWindow(600);
    ASSERT_FALSE(overflows());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(stacked());
    // At 459 the columns overflow once more.
    resizeWindow(459);
    ASSERT_TRUE(overflows());
    EXPECT_TRUE(bar->isVisible()) << "the columns no longer fit again";
    EXPECT_TRUE(stacked()) << "view " << w.window.viewAT->geometry().bottom() << ", footer "
                           << grid->footer()->geometry().top() << ", bar " << bar->geometry().top();
    // The grid's bar has the same range as the view's. At its end, the footer's first cell moves
    // left by that maximum.
    EXPECT_EQ(bar->maximum(), w.window.viewAT->horizontalScrollBar()->maximum());
    bar->setValue(bar->maximum());
    EXPECT_EQ(grid->footer()->cellRect(0).left(), -bar->maximum());
}

TEST_F(GridInWindow, TypingMovesNothingWhileTheKeysOfMovingStillWork)
{
    RunningWindow w(folder->path());
    QTableView *view = w.window.viewAT;
    const int avery = rowOf(w, QStringLiteral("Avery, MD"));
    // The key checks below count rows from Avery at row 0.
    ASSERT_EQ(avery, 0);
    clickRow(w, avery);
    // Z and o would reach Zoë's row if the view searched by typed letters; the current row must
    // stay put.
    QTest::keyClicks(view, QStringLiteral("Zo"));
    EXPECT_EQ(view->currentIndex().row(), avery) << "no search for the typed letters";
    // The long name, which begins with f, is in row 2; again nothing moves.
    QTest::keyClicks(view, QStringLiteral("f"));
    EXPECT_EQ(view->currentIndex().row(), avery);

    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), 1);
    // Ctrl+End goes to the last of the three rows and Ctrl+Home back to the first. End and Home
    // without Ctrl move along the row to the last and first columns.
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->currentIndex().row(), 2);
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->currentIndex().row(), 0);
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(view->currentIndex().column(), ResultsModel::columnOf(GridField::PctBilled));
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->currentIndex().column(), ResultsModel::columnOf(GridField::AddrId));
    // With only three rows, PageDown reaches the last row and PageUp the first.
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_EQ(view->currentIndex().row(), 2);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->currentIndex().row(), 1);
    QTest::keyClick(view, Qt::Key_PageUp);
    EXPECT_EQ(view->currentIndex().row(), 0);
}

TEST_F(GridInWindow, ALongNameIsClippedAtTheCellEdgeWithoutEllipsis)
{
    RunningWindow w(folder->path());
    QTableView *view = w.window.viewAT;
    QHeaderView *header = w.window.grdAT->header();
    const int name = ResultsModel::columnOf(GridField::SigName);
    const int row = rowOf(w, kLongName);
    ASSERT_GE(row, 0);
    // The name column's starting width. The assertion below shows it is too narrow for the long
    // name.
    const int narrow = header->sectionSize(name);
    ASSERT_GT(view->fontMetrics().horizontalAdvance(kLongName), narrow);

    const auto cellImage = [&](int width) {
        const QRect cell = view->visualRect(w.window.dsAT->index(row, name));
        // Left of the narrow cell's grid line: the same pixels whatever the column's width.
        return view->viewport()->grab().toImage().copy(cell.left(), cell.top(), width - 1, cell.height() - 1);
    };
    // Pixels of the narrow cell, without its right and bottom grid lines.
    const QImage clipped = cellImage(narrow);
    header->resizeSection(name, narrow * 4);
    QCoreApplication::processEvents();
    // Once the column is four times as wide, the same narrow span must have identical pixels. So
    // the narrow cell was clipped, not shortened with an ellipsis.
    EXPECT_TRUE(clipped == cellImage(narrow)) << "the narrow cell shows the start of the whole name, no ellipsis";
}

} // namespace inwindow
