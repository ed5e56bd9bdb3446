// The Visits window from the real window against the test server: double-click, Enter and the
// grid's context menu open it for the grid's date range; its summary, lines, filter and Save.
#include "audit/VisitCsv.h"
#include "audit/VisitListQuery.h"
#include "CountingPractice.h"
#include "PracticeFixture.h"
#include "ReliabilitySupport.h"
#include "ui/GridContextMenu.h"
#include "ui/qelUpdater.h"
#include "ui/ResultsModel.h"
#include "ui/VisitsModel.h"
#include "ui/VisitsWindow.h"
#include "WindowTestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include "ui/DateField.h"
#include <QTableView>
#include <QTemporaryDir>


#include <gtest/gtest.h>

using namespace bresolan;

namespace {

using reliability::PracticeFolder;
using reliability::RunningWindow;

// The practice database is built once per suite from countingPractice() in a shared folder. Each
// test starts its own RunningWindow over it, so tests share the data but no window state.
class VisitsWindowTest : public testing::Test
{
protected:
    // Runs once before the first test; data keeps the rows the expectations are counted from.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<PracticeFolder>();
        data = countingPractice();
        folder->createPractice(data);
    }
    // Drops the shared folder after the last test of the suite.
    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override
    {
        // A new running window per test. It must show at least two grid rows, because some tests
        // use the second one.
        running = std::make_unique<RunningWindow>(folder->path());
        window = &running->window;
        ASSERT_GT(window->dsAT->rowCount(), 1);
    }

    // Finds the visible grid row holding provider addrId by a linear scan, following the grid's
    // current order; returns -1 if that provider is not shown.
    int rowOf(int addrId) const
    {
        for (int r = 0; r < window->dsAT->rowCount(); ++r)
            if (window->dsAT->table().visibleRow(r).addrId == addrId)
                return r;
        return -1;
    }

    // Waits for the list to be read and returns the window it opened.
    VisitsWindow *openedWindow()
    {
        // Waits for the window's server work to finish, then lets queued events run so the new
        // VisitsWindow exists as a child. Exactly one is expected; otherwise nullptr is returned
        // so the caller's ASSERT_NE stops the test.
        EXPECT_TRUE(windowtest::waitForServer(*window));
        QCoreApplication::processEvents();
        const auto windows = window->findChildren<VisitsWindow *>();
        EXPECT_EQ(windows.size(), 1);
        return windows.isEmpty() ? nullptr : windows.first();
    }

    // The lines the list must hold for one provider in the default range, from the rows.
    struct Expected
    {
        // lines counts rows the provider billed or rendered, or both; billed, rendered and
        // medicaid each count their own rows.
        int lines = 0, rendered = 0, billed = 0, medicaid = 0;
    };
    // Counted from the fixture, independent of the window's query. A row both billed and rendered
    // by the provider adds 1 to lines, billed and rendered. A row only rendered adds 1 to lines
    // and rendered.
    static Expected expectedLines(int addrId)
    {
        Expected e;
        // The grid's default range, which the window uses without a refresh.
        const QDate start(2010, 10, 1), end(2010, 12, 31);
        for (const TransactionRow &row : data.transactions) {
            if (!countedInRange(row, SchemaVariant::Dialect3Date, start, end))
                continue;
            const bool billed = row.billedBy == addrId, rendered = row.renderedBy == addrId;
            if (!billed && !rendered)
                continue;
            ++e.lines;
            e.billed += billed;
            e.rendered += rendered;
            // The bool adds 0 or 1 to the count.
            e.medicaid += isMedicaidRow(data, row);
        }
        return e;
    }

    // static inline so SetUpTestSuite can fill them before any test object exists.
    static inline std::unique_ptr<PracticeFolder> folder;
    static inline PracticeData data;
    std::unique_ptr<RunningWindow> running;
    // Points into running, so it is only valid while running lives.
    TfrmDatabaseUpdate *window = nullptr;
};

