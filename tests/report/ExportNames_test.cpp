/*
 * Checks the naming helpers behind the export dialog. These are the proposed file name built from
 * the date range, the dialog's name filters, the path a workbook is written to, a path's base name
 * and extension, and the sheet name taken from the written file.
 */
#include "report/ExportNames.h"
#include "report/GridWorkbook.h"

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

TEST(ExportNames, ProposedNameCarriesBothDatesOrZeros)
{
    const QDate start(2010, 10, 1);
    const QDate end(2010, 12, 31);
    EXPECT_EQ(proposedExportName(start, end), QStringLiteral("Bresolan_20101001_20101231"));
    // A missing date becomes eight zeros in its place.
    EXPECT_EQ(proposedExportName(std::nullopt, end), QStringLiteral("Bresolan_00000000_20101231"));
    EXPECT_EQ(proposedExportName(start, std::nullopt), QStringLiteral("Bresolan_20101001_00000000"));
    // An invalid QDate also counts as missing, and year 999 is zero-padded to four digits.
    EXPECT_EQ(proposedExportName(QDate(), QDate(999, 1, 2)), QStringLiteral("Bresolan_00000000_09990102"));
}

TEST(ExportNames, DialogOffersWorkbookFirstThenDelimitedText)
{
    EXPECT_EQ(exportNameFilters(),
              QStringList({QStringLiteral("Excel files (*.xls)"), QStringLiteral(" Delimited files (*.csv)")}));
    // The workbook filter is listed first, and the workbook file type number is pinned at 1.
    EXPECT_EQ(kWorkbookFileType, 1);
    // A description without its mask gets it appended, for Qt to read the patterns from.
    EXPECT_EQ(nameFiltersFromPairs(QStringLiteral("Text|*.txt|Odd")), QStringList({QStringLiteral("Text (*.txt)")}));
}

struct PathCase
{
    const char *chosen;
    const char *workbook;
    const char *baseName;
};

TEST(ExportNames, ExtensionIsFromTheLastDotAfterTheLastSeparator)
{
    // Each row gives a chosen path, where its workbook goes and its base name. A dot in a folder
    // name, a trailing dot, or a drive prefix with no separator must not be taken as the
    // extension, and only the last extension is replaced.
    const PathCase cases[] = {
        {"/out/report", "/out/report.xls", "report"},
        {"/out/report.csv", "/out/report.xls", "report"},
        {"/out/report.xls", "/out/report.xls", "report"},
        {"/out/report.tar.gz", "/out/report.tar.xls", "report.tar"},
        {"/out/report.", "/out/report.xls", "report"},
        {"/out.d/report", "/out.d/report.xls", "report"},
        {"C:\\out.d\\report", "C:\\out.d\\report.xls", "report"},
        {"C:report.txt", "C:report.xls", "report"},
        {"/out/.csv", "/out/.xls", ""},
        {"report", "report.xls", "report"},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.chosen);
        const QString chosen = QString::fromUtf8(c.chosen);
        EXPECT_EQ(workbookPathFor(chosen), QString::fromUtf8(c.workbook));
        EXPECT_EQ(pathBaseName(chosen), QString::fromUtf8(c.baseName));
    }
    // The extension keeps its dot and its case.
    EXPECT_EQ(pathExtension(QStringLiteral("/out/report.CSV")), QStringLiteral(".CSV"));
    EXPECT_EQ(pathExtension(QStringLiteral("/out.d/report")), QString());
}

TEST(ExportNames, SheetIsNamedAfterTheWrittenFileAsAValidSheetName)
{
    EXPECT_EQ(workbookSheetName(QStringLiteral("/out/Bresolan_20101001_20101231.xls")),
              QStringLiteral("Bresolan_20101001_20101231"));
    // Brackets, asterisk and question mark become underscores.
    EXPECT_EQ(workbookSheetName(QStringLiteral("/out/a[1]*?.xls")), QStringLiteral("a_1___"));
    // The apostrophes around the name are dropped.
    EXPECT_EQ(workbookSheetName(QStringLiteral("/out/'quoted'.xls")), QStringLiteral("quoted"));
    // An empty name falls back to Sheet1.
    EXPECT_EQ(workbookSheetName(QStringLiteral("/out/.xls")), QStringLiteral("Sheet1"));
    // A 40-character name is cut to 31.
    EXPECT_EQ(workbookSheetName(QStringLiteral("/out/") + QString(40, u'x') + QStringLiteral(".xls")),
              QString(31, u'x'));
}

} // namespace
