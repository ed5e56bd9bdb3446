/*
 * Maps cell formats to XF indexes, adding a font and an XF entry the first time a distinct one is
 * met and registering colours in the palette along the way. Lookups go through maps keyed by the
 * full specs, so equal formats share one index. Past the font or XF limit, a new format gets the
 * default cell XF 15 instead of failing.
 */
#include "xls/FormatTable.h"

#include <algorithm>
#include <cmath>

#include "xls/Utf16.h"

namespace bresolan::xls {

namespace {

constexpr std::size_t kMaxFontNameUnits = 31;   // what spreadsheet programs accept for a font name

std::uint16_t heightInTwips(double points)
{
    // 1 to 409.55 points; anything else (zero, negative, not a number) gets the 10-point default.
    if (!(points >= 1.0 && points <= 409.55))
        return 200;
    // Twentieths of a point: 10.5 points gives 210 twips.
    return static_cast<std::uint16_t>(std::lround(points * 20.0));
}

} // namespace

FontSpec defaultFont()
{
    return FontSpec{u"Arial", 200, false, false, false, false, 0x7FFF};
}

FontSpec fontSpecFor(const CellFont &font, Palette &palette)
{
    std::u16string name(truncateUtf16(utf8ToUtf16(font.name), kMaxFontNameUnits));
    if (name.empty())
        name = u"Arial";
    return FontSpec{std::move(name),       heightInTwips(font.points), font.bold, font.italic,
                    font.underline,        font.strikeOut,             palette.indexFor(font.colour)};
}

std::uint16_t FormatTable::xfIndexFor(const CellFormat &format)
{
    // A repeat of the previous format returns the cached index without touching the palette.
    if (m_lastFormat && *m_lastFormat == format)
        return m_lastXf;
    m_lastFormat = format;
    m_lastXf = kDefaultCellXf;

    const FontSpec font = fontSpecFor(format.font, m_palette);
    const auto knownFont = m_fontIndex.find(font);
    // Fonts are numbered from 5, so with 507 stored, 5 + 507 reaches 512 and a new font is
    // refused; the cache then remembers XF 15 for this format.
    if (knownFont == m_fontIndex.end() && kFirstCellFontIndex + m_fonts.size() >= kMaxFonts)
        return m_lastXf;

    XfSpec xf;
    xf.fontIndex = knownFont != m_fontIndex.end()
                       ? knownFont->second
                       : static_cast<std::uint16_t>(kFirstCellFontIndex + m_fonts.size());
    xf.align = format.align;
    xf.borderLeft = format.borderLeft;
    xf.borderRight = format.borderRight;
    xf.borderTop = format.borderTop;
    xf.borderBottom = format.borderBottom;
    if (format.hasBorder())
        xf.borderColourIndex = m_palette.indexFor(format.borderColour);
    if (format.fill)
        xf.fillColourIndex = m_palette.indexFor(*format.fill);

    if (const auto knownXf = m_xfIndex.find(xf); knownXf != m_xfIndex.end()) {
        m_lastXf = knownXf->second;
        return m_lastXf;
    }
    if (kFirstCellXf + m_xfs.size() >= kMaxXfs)
        return m_lastXf;

    // The font is stored only after its XF has been accepted, so a refused XF leaves no unused
    // font behind.
    if (knownFont == m_fontIndex.end()) {
        m_fonts.push_back(font);
        m_fontIndex.emplace(font, xf.fontIndex);
    }
    m_lastXf = static_cast<std::uint16_t>(kFirstCellXf + m_xfs.size());
    m_xfs.push_back(xf);
    m_xfIndex.emplace(xf, m_lastXf);
    return m_lastXf;
}

} // namespace bresolan::xls
