// The window from the keyboard alone and through the accessibility tree: the window's commands
// work from the date fields, a provider is current (and shown) from the first rows on, keys move
// it from anywhere without making the grid a tab stop, and what a screen reader reads (names,
// roles, labels, the share cells' exact share and band, the footer's totals, the focused row).
#include "ReliabilitySupport.h"
#include "ui/DateField.h"
#include "ui/GridContextMenu.h"
#include "ui/SpreadsheetExporter.h"
#include "ui/VisitsWindow.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>

#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace bresolan;
using namespace reliability;

namespace {

constexpr int kProviders = 21;

class WindowAccess : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<PracticeFolder>();
        folder->createPractice(practiceWith(kProviders));
    }
    static void TearDownTestSuite() { folder.reset(); }

    static inline std::unique_ptr<PracticeFolder> folder;
};

bool rowShown(TfrmDatabaseUpdate &window, int row)
{
    const QRect cell = window.viewAT->visualRect(window.dsAT->index(row, 0));
    return window.viewAT->viewport()->rect().contains(cell.center());
}

QAccessibleInterface *accessible(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(iface, nullptr) << object->objectName().toStdString();
    return iface;
}

TEST_F(WindowAccess, TheWindowsCommandsWinOverTheDateFieldsAndAProviderIsAlwaysCurrent)
{
    RunningWindow w(folder->path());
    ASSERT_EQ(w.rows(), kProviders);
    // Rows show: the first is current and selected, without the grid taking the focus.
    EXPECT_EQ(w.window.grdAT->currentRow(), 0);
    EXPECT_TRUE(w.window.viewAT->selectionModel()->isRowSelected(0));
    EXPECT_TRUE(rowShown(w.window, 0));
    EXPECT_FALSE(w.window.viewAT->hasFocus());

    // Ctrl+D in the start date, its text selected: the visits open, the date stays.
    w.window.edtStartDate->setFocus(Qt::TabFocusReason);
    w.window.edtStartDate->selectAll();
    const QString start = w.window.edtStartDate->text();
    QTest::keyClick(w.window.edtStartDate, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(w.window.edtStartDate->text(), start);
    ASSERT_TRUE(windowtest::waitForServer(w.window));
    QCoreApplication::processEvents();
    auto visits = w.window.findChildren<VisitsWindow *>();
    ASSERT_EQ(visits.size(), 1);
    EXPECT_EQ(visits.first()->windowTitle(), "Visits - Provider 1, MD");
    delete visits.first();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));

    // The field's own keys still edit it.
    w.window.edtEndDate->setFocus(Qt::TabFocusReason);
    w.window.edtEndDate->setCursorPosition(0);
    QTest::keyClick(w.window.edtEndDate, Qt::Key_Delete);
    EXPECT_EQ(w.window.edtEndDate->text(), "2/31/2010");

    // After a refresh the first row is current again.
    w.window.grdAT->moveCurrentRow(ResultsGridView::Move::Last);
    w.window.edtEndDate->setText("12/31/2010");
    w.refresh();
    EXPECT_EQ(w.window.grdAT->currentRow(), 0);
    EXPECT_TRUE(rowShown(w.window, 0));
}

