// A sheet at the row limit: the string table runs over hundreds of CONTINUE records, mixing
// one- and two-byte strings, and rows past the limit are dropped.

#include <gtest/gtest.h>

#include "PythonReader.h"
#include "xls/RecordWalker.h"
#include "xls/Xls.h"

using namespace bresolan;

namespace bresolan::xls {
namespace {

using test::parseKeyValues;
using test::runReader;
using test::ScratchFolder;
using test::shellQuote;

constexpr int kColumns = 8;

// The same pattern xls_check_pattern.py expects.
std::string patternText(std::size_t row, int column)
{
    // Even columns are ASCII; odd ones hold a Cyrillic letter and a middle dot, so the string
    // table must hold both one- and two-byte strings. For example, row 3, column 1 gives "Ж3·1".
    return column % 2 == 0 ? "R" + std::to_string(row) + "C" + std::to_string(column)
                           : "Ж" + std::to_string(row) + "·" + std::to_string(column);
}

Sheet patternSheet(std::size_t rows)
{
    Sheet sheet;
    sheet.name = "large";
    sheet.rows.resize(rows);
    for (std::size_t r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c)
            sheet.rows[r].push_back(Cell::makeText(patternText(r, c)));
    return sheet;
}

TEST(LargeSheet, EveryCellReadsBackAndRowsPastTheLimitAreDropped)
{
    // Four rows more than kMaxRows, so the writer has to drop them.
    const Sheet sheet = patternSheet(kMaxRows + 4);

    const auto stream = buildWorkbookStream(sheet);
    const WalkResult walk = walkRecords(stream);
    ASSERT_TRUE(walk.ok()) << walk.problem;
    // Counts the CONTINUE records, whose record id is 0x003C.
    const auto continues = std::count_if(walk.records.begin(), walk.records.end(),
                                         [](const RecordInfo &r) { return r.id == 0x003C; });
    // More than 500 of them shows that the string table was split many times.
    EXPECT_GT(continues, 500);

    ScratchFolder folder;
    const auto path = folder.path() / "large.xls";
    writeWorkbook(sheet, path);
    const auto result = runReader("xls_check_pattern.py", shellQuote(path.string()));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const auto values = parseKeyValues(result.output);
    EXPECT_EQ(values.at("complaints"), "0") << result.output;
    // The reader sees exactly kMaxRows rows, so the four extra rows were dropped.
    EXPECT_EQ(values.at("nrows"), std::to_string(kMaxRows));
    EXPECT_EQ(values.at("ncols"), std::to_string(kColumns));
    // The script compares every cell with the pattern, and on failure the first mismatch is
    // printed.
    EXPECT_EQ(values.at("mismatches"), "0") << values.at("first_mismatch");
}

} // namespace
} // namespace xls
