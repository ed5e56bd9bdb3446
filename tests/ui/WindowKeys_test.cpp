// The window from the keyboard and while it is busy: the control that started a count gets the
// focus back, the grid's menu waits for the server and says why, Shift+F10 and the Menu key open
// it from anywhere, its entries' keys work, and a cancelled count says so. The new windows open
// beside the main one.
#include "PacedPractice.h"
#include "ReliabilitySupport.h"
#include "ui/BestWindowDialog.h"
#include "ui/DateField.h"
#include "ui/GridContextMenu.h"
#include "ui/ServerTaskRunner.h"
#include "ui/VisitsWindow.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QUrl>

#include <cmath>

#include <gtest/gtest.h>

using namespace bresolan;

using namespace reliability;

namespace {

constexpr int kPromptly = 5000;
// Only a hang exceeds it, on a loaded machine under the sanitizers.
constexpr int kHangGuard = 60000;

class WindowKeys : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<PracticeFolder>();
        createPacedPractice(folder->tcpName(), practiceWith(3));
    }
    static void TearDownTestSuite() { folder.reset(); }
    void TearDown() override { setPace(folder->tcpName(), 0); }

    static inline std::unique_ptr<PracticeFolder> folder;
};

TEST_F(WindowKeys, ACountKeepsTheFocusOffOtherButtonsAndTheMenuWaitsAndSaysWhy)
{
    RunningWindow w(folder->path());
    ASSERT_EQ(w.rows(), 3);
    int helpOpened = 0;
    w.window.setHelpOpener([&](const QUrl &) { return ++helpOpened, true; });

    // Space on Refresh starts a slow count; the focus waits, shown, on the overlay, not on Help.
    setPace(folder->tcpName(), kPaceSlow);
    w.window.btnRefresh->setFocus();
    QTest::keyClick(w.window.btnRefresh, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pacedCountRunning(folder->tcpName()); }, kHangGuard));
    ASSERT_TRUE(w.window.serverTasks().isBusy());
    QWidget *overlay = w.window.findChild<QWidget *>(QStringLiteral("serverTaskOverlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), overlay);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(helpOpened, 0);

    // The menu shows what the server is doing; its server entries wait.
    emit w.window.viewAT->customContextMenuRequested(QPoint(5, 5));
    GridContextMenu *menu = w.window.mnuGrid;
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->actBusyNote->isVisible());
    EXPECT_TRUE(menu->actBusyNote->text().contains("Counting visits")) << menu->actBusyNote->text().toStdString();
    EXPECT_EQ(menu->font(), w.window.font());
    for (QAction *action : {menu->entry(u"actShowVisits"), menu->entry(u"actShowAllVisits"), menu->entry(u"actFindBestWindow"),
                            menu->entry(u"actSaveAuditPack"), menu->entry(u"actVerifyAuditPack")})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    menu->hide();
    EXPECT_FALSE(menu->actBusyNote->isVisible());
    w.window.activateWindow(); // the desktop does this when a popup closes
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));

    // An entry's key meanwhile starts nothing, and the overlay says so.
    QTest::keyClick(&w.window, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(w.window.bestWindowDialog(), nullptr);
    EXPECT_TRUE(w.window.serverTasks().overlayText().contains("Find Best Window did not start"))
        << w.window.serverTasks().overlayText().toStdString();

    // Esc cancels: the grid says the count was cancelled, and Refresh has the focus again.
    QTest::keyClick(&w.window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, kPromptly));
    EXPECT_EQ(w.window.focusWidget(), w.window.btnRefresh);
    EXPECT_EQ(w.rows(), 0);
    EXPECT_TRUE(w.window.grdAT->emptyText().contains("cancelled")) << w.window.grdAT->emptyText().toStdString();
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();

    // The next refresh: the rows, the ordinary empty text, the focus still on Refresh.
    setPace(folder->tcpName(), 0);
    QTest::keyClick(w.window.btnRefresh, Qt::Key_Space);
    ASSERT_TRUE(windowtest::waitForServer(w.window));
    EXPECT_EQ(w.rows(), 3);
    EXPECT_EQ(w.window.grdAT->emptyText(), ResultsGridView::noDataText());
    EXPECT_EQ(w.window.focusWidget(), w.window.btnRefresh);
    EXPECT_FALSE(w.window.grdAT->isDimmed());
    EXPECT_EQ(helpOpened, 0);
}

