/*
 * Tests SpreadsheetExporter in two ways: through a scripted save-dialog seam, and through its real
 * file dialog played by a timer. ScriptedDialog records every SaveDialogRequest the exporter makes
 * and returns the answer at the same position in its script. A test can then read back the
 * proposed name, the filters and the preselected type after each export. exportOnce runs one
 * exportGrid over the example snapshot and turns a thrown BresolanError into its message. The two
 * runFileDialog tests drive the dialog from a 50 ms QTimer, because that call blocks in the
 * dialog's own event loop until it closes.
 */
#include "../report/ExportTestSupport.h"
#include "base/BresolanError.h"
#include "SuiteApplication.h"
#include "ui/SpreadsheetExporter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

using namespace exporttest;

// The default range; the proposed name Bresolan_20101001_20101231 is built from these two dates as
// year, month and day.
const QDate kStart(2010, 10, 1);
const QDate kEnd(2010, 12, 31);
// The explicit length makes the array exactly these eight bytes; a replaced workbook file must
// begin with them.
const QByteArray kOleSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Stands in for the save dialog: records what it is asked and answers as scripted.
struct ScriptedDialog
{
    // Every request the exporter made, in the order it made them.
    std::vector<SaveDialogRequest> requests;
    // answers[i] answers the i-th request; at() throws std::out_of_range if the exporter asks more
    // often than scripted, so a script needs one answer per expected dialog.
    std::vector<SaveDialogAnswer> answers;

    // The callable captures this, so the ScriptedDialog must outlive every exporter built from its
    // seam.
    SaveDialog seam()
    {
        return [this](QWidget *, const SaveDialogRequest &request) {
            requests.push_back(request);
            // After the push, size() - 1 is the index of this request: the first call gets
            // answers[0], the second answers[1].
            SaveDialogAnswer answer = answers.at(requests.size() - 1);
            return answer;
        };
    }
};

// An accepted answer. filterIndex counts from 1 in nameFilters order: 1 is the workbook type
// (*.xls) and 2 the delimited type (*.csv).
SaveDialogAnswer chose(const QString &path, int filterIndex)
{
    return {true, path, filterIndex};
}

// A declined dialog; exportOnce reports no failure for it and nothing is written.
const SaveDialogAnswer kCancelled{false, QString(), 1};

// Each test gets a fresh temporary folder; what the exporter wrote is checked by listing that
// folder.
class SpreadsheetExporterTest : public SuiteApplication<QApplication>
{
protected:
    // If the folder could not be made, every path from at() would point nowhere, so the test stops
    // here.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString at(const QString &name) const { return folder.filePath(name); }

    // One export through the exporter; the message of a BresolanError it throws, else empty.
    QString exportOnce(SpreadsheetExporter &exporter, std::optional<QDate> start = kStart,
                       std::optional<QDate> end = kEnd)
    {
        QString failure;
        try {
            // Called with no parent widget, with the fixed snapshot and the given dates.
            exporter.exportGrid(nullptr, snapshot, start, end);
        } catch (const BresolanError &error) {
            failure = error.message();
        }
        // Checked after success, cancel and failure alike, so the cursor must be restored on every
        // path, including the throw.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor stayed";
        return failure;
    }

    QTemporaryDir folder;
    // The same example grid for every export; exampleCsv() is the text its delimited export must
    // equal.
    const GridSnapshot snapshot = exampleSnapshot();
};