TEST_F(WindowAccess, KeysMoveTheCurrentProviderFromAnywhereAndKeepItShown)
{
    RunningWindow w(folder->path());
    ASSERT_EQ(w.rows(), kProviders);
    ASSERT_FALSE(rowShown(w.window, kProviders - 1)) << "the window is too tall for this test";

    const int page = w.window.viewAT->viewport()->height() / w.window.viewAT->verticalHeader()->defaultSectionSize() - 1;
    const struct
    {
        QWidget *from;
        Qt::Key key;
        int expectedRow;
    } moves[] = {
        {w.window.edtStartDate, Qt::Key_End, kProviders - 1},
        {w.window.btnHelp, Qt::Key_Home, 0},
        {w.window.edtEndDate, Qt::Key_Down, 1},
        {w.window.btnRefresh, Qt::Key_PageDown, 1 + page},
        {w.window.viewAT, Qt::Key_Up, page},
        {w.window.bExport, Qt::Key_PageUp, 0},
        {w.window.edtEndDate, Qt::Key_Up, 0}, // stays on the first
    };
    for (const auto &m : moves) {
        SCOPED_TRACE(testing::Message() << m.from->objectName().toStdString() << " key " << m.key);
        m.from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m.from, m.key, Qt::ControlModifier);
        EXPECT_EQ(w.window.grdAT->currentRow(), m.expectedRow);
        EXPECT_TRUE(rowShown(w.window, m.expectedRow));
        EXPECT_TRUE(w.window.viewAT->selectionModel()->isRowSelected(m.expectedRow));
        // The grid has the focus now, so the row shows in the selection colours.
        EXPECT_TRUE(w.window.viewAT->hasFocus());
    }

    // The grid is still no tab stop, and the tab order is as it was.
    EXPECT_EQ(w.window.viewAT->focusPolicy(), Qt::ClickFocus);
    QStringList order;
    w.window.edtStartDate->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 6; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order.join(' '), "edtStartDate edtEndDate btnRefresh bPrintGrid bExport btnHelp");

    // Shift+F10 and then "Show Visits..." mean the provider moved to, which is in view.
    w.window.edtStartDate->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.window.edtStartDate, Qt::Key_End, Qt::ControlModifier);
    w.window.edtStartDate->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.window.edtStartDate, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(w.window.mnuGrid->isVisible());
    EXPECT_TRUE(rowShown(w.window, kProviders - 1));
    w.window.mnuGrid->hide();

    // Ctrl+I: the current row's exact shares, as a tooltip a keyboard user can bring up.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.window.edtStartDate->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.window.edtStartDate, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains("1 of 1 visit = 100.000 %")) << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains("100.000 %, 30 % or more")) << QToolTip::text().toStdString();
    EXPECT_EQ(w.window.edtStartDate->text(), "10/1/2010");
}

