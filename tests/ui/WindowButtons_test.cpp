// The Print and Help buttons of the real window, on a practice served by the test server.
#include "PracticeFixture.h"
#include "ui/DateField.h"
#include "ui/qelUpdater.h"
#include "ui/ReportPrinter.h"
#include "ui/ResultsModel.h"
#include "WindowTestSupport.h"

#include <QFile>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace bresolan;

using namespace windowtest;

namespace {

class WindowButtons : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder sits under the fixture folder, so the database file and the setup file share
        // the one path the window is later opened on.
        folder = std::make_unique<QTemporaryDir>(fixtureFolder() + QStringLiteral("/buttons-XXXXXX"));
        ::chmod(folder->path().toLocal8Bit().constData(), 0777);
        QFile ini(folder->filePath(QStringLiteral("telvosetup.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // NetPathMed names the loopback server followed by this folder's path with a trailing
        // slash, so the window reaches the medical.gdb created below through that server.
        ini.write(("[IB]\r\nNetPathMed=127.0.0.1:" + folder->path() + "/\r\n").toUtf8());
        ini.close();
        PracticeData data;
        // One provider, id 7, with one 99213 transaction on 10/5/2010; this single row is what
        // every test expects after its window loads, and what the export writes as "7","Provider
        // A, MD","1","0",".0%".
        data.providers = {{7, QStringLiteral("Provider A, MD"), 1}};
        data.transactions = {{QStringLiteral("99213"), QDateTime(QDate(2010, 10, 5), QTime(0, 0)), 7, 7, {}, {}}};
        database = std::make_unique<PracticeFixture>(PracticeFixture::ExactFile{folder->filePath("medical.gdb")}, data);
    }
    static void TearDownTestSuite()
    {
        // The database goes first because its file lives inside the temporary folder that is
        // removed next.
        database.reset();
        folder.reset();
    }

    void SetUp() override
    {
        // RecordingDialogs writes into dialogs, which is declared before window, so members are
        // destroyed window first and the log outlives the window that records into it.
        window = std::make_unique<TfrmDatabaseUpdate>(folder->path(), std::make_unique<RecordingDialogs>(dialogs));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Waiting for the first count means each test starts on the one loaded row rather than on
        // a grid still filling.
        ASSERT_TRUE(windowtest::waitForServer(*window));
        ASSERT_EQ(window->dsAT->rowCount(), 1);
    }

    static inline std::unique_ptr<QTemporaryDir> folder;
    static inline std::unique_ptr<PracticeFixture> database;
    DialogLog dialogs;
    std::unique_ptr<TfrmDatabaseUpdate> window;
};

TEST_F(WindowButtons, PrintOpensThePreviewOfTheGridUnderTheDateRangeTitle)
{
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("printed.pdf"));
    QString caption;
    // With no start date, the printed title reads only "through 12/31/2010", which the regular
    // expression below checks.
    window->edtStartDate->setText(QString());
    // The runner stands in for showing the preview: emitting paintRequested makes the window paint
    // its grid onto the PDF printer, and the dialog is never shown.
    window->dxComponentPrinter1().setDialogRunner([&](QPrintPreviewDialog &dialog) {
        caption = dialog.windowTitle();
        // Print what the preview shows, to a file instead of a printer.
        QPrinter &printer = window->dxComponentPrinter1().printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        emit dialog.paintRequested(&printer);
        return 0;
    });
    QTest::mouseClick(window->bPrintGrid, Qt::LeftButton);
    EXPECT_EQ(caption, "Print Preview");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();

    QProcess text;
    // -layout keeps each printed line together, so "Date Range:" and its dates stay on one line,
    // with spaces between them that the regular expression allows with " +".
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains("Bresolan")) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QRegularExpression("Date Range: +through 12/31/2010"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains("Provider A, MD"));
    EXPECT_EQ(window->dsAT->rowCount(), 1); // the rows printed were the grid's: nothing queried again
}

TEST_F(WindowButtons, HelpHandsOneAddressForTheWindowCaption)
{
    QList<QUrl> opened;
    window->setHelpOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    QTest::mouseClick(window->btnHelp, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toString(QUrl::FullyEncoded).startsWith("http://"));
    EXPECT_TRUE(opened[0].toString(QUrl::FullyEncoded).endsWith("/index.php/Special:Search?search=Bresolan&go=Go"))
        << opened[0].toString().toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // No browser takes it: a message over the window shows the address, to be copied.
    window->setHelpOpener([](const QUrl &) { return false; });
    // Space on the focused button clicks it as a mouse click would, so the second opener is
    // reached from the keyboard.
    QTest::keyClick(window->btnHelp, Qt::Key_Space);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("message over Bresolan: The help could not be opened"))
        << dialogs.shown[0].toStdString();
    // The message ends with the same encoded address the first click handed to the opener.
    EXPECT_TRUE(dialogs.shown[0].endsWith(opened[0].toString(QUrl::FullyEncoded))) << dialogs.shown[0].toStdString();

    // The export still writes without asking (its dialog is told not to).
    QList<SaveDialogRequest> requests;
    window->setSaveDialog([&](QWidget *, const SaveDialogRequest &request) {
        requests << request;
        return SaveDialogAnswer{};
    });
    QTest::mouseClick(window->bExport, Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests[0].confirmOverwrite);
}

TEST_F(WindowButtons, ExportProposesTheDateRangeAndWritesWhatTheGridShows)
{
    QTemporaryDir out;
    QList<SaveDialogRequest> requests;
    window->setSaveDialog([&](QWidget *, const SaveDialogRequest &request) {
        requests << request;
        // Index 2 stands for the text type the user picked; the next export proposes it as its
        // filter.
        return SaveDialogAnswer{true, out.filePath("grid.csv"), 2}; // the user picks the text type
    });
    // The first export proposes the range 10/1 to 12/31/2010 as 20101001_20101231; after the start
    // date is cleared, the second proposes 00000000 in its place.
    QTest::mouseClick(window->bExport, Qt::LeftButton);
    window->edtStartDate->setText(QString());
    QTest::mouseClick(window->bExport, Qt::LeftButton);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].fileName, "Bresolan_20101001_20101231");
    EXPECT_EQ(requests[0].filterIndex, 1);
    EXPECT_EQ(requests[1].fileName, "Bresolan_00000000_20101231");
    EXPECT_EQ(requests[1].filterIndex, 2); // the type of the last successful save
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    QFile csv(out.filePath("grid.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\"Prov ID\",\"Provider Name\","));
    // The share is 0 of 1 visit, written as ".0%", with every field quoted.
    EXPECT_TRUE(bytes.contains("\"7\",\"Provider A, MD\",\"1\",\"0\",\".0%\""));

    // A failure reaches the default error report and leaves the grid as it was.
    window->setSaveDialog([&](QWidget *, const SaveDialogRequest &) {
        // The target's folder does not exist, so creating the file fails, and the export must not
        // make the folder to succeed.
        return SaveDialogAnswer{true, out.filePath("missing/grid.xls"), 1};
    });
    QTest::mouseClick(window->bExport, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown, QStringList{"report: Can't create the export output file."});
    EXPECT_EQ(window->dsAT->rowCount(), 1);
    EXPECT_FALSE(QFile::exists(out.filePath("missing")));
}

} // namespace
