// "Find Best Window..." through the real window on a practice served by the test server: the
// context menu, the dialog's table and bands, Show in Grid, Save..., a failure, and the dialog
// from the keyboard (Enter finds, stale results are marked, Tab leaves the table, reopening).
#include "PracticeFixture.h"
#include "ReliabilitySupport.h"
#include "ui/BestWindowDialog.h"
#include "ui/DateField.h"
#include "ui/GridContextMenu.h"
#include "ui/qelUpdater.h"
#include "ui/ShareChartView.h"
#include "ui/ResultsModel.h"
#include "WindowTestSupport.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace bresolan;

using namespace windowtest;

namespace {

QDateTime on(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// Provider 7: two visits on 1/15, a Medicaid visit on 6/10 and another visit on 6/11, so the only
// 90 days holding the Medicaid visit alone run from 3/13 to 6/10. Provider 8: four visits on
// 10/5, two of them Medicaid; every window through 10/5 ties, the earliest starts 7/8.
PracticeData twoProviders()
{
    PracticeData data;
    data.providers = {{7, QStringLiteral("Provider A, MD"), 1}, {8, QStringLiteral("Provider B, DO"), 1},
                      {9, QStringLiteral("No Visits"), 1}};
    data.carriers = {{QStringLiteral("MCD"), QStringLiteral("MC")}};
    const std::optional<QString> medicaid = QStringLiteral("MCD"), none;
    const auto visit = [](QDateTime when, int provider, std::optional<QString> carrier) {
        return TransactionRow{QStringLiteral("99213"), when, provider, provider, std::move(carrier), std::nullopt};
    };
    data.transactions = {visit(on(2010, 1, 15), 7, none),    visit(on(2010, 1, 15), 7, none),
                         visit(on(2010, 6, 10), 7, medicaid), visit(on(2010, 6, 11), 7, none),
                         visit(on(2010, 10, 5), 8, medicaid), visit(on(2010, 10, 5), 8, medicaid),
                         visit(on(2010, 10, 5), 8, none),     visit(on(2010, 10, 5), 8, none)};
    return data;
}

QStringList rowTexts(const QTableWidget *table, int row)
{
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c)
        texts << table->item(row, c)->text();
    return texts;
}

class BestWindowDialogTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<reliability::PracticeFolder>();
        folder->createPractice(twoProviders());
    }
    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override
    {
        running = std::make_unique<reliability::RunningWindow>(folder->path());
        window = &running->window;
        ASSERT_EQ(window->dsAT->rowCount(), 1); // provider 8 in the default range
    }

    static inline std::unique_ptr<reliability::PracticeFolder> folder;
    std::unique_ptr<reliability::RunningWindow> running;
    TfrmDatabaseUpdate *window = nullptr;
};

