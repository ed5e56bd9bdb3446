/*
 * Writes the workbook globals in order: BOF, settings, four default fonts, the cell fonts, the
 * built-in and cell XFs, the style, the palette, the sheet entry, the country, the strings and
 * EOF. The format table and palette must already hold every cell's format.
 */
#include "xls/GlobalsSubstream.h"

#include "xls/GlobalsRecords.h"

namespace bresolan::xls {

std::size_t writeGlobalsSubstream(RecordWriter &out, const FormatTable &formats, const Palette &palette,
                                  const SharedStrings &strings, std::u16string_view sheetName)
{
    out.write(bofRecord(Substream::Globals));
    out.write(workbookSettingsRecords());

    for (std::uint16_t i = 0; i < kDefaultFontCount; ++i)
        out.write(fontRecord(defaultFont()));
    for (const FontSpec &font : formats.cellFonts())
        out.write(fontRecord(font));

    out.write(builtInXfRecords());
    for (const XfSpec &xf : formats.cellXfs())
        out.write(cellXfRecord(xf));
    out.write(normalStyleRecord());
    out.write(paletteRecord(palette.entries()));

    // The sheet entry is written with offset 0; the returned position lets the caller patch in the
    // sheet's BOF offset once it is known.
    const std::size_t offsetField = out.offset() + kBoundSheetOffsetField;
    out.write(boundSheetRecord(0, sheetName));
    out.write(countryRecord());
    strings.writeTo(out);
    out.write(eofRecord());
    return offsetField;
}

} // namespace bresolan::xls