TEST_F(WindowKeys, ShiftF10AndTheMenuKeyOpenTheMenuFromAnywhereAndItsEntriesHaveKeys)
{
    RunningWindow w(folder->path());
    ASSERT_EQ(w.rows(), 3);
    GridContextMenu *menu = w.window.mnuGrid;

    // Each entry's key is shown in the menu and works anywhere in the window.
    const struct
    {
        QAction *action;
        const char *keys;
    } keys[] = {{menu->entry(u"actShowVisits"), "Ctrl+D"},
                {menu->entry(u"actShowAllVisits"), "Ctrl+Shift+D"},
                {menu->entry(u"actFindBestWindow"), "Ctrl+B"},
                {menu->entry(u"actSaveAuditPack"), "Ctrl+Shift+S"},
                {menu->entry(u"actVerifyAuditPack"), "Ctrl+Shift+V"}};
    for (const auto &entry : keys) {
        EXPECT_EQ(entry.action->shortcut(), QKeySequence(QString::fromLatin1(entry.keys))) << entry.keys;
        EXPECT_TRUE(entry.action->isShortcutVisibleInContextMenu()) << entry.keys;
        EXPECT_TRUE(w.window.actions().contains(entry.action)) << entry.keys;
    }

    // No row clicked, the focus in a date field: the first row is current from the start, and
    // Shift+F10 opens the menu on it.
    ASSERT_EQ(w.window.viewAT->currentIndex().row(), 0);
    EXPECT_TRUE(menu->entry(u"actShowVisits")->isEnabled());
    w.window.edtStartDate->setFocus();
    QTest::keyClick(w.window.edtStartDate, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(w.window.viewAT->currentIndex().row(), 0);
    EXPECT_EQ(menu->activeAction(), menu->entry(u"actShowVisits"));
    EXPECT_TRUE(menu->entry(u"actShowVisits")->isEnabled());
    menu->hide();
    EXPECT_EQ(QApplication::focusWidget(), w.window.edtStartDate) << "the focus is back where the menu was asked for";
    // Each entry has a letter of its own.
    const windowtest::Mnemonics letters = windowtest::mnemonicsOf(menu, menu->actions());
    EXPECT_TRUE(letters.repeated.isEmpty()) << letters.repeated.join(", ").toStdString();
    EXPECT_TRUE(letters.without.isEmpty()) << letters.without.join(", ").toStdString();

    // The Menu key from a button.
    w.window.btnRefresh->setFocus();
    QTest::keyClick(w.window.btnRefresh, Qt::Key_Menu);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    // Ctrl+D: the current row's visits; Ctrl+B: the best-window dialog, beside the window.
    w.window.btnRefresh->setFocus();
    QTest::keyClick(w.window.btnRefresh, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(windowtest::waitForServer(w.window));
    QCoreApplication::processEvents();
    const auto visits = w.window.findChildren<VisitsWindow *>();
    ASSERT_EQ(visits.size(), 1);
    EXPECT_EQ(visits.first()->windowTitle(), "Visits - Provider 1, MD");
    delete visits.first();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    EXPECT_EQ(QApplication::focusWidget(), w.window.btnRefresh) << "back, shown, where Ctrl+D was pressed";
    EXPECT_TRUE(w.window.testAttribute(Qt::WA_KeyboardFocusChange));
    QTest::keyClick(&w.window, Qt::Key_B, Qt::ControlModifier);
    ASSERT_NE(w.window.bestWindowDialog(), nullptr);
    EXPECT_TRUE(w.window.bestWindowDialog()->isVisible());
    ASSERT_TRUE(windowtest::waitForServer(w.window));
    EXPECT_EQ(w.window.bestWindowDialog()->windowTitle(), GridContextMenu::plainText(menu->entry(u"actFindBestWindow")->text()));
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
}

TEST_F(WindowKeys, EscStopsAFindAndAVisitListWhichOpenNothingAndTheFocusComesBack)
{
    RunningWindow w(folder->path());
    ASSERT_EQ(w.rows(), 3);

    // Find Best Window from the end date: the dialog opens and finds at once, slowly.
    w.window.edtEndDate->setFocus(Qt::TabFocusReason);
    setPace(folder->tcpName(), kPaceSlow);
    QTest::keyClick(w.window.edtEndDate, Qt::Key_B, Qt::ControlModifier);
    BestWindowDialog *dialog = w.window.bestWindowDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    ASSERT_TRUE(dialog->isFinding());
    const QString spanStart = dialog->edtSpanStart->text();

    // Esc in Length stops the search; the dialog stays with its inputs and says so.
    dialog->spnDays->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->spnDays, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, kHangGuard));
    EXPECT_FALSE(dialog->isFinding());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->lblStatus->text().startsWith("Cancelled")) << dialog->lblStatus->text().toStdString();
    EXPECT_EQ(dialog->tblWindows->rowCount(), 0);
    EXPECT_EQ(dialog->edtSpanStart->text(), spanStart);

    // A second Esc closes it, and the focus is back, shown, in the end date.
    QTest::keyClick(dialog->spnDays, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w.window.edtEndDate; }, kHangGuard));
    EXPECT_TRUE(w.window.testAttribute(Qt::WA_KeyboardFocusChange));

    // Esc while the visits are listed: no window opens, a notice says so, and Refresh keeps the focus.
    w.window.viewAT->setCurrentIndex(w.window.dsAT->index(1, 0));
    w.window.btnRefresh->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.window.btnRefresh, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(w.window.serverTasks().isBusy());
    QTest::keyClick(&w.window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.serverTasks().isBusy(); }, kHangGuard));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.window.findChildren<VisitsWindow *>().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), w.window.btnRefresh);
    EXPECT_EQ(w.dialogs.shown, QStringList{"message over Bresolan: Listing the visits was cancelled: no Visits window was opened."});
}