TEST_F(BestWindowDialogTest, FindsTheYearBeforeTheEndDateAndShowsAWindowInTheGrid)
{
    // A right click on the data area opens the menu; its entry opens the dialog and finds at once.
    emit window->viewAT->customContextMenuRequested(QPoint(10, 10));
    EXPECT_TRUE(window->mnuGrid->isVisible());
    window->mnuGrid->entry(u"actFindBestWindow")->trigger();
    window->mnuGrid->hide();
    BestWindowDialog *dialog = window->bestWindowDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The search runs on the server's worker; the dialog says so meanwhile.
    EXPECT_TRUE(dialog->isFinding());
    EXPECT_FALSE(dialog->btnFind->isEnabled());
    EXPECT_EQ(dialog->lblStatus->text(), "Finding the best windows... 0 s — Esc cancels");
    ASSERT_TRUE(waitForServer(*window));
    EXPECT_FALSE(dialog->isFinding());
    EXPECT_TRUE(dialog->lblStatus->text().startsWith("Done: ")) << dialog->lblStatus->text().toStdString();
    EXPECT_EQ(dialog->edtSpanStart->text(), "1/1/2010");
    EXPECT_EQ(dialog->edtSpanEnd->text(), "12/31/2010");
    // The whole date shows beside the calendar button, however narrow the layout makes the field.
    for (DateField *field : {dialog->edtSpanStart, dialog->edtSpanEnd}) {
        const int room = field->dropDownButton()->geometry().left() - field->textMargins().left();
        EXPECT_GE(room, field->fontMetrics().horizontalAdvance(QStringLiteral("12/28/2010")) + 4) << field->objectName().toStdString();
    }
    EXPECT_TRUE(running->dialogs.shown.isEmpty()) << running->dialogs.shown.join('\n').toStdString();

    const QTableWidget *table = dialog->tblWindows;
    ASSERT_EQ(table->rowCount(), 3); // provider 9 has no visit: the grid shows no row for it
    EXPECT_EQ(table->horizontalHeaderItem(4)->text(), "Total Render");
    EXPECT_EQ(rowTexts(table, 0), (QStringList{"7", "Provider A, MD", "3/13/2010", "6/10/2010", "1", "1", "100.0%", "30%"}));
    EXPECT_EQ(rowTexts(table, 1), (QStringList{"8", "Provider B, DO", "7/8/2010", "10/5/2010", "4", "2", "50.0%", "30%"}));
    EXPECT_EQ(rowTexts(table, 2), (QStringList{"", "Practice", "3/13/2010", "6/10/2010", "1", "1", "100.0%", "30%"}));
    EXPECT_EQ(table->item(1, 6)->background().color(), QColor(128, 255, 128));

    // Show in Grid: the date fields take the window and the grid shows its figures.
    EXPECT_FALSE(dialog->btnShowInGrid->isEnabled());
    dialog->tblWindows->selectRow(1);
    QTest::mouseClick(dialog->btnShowInGrid, Qt::LeftButton);
    ASSERT_TRUE(waitForServer(*window));
    EXPECT_EQ(window->edtStartDate->text(), "7/8/2010");
    EXPECT_EQ(window->edtEndDate->text(), "10/5/2010");
    ASSERT_EQ(window->dsAT->rowCount(), 1);
    const auto cell = [this](int column) { return window->dsAT->index(0, column).data().toString(); };
    EXPECT_EQ(cell(0), "8");
    EXPECT_EQ(cell(2), "4");
    EXPECT_EQ(cell(3), "2");
    EXPECT_EQ(cell(4), "50.0%");
    EXPECT_EQ(window->focusWidget(), window->edtStartDate) << "the window's focus is on the dates it was given";
    // The share cells say their exact share and band in words.
    EXPECT_EQ(table->item(1, 6)->data(Qt::AccessibleDescriptionRole).toString(), "50.000 %, 30 % or more");

    // Billed basis: the captions follow it.
    dialog->cmbBasis->setCurrentIndex(1);
    QTest::mouseClick(dialog->btnFind, Qt::LeftButton);
    ASSERT_TRUE(waitForServer(*window));
    EXPECT_EQ(table->horizontalHeaderItem(6)->text(), "% MCD Billed");
    EXPECT_EQ(rowTexts(table, 0).mid(2), (QStringList{"3/13/2010", "6/10/2010", "1", "1", "100.0%", "30%"}));
}

TEST_F(BestWindowDialogTest, SavesTheTableAsCsvAndReportsABadSpan)
{
    window->mnuGrid->entry(u"actFindBestWindow")->trigger();
    BestWindowDialog *dialog = window->bestWindowDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitForServer(*window));
    QTemporaryDir out;
    QList<SaveDialogRequest> requests;
    dialog->setSaveDialog([&](QWidget *, const SaveDialogRequest &request) {
        requests << request;
        return SaveDialogAnswer{true, out.filePath("windows.csv"), 1};
    });
    QTest::mouseClick(dialog->btnSave, Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].fileName, "BestWindow_20100101_20101231");
    EXPECT_TRUE(requests[0].confirmOverwrite);
    QFile csv(out.filePath("windows.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(),
              "\"Prov ID\",\"Provider Name\",\"Window Start\",\"Window End\",\"Total Render\",\"MCD Render\","
              "\"% MCD Render\",\"Meets\"\r\n"
              "\"7\",\"Provider A, MD\",\"3/13/2010\",\"6/10/2010\",\"1\",\"1\",\"100.0%\",\"30%\"\r\n"
              "\"8\",\"Provider B, DO\",\"7/8/2010\",\"10/5/2010\",\"4\",\"2\",\"50.0%\",\"30%\"\r\n"
              "\"\",\"Practice\",\"3/13/2010\",\"6/10/2010\",\"1\",\"1\",\"100.0%\",\"30%\"\r\n");

    // A span shorter than the window: the dialog's own message over the dialog, its dates as the
    // dialog writes them, what to change, and the focus on it; an empty table, no search.
    dialog->edtSpanEnd->setText(QStringLiteral("2/1/2010"));
    QTest::mouseClick(dialog->btnFind, Qt::LeftButton);
    EXPECT_EQ(running->dialogs.shown,
              QStringList{"message over Find Best Window: The span from 1/1/2010 to 2/1/2010 has 32 days, fewer than "
                          "the window's 90. Choose a later end date or a shorter window."});
    EXPECT_EQ(running->dialogs.parents, QList<QWidget *>{dialog});
    EXPECT_EQ(QApplication::focusWidget(), dialog->spnDays);
    EXPECT_EQ(dialog->tblWindows->rowCount(), 0);
    EXPECT_FALSE(dialog->btnSave->isEnabled());
    EXPECT_FALSE(window->serverTasks().isBusy());

    // An unreadable date: reported once, in the window's words, and the dialog stays usable.
    dialog->edtSpanEnd->setText(QStringLiteral("12/31/2010"));
    dialog->edtSpanStart->setText(QStringLiteral("31/31/2010"));
    QTest::mouseClick(dialog->btnFind, Qt::LeftButton);
    EXPECT_EQ(running->dialogs.shown.value(1), "message over Find Best Window: The span's start date \"31/31/2010\" "
                                               "is not a date. Enter it as the dialog shows dates, for example 1/1/2010.");
    EXPECT_EQ(QApplication::focusWidget(), dialog->edtSpanStart);
    EXPECT_TRUE(dialog->btnFind->isEnabled());
}

