/*
 * Turns file-name bytes into a QString and back without loss: valid UTF-8 decodes normally, and
 * each byte outside a valid sequence becomes the lone low surrogate 0xDC00 plus the byte, which
 * fileNameBytes turns back into that byte.
 */
#include "base/FileNameBytes.h"

namespace bresolan {

namespace {

// The length of the valid UTF-8 sequence at `at`, 0 when there is none.
qsizetype utf8Sequence(QByteArrayView bytes, qsizetype at, char32_t &code)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    qsizetype length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xe0) == 0xc0) {
        // The lead byte's high bits give the length and its low bits start the code; `minimum`
        // rejects overlong forms, so C0 80 decodes to 0, below 0x80, and is refused.
        length = 2, code = lead & 0x1f, minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, code = lead & 0x0f, minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes is invalid.
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3f);
    }
    // Code points beyond U+10FFFF and UTF-16 surrogates written as UTF-8 (ED A0 80) are refused as
    // well.
    if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

} // namespace

QString fileNameText(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t code = 0;
        const qsizetype length = utf8Sequence(bytes, at, code);
        if (length == 0) {
            // Bytes below 0x80 always decode, so only 0x80..0xFF get here, as U+DC80..U+DCFF: 0xff
            // becomes U+DCFF.
            text += QChar(char16_t(0xdc00 + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        text += QString::fromUcs4(&code, 1);
        at += length;
    }
    return text;
}

QByteArray fileNameBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0; // of the run of ordinary characters not yet converted
    const auto flush = [&](qsizetype end) { bytes += name.mid(start, end - start).toUtf8(); };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        const bool lowHalf = unit >= 0xdc80 && unit <= 0xdcff;
        // A low surrogate right after a high one belongs to a real character and goes through
        // toUtf8 with the run.
        const bool paired = i > 0 && name.at(i - 1).isHighSurrogate();
        if (lowHalf && !paired) {
            flush(i);
            // Subtracting 0xdc00 from U+DC80..U+DCFF gives the original byte 0x80..0xFF.
            bytes += char(unit - 0xdc00);
            start = i + 1;
        }
    }
    flush(name.size());
    return bytes;
}

} // namespace bresolan
