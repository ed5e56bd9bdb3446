// The real window under faults and bad input: each fault gives its message, the grid stays as
// it was, and no file is left half written or destroyed.
#include "ReliabilitySupport.h"
#include "stats/VisitQuery.h"
#include "ui/DateField.h"
#include "ui/ReportPrinter.h"
#include "ui/SpreadsheetExporter.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QTableView>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

using namespace bresolan;

using namespace reliability;

namespace {

// Returns the file's bytes, or the marker "<missing>" when it cannot be opened, so a missing file
// can never compare equal to expected contents.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE inside a void helper ends only this helper when the open fails; the test is marked
// failed, but the caller goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

SaveDialog choose(const QString &path, int type)
{
    return [path, type](QWidget *, const SaveDialogRequest &) { return SaveDialogAnswer{true, path, type}; };
}

// Each case gives NetPathMed as the empty folder, once with a "/3059" suffix on the host and once
// plain. Each must give the same error code twice: once while opening and once from the first
// refresh.
TEST(StartFaults, ServerUnreachableOrDatabaseMissing)
{
    // Only this folder's path is used; each case builds its own PracticeFolder whose
    // telvosetup.ini names the empty folder.
    PracticeFolder empty; // no medical.gdb in it
    const struct { QString netPathMed; const char *code; } cases[] = {
        {QStringLiteral("127.0.0.1/3059:") + empty.path() + "/", "ISC ERROR CODE:335544721"}, // nobody listens
        {QStringLiteral("127.0.0.1:") + empty.path() + "/", "ISC ERROR CODE:335544344"},      // no such file
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.netPathMed.toStdString());
        PracticeFolder folder(c.netPathMed);
        // RunningWindow waits for the start-up sequence, so both dialogs have been recorded before
        // the checks below.
        RunningWindow w(folder.path());
        // Exactly two dialogs are expected; the joined list is printed on failure so any extra
        // dialog is visible.
        ASSERT_EQ(w.dialogs.shown.size(), 2) << w.dialogs.shown.join('\n').toStdString();
        EXPECT_TRUE(w.dialogs.shown[0].startsWith(QStringLiteral("opening: ") + c.code));
        // The first refresh attaches to the configured name again and reports its own failure.
        EXPECT_TRUE(w.dialogs.shown[1].startsWith(QStringLiteral("report: ") + c.code)) << w.dialogs.shown[1].toStdString();
        EXPECT_EQ(w.window.conMain.databaseName(), c.netPathMed + "medical.gdb");
        EXPECT_EQ(w.rows(), 0);
        // A failed start must not leave a busy cursor set.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// gfix switches the database to read_only through the test server before the window starts;
// loading and a refresh must then work without any dialog.
TEST(StartFaults, ReadOnlyDatabaseWorks)
{
    PracticeFolder folder;
    folder.createPractice(practiceWith(3));
    ASSERT_EQ(QProcess::execute(QStringLiteral("gfix"), {"-user", "SYSDBA", "-password", "masterkey", "-mode",
                                                         "read_only", folder.tcpName()}),
              0);
    // practiceWith(3) gives three providers, so three rows are expected before and after the
    // refresh.
    RunningWindow w(folder.path());
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(w.window.conMain.isReadOnly());
    EXPECT_EQ(w.rows(), 3);
    w.refresh();
    EXPECT_EQ(w.rows(), 3);
    EXPECT_TRUE(w.dialogs.shown.isEmpty());
}

// Four export targets that cannot be created: a file in a folder that does not exist, and a name
// already taken by a folder, each for both file types.
TEST(ExportFaults, MissingFolderAndFolderTargetLeaveEverythingAsItWas)
{
    PracticeFolder folder;
    folder.createPractice(practiceWith(3));
    RunningWindow w(folder.path());
    const QStringList footer = w.footer();
    QTemporaryDir out;
    // taken.xls is made a non-empty folder, and taken.csv an empty one.
    QDir().mkpath(out.filePath("taken.xls/inside"));
    QDir().mkpath(out.filePath("taken.csv"));
    // The .xls export reports a fixed text, while the .csv export names the path in quotes.
    const struct { QString path; int type; QString report; } cases[] = {
        {out.filePath("missing/grid.xls"), 1, "report: Can't create the export output file."},
        {out.filePath("missing/grid.csv"), 2, "report: Cannot create file \"" + out.filePath("missing/grid.csv") + "\"."},
        {out.filePath("taken.xls"), 1, "report: Can't create the export output file."},
        {out.filePath("taken.csv"), 2, "report: Cannot create file \"" + out.filePath("taken.csv") + "\"."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Cleared per case so that only the dialog of this export is counted.
        w.dialogs.shown.clear();
        w.window.setSaveDialog(choose(c.path, c.type));
        QTest::mouseClick(w.window.bExport, Qt::LeftButton);
        ASSERT_EQ(w.dialogs.shown.size(), 1);
        EXPECT_TRUE(w.dialogs.shown[0].startsWith(c.report)) << w.dialogs.shown[0].toStdString();
        EXPECT_EQ(w.rows(), 3);
        // Compared with the footer captured before any export.
        EXPECT_EQ(w.footer(), footer);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // A failed export must not create the missing folder.
    EXPECT_FALSE(QFile::exists(out.filePath("missing")));
    EXPECT_TRUE(QFileInfo(out.filePath("taken.xls/inside")).isDir());
    // Hidden is included so that a leftover temporary file from a partial write would also show up
    // here.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"taken.csv", "taken.xls"}));
}

// Runs in a child process (started by the next test) whose file size limit stops both exports
// in the middle of writing.
TEST(ExportFaults, DISABLED_FileSizeLimitChild)
{
    // Both values come from the environment set by FileSizeLimitChild's parent test; when the test
    // is run directly they are empty and it stops here.
    const QString program = qEnvironmentVariable("BRESOLAN_FSIZE_PROGRAM");
    const QString out = qEnvironmentVariable("BRESOLAN_FSIZE_OUT");
    ASSERT_FALSE(program.isEmpty() || out.isEmpty());
    RunningWindow w(program);
    // 600 providers, set up by the parent with practiceWith(600).
    ASSERT_EQ(w.rows(), 600);
    const QStringList footer = w.footer();

    ::signal(SIGXFSZ, SIG_IGN);
    // The 16 KiB limit is set only after the window has loaded, so start-up is not affected; both
    // exports of 600 rows must then fail.
    const rlimit limit{16 * 1024, 16 * 1024};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    w.window.setSaveDialog(choose(out + "/old.csv", 2));
    QTest::mouseClick(w.window.bExport, Qt::LeftButton);
    w.window.setSaveDialog(choose(out + "/old.xls", 1));
    QTest::mouseClick(w.window.bExport, Qt::LeftButton);
    // One dialog per export: .csv first, then .xls, each with its own message.
    ASSERT_EQ(w.dialogs.shown.size(), 2) << w.dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(w.dialogs.shown[0].startsWith("report: Cannot create file \"" + out + "/old.csv\".")) << w.dialogs.shown[0].toStdString();
    EXPECT_EQ(w.dialogs.shown[1], "report: Can't create the export output file.");
    EXPECT_EQ(w.rows(), 600);
    EXPECT_EQ(w.footer(), footer);
}

// Old files with known contents are placed where the child exports; afterwards both must hold
// their old bytes, and nothing else may be in the folder.
TEST(ExportFaults, FileSizeLimitMidWriteKeepsTheOldFiles)
{
    PracticeFolder folder;
    folder.createPractice(practiceWith(600));
    QTemporaryDir out;
    writeAll(out.filePath("old.csv"), "the old comma-separated file");
    writeAll(out.filePath("old.xls"), "the old workbook");

    // Running in a child keeps the file size limit and the ignored signal out of this test
    // process.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRESOLAN_FSIZE_PROGRAM"), folder.path());
    environment.insert(QStringLiteral("BRESOLAN_FSIZE_OUT"), out.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test binary with only the disabled child test selected.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=ExportFaults.DISABLED_FileSizeLimitChild"});
    // Waits up to 120 seconds.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The PASSED line proves the child really ran one test; an exit code of 0 alone would also
    // follow from a filter matching nothing.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

    // Unchanged bytes mean neither export truncated or replaced the existing file before failing.
    EXPECT_EQ(readAll(out.filePath("old.csv")), "the old comma-separated file");
    EXPECT_EQ(readAll(out.filePath("old.xls")), "the old workbook");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"old.csv", "old.xls"}));
}

// Provider names with quotes, a comma, a line break, a tab and characters outside Windows-1252,
// stored in a UTF8 database and shown in the grid and both exports.
TEST(BadInput, ProviderNamesOfEveryShapeFromAUtf8Database)
{
    PracticeFolder folder;
    PracticeData data;
    const QString names[] = {
        QStringLiteral("Doe, Jane \"JJ\" DO, Family Medicine and Pediatrics"), // over 40, comma, quotes
        QStringLiteral("Line\r\nBreak, MD"),
        QStringLiteral("Tab\tSeparated, NP"),
        QStringLiteral("漢字 Провайдер Ω ✓, MD"),                             // outside Windows-1252
    };
    // Provider i+1 gets a single non-Medicaid visit, so each of the four rows has one visit.
    for (int i = 0; i < 4; ++i) {
        data.providers.push_back({i + 1, names[i], 1});
        data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 11, 1), QTime(0, 0)), i + 1, i + 1, {}, {}});
    }
    // The practice is created with the UTF8 character set.
    folder.createPractice(data, {SchemaVariant::Dialect3Date, QStringLiteral("UTF8"), 60});
    RunningWindow w(folder.path());
    ASSERT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
    ASSERT_EQ(w.rows(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.cell(i, 1), names[i].left(40)) << i;
    // Footer column 2 is the visit total: one visit for each of the four providers.
    EXPECT_EQ(w.footer()[2], "4");

    QTemporaryDir out;
    w.window.setSaveDialog(choose(out.filePath("names.csv"), 2));
    QTest::mouseClick(w.window.bExport, Qt::LeftButton);
    w.window.setSaveDialog(choose(out.filePath("names.xls"), 1));
    QTest::mouseClick(w.window.bExport, Qt::LeftButton);
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
    const QString csv = QString::fromUtf8(readAll(out.filePath("names.csv")));
    // The CSV quotes every field and doubles inner quotes. The line break stays inside its quoted
    // field, and the fourth name is written unchanged as UTF-8.
    EXPECT_TRUE(csv.contains("\"1\",\"Doe, Jane \"\"JJ\"\" DO, Family Medicine and P\",\"1\"")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("\"2\",\"Line\r\nBreak, MD\",\"1\""));
    EXPECT_TRUE(csv.contains("\"4\",\"漢字 Провайдер Ω ✓, MD\",\"1\""));

    // Reads the .xls with Python's xlrd and prints column 1 of rows 1 to 4, joined with '|'.
    QProcess reader;
    reader.start(QStringLiteral(BRESOLAN_TEST_PYTHON),
                 {"-c", "import sys, xlrd\n"
                        "sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                        "print('|'.join(sh.cell_value(r, 1) for r in range(1, 5)))",
                  out.filePath("names.xls")});
    ASSERT_TRUE(reader.waitForFinished(30000));
    // In the workbook the first name is cut to 40 characters, the CR LF reads back as LF, the tab
    // is kept, and the fourth name is intact.
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
              names[0].left(40) + "|Line\nBreak, MD|Tab\tSeparated, NP|" + names[3])
        << reader.readAllStandardError().toStdString();
}

