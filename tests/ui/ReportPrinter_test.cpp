/*
 * Checks ReportPrinter: its default page setup, when the preview and the print job read the clock,
 * keyboard reach in the preview, and how a failed print job is reported. Each test swaps in a
 * dialog runner that drives the QPrintPreviewDialog in place of the user and returns its result.
 * Grids come from providers(), and printed PDFs are read back as text with pdftotext. The fixture
 * supplies the QApplication and a temporary folder for output.
 */
#include "ui/ReportPrinter.h"

#include "base/BresolanError.h"
#include "grid/ResultsTable.h"
#include "report/ReportRenderer.h"
#include "SuiteApplication.h"

#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QTest>
#include <QApplication>
#include <QGraphicsView>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace bresolan;

namespace {

const QLocale kUnitedStates(QLocale::English, QLocale::UnitedStates);
const QString kTitle = reportTitle("Bresolan", "10/1/2010", "12/31/2010");

// Builds count rows, each with 10 rendered and 10 billed visits, and goes through ResultsTable so
// the snapshot is built the same way as the grid's.
GridSnapshot providers(int count)
{
    std::vector<VisitRow> rows;
    for (int id = 1; id <= count; ++id) {
        VisitRow row;
        row.addrId = id;
        row.sigName = QStringLiteral("Provider %1").arg(id);
        row.totalRender = 10;
        row.totalBilled = 10;
        rows.push_back(row);
    }
    ResultsTable table;
    table.setRows(std::move(rows));
    return table.snapshot();
}

// "-layout" keeps the page's line layout, and "-" sends the text to standard output.
QString pdfText(const QString &pdf)
{
    QProcess process;
    process.start("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class ReportPrinterTest : public SuiteApplication<QApplication>
{
protected:
    // Finds the preview widget that QPrintPreviewDialog creates inside itself.
    static QPrintPreviewWidget *previewOf(QPrintPreviewDialog &dialog)
    {
        return dialog.findChild<QPrintPreviewWidget *>();
    }

    QTemporaryDir m_dir;
};

TEST_F(ReportPrinterTest, PrinterStartsOnLandscapeLetterWithHalfInchMargins)
{
    ReportPrinter reportPrinter(kUnitedStates);
    const QPageLayout layout = reportPrinter.printer().pageLayout();
    EXPECT_EQ(layout.pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(layout.margins(QPageLayout::Inch), QMarginsF(0.5, 0.5, 0.5, 0.5));
    EXPECT_EQ(reportPrinter.printer().docName(), "Bresolan");
}

TEST_F(ReportPrinterTest, PreviewKeepsItsTimeAndAPrintJobTakesTheTimeItStarts)
{
    const QDateTime opened(QDate(2010, 12, 31), QTime(15, 5));
    const QDateTime printing(QDate(2010, 12, 31), QTime(16, 10));
    int clockReads = 0;
    // The clock returns 3:05 PM on its first read and 4:10 PM on every later read, so the printed
    // time shows which read was used.
    ReportPrinter reportPrinter(kUnitedStates, [&] { return ++clockReads == 1 ? opened : printing; });
    const QString pdf = m_dir.filePath("printed.pdf");
    reportPrinter.printer().setOutputFormat(QPrinter::PdfFormat);
    reportPrinter.printer().setOutputFileName(pdf);

    bool ran = false;
    reportPrinter.setDialogRunner([&](QPrintPreviewDialog &dialog) {
        ran = true;
        EXPECT_EQ(dialog.windowTitle(), "Print Preview");
        dialog.show(); // builds the preview
        QPrintPreviewWidget *preview = previewOf(dialog);
        // 90 providers fill three pages.
        EXPECT_EQ(preview->pageCount(), 3);
        // The page picture, which takes the first focus, is named for a screen reader.
        for (QGraphicsView *pages : preview->findChildren<QGraphicsView *>())
            EXPECT_EQ(pages->accessibleName(), "Pages of the report");
        preview->updatePreview(); // a new page setup lays the pages out again, at the same time
        EXPECT_EQ(clockReads, 1);
        // Printing reads the clock once more, so the PDF carries the print time, not the
        // preview's.
        preview->print();
        EXPECT_EQ(clockReads, 2);
        // What the user sets up in the preview stays with the printer.
        dialog.printer()->setPageOrientation(QPageLayout::Portrait);
        return int(QDialog::Accepted);
    });
    reportPrinter.preview(nullptr, providers(90), kTitle);
    ASSERT_TRUE(ran);

    const QString text = pdfText(pdf);
    // Each of the three pages shows the print time; the preview's time never reaches the PDF.
    EXPECT_EQ(text.count("12/31/2010 4:10 PM"), 3) << text.toStdString();
    EXPECT_FALSE(text.contains("3:05 PM"));
    EXPECT_EQ(text.count("Of 3"), 6);

    bool ranAgain = false;
    // The second preview must open in Portrait, the orientation set during the first one.
    reportPrinter.setDialogRunner([&](QPrintPreviewDialog &dialog) {
        ranAgain = true;
        EXPECT_EQ(dialog.printer()->pageLayout().orientation(), QPageLayout::Portrait);
        return int(QDialog::Rejected);
    });
    reportPrinter.preview(nullptr, providers(3), kTitle);
    EXPECT_TRUE(ranAgain);
}

TEST_F(ReportPrinterTest, TabReachesTheToolbarCtrlPPrintsAndEscCloses)
{
    ReportPrinter reportPrinter(kUnitedStates);
    QString printDialog;
    QStringList unreached;
    int result = -1;
    reportPrinter.setDialogRunner([&](QPrintPreviewDialog &dialog) {
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            // Tab goes round every control of the preview, its toolbar's buttons included.
            QSet<QWidget *> focused;
            // 80 Tab presses, recording every widget that takes focus; if nothing has focus, the
            // key goes to the dialog.
            for (int i = 0; i < 80; ++i) {
                QWidget *at = QApplication::focusWidget();
                QTest::keyClick(at ? at : static_cast<QWidget *>(&dialog), Qt::Key_Tab);
                focused.insert(QApplication::focusWidget());
            }
            // Any visible, enabled toolbar button that Tab never reached is listed by its tooltip.
            for (QToolButton *button : dialog.findChildren<QToolButton *>())
                if (button->isVisible() && button->isEnabled() && !focused.contains(button))
                    unreached << button->toolTip();
            // Ctrl+P opens the print dialog over the preview (answered here: cancelled).
            QTimer::singleShot(0, &dialog, [&] {
                // Queued before Ctrl+P, so it runs inside the print dialog's modal loop, records
                // that dialog's class and cancels it.
                if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                    printDialog = QString::fromLatin1(modal->metaObject()->className());
                    modal->reject();
                }
            });
            QTest::keyClick(&dialog, Qt::Key_P, Qt::ControlModifier);
            // Esc closes the preview.
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        // The result is kept so the test can check that Esc gave Rejected.
        result = dialog.exec();
        return result;
    });
    reportPrinter.preview(nullptr, providers(3), kTitle);
    EXPECT_TRUE(unreached.isEmpty()) << unreached.join(", ").toStdString();
    EXPECT_EQ(printDialog, "QPrintDialog");
    EXPECT_EQ(result, int(QDialog::Rejected));
}

// The output folder does not exist, so the print job fails, and preview must throw BresolanError.
TEST_F(ReportPrinterTest, FailedPrintJobClosesThePreviewAndIsThrown)
{
    ReportPrinter reportPrinter(kUnitedStates);
    reportPrinter.printer().setOutputFormat(QPrinter::PdfFormat);
    reportPrinter.printer().setOutputFileName(m_dir.filePath("missing-folder/printed.pdf"));
    reportPrinter.setDialogRunner([](QPrintPreviewDialog &dialog) {
        dialog.show();
        previewOf(dialog)->print();
        return int(QDialog::Accepted);
    });
    EXPECT_THROW(reportPrinter.preview(nullptr, providers(3), kTitle), BresolanError);
}

} // namespace