TEST_F(BestWindowDialogTest, EnterFindsForTheInputsShownAndOldResultsAreMarked)
{
    window->mnuGrid->entry(u"actFindBestWindow")->trigger();
    BestWindowDialog *dialog = window->bestWindowDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitForServer(*window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_TRUE(dialog->btnFind->isDefault());
    EXPECT_EQ(dialog->lblResults->text(), "Best 90-day windows from 1/1/2010 to 12/31/2010, by rendered visits");

    // 30 typed into Length: the 90-day table is marked as not answering it and cannot be used.
    dialog->spnDays->setFocus();
    dialog->spnDays->selectAll();
    QTest::keyClicks(dialog->spnDays, "30");
    EXPECT_TRUE(dialog->isStale());
    EXPECT_TRUE(dialog->lblResults->text().contains("not the inputs above")) << dialog->lblResults->text().toStdString();
    EXPECT_FALSE(dialog->tblWindows->isEnabled());
    EXPECT_FALSE(dialog->btnSave->isEnabled());
    EXPECT_FALSE(dialog->btnShowInGrid->isEnabled());

    // Enter finds with 30 days.
    QTest::keyClick(dialog->spnDays, Qt::Key_Return);
    EXPECT_TRUE(dialog->isFinding());
    ASSERT_TRUE(waitForServer(*window));
    EXPECT_EQ(dialog->table().length, 30);
    EXPECT_FALSE(dialog->isStale());
    EXPECT_TRUE(dialog->tblWindows->isEnabled());
    EXPECT_EQ(dialog->lblResults->text(), "Best 30-day windows from 1/1/2010 to 12/31/2010, by rendered visits");
    EXPECT_EQ(dialog->focusWidget(), dialog->spnDays);

    // Tab leaves the table; Enter on a line shows it in the grid.
    dialog->tblWindows->setFocus();
    dialog->tblWindows->selectRow(1);
    EXPECT_FALSE(dialog->tblWindows->tabKeyNavigation());
    QTest::keyClick(dialog->tblWindows, Qt::Key_Tab);
    EXPECT_NE(dialog->focusWidget(), dialog->tblWindows);
    dialog->tblWindows->setFocus();
    QTest::keyClick(dialog->tblWindows, Qt::Key_Return);
    ASSERT_TRUE(waitForServer(*window));
    EXPECT_EQ(window->edtEndDate->text(), "10/5/2010");

    // Reopened: the same inputs and table, no new search.
    dialog->close();
    window->mnuGrid->entry(u"actFindBestWindow")->trigger();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isFinding());
    EXPECT_EQ(dialog->spnDays->value(), 30);
    EXPECT_EQ(dialog->table().length, 30);
    EXPECT_TRUE(running->dialogs.shown.isEmpty()) << running->dialogs.shown.join('\n').toStdString();
}