// Ten thousand providers must load, total and export without a dialog.
TEST(BadInput, TenThousandProviders)
{
    PracticeFolder folder;
    folder.createPractice(practiceWith(10000));
    RunningWindow w(folder.path());
    ASSERT_TRUE(w.dialogs.shown.isEmpty());
    ASSERT_EQ(w.rows(), 10000);
    // Providers 1..5 render 1..5 visits, the others one each: 15 + 9995; one Medicaid visit each.
    EXPECT_EQ(w.footer(), (QStringList{"", "", "10010", "10000", "99.9%", "10010", "10000", "99.9%"}));
    // The last row is provider 10000, so rows follow provider id order.
    EXPECT_EQ(w.cell(9999, 0), "10000");
    QTemporaryDir out;
    w.window.setSaveDialog(choose(out.filePath("all.csv"), 2));
    QTest::mouseClick(w.window.bExport, Qt::LeftButton);
    EXPECT_TRUE(w.dialogs.shown.isEmpty());
    // 10002 CR LF endings: one for each of the 10000 provider rows plus two further lines.
    EXPECT_EQ(readAll(out.filePath("all.csv")).count("\r\n"), 10002);
}

// Everything the program does to a practice database: start-up, refresh, sort, print, both
// exports. Afterwards every table holds what it held before, the program's attachment changed
// no record, and it prepared no statement but the visit count.
TEST(ReadOnlyPromise, AWholeSessionChangesNothing)
{
    // Twelve providers, so sorting by name puts "Provider 10, MD" right after "Provider 1, MD".
    PracticeFolder folder;
    folder.createPractice(practiceWith(12));
    // Lists the user table names and all rows of three tables through isql, which uses its own
    // attachment, for comparison before and after the session.
    const auto contents = [&folder] {
        QStringList all = isqlQuery(folder.tcpName(), "select rdb$relation_name from rdb$relations "
                                                      "where coalesce(rdb$system_flag, 0) = 0 order by 1");
        all += isqlQuery(folder.tcpName(), "select * from drlabel order by addr_id");
        all += isqlQuery(folder.tcpName(), "select * from ins_carrier order by ins_carrier_code");
        all += isqlQuery(folder.tcpName(), "select * from archive_transactions order by transaction_id");
        return all;
    };
    const QStringList before = contents();

    QTemporaryDir out;
    {
        RunningWindow w(folder.path());
        w.refresh();
        const QHeaderView *header = w.window.viewAT->horizontalHeader();
        // Clicks 5 pixels into header section 1 to sort the grid by the name column.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        // Replaces the modal preview with a runner that prints straight to a PDF and returns 0, so
        // the print path runs without user input.
        w.window.dxComponentPrinter1().setDialogRunner([&](QPrintPreviewDialog &dialog) {
            QPrinter &printer = w.window.dxComponentPrinter1().printer();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out.filePath("session.pdf"));
            emit dialog.paintRequested(&printer);
            return 0;
        });
        QTest::mouseClick(w.window.bPrintGrid, Qt::LeftButton);
        w.window.setSaveDialog(choose(out.filePath("session.xls"), 1));
        QTest::mouseClick(w.window.bExport, Qt::LeftButton);
        w.window.setSaveDialog(choose(out.filePath("session.csv"), 2));
        QTest::mouseClick(w.window.bExport, Qt::LeftButton);
        EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join('\n').toStdString();
        EXPECT_EQ(w.rows(), 12);
        EXPECT_EQ(w.cell(0, 1), "Provider 1, MD"); // sorted by name
        // The sort is by text, so "Provider 10, MD" comes second.
        EXPECT_EQ(w.cell(1, 1), "Provider 10, MD");

        // The server's own record counters for this process's attachment.
        EXPECT_EQ(isqlQuery(folder.tcpName(),
                            QStringLiteral("select r.mon$record_inserts + r.mon$record_updates + r.mon$record_deletes "
                                           "from mon$attachments a join mon$record_stats r on r.mon$stat_id = a.mon$stat_id "
                                           "where a.mon$remote_pid = %1")
                                .arg(QCoreApplication::applicationPid())),
                  QStringList{"0"});
        // Only one statement may have been prepared on the window's connection during the whole
        // session.
        ASSERT_EQ(w.window.conMain.preparedStatements().size(), 1);
        QString expected = VisitQuery::statementText();
        // Named parameters appear as '?' in the prepared text, so the expected text is adjusted
        // the same way.
        expected.replace(QLatin1String(":sdate"), QLatin1String("?")).replace(QLatin1String(":edate"), QLatin1String("?"));
        EXPECT_EQ(w.window.conMain.preparedStatements()[0], expected);
    }
    // Checked after the window is gone; each output has more than 100 bytes, so the print and both
    // exports really wrote something.
    for (const char *file : {"session.pdf", "session.xls", "session.csv"})
        EXPECT_GT(QFileInfo(out.filePath(file)).size(), 100) << file;
    // Table names and every row must match the snapshot taken before the session.
    EXPECT_EQ(contents(), before);
}

} // namespace
