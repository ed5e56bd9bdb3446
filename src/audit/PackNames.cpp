/*
 * Makes texts from a pack fit to show on one line of a message, and tells whether a name can be a
 * single file directly in a folder.
 */
#include "PackNames.h"

#include <QList>

namespace {

bool needsEscape(char32_t c)
{
    // Covers the C0 and C1 controls, DEL, the line and paragraph separators, the bidirectional
    // embedding, override, isolate and mark characters, and the byte order mark.
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029
           || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f
           || c == 0xfeff;
}

} // namespace

QString printableText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (needsEscape(c)) {
            out += c < 0x100 ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'))
                             : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

bool isPlainFileName(const QString &name)
{
    // A name is accepted only as one component: not empty, not . or .., no slash or NUL, and at
    // most 255 bytes in UTF-8.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
           && !name.contains(QChar(0)) && name.toUtf8().size() <= 255;
}
