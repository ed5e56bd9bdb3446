#include "xls/XlString.h"

#include "xls/Utf16.h"

namespace bresolan::xls {

std::uint8_t characterOption(std::u16string_view text)
{
    return fitsOneByte(text) ? kOneByteCharacters : kTwoByteCharacters;
}

void appendCharacters(ByteBuffer &out, std::u16string_view text, std::uint8_t option)
{
    for (char16_t unit : text) {
        if (option == kOneByteCharacters)
            out.u8(static_cast<std::uint8_t>(unit));
        else
            out.u16(unit);
    }
}

namespace {

// A string with its character count in one byte (short) or two (long), its option byte and
// its characters.
void appendCountedString(ByteBuffer &out, std::u16string_view text, bool longCount)
{
    text = truncateUtf16(text, longCount ? 65535 : 255);
    const std::uint8_t option = characterOption(text);
    if (longCount)
        out.u16(static_cast<std::uint16_t>(text.size()));
    else
        out.u8(static_cast<std::uint8_t>(text.size()));
    out.u8(option);
    appendCharacters(out, text, option);
}

} // namespace

void appendShortString(ByteBuffer &out, std::u16string_view text)
{
    appendCountedString(out, text, false);
}

} // namespace bresolan::xls
