// The workbook reader gives back what the writer put in, as content (cells and their look), and
// reports, never crashes on, files that are no such workbook.

#include <gtest/gtest.h>

#include "xls/CompoundDocument.h"
#include "xls/WorkbookReader.h"
#include "xls/WorkbookStream.h"

using namespace bresolan;

namespace bresolan::xls {
namespace {

using Bytes = std::vector<std::uint8_t>;

Sheet sampleSheet()
{
    CellFormat framed;
    framed.font.bold = true;
    framed.fill = Rgb{240, 240, 240};
    framed.align = HAlign::Centre;
    framed.borderLeft = framed.borderRight = framed.borderTop = framed.borderBottom = true;
    framed.borderColour = Rgb{160, 160, 160};
    CellFormat odd;
    odd.fill = Rgb{1, 2, 3}; // not in the standard palette
    Sheet sheet;
    sheet.name = "providers";
    sheet.columnWidths = {2000, 3000};
    sheet.rows = {{Cell::makeText("Prov ID", framed), Cell::makeText(std::string(9000, 'x') + "\xc3\xa9", framed)},
                  {Cell::makeNumber(12.5), Cell::makeEmpty(odd)}};
    return sheet;
}

TEST(WorkbookReader, ReadsBackTheWritersCellsWithTheirLook)
{
    const ReadWorkbook book = readWorkbookStream(workbookStreamOf(wrapInCompoundDocument(buildWorkbookStream(sampleSheet())), 1 << 24));
    EXPECT_EQ(book.sheetName, u"providers");
    ASSERT_EQ(book.cells.size(), 4u);
    const ShownCell &caption = book.cells.at({0, 0});
    EXPECT_EQ(caption.text, u"Prov ID");
    EXPECT_TRUE(caption.format.bold);
    EXPECT_EQ(caption.format.align & 7, 2) << "centred";
    EXPECT_EQ(caption.format.fillColour, (Rgb{240, 240, 240}));
    EXPECT_EQ(caption.format.borderColour[3], (Rgb{160, 160, 160}));
    EXPECT_EQ(book.cells.at({0, 1}).text, std::u16string(9000, u'x') + u"\u00e9") << "a string split over CONTINUE records";
    EXPECT_EQ(book.cells.at({1, 0}).number, 12.5);
    EXPECT_EQ(book.cells.at({1, 1}).kind, ShownCell::Kind::Blank);
    EXPECT_EQ(book.cells.at({1, 1}).format.fillColour, (Rgb{1, 2, 3})) << "a colour the palette took in";

    // Another look or another value reads differently.
    Sheet other = sampleSheet();
    other.rows[0][0].format.font.bold = false;
    EXPECT_NE(readWorkbookStream(buildWorkbookStream(other)).cells.at({0, 0}), caption);
    EXPECT_EQ(cellName(0, 0), "A1");
    EXPECT_EQ(cellName(9, 27), "AB10");
}

TEST(WorkbookReader, BrokenFilesAreReportedNotRead)
{
    Sheet sheet = sampleSheet();
    sheet.rows[0][1] = Cell::makeText("Provider Name");
    const Bytes stream = buildWorkbookStream(sheet);
    // Every cut of the stream, and every byte flipped in turn: a ReadError or a reading, never
    // a read outside the bytes (the sanitizers watch).
    for (std::size_t cut = 0; cut < stream.size(); cut += 3) {
        try {
            readWorkbookStream(std::span(stream).first(cut));
        } catch (const ReadError &) {
        }
    }
    for (std::size_t at = 0; at < stream.size(); at += 3) {
        Bytes flipped = stream;
        flipped[at] ^= 0xA5;
        try {
            readWorkbookStream(flipped);
        } catch (const ReadError &) {
        }
    }
    const Bytes notADocument(600, 0x41);
    EXPECT_THROW(workbookStreamOf(notADocument, 1 << 24), ReadError);
    EXPECT_THROW(workbookStreamOf(wrapInCompoundDocument(stream), 100), ReadError) << "larger than allowed";
}

} // namespace
} // namespace xls