// What a screen reader reads, walked through Qt's accessibility interfaces in the process.
TEST_F(WindowAccess, TheTreeNamesEveryControlAndReadsSharesTotalsAndTheCurrentRow)
{
    RunningWindow w(folder->path());
    ASSERT_EQ(w.rows(), kProviders);
    TfrmDatabaseUpdate &win = w.window;

    const struct
    {
        QObject *object;
        QAccessible::Role role;
        const char *name;
    } controls[] = {
        {&win, QAccessible::Window, "Bresolan"},
        {win.edtStartDate, QAccessible::EditableText, "Start date"},
        {win.edtEndDate, QAccessible::EditableText, "End date"},
        {win.edtStartDate->dropDownButton(), QAccessible::Button, "Open calendar"},
        {win.btnRefresh, QAccessible::Button, "Refresh"},
        {win.bPrintGrid, QAccessible::Button, "Print"},
        {win.bExport, QAccessible::Button, "Export"},
        {win.btnHelp, QAccessible::Button, "Help"},
        {win.grdAT, QAccessible::Grouping, "Results"},
        {win.viewAT, QAccessible::Table, "Visits by provider"},
        {win.grdAT->footer(), QAccessible::Grouping, "Totals"},
    };
    for (const auto &c : controls) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface *iface = accessible(c.object);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name));
    }

    // The labels lead to their fields.
    for (const auto &[label, field] : {std::pair<QLabel *, QWidget *>{win.lblDateRange, win.edtStartDate},
                                       std::pair<QLabel *, QWidget *>{win.lblTo, win.edtEndDate}}) {
        const auto relations = accessible(field)->relations(QAccessible::Label);
        ASSERT_EQ(relations.size(), 1) << label->text().toStdString();
        EXPECT_EQ(relations.first().first->object(), label);
    }

    // The table: headers, rows headed by their provider, share cells with their band in words.
    QAccessibleTableInterface *table = accessible(win.viewAT)->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), kProviders);
    EXPECT_EQ(table->columnCount(), 8);
    const int pctRender = ResultsModel::columnOf(GridField::PctRender);
    const struct
    {
        int row;
        int column;
        const char *name;
        const char *description;
    } cells[] = {
        {3, pctRender, "25.0%", "25.000 %, under 30 %"},        // provider 4: 1 of 4
        {2, pctRender, "33.3%", "33.333 %, 30 % or more"},      // provider 3: 1 of 3
        {4, ResultsModel::columnOf(GridField::PctBilled), "20.0%", "20.000 %, under 30 %"},
        {4, ResultsModel::columnOf(GridField::TotalRender), "5", ""},
    };
    for (const auto &c : cells) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        QAccessibleInterface *cell = table->cellAt(c.row, c.column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(cell->text(QAccessible::Description), QString::fromUtf8(c.description));
        QAccessibleTableCellInterface *tableCell = cell->tableCellInterface();
        ASSERT_NE(tableCell, nullptr);
        // Qt hands these header cells out unregistered: the caller owns them, and frees them
        // through the cache (their destructor is not public).
        const QList<QAccessibleInterface *> headers = tableCell->columnHeaderCells();
        const auto freeHeaders = qScopeGuard([&headers] {
            for (QAccessibleInterface *header : headers)
                QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(header));
        });
        ASSERT_EQ(headers.size(), 1);
        EXPECT_EQ(headers.first()->text(QAccessible::Name), win.dsAT->headerData(c.column, Qt::Horizontal).toString());
    }
    EXPECT_EQ(win.dsAT->headerData(3, Qt::Vertical).toString(), "4 Provider 4, MD");

    // The footer's figures, in the columns' order, the shares with their exact value.
    QAccessibleInterface *footer = accessible(win.grdAT->footer());
    QStringList figures;
    for (int i = 0; i < footer->childCount(); ++i) {
        QAccessibleInterface *figure = footer->child(i);
        ASSERT_NE(figure, nullptr);
        EXPECT_EQ(figure->role(), QAccessible::StaticText);
        EXPECT_EQ(footer->indexOfChild(figure), i);
        figures << figure->text(QAccessible::Name);
    }
    EXPECT_EQ(figures.join(" | ").toStdString(), "Total Render: 31 | MCD Render: 21 | % MCD Render: 67.7% | "
                                                 "Total Billed: 31 | MCD Billed: 21 | % MCD Billed: 67.7%");
    EXPECT_EQ(footer->child(2)->text(QAccessible::Description).toStdString(), "21 of 31 visits = 67.742 %");

    // The provider the keys move to is the focused and selected cell of the table.
    win.edtStartDate->setFocus(Qt::TabFocusReason);
    QTest::keyClick(win.edtStartDate, Qt::Key_End, Qt::ControlModifier);
    QAccessibleInterface *last = table->cellAt(kProviders - 1, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->state().focused);
    EXPECT_TRUE(last->state().selected);
    EXPECT_EQ(table->selectedRows(), QList<int>{kProviders - 1});
    EXPECT_FALSE(table->cellAt(0, 0)->state().selected);

    // What the data area shows besides rows is in the tree too: old rows out of date while a
    // count runs, the words of an empty grid; the overlay is a live line read as an alert.
    EXPECT_EQ(accessible(win.viewAT)->text(QAccessible::Description), "");
    win.grdAT->setDimmed(true);
    EXPECT_TRUE(accessible(win.viewAT)->text(QAccessible::Description).startsWith("Out of date"));
    win.grdAT->setDimmed(false);
    win.edtStartDate->clear();
    w.refresh();
    ASSERT_EQ(w.rows(), 0);
    EXPECT_EQ(accessible(win.viewAT)->text(QAccessible::Description), ResultsGridView::noDataText());
    EXPECT_EQ(footer->childCount(), 0);
    auto *overlay = win.grdAT->findChild<QLabel *>(QStringLiteral("serverTaskOverlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(accessible(overlay)->role(), QAccessible::AlertMessage);

    // An export that succeeded is said where nothing on screen says it: a live line that takes
    // no room; the status bar stays empty.
    QTemporaryDir out;
    const QString csv = out.filePath(QStringLiteral("grid.csv"));
    win.setSaveDialog([&](QWidget *, const SaveDialogRequest &) { return SaveDialogAnswer{true, csv, 2}; });
    win.bExportClick();
    ASSERT_TRUE(QFileInfo::exists(csv));
    auto *said = win.findChild<QLabel *>(QStringLiteral("liveAnnouncement"));
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(accessible(said)->role(), QAccessible::AlertMessage);
    EXPECT_EQ(accessible(said)->text(QAccessible::Name), "Exported to " + csv);
    EXPECT_TRUE(said->size().isEmpty());
    EXPECT_TRUE(win.statusBar->currentMessage().isEmpty());
}

} // namespace