TEST_F(SpreadsheetExporterTest, DialogIsAskedWithTheProposedNameAndTypes)
{
    ScriptedDialog dialog;
    dialog.answers = {kCancelled, kCancelled};
    SpreadsheetExporter exporter(dialog.seam());
    EXPECT_EQ(exportOnce(exporter), QString());
    // A missing start date appears as 00000000 in the proposed name (checked below on the second
    // request).
    EXPECT_EQ(exportOnce(exporter, std::nullopt, kEnd), QString());

    ASSERT_EQ(dialog.requests.size(), 2u);
    const SaveDialogRequest &first = dialog.requests[0];
    // The proposed name carries no extension; defaultSuffix supplies it.
    EXPECT_EQ(first.fileName, QStringLiteral("Bresolan_20101001_20101231"));
    // The second filter is compared with its leading space, as the exporter offers it.
    EXPECT_EQ(first.nameFilters,
              QStringList({QStringLiteral("Excel files (*.xls)"), QStringLiteral(" Delimited files (*.csv)")}));
    EXPECT_EQ(first.defaultSuffix, QStringLiteral("xls"));
    // The first request of a new exporter preselects the workbook type.
    EXPECT_EQ(first.filterIndex, 1);
    EXPECT_EQ(dialog.requests[1].fileName, QStringLiteral("Bresolan_00000000_20101231"));

    // Cancelled: nothing written, but the export folder beside the program is there.
    EXPECT_EQ(folderEntries(folder.path()), QStringList());
    // The folder exists even though both dialogs were cancelled, so the exporter makes it before
    // or regardless of the answer.
    EXPECT_TRUE(QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/export_files")).exists());
}

TEST_F(SpreadsheetExporterTest, TypeOfTheLastSuccessfulExportIsPreselected)
{
    ScriptedDialog dialog;
    // Trace of the preselection: the first request gets the default 1. a.csv succeeds with 2, so
    // the second request gets 2. The cancel keeps 2, and the failed missing/b.xls also leaves it
    // at 2. c.xls succeeds with 1, so the fifth request gets 1.
    dialog.answers = {
        chose(at(QStringLiteral("a.csv")), 2),          // succeeds: text from now on
        kCancelled,                                     // keeps it
        chose(at(QStringLiteral("missing/b.xls")), 1),  // fails: keeps it
        chose(at(QStringLiteral("c.xls")), 1),          // succeeds: workbook again
        kCancelled,
    };
    SpreadsheetExporter exporter(dialog.seam());
    EXPECT_EQ(exportOnce(exporter), QString());
    EXPECT_EQ(exportOnce(exporter), QString());
    // A workbook that cannot be created gives this fixed message; a failed text file reports its
    // path and reason instead (see the failure test).
    EXPECT_EQ(exportOnce(exporter), QStringLiteral("Can't create the export output file"));
    EXPECT_EQ(exportOnce(exporter), QString());
    EXPECT_EQ(exportOnce(exporter), QString());

    std::vector<int> preselected;
    for (const SaveDialogRequest &request : dialog.requests)
        preselected.push_back(request.filterIndex);
    EXPECT_EQ(preselected, (std::vector<int>{1, 2, 2, 2, 1}));
    // filterIndex() is the remembered type that the next request will preselect.
    EXPECT_EQ(exporter.filterIndex(), 1);
}

TEST_F(SpreadsheetExporterTest, WorkbookTypeWritesTheChosenNameAsXls)
{
    // An existing x.xls is replaced without any question being asked.
    writeFile(at(QStringLiteral("x.xls")), "old workbook");
    ScriptedDialog dialog;
    // With the workbook type, x.csv becomes x.xls and report becomes report.xls. The listing then
    // holds only these two files, so no file named x.csv is written.
    dialog.answers = {chose(at(QStringLiteral("x.csv")), 1), chose(at(QStringLiteral("report")), 1)};
    SpreadsheetExporter exporter(dialog.seam());
    EXPECT_EQ(exportOnce(exporter), QString());
    EXPECT_EQ(exportOnce(exporter), QString());

    EXPECT_EQ(folderEntries(folder.path()), QStringList({"report.xls", "x.xls"}));
    EXPECT_TRUE(readFile(at(QStringLiteral("x.xls"))).startsWith(kOleSignature)); // replaced
    const QJsonObject book = readWorkbookBack(at(QStringLiteral("report.xls")));
    // The single sheet is named after the chosen file's base name.
    EXPECT_EQ(book.value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("report"));
}

TEST_F(SpreadsheetExporterTest, TextTypeWritesTheChosenNameItself)
{
    // With the delimited type the chosen name is used unchanged: x.csv is overwritten, and plain
    // gets no extension added.
    writeFile(at(QStringLiteral("x.csv")), "old text");
    ScriptedDialog dialog;
    dialog.answers = {chose(at(QStringLiteral("x.csv")), 2), chose(at(QStringLiteral("plain")), 2)};
    SpreadsheetExporter exporter(dialog.seam());
    EXPECT_EQ(exportOnce(exporter), QString());
    EXPECT_EQ(exportOnce(exporter), QString());

    EXPECT_EQ(folderEntries(folder.path()), QStringList({"plain", "x.csv"}));
    EXPECT_EQ(readFile(at(QStringLiteral("x.csv"))), exampleCsv());
    EXPECT_EQ(readFile(at(QStringLiteral("plain"))), exampleCsv());
}

TEST_F(SpreadsheetExporterTest, FailureReportsTheMessageAndLeavesNoFile)
{
    // A directory named taken.csv makes the second export fail with "Is a directory".
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("taken.csv")));
    const QString missing = at(QStringLiteral("missing/x.csv"));
    ScriptedDialog dialog;
    dialog.answers = {chose(missing, 2), chose(at(QStringLiteral("taken.csv")), 2),
                      chose(at(QStringLiteral("missing/x")), 1)};
    SpreadsheetExporter exporter(dialog.seam());
    // Text failures carry the full path and the system's reason; the third, a workbook, gets the
    // fixed message.
    EXPECT_EQ(exportOnce(exporter), QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(missing));
    EXPECT_EQ(exportOnce(exporter),
              QStringLiteral("Cannot create file \"%1\". Is a directory").arg(at(QStringLiteral("taken.csv"))));
    EXPECT_EQ(exportOnce(exporter), QStringLiteral("Can't create the export output file"));
    // All three failures leave nothing behind in the folder.
    EXPECT_EQ(folderEntries(folder.path()), QStringList({"taken.csv"}));
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("taken.csv"))).isDir());
    // No export succeeded, so the remembered type stays at its default of 1.
    EXPECT_EQ(exporter.filterIndex(), 1);
}

