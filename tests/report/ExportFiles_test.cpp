/*
 * Checks that exportCsv and exportWorkbook write a grid snapshot at exactly the path given,
 * replacing any older file there. On failure they must throw a BresolanError and leave the folder
 * as it was, with no partial or temporary file and the old contents kept. The fixture gives each
 * test an empty QTemporaryDir. failureOf turns a thrown error into its message, so both formats'
 * messages can be compared. FileSizeLimit caps the size of written files within a scope, which
 * makes a write fail partway.
 */
#include "base/BresolanError.h"
#include "ExportTestSupport.h"
#include "FileSizeLimit.h"
#include "report/CsvWriter.h"
#include "report/ExportFiles.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

using namespace exporttest;

// The written workbook must start with these bytes; only this prefix of the file is checked, not
// its contents.
const QByteArray kOleSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// The workbook export gives this one message for any failure to make its file, while the CSV
// message names the path and the system's reason.
const QString kWorkbookError = QStringLiteral("Can't create the export output file");

// The message of the BresolanError the call throws; empty when it throws none.
QString failureOf(const std::function<void()> &call)
{
    // Only BresolanError is caught; any other exception escapes and fails the test.
    try {
        call();
    } catch (const BresolanError &error) {
        return error.message();
    }
    return {};
}

class ExportFiles : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString at(const QString &name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    const GridSnapshot snapshot = exampleSnapshot();
};

TEST_F(ExportFiles, BothFormatsAreWrittenAtThePathGivenAndReplaceAnOldFile)
{
    // The CSV goes to the name given whether its extension is .csv, another one or none. The old
    // contents are longer than the new ones, so a match proves the file was replaced rather than
    // partly overwritten.
    for (const QString &name : {QStringLiteral("report.csv"), QStringLiteral("report"), QStringLiteral("report.dat")}) {
        SCOPED_TRACE(name.toStdString());
        writeFile(at(name), "old contents that are longer than the new ones ....................................");
        exportCsv(snapshot, at(name));
        EXPECT_EQ(readFile(at(name)), exampleCsv());
    }
    writeFile(at(QStringLiteral("report.xls")), "old");
    exportWorkbook(snapshot, at(QStringLiteral("report.xls")));
    EXPECT_TRUE(readFile(at(QStringLiteral("report.xls"))).startsWith(kOleSignature));
    // Nothing else is made: no ".txt" beside them, no temporary file left.
    EXPECT_EQ(folderEntries(folder.path()),
              QStringList({"report", "report.csv", "report.dat", "report.xls"}));
}

TEST_F(ExportFiles, MissingFolderFailsWithTheMessageOfEachFormat)
{
    const QString csv = at(QStringLiteral("missing/report.csv"));
    EXPECT_EQ(failureOf([&] { exportCsv(snapshot, csv); }),
              QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(csv));
    EXPECT_EQ(failureOf([&] { exportWorkbook(snapshot, at(QStringLiteral("missing/report.xls"))); }),
              kWorkbookError);
    // Neither export creates the missing folder or anything else.
    EXPECT_EQ(folderEntries(folder.path()), QStringList());
}

TEST_F(ExportFiles, FolderInTheTargetsPlaceIsLeftAsItWas)
{
    for (const QString &name : {QStringLiteral("taken.csv"), QStringLiteral("taken.xls")}) {
        SCOPED_TRACE(name.toStdString());
        // Each target name is taken by a folder holding a file, to show that export neither
        // removes that folder nor writes into it.
        ASSERT_TRUE(QDir(folder.path()).mkpath(name));
        writeFile(at(name + QStringLiteral("/inside")), "kept");
    }
    const QString csv = at(QStringLiteral("taken.csv"));
    EXPECT_EQ(failureOf([&] { exportCsv(snapshot, csv); }),
              QStringLiteral("Cannot create file \"%1\". Is a directory").arg(csv));
    EXPECT_EQ(failureOf([&] { exportWorkbook(snapshot, at(QStringLiteral("taken.xls"))); }), kWorkbookError);
    EXPECT_EQ(folderEntries(folder.path()), QStringList({"taken.csv", "taken.xls"}));
    EXPECT_EQ(readFile(at(QStringLiteral("taken.csv/inside"))), "kept");
    EXPECT_EQ(readFile(at(QStringLiteral("taken.xls/inside"))), "kept");
}

TEST_F(ExportFiles, WriteFailingHalfwayKeepsTheOldFileAndLeavesNoPartialFile)
{
    // Large enough that neither file fits under the limit.
    GridSnapshot large = snapshotOf(std::vector<VisitRow>(200, visit(1, QStringLiteral("Provider"), 9, 3, 9, 3)));
    writeFile(at(QStringLiteral("old.csv")), "old csv");
    writeFile(at(QStringLiteral("old.xls")), "old xls");
    QString csvFailure, workbookFailure;
    {
        // The limit object lives only in this block, around the two exports, so the reads and
        // checks below are not limited.
        const FileSizeLimit limit(2048);
        csvFailure = failureOf([&] { exportCsv(large, at(QStringLiteral("old.csv"))); });
        workbookFailure = failureOf([&] { exportWorkbook(large, at(QStringLiteral("old.xls"))); });
    }
    EXPECT_EQ(csvFailure, QStringLiteral("Cannot create file \"%1\". File too large").arg(at(QStringLiteral("old.csv"))));
    EXPECT_EQ(workbookFailure, kWorkbookError);
    // The old files keep their contents, so each failed write did not touch the file it was meant
    // to replace.
    EXPECT_EQ(readFile(at(QStringLiteral("old.csv"))), "old csv");
    EXPECT_EQ(readFile(at(QStringLiteral("old.xls"))), "old xls");
    EXPECT_EQ(folderEntries(folder.path()), QStringList({"old.csv", "old.xls"}));
}

TEST_F(ExportFiles, GridTooTallForAWorkbookWritesNothingAndTheCsvTakesIt)
{
    GridSnapshot tall = exampleSnapshot();
    // 65,535 grid rows plus the header and footer need 65,537 worksheet rows, one more than the
    // 65,536 a worksheet holds.
    tall.rows = QList<QList<SnapshotCell>>(65535, tall.rows.first()); // one row more than fits
    writeFile(at(QStringLiteral("old.xls")), "old xls");
    const QString failure = failureOf([&] { exportWorkbook(tall, at(QStringLiteral("old.xls"))); });
    EXPECT_TRUE(failure.contains(QStringLiteral("at most 65,536"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("(.csv)"))) << failure.toStdString();
    EXPECT_EQ(readFile(at(QStringLiteral("old.xls"))), "old xls");

    exportCsv(tall, at(QStringLiteral("tall.csv")));
    // CSV has no such bound: 65,535 rows plus the header and footer give 65,537 line ends.
    EXPECT_EQ(readFile(at(QStringLiteral("tall.csv"))).count("\r\n"), 65537);
    EXPECT_EQ(folderEntries(folder.path()), QStringList({"old.xls", "tall.csv"}));
}

} // namespace
