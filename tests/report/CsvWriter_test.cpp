/*
 * Checks the comma-separated text that the CSV writer makes from a grid snapshot. The output has a
 * caption line, one line per data row and a footer line, and every field is in double quotes with
 * inner quotes doubled. Lines end with CR LF, and text is UTF-8 without a byte order mark. The
 * grids come from the shared support helpers, which build them through the results table, and
 * csvLine is checked on its own for empty and quote-only fields.
 */
#include "ExportTestSupport.h"
#include "report/CsvWriter.h"

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

using namespace exporttest;

TEST(CsvWriter, ExampleGridGivesThreeQuotedLines)
{
    EXPECT_EQ(csvBytes(exampleSnapshot()), exampleCsv());
}

TEST(CsvWriter, EmptyGridGivesHeaderAndEmptyFooter)
{
    const QByteArray expected = QByteArrayLiteral(
        "\"Prov ID\",\"Provider Name\",\"Total Render\",\"MCD Render\",\"% MCD Render\",\"Total Billed\","
        "\"MCD Billed\",\"% MCD Billed\"\r\n"
        "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
    EXPECT_EQ(csvBytes(snapshotOf({})), expected);
}

TEST(CsvWriter, FieldsStayWholeAndTextIsUtf8WithoutByteOrderMark)
{
    // Columns as the user arranged them: name first, then the billed share and the id.
    const QList<ResultsTable::ColumnLayout> layout = {
        {GridField::SigName, 120}, {GridField::PctBilled, 45}, {GridField::AddrId, 40}};
    const GridSnapshot snapshot = snapshotOf({visit(7, QStringLiteral("Doe, Jane \"JJ\" DO"), 10, 0, 10, 2),
                                              visit(8, QString::fromUtf8("M\u00fcller \u20ac"), 0, 0, 0, 0)},
                                             layout);
    // The footer's billed share is taken from the sums, 2 of 10 = 20.0%, and its id and name cells
    // stay empty. The second row's 0 of 0 shows as .0%, and its name is written out here as its
    // UTF-8 bytes.
    const QByteArray expected =
        QByteArrayLiteral("\"Provider Name\",\"% MCD Billed\",\"Prov ID\"\r\n"
                          "\"Doe, Jane \"\"JJ\"\" DO\",\"20.0%\",\"7\"\r\n") +
        QByteArray("\"M\xc3\xbcller \xe2\x82\xac\",\".0%\",\"8\"\r\n") +
        QByteArrayLiteral("\"\",\"20.0%\",\"\"\r\n");
    EXPECT_EQ(csvBytes(snapshot), expected);
}

TEST(CsvWriter, QuoteLineHandlesEmptyAndQuoteOnlyFields)
{
    EXPECT_EQ(csvLine({}), QStringLiteral("\r\n"));
    // A CR LF inside a field stays as it is within the quotes; only the line end is added after
    // the last field.
    EXPECT_EQ(csvLine({QString(), QStringLiteral("\""), QStringLiteral("a\r\nb")}),
              QStringLiteral("\"\",\"\"\"\",\"a\r\nb\"\r\n"));
}

} // namespace