TEST_F(VisitsWindowTest, DoubleClickOpensTheProvidersListWithTheGridsFiguresAndAFilter)
{
    const int row = rowOf(1);
    ASSERT_GE(row, 0);
    const VisitRow provider = window->dsAT->table().visibleRow(row);
    // A cell in column 1 of that row; it must lie inside the viewport so the clicks land on it.
    const QRect cell = window->viewAT->visualRect(window->dsAT->index(row, 1));
    ASSERT_TRUE(window->viewAT->viewport()->rect().contains(cell.center()));
    // The single click selects the row first; the double-click on it then opens the list.
    QTest::mouseClick(window->viewAT->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(window->viewAT->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    VisitsWindow *visits = openedWindow();
    ASSERT_NE(visits, nullptr);
    EXPECT_TRUE(running->dialogs.shown.isEmpty()) << running->dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(visits->windowTitle(), "Visits - " + provider.sigName);
    EXPECT_FALSE(visits->isModal());

    // The summary shows the grid's texts; the shares carry the grid's band and the exact share.
    const QStringList gridTexts = {QString::number(provider.totalRender), QString::number(provider.mcRender),
                                   shareDisplayText(provider.pctRender, QLatin1Char('.')),
                                   QString::number(provider.totalBilled), QString::number(provider.mcBilled),
                                   shareDisplayText(provider.pctBilled, QLatin1Char('.'))};
    // Labels 0 to 5 are, in order: rendered total, Medicaid rendered, rendered share, billed
    // total, Medicaid billed, billed share.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(visits->summaryLabel(i)->text(), gridTexts[i]) << i;
    // The billed share is styled in its band's colour, and its tooltip spells out the count behind
    // it.
    EXPECT_TRUE(visits->summaryLabel(5)->styleSheet().contains(bandColour(shareBand(provider.pctBilled)).name()));
    EXPECT_TRUE(visits->summaryLabel(5)->toolTip().startsWith(
        QStringLiteral("%1 of %2 visits = ").arg(provider.mcBilled).arg(provider.totalBilled)));
    EXPECT_TRUE(visits->mismatchNote()->isHidden()) << visits->mismatchNote()->text().toStdString();

    // The lines, counted from the fixture's rows; then the filter.
    const Expected expected = expectedLines(1);
    // Provider 1 must have lines it rendered but did not bill, so the Billed filter differs from
    // All.
    ASSERT_GT(expected.lines, expected.billed);
    VisitsModel *model = visits->model();
    // Fatal mode aborts on any model rule the filter and sort changes below might break.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->rowCount(), expected.lines);
    // The list agrees with the grid's billed and rendered totals.
    EXPECT_EQ(expected.billed, provider.totalBilled);
    EXPECT_EQ(expected.rendered, provider.totalRender);
    // Each filter choice with the lines it must leave; All comes last, so the model ends
    // unfiltered.
    const struct
    {
        const char *choice;
        int lines;
    } filters[] = {{"Rendered", expected.rendered}, {"Billed", expected.billed},
                   {"Medicaid only", expected.medicaid}, {"All", expected.lines}};
    for (const auto &f : filters) {
        visits->filterBox()->setCurrentText(QString::fromLatin1(f.choice));
        EXPECT_EQ(model->rowCount(), f.lines) << f.choice;
    }
    visits->filterBox()->setCurrentText(QStringLiteral("Medicaid only"));
    // Column 4 is Medicaid (see the headers below); under this filter no line may read No.
    for (int r = 0; r < model->rowCount(); ++r)
        EXPECT_NE(model->data(model->index(r, 4)).toString(), "No");

    // Sorting by a header: descending Prov ID keeps every line; dates in order by "date1".
    visits->filterBox()->setCurrentText(QStringLiteral("All"));
    const QStringList headers = [&] {
        QStringList h;
        for (int c = 0; c < model->columnCount(); ++c)
            h << model->headerData(c, Qt::Horizontal).toString();
        return h;
    }();
    EXPECT_EQ(headers.mid(0, 5), QStringList({"Prov ID", "Provider Name", "Billed", "Rendered", "Medicaid"}));
    // date1 is found by a case-insensitive header match and must come after the five fixed
    // columns.
    const int date1 = int(headers.indexOf(QRegularExpression("(?i)^date1$")));
    ASSERT_GE(date1, 5);
    visits->view()->sortByColumn(date1, Qt::DescendingOrder);
    EXPECT_EQ(model->rowCount(), expected.lines);
    // Adjacent lines are compared as text, so the check relies on this column's text sorting the
    // same way as its dates.
    for (int r = 1; r < model->rowCount(); ++r)
        EXPECT_GE(model->data(model->index(r - 1, date1)).toString(), model->data(model->index(r, date1)).toString());
    visits->close();
}

TEST_F(VisitsWindowTest, EnterAndTheMenuOpenItAndSaveWritesWhatTheReportWrites)
{
    const int row = rowOf(2);
    ASSERT_GE(row, 0);
    window->viewAT->setFocus();
    window->viewAT->setCurrentIndex(window->dsAT->index(row, 0));
    // Return on the grid's current row opens that provider's list.
    QTest::keyClick(window->viewAT, Qt::Key_Return);
    VisitsWindow *visits = openedWindow();
    ASSERT_NE(visits, nullptr);
    EXPECT_EQ(visits->model()->rowCount(), expectedLines(2).lines);

    // Save: the same bytes as the report's visit list for this provider.
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("chosen.csv"));
    // The dialog is set on the main window, which hands it to the windows it opens. The open list
    // is therefore deleted and a new one opened after setting it.
    window->setSaveDialog([&](QWidget *, const SaveDialogRequest &) { return SaveDialogAnswer{true, path, 1}; });
    delete visits;
    window->viewAT->setCurrentIndex(window->dsAT->index(row, 0));
    // The grid's context menu entry acts on the current row, set again just above.
    window->mnuGrid->entry(u"actShowVisits")->trigger();
    visits = openedWindow();
    ASSERT_NE(visits, nullptr);
    visits->btnSaveClick();
    EXPECT_TRUE(running->dialogs.shown.isEmpty()) << running->dialogs.shown.join('\n').toStdString();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray expected;
    {
        // The expected bytes come from VisitListQuery and VisitCsvWriter on a separate connection
        // to the same database. They cover this provider over the default range, with each date at
        // midnight.
        const VisitRow &provider = window->dsAT->table().visibleRow(row);
        DatabaseConnection connection;
        connection.setDatabaseName(folder->tcpName());
        VisitListQuery list(connection);
        list.prepare();
        // The writer's sink appends to expected; flush writes out anything still held before the
        // comparison.
        VisitCsvWriter writer([&](QByteArrayView bytes) { expected += bytes; }, list.columnNames());
        list.read(QDateTime(QDate(2010, 10, 1), QTime(0, 0)), QDateTime(QDate(2010, 12, 31), QTime(0, 0)),
                  {{provider.addrId, provider.sigName}}, [&](const VisitLine &line) { writer.add(line); });
        writer.flush();
    }
    EXPECT_EQ(saved.readAll(), expected);
    // One CRLF per line plus one for the header line.
    EXPECT_EQ(expected.count("\r\n"), expectedLines(2).lines + 1);
    delete visits;

    // Every visible row's visits, in the grid's order.
    window->mnuGrid->entry(u"actShowAllVisits")->trigger();
    visits = openedWindow();
    ASSERT_NE(visits, nullptr);
    EXPECT_EQ(visits->windowTitle(), "Visits - All Providers");
    int lines = 0;
    QList<int> order;
    // The expected order is the grid's visible order, skipping providers with no lines, since they
    // add nothing to the list.
    for (int r = 0; r < window->dsAT->rowCount(); ++r) {
        const int id = window->dsAT->table().visibleRow(r).addrId;
        lines += expectedLines(id).lines;
        if (expectedLines(id).lines > 0)
            order << id;
    }
    EXPECT_EQ(visits->model()->rowCount(), lines);
    QList<int> listed;
    // Collapses consecutive equal IDs into runs. Matching order shows each provider's lines are
    // together and in grid order.
    for (int r = 0; r < visits->model()->rowCount(); ++r) {
        const int id = visits->model()->data(visits->model()->index(r, 0)).toInt();
        if (listed.isEmpty() || listed.last() != id)
            listed << id;
    }
    EXPECT_EQ(listed, order);
    EXPECT_TRUE(visits->mismatchNote()->isHidden());
    delete visits;
}

TEST_F(VisitsWindowTest, AnotherProviderIsChosenFromTheKeyboardAndEachKeyIsItsOwn)
{
    ASSERT_GE(window->dsAT->rowCount(), 2);
    // Ctrl+D from Refresh: the current row's visits, with the focus shown in the list.
    window->viewAT->setCurrentIndex(window->dsAT->index(0, 0));
    // Focus is on Refresh with a Tab reason; Ctrl+D there acts on the grid's current row, row 0.
    window->btnRefresh->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->btnRefresh, Qt::Key_D, Qt::ControlModifier);
    QPointer<VisitsWindow> visits = openedWindow();
    ASSERT_NE(visits, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(visits));
    EXPECT_EQ(QApplication::focusWidget(), visits->view());
    // The attribute means the focus is shown as after keyboard navigation.
    EXPECT_TRUE(visits->testAttribute(Qt::WA_KeyboardFocusChange));
    const windowtest::Mnemonics letters = windowtest::mnemonicsOf(visits);
    EXPECT_TRUE(letters.repeated.isEmpty()) << letters.repeated.join(", ").toStdString();
    EXPECT_TRUE(letters.without.isEmpty()) << letters.without.join(", ").toStdString();
    EXPECT_TRUE(letters.noBuddy.isEmpty()) << letters.noBuddy.join(", ").toStdString();

    // Alt+P: the provider selector, at the row the command came from; the grid's rows, then all.
    QComboBox *providers = visits->providerBox();
    QTest::keyClick(visits, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), providers);
    // One entry per grid row plus "All Providers" last; index 0 matches grid row 0, where the
    // command came from.
    ASSERT_EQ(providers->count(), window->dsAT->rowCount() + 1);
    EXPECT_EQ(providers->currentIndex(), 0);
    EXPECT_EQ(providers->itemText(providers->count() - 1), "All Providers");

    // Down opens its list and lists nothing yet; Enter there lists the provider chosen, in a
    // window in this one's place.
    const QRect place = visits->geometry();
    QTest::keyClick(providers, Qt::Key_Down);
    ASSERT_TRUE(providers->view()->isVisible());
    // Only opening the drop-down list must not start any server work.
    EXPECT_FALSE(window->serverTasks().isBusy());
    providers->view()->setCurrentIndex(providers->model()->index(1, 0));
    QTest::keyClick(providers->view(), Qt::Key_Return);
    // The old window must be gone and the server idle, within 60 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visits.isNull() && !window->serverTasks().isBusy(); }, 60000));
    const auto windows = window->findChildren<VisitsWindow *>();
    ASSERT_EQ(windows.size(), 1);
    QPointer<VisitsWindow> next = windows.first();
    EXPECT_EQ(next->windowTitle(), VisitsWindow::titleFor(window->dsAT->table().visibleRow(1).sigName));
    EXPECT_EQ(next->providerBox()->currentIndex(), 1);
    EXPECT_EQ(next->geometry(), place);
    EXPECT_EQ(next->model()->rowCount(), expectedLines(window->dsAT->table().visibleRow(1).addrId).lines);

    // Enter on the focused Close closes it, and the focus is back, shown, on Refresh.
    next->closeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(next->closeButton(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.isNull(); }, 5000));
    // After Close, focus returns to Refresh and is still shown as keyboard focus.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == window->btnRefresh; }, 5000));
    EXPECT_TRUE(window->testAttribute(Qt::WA_KeyboardFocusChange));
    EXPECT_TRUE(running->dialogs.shown.isEmpty()) << running->dialogs.shown.join('\n').toStdString();
}

