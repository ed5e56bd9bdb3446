/*
 * Builds the report's texts that do not come from the grid. It joins the caption and the date
 * range with a carriage return and splits a title back into lines. It formats the page counter and
 * writes the printed date and time, choosing padded or unpadded hours from the locale's short time
 * format.
 */
#include "report/ReportTexts.h"

#include "stats/DateText.h"

#include <QRegularExpression>

namespace bresolan {

QString reportTitle(const QString &caption, const QString &startText, const QString &endText)
{
    return caption + QChar(u'\r') + QStringLiteral("Date Range: ") + startText + QStringLiteral(" through ") + endText;
}

QStringList reportTitleLines(const QString &title)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return title.split(lineBreak);
}

QString pageOfPagesText(int page, int pageCount)
{
    return QStringLiteral("%1 Of %2").arg(page).arg(pageCount);
}

namespace {

// True when the locale writes hours with two digits ("HH:mm", "hh:mm AP"); quoted literal
// text in the format is not looked at.
bool padsHours(const QString &timeFormat)
{
    bool quoted = false;
    for (qsizetype i = 0; i < timeFormat.size(); ++i) {
        const QChar c = timeFormat.at(i);
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && (c == u'h' || c == u'H')) {
            // The first unquoted h or H decides the result: "h:mm AP" gives false and "HH:mm"
            // gives true, and a lone "H" at the end of the format gives false.
            return i + 1 < timeFormat.size() && timeFormat.at(i + 1) == c;
        }
    }
    return false;
}

} // namespace

QString printedTimeFormat(const QLocale &locale)
{
    // The C locale always gets unpadded hours, whatever its format says; a locale whose short
    // format is "HH:mm" gets "hh:mm AP".
    const bool padded = locale.language() != QLocale::C && padsHours(locale.timeFormat(QLocale::ShortFormat));
    return padded ? QStringLiteral("hh:mm AP") : QStringLiteral("h:mm AP");
}

QString printedDateTimeText(const QDateTime &printed, const QLocale &locale)
{
    return formatShortDate(printed.date(), locale) + u' ' + locale.toString(printed.time(), printedTimeFormat(locale));
}

} // namespace bresolan