// Where a window opens beside its anchor, on the screen the tests run on.
TEST(WindowPlacement, OpensBesideTheAnchorWhereTheScreenHasRoom)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize window(screen.width() / 4, screen.height() / 4);
    const struct
    {
        const char *what;
        QRect anchor;
        QPoint expected;
    } cases[] = {
        {"room on the right", QRect(screen.topLeft(), screen.size() / 2), QPoint(screen.left() + screen.width() / 2, screen.top())},
        {"only on the left",
         QRect(screen.right() + 1 - screen.width() / 2, screen.top() + 10, screen.width() / 2, screen.height() / 2),
         QPoint(screen.right() + 1 - screen.width() / 2 - window.width(), screen.top() + 10)},
        {"only below", QRect(screen.left(), screen.top(), screen.width(), screen.height() / 2),
         QPoint(screen.left(), screen.top() + screen.height() / 2)},
        {"only above", QRect(screen.left(), screen.bottom() + 1 - screen.height() / 2, screen.width(), screen.height() / 2),
         QPoint(screen.left(), screen.bottom() + 1 - screen.height() / 2 - window.height())},
        {"nowhere: where it covers the least (the bottom edge)",
         QRect(screen.left(), screen.top(), screen.width(), screen.height() * 7 / 8),
         QPoint(screen.left(), screen.bottom() + 1 - window.height())},
    };
    // At a fractional scale (1.5) the anchor's frame comes back rounded by up to a pixel.
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const int slack = ratio == std::floor(ratio) ? 0 : 1;
    for (const auto &c : cases) {
        QWidget anchor;
        anchor.setGeometry(c.anchor);
        QWidget placed;
        placed.resize(window);
        placeBeside(&placed, &anchor);
        EXPECT_LE((placed.pos() - c.expected).manhattanLength(), slack) << c.what << ": at " << placed.pos().x() << ','
                                                                        << placed.pos().y();
        EXPECT_TRUE(screen.contains(QRect(placed.pos(), window))) << c.what;
    }

    // Too big for every side: where allowed, it becomes smaller, down to its smallest size, to
    // fit the first side with room for that (here the right).
    QWidget anchor;
    anchor.setGeometry(QRect(screen.topLeft(), QSize(screen.width() * 3 / 4, screen.height() * 3 / 4)));
    for (const FitRoom fit : {FitRoom::Keep, FitRoom::Shrink}) {
        QWidget placed;
        placed.setMinimumSize(screen.width() / 5, screen.height() / 5);
        placed.resize(screen.width() / 2, screen.height() / 2);
        placeBeside(&placed, &anchor, fit);
        EXPECT_TRUE(screen.contains(placed.geometry()));
        EXPECT_EQ(placed.geometry().intersects(anchor.geometry()), fit == FitRoom::Keep);
        if (fit == FitRoom::Shrink) {
            EXPECT_EQ(placed.geometry(), QRect(anchor.geometry().right() + 1, screen.top(),
                                               screen.right() - anchor.geometry().right(), screen.height() / 2));
        }
    }
}

} // namespace