// The practice database is never what Export writes, under any name the window attaches by,
// nor through a link to it; it stays the very file it was.
TEST_F(SpreadsheetExporterTest, ThePracticeDatabaseIsNeverTheExport)
{
    // A marker file stands for the database; its bytes and modification time are compared at the
    // end.
    const QString database = at(QStringLiteral("medical.gdb"));
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the practice's archive");
    file.close();
    // The symbolic link makes the exporter recognise the database through a second path too.
    ASSERT_TRUE(QFile::link(database, at(QStringLiteral("link.gdb"))));
    const QFileInfo before(database);
    // Three forms of the database name (localhost: prefix, inet URL, bare path) crossed with two
    // targets (the file and the link) give six exports, and each must be refused.
    for (const QString &name : {QStringLiteral("localhost:") + database, QStringLiteral("inet://127.0.0.1/") + database, database}) {
        for (const QString &target : {database, at(QStringLiteral("link.gdb"))}) {
            SCOPED_TRACE((name + u' ' + target).toStdString());
            ScriptedDialog dialog;
            dialog.answers = {chose(target, 2)};
            // A fresh exporter and dialog for each case, so no remembered state carries over
            // between cases.
            SpreadsheetExporter exporter(dialog.seam());
            exporter.setDatabaseName(name);
            EXPECT_TRUE(exportOnce(exporter).contains(QStringLiteral("is the practice database")));
        }
    }
    // Neither the file's time nor its contents changed, and only the two files exist.
    EXPECT_EQ(QFileInfo(database).fileTime(QFileDevice::FileModificationTime), before.fileTime(QFileDevice::FileModificationTime));
    QFile again(database);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("the practice's archive"));
    EXPECT_EQ(folderEntries(folder.path()), QStringList({"link.gdb", "medical.gdb"}));
}

