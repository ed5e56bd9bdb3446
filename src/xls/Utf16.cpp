/*
 * Converts between UTF-8 and UTF-16, replacing malformed input with U+FFFD rather than rejecting
 * it, cuts UTF-16 text without splitting a surrogate pair and tests whether every unit fits one
 * byte. decodeOne is the only UTF-8 reader and always advances at least one byte, so the
 * conversion loop ends on any input.
 */
#include "xls/Utf16.h"

#include <algorithm>
#include <cstdint>

namespace bresolan::xls {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one code point at text[pos] and advances pos past it (or past the malformed part).
char32_t decodeOne(std::string_view text, std::size_t &pos)
{
    // The caller guarantees pos < size.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80)
        return lead;

    int trailing = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The ranges leave out C0 and C1, which could only start overlong forms, and F5 upward, which
    // would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1; value = lead & 0x1F; minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2; value = lead & 0x0F; minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3; value = lead & 0x07; minimum = 0x10000;
    } else {
        return kReplacement;   // continuation byte or impossible lead byte
    }

    for (int i = 0; i < trailing; ++i) {
        // pos is not advanced past the offending byte, so the next call decodes it afresh.
        if (pos >= text.size() || !isContinuation(static_cast<unsigned char>(text[pos])))
            return kReplacement;   // cut short: the next byte starts afresh
        value = (value << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    }
    // minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return kReplacement;
    return value;
}

void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

std::u16string utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit, since four bytes give two units.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = decodeOne(utf8, pos);
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // U+1F600 gives v = 0xF600, high unit 0xD83D and low unit 0xDE00.
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (isHighSurrogate(unit) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            const char32_t cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string_view truncateUtf16(std::u16string_view text, std::size_t maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    std::size_t keep = maxUnits;
    // With maxUnits 31 and a high surrogate at index 30, only 30 units are kept.
    if (keep > 0 && isHighSurrogate(text[keep - 1]))
        --keep;   // its low half would be cut off
    return text.substr(0, keep);
}

bool fitsOneByte(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit <= 0xFF; });
}

} // namespace bresolan::xls