TEST_F(VisitsWindowTest, KeepsTheGridsDatesSavesWhatIsShownAndClosesFromTheKeyboard)
{
    const int row = rowOf(1);
    ASSERT_GE(row, 0);
    const Expected expected = expectedLines(1);
    // Provider 1 must have both Medicaid and other lines, so the Medicaid-only filter changes the
    // count.
    ASSERT_GT(expected.medicaid, 0);
    ASSERT_LT(expected.medicaid, expected.lines);

    // The fields edited without Refresh: the window explains the grid's figures, of its dates.
    window->edtStartDate->setText(QStringLiteral("1/1/2009"));
    window->viewAT->setCurrentIndex(window->dsAT->index(row, 0));
    window->mnuGrid->entry(u"actShowVisits")->trigger();
    QPointer<VisitsWindow> visits = openedWindow();
    ASSERT_NE(visits, nullptr);
    EXPECT_TRUE(visits->heading()->text().contains("last refresh, 10/1/2010 to 12/31/2010"))
        << visits->heading()->text().toStdString();
    EXPECT_TRUE(visits->mismatchNote()->isHidden()) << visits->mismatchNote()->text().toStdString();
    EXPECT_EQ(visits->model()->rowCount(), expected.lines);

    // Narrow enough for a 1280-pixel screen at 150 %, title bar included.
    EXPECT_LE(visits->minimumSizeHint().width() * 3 / 2, 1280 - 40) << visits->minimumSizeHint().width();

    // Save... writes the lines the filter shows, under a name with the provider, dates and filter.
    visits->filterBox()->setCurrentText(QStringLiteral("Medicaid only"));
    QTemporaryDir out;
    QList<SaveDialogRequest> requests;
    window->setSaveDialog([&](QWidget *, const SaveDialogRequest &request) {
        requests << request;
        // Accepts the proposed name inside the temporary folder with type 1, so the name checked
        // below is exactly the one proposed.
        return SaveDialogAnswer{true, out.filePath(request.fileName), 1};
    });
    // (the window hands its dialog to the windows it opens)
    delete visits;
    window->mnuGrid->entry(u"actShowVisits")->trigger();
    visits = openedWindow();
    ASSERT_NE(visits, nullptr);
    // Set again on the new window before saving.
    visits->filterBox()->setCurrentText(QStringLiteral("Medicaid only"));
    QTest::mouseClick(visits->saveButton(), Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1);
    // The proposed name holds the provider ID, both dates, and Medicaid for this filter.
    EXPECT_EQ(requests[0].fileName, "Bresolan_Visits_1_20101001_20101231_Medicaid.csv");
    EXPECT_TRUE(requests[0].confirmOverwrite) << "another list may be there: the dialog asks";
    QFile saved(out.filePath(requests[0].fileName));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Only the shown Medicaid lines are written, plus the header line.
    EXPECT_EQ(saved.readAll().count("\r\n"), expected.medicaid + 1);
    visits->filterBox()->setCurrentText(QStringLiteral("All"));
    // With All, the filter part is left out of the name.
    EXPECT_EQ(visits->proposedFileName(), "Bresolan_Visits_1_20101001_20101231.csv");

    // Tab leaves the list; Esc closes the window, and so does Close.
    visits->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(visits));
    visits->view()->setFocus();
    // With tab key navigation off, Tab leaves the list instead of moving between its cells.
    EXPECT_FALSE(visits->view()->tabKeyNavigation());
    QTest::keyClick(visits->view(), Qt::Key_Tab);
    EXPECT_NE(visits->focusWidget(), visits->view());
    // Escape sent to the window closes and deletes it, which the QPointer sees as null.
    QTest::keyClick(visits, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return visits.isNull(); }, 2000));
    window->mnuGrid->entry(u"actShowVisits")->trigger();
    visits = openedWindow();
    ASSERT_NE(visits, nullptr);
    QTest::mouseClick(visits->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return visits.isNull(); }, 2000));
    EXPECT_TRUE(running->dialogs.shown.isEmpty()) << running->dialogs.shown.join('\n').toStdString();
}

} // namespace