// The chart under the table: the practice's until a line is chosen, then that line's; its words
// for screen readers; Tab reaches it from the table; it grows with the dialog; it greys with
// stale results; Save... writes it as PNG or SVG.
TEST_F(BestWindowDialogTest, ChartFollowsTheSelectedLineAndIsSavedAsPngOrSvg)
{
    window->mnuGrid->entry(u"actFindBestWindow")->trigger();
    BestWindowDialog *dialog = window->bestWindowDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitForServer(*window));
    ShareChartView *chart = dialog->chtShare;
    ASSERT_TRUE(chart->isVisible());
    ASSERT_TRUE(chart->chart().has_value());
    EXPECT_TRUE(chart->accessibleDescription().contains("for Practice, from 1/1/2010 to 12/31/2010"))
        << chart->accessibleDescription().toStdString();

    // Provider B: its four visits of 10/5 are in the 88 windows that end from 10/5 on.
    dialog->tblWindows->selectRow(1);
    EXPECT_EQ(chart->accessibleDescription(),
              "Rolling 90-day Medicaid share of rendered visits for Provider B, DO, from 1/1/2010 to 12/31/2010, drawn "
              "at each window's last day. Best window 7/8/2010 to 10/5/2010, share 50.0%. Of the 276 days that end a "
              "whole window, 88 have a share: 88 at or above 30%, 88 at or above 20%; 188 have no visits.");
    const QSize before = chart->size();
    dialog->resize(dialog->width() + 200, dialog->height() + 100);
    QTRY_VERIFY(chart->width() > before.width() && chart->height() > before.height());
    const QImage shown = chart->grab().toImage();
    const ShareChartGeometry g(QRectF(QPointF(0, 0), QSizeF(shown.size() / shown.devicePixelRatio())), *chart->chart());
    const auto pixel = [&](const QDate &day, double share) {
        const double ratio = shown.devicePixelRatio();
        return shown.pixelColor(static_cast<int>(g.dayX(QDate(2010, 1, 1).daysTo(day) + 0.5) * ratio),
                                static_cast<int>(std::lround(g.shareY(share) * ratio)));
    };
    EXPECT_EQ(pixel(QDate(2010, 8, 20), 10), shareChartBestColour());
    EXPECT_EQ(pixel(QDate(2010, 5, 20), 10), shareChartGapColour());
    EXPECT_EQ(pixel(QDate(2010, 11, 20), 40), QColor(Qt::white));

    dialog->tblWindows->setFocus();
    QTest::keyClick(dialog->tblWindows, Qt::Key_Tab);
    EXPECT_EQ(dialog->focusWidget(), chart);

    QTemporaryDir out;
    QString path;
    int filter = 1;
    dialog->setSaveDialog([&](QWidget *, const SaveDialogRequest &request) {
        EXPECT_EQ(request.nameFilters.value(1), "Chart as PNG image (*.png)");
        EXPECT_EQ(request.nameFilters.value(2), "Chart as SVG image (*.svg)");
        return SaveDialogAnswer{true, path, filter};
    });
    path = out.filePath("chart.png");
    filter = 2;
    QTest::mouseClick(dialog->btnSave, Qt::LeftButton);
    EXPECT_EQ(QImage(path, "PNG").size(), kShareChartFileSize);
    path = out.filePath("chart.svg");
    filter = 3;
    QTest::mouseClick(dialog->btnSave, Qt::LeftButton);
    QFile svg(path);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("for Provider B, DO"));
    EXPECT_TRUE(running->dialogs.shown.isEmpty()) << running->dialogs.shown.join('\n').toStdString();

    dialog->spnDays->setValue(30);
    EXPECT_FALSE(chart->isEnabled());
}

TEST_F(BestWindowDialogTest, EachKeyIsItsOwnAndEnterPressesTheFocusedButton)
{
    window->mnuGrid->entry(u"actFindBestWindow")->trigger();
    BestWindowDialog *dialog = window->bestWindowDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitForServer(*window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const Mnemonics letters = mnemonicsOf(dialog);
    EXPECT_TRUE(letters.repeated.isEmpty()) << letters.repeated.join(", ").toStdString();
    EXPECT_TRUE(letters.without.isEmpty()) << letters.without.join(", ").toStdString();
    EXPECT_TRUE(letters.noBuddy.isEmpty()) << letters.noBuddy.join(", ").toStdString();
    QTest::keyClick(dialog, Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(dialog->spnDays->hasFocus());

    // A long provider name leaves the columns after it in view; its whole text is the tooltip.
    EXPECT_EQ(dialog->tblWindows->item(0, 1)->toolTip(), "Provider A, MD");
    EXPECT_EQ(dialog->tblWindows->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);

    // Enter on a focused button presses that button, not Find (the default).
    int asked = 0;
    dialog->setSaveDialog([&](QWidget *, const SaveDialogRequest &) {
        ++asked;
        return SaveDialogAnswer{false, {}, 0};
    });
    dialog->btnSave->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->btnSave, Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(dialog->isFinding());
    dialog->btnClose->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->btnClose, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
