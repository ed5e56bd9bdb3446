// Cell formats deduplicated into fonts and XFs; colours placed in the 56-entry palette.

#include <gtest/gtest.h>

#include "xls/FormatTable.h"
#include "xls/Palette.h"

using namespace bresolan;

namespace bresolan::xls {
namespace {

// Gives a format that differs from the default in its fill alone, so two such formats differ only
// by the palette slot their colour lands in.
CellFormat filled(Rgb colour)
{
    CellFormat format;
    format.fill = colour;
    return format;
}

TEST(Palette, StandardColoursKeepTheirIndexes)
{
    Palette palette;
    // Standard colours resolve to fixed slots: black to 8, white to 9, the light red to 29. Asking
    // leaves the palette as it was, so entries() still equals the standard list. entries()[i]
    // holds slot i + 8.
    EXPECT_EQ(palette.indexFor({0, 0, 0}), 8);
    EXPECT_EQ(palette.indexFor({255, 255, 255}), 9);
    EXPECT_EQ(palette.indexFor({255, 128, 128}), 29);
    EXPECT_EQ(palette.entries(), Palette::standardColours());
}

TEST(Palette, NewColoursTakeSlotsNoColourInUseNeeds)
{
    Palette palette;
    // Navy stands at 18 and again at 32: the repeat is handed over first.
    const std::uint8_t yellow = palette.indexFor({255, 255, 128});
    // After the navy repeat at 32 is handed over, the next new colour takes 33.
    const std::uint8_t green = palette.indexFor({128, 255, 128});
    EXPECT_EQ(yellow, 32);
    EXPECT_EQ(green, 33);
    // entries() starts at slot 8, so slot 32 is read at entries()[24].
    EXPECT_EQ(palette.entries()[yellow - 8], (Rgb{255, 255, 128}));
    EXPECT_EQ(palette.entries()[green - 8], (Rgb{128, 255, 128}));
    // Asking again for a colour already placed returns its slot and does not take another one.
    EXPECT_EQ(palette.indexFor({255, 255, 128}), yellow);
    // Navy still resolves to 18, its first slot, because 32 now holds yellow.
    EXPECT_EQ(palette.indexFor({0, 0, 128}), 18);
}

TEST(Palette, ColoursInUseAreNeverHandedOver)
{
    Palette palette;
    std::vector<std::pair<Rgb, std::uint8_t>> given;
    // 56 colours of which a few are standard ones: every one gets a slot of its own.
    for (int i = 0; i < 56; ++i) {
        // Every seventh colour is the standard one at the same position; for example, i = 0 gives
        // black. The rest have red channel i * 4 + 1 (i = 1 gives {5, 7, 200}), which keeps all 56
        // distinct and under 256.
        const Rgb colour = i % 7 == 0 ? Palette::standardColours()[i]
                                      : Rgb{static_cast<std::uint8_t>(i * 4 + 1), 7, 200};
        given.emplace_back(colour, palette.indexFor(colour));
    }
    for (const auto &[colour, index] : given) {
        ASSERT_GE(index, 8);
        ASSERT_LE(index, 63);
        EXPECT_EQ(palette.entries()[index - 8], colour) << int(index);
    }
    // A 57th colour gets the nearest colour in use and changes nothing.
    const auto before = palette.entries();
    // {6, 8, 199} differs by one in each channel from {5, 7, 200}, the colour placed for i = 1.
    const std::uint8_t nearest = palette.indexFor({6, 8, 199});
    EXPECT_EQ(palette.entries()[nearest - 8], (Rgb{5, 7, 200}));
    EXPECT_EQ(palette.entries(), before);
}

TEST(FormatTable, EqualFormatsShareOneXfAndFont)
{
    Palette palette;
    FormatTable table(palette);
    CellFormat bold;
    bold.font.bold = true;

    // The first XF made gets kFirstCellXf. Later equal formats return their existing index and add
    // no record.
    const std::uint16_t plain = table.xfIndexFor(CellFormat{});
    EXPECT_EQ(plain, kFirstCellXf);
    EXPECT_EQ(table.xfIndexFor(filled({255, 128, 128})), kFirstCellXf + 1);
    EXPECT_EQ(table.xfIndexFor(bold), kFirstCellXf + 2);
    EXPECT_EQ(table.xfIndexFor(filled({255, 128, 128})), kFirstCellXf + 1);
    EXPECT_EQ(table.xfIndexFor(CellFormat{}), plain);

    ASSERT_EQ(table.cellXfs().size(), 3u);
    // The fill-only format reuses the plain font (see the font index check below), so only bold
    // adds a second font.
    ASSERT_EQ(table.cellFonts().size(), 2u);   // plain and bold
    EXPECT_EQ(table.cellXfs()[0].fontIndex, kFirstCellFontIndex);
    EXPECT_EQ(table.cellXfs()[1].fontIndex, kFirstCellFontIndex);
    // The light red fill maps to standard slot 29, as in the palette test.
    EXPECT_EQ(table.cellXfs()[1].fillColourIndex, std::optional<std::uint8_t>(29));
    EXPECT_EQ(table.cellXfs()[2].fontIndex, kFirstCellFontIndex + 1);
    // The default font is 165 twips, which is 8.25 points at 20 twips a point.
    EXPECT_EQ(table.cellFonts()[0].heightTwips, 165);
    EXPECT_EQ(table.cellFonts()[0].name, u"Arial");
}

TEST(FormatTable, OddFontValuesBecomeUsableOnes)
{
    Palette palette;
    CellFont font;
    font.name = "";
    font.points = -3;
    // An empty name falls back to Arial, and a negative size falls back to 200 twips, which is 10
    // points.
    EXPECT_EQ(fontSpecFor(font, palette).name, u"Arial");
    EXPECT_EQ(fontSpecFor(font, palette).heightTwips, 200);
    font.name = std::string(40, 'F');
    font.points = 409.55;
    // A 40-character name is cut to 31 characters, and 409.55 points is capped at 8191 twips.
    EXPECT_EQ(fontSpecFor(font, palette).name.size(), 31u);
    EXPECT_EQ(fontSpecFor(font, palette).heightTwips, 8191);
}

TEST(FormatTable, BeyondTheXfLimitFallsBackToTheDefaultFormat)
{
    Palette palette;
    FormatTable table(palette);
    CellFormat format;
    std::uint16_t last = 0;
    for (int i = 0; i < 5000; ++i) {
        // Sizes (400 values), alignments (4) and the top and bottom borders (2 each) make 6400
        // combinations. Each of the 5000 formats is therefore distinct and needs an XF of its own.
        format.font.points = 6 + (i % 400);
        format.align = static_cast<HAlign>(i / 400 % 4);
        format.borderTop = i / 1600 % 2;
        format.borderBottom = i / 3200 % 2;
        last = table.xfIndexFor(format);
    }
    // The table fills up to exactly kMaxXfs and then stops growing.
    EXPECT_EQ(kFirstCellXf + table.cellXfs().size(), kMaxXfs);
    EXPECT_LE(kFirstCellFontIndex + table.cellFonts().size(), kMaxFonts);
    // The last request, made once the table is full, gets the default cell XF instead of a new
    // one.
    EXPECT_EQ(last, kDefaultCellXf);
}

} // namespace
} // namespace xls
