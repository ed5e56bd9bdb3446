/*
 * Pins the exact report texts. The title is a caption and a date range joined by a lone carriage
 * return. Reading the title back splits it into lines at CR, CR LF or LF. The page counter reads
 * "N Of M". The printed date-time takes its date order from a locale, and in each case shown it
 * keeps a four-digit year and a 12-hour clock with AM or PM.
 */
#include "report/ReportTexts.h"

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

TEST(ReportTitle, CaptionThenDateRangeAfterALoneCarriageReturn)
{
    EXPECT_EQ(reportTitle("Bresolan", "10/1/2010", "12/31/2010"),
              QStringLiteral("Bresolan\rDate Range: 10/1/2010 through 12/31/2010"));
    // An empty date field leaves its place empty: two spaces around it.
    EXPECT_EQ(reportTitle("Bresolan", "", "12/31/2010"), QStringLiteral("Bresolan\rDate Range:  through 12/31/2010"));
}

TEST(ReportTitle, LinesBreakAtTheCarriageReturn)
{
    EXPECT_EQ(reportTitleLines(QStringLiteral("Bresolan\rDate Range: a through b")),
              QStringList({"Bresolan", "Date Range: a through b"}));
    // Mixed line ends: the CR LF pair gives a single break rather than an empty line between a and
    // b, and a lone LF breaks as well.
    EXPECT_EQ(reportTitleLines(QStringLiteral("a\r\nb\nc")), QStringList({"a", "b", "c"}));
    EXPECT_EQ(reportTitleLines(QStringLiteral("one")), QStringList({"one"}));
}

TEST(PageOfPages, NumberOfCount)
{
    EXPECT_EQ(pageOfPagesText(1, 3), QStringLiteral("1 Of 3"));
    EXPECT_EQ(pageOfPagesText(12, 12), QStringLiteral("12 Of 12"));
}

TEST(PrintedDateTime, RegionalDateWithFourDigitYearAndTwelveHourTime)
{
    // One date whose day (31) and month (12) cannot be confused, so a swapped day/month order
    // could not pass.
    const QDate lastDay(2010, 12, 31);
    const struct
    {
        QLocale locale;
        // One case carries seconds (9:05:59), and its expected text shows them dropped, not
        // rounded up to 9:06.
        QTime time;
        const char *expected;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(15, 5), "12/31/2010 3:05 PM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(0, 7), "12/31/2010 12:07 AM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(9, 5, 59), "12/31/2010 9:05 AM"},
        // The C locale follows United States conventions.
        {QLocale::c(), QTime(15, 5), "12/31/2010 3:05 PM"},
        // German settings pad the hours ("HH:mm"), so the report does too.
        {QLocale(QLocale::German, QLocale::Germany), QTime(9, 5), "31.12.2010 09:05 AM"},
    };
    for (const auto &c : cases) {
        // Each failure is tagged with the locale's name, since every case shares the same date.
        EXPECT_EQ(printedDateTimeText(QDateTime(lastDay, c.time), c.locale), QString::fromUtf8(c.expected))
            << c.locale.name().toStdString();
    }
}

} // namespace
