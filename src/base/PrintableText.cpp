#include "base/PrintableText.h"

#include <QChar>
#include <QList>

namespace bresolan {

namespace {

bool needsEscape(char32_t c)
{
    // Format characters (zero-width spaces and joiners, the bidirectional marks) print as
    // nothing, so that "1.0" and "1.0" followed by one read alike: they are escaped too.
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Other_Format || category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph)
        return true;
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029
           || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f
           || c == 0xfeff;
}

} // namespace

QString printableText(const QString &text, Unprintable shown)
{
    if (shown != Unprintable::Escaped) {
        // Character by character, one for one (a lone surrogate stays as it is).
        QString out = text;
        for (QChar &c : out) {
            if (shown == Unprintable::AsciiOnly ? c.unicode() < 0x20 || c.unicode() >= 0x7f
                                                : c.category() == QChar::Other_Control)
                c = u'?';
        }
        return out;
    }
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c == u'\n') {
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

} // namespace bresolan