TEST_F(SpreadsheetExporterTest, FileDialogOffersTheTypesAndReplacesWithoutAsking)
{
    writeFile(at(QStringLiteral("existing.csv")), "old");
    SaveDialogRequest request;
    request.fileName = QStringLiteral("Bresolan_20101001_20101231");
    request.nameFilters = {QStringLiteral("Excel files (*.xls)"), QStringLiteral(" Delimited files (*.csv)")};
    request.defaultSuffix = QStringLiteral("xls");
    // The request preselects the delimited type, so the dialog should open on *.csv with suffix
    // csv.
    request.filterIndex = 2;

    // Plays the user: once the dialog is up, looks at it, switches the type back and forth and
    // accepts an existing file. A question about replacing it would be a fault: it is answered
    // and noted. After 5 s anything still open is closed, so the test cannot hang.
    QStringList seen;
    // Set if any dialog other than the file dialog shows, such as a replace question.
    bool asked = false;
    bool done = false;
    // Counts 50 ms firings; more than 100 is the 5 s cap.
    int ticks = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        ++ticks;
        QFileDialog *fileDialog = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(window);
            if (!dialog || !dialog->isVisible())
                continue;
            // Any visible dialog that is not the file dialog is treated as a question: it is
            // rejected, noted, and this tick ends.
            if (!qobject_cast<QFileDialog *>(dialog)) {
                asked = true;
                dialog->done(QDialog::Rejected);
                return;
            }
            fileDialog = qobject_cast<QFileDialog *>(dialog);
        }
        if (!fileDialog)
            return;
        // The user acts only once; a file dialog still open on a later tick, or after the cap, is
        // rejected so runFileDialog returns.
        if (done || ticks > 100) {
            static_cast<QDialog *>(fileDialog)->done(QDialog::Rejected);
            return;
        }
        done = true;
        // Records the accept mode, the selected filter, the suffix and the proposed file name. The
        // name is expected to already carry the .csv suffix.
        seen << (fileDialog->acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("save") : QStringLiteral("open"));
        seen << fileDialog->selectedNameFilter() << fileDialog->defaultSuffix();
        seen << QFileInfo(fileDialog->selectedFiles().value(0)).fileName();
        const QStringList filters = fileDialog->nameFilters();
        fileDialog->selectNameFilter(filters.value(0));
        // Emitted by hand, as a user's choice would be, so whatever listens to filterSelected sees
        // the switch. The suffix read back next should be xls.
        emit fileDialog->filterSelected(filters.value(0));
        seen << fileDialog->defaultSuffix();
        fileDialog->selectNameFilter(filters.value(1));
        // Switching back to the delimited type before accepting makes the answer's filterIndex 2.
        emit fileDialog->filterSelected(filters.value(1));
        // Types the name over the proposed one (selectFile leaves a focused name field alone).
        if (auto *name = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QStringLiteral("existing.csv"));
        // Queued: a question it might ask runs its own loop, in which this timer must fire again.
        QMetaObject::invokeMethod(fileDialog, "accept", Qt::QueuedConnection);
    });
    user.start(50);
    // The dialog opens in the working folder (no folder is given to it).
    const QString workingFolder = QDir::currentPath();
    // No folder is in the request, so the working folder is moved into the temporary one and
    // restored right after the dialog returns.
    QDir::setCurrent(folder.path());
    const SaveDialogAnswer answer = SpreadsheetExporter::runFileDialog(nullptr, request);
    QDir::setCurrent(workingFolder);

    // seen holds: save mode, the delimited filter without its leading space, csv, the proposed
    // name with .csv, then xls after the switch.
    EXPECT_EQ(seen, QStringList({"save", "Delimited files (*.csv)", "csv", "Bresolan_20101001_20101231.csv", "xls"}));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(answer.accepted);
    // The relative existing.csv resolves inside the temporary folder, and no question was asked
    // before replacing it.
    EXPECT_EQ(answer.path, at(QStringLiteral("existing.csv")));
    EXPECT_EQ(answer.filterIndex, 2);
}

} // namespace

namespace {

// The Save dialogs of the added windows ask before replacing: the platform's question comes up
// for an existing file, and answering No leaves the dialog without a file chosen.
TEST_F(SpreadsheetExporterTest, FileDialogAsksBeforeReplacingWhenTheRequestSaysSo)
{
    writeFile(at(QStringLiteral("existing.csv")), "old");
    SaveDialogRequest request;
    request.fileName = QStringLiteral("existing.csv");
    // Unlike the previous test, the request names the folder, so the working folder is left alone.
    request.folder = folder.path();
    request.nameFilters = {QStringLiteral("Comma-separated text (*.csv)")};
    request.defaultSuffix = QStringLiteral("csv");
    // With confirmOverwrite set, the dialog must ask before accepting an existing file.
    request.confirmOverwrite = true;

    QStringList questions;
    bool accepted = false;
    int ticks = 0;
    QTimer user;
    // Answers any question box No. It accepts the file dialog once, then rejects it once a
    // question was answered or after about 5 s.
    QObject::connect(&user, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(window);
            if (!dialog || !dialog->isVisible())
                continue;
            if (auto *question = qobject_cast<QMessageBox *>(dialog)) {
                questions << question->text();
                // No keeps the file dialog open with nothing chosen; the next tick then rejects
                // it.
                question->done(QMessageBox::No);
                return;
            }
            if (!accepted) {
                accepted = true;
                // Queued, because the question runs its own event loop, in which this timer must
                // keep firing to answer it.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            } else if (!questions.isEmpty() || ticks > 100) {
                dialog->done(QDialog::Rejected);
            }
        }
    });
    user.start(50);
    const SaveDialogAnswer answer = SpreadsheetExporter::runFileDialog(nullptr, request);

    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("existing.csv")) << questions[0].toStdString();
    // One question naming the file; the dialog then ended rejected, and the old contents were left
    // untouched.
    EXPECT_FALSE(answer.accepted);
    EXPECT_EQ(readFile(at(QStringLiteral("existing.csv"))), "old");
}

} // namespace
