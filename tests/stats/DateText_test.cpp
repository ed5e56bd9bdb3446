/*
 * Tests how a date-range field's text is written and read for a locale. shortDateFormat gives the
 * locale's short date pattern with a four-digit year, formatShortDate writes a date with it, and
 * parseDateText reads it back. The reader returns no value for empty text and a UTC date-time for
 * a valid one. Any other text throws BresolanError quoting the text. The round-trip test ties the
 * writer and reader together across many locales.
 */
#include "stats/DateText.h"

#include "base/BresolanError.h"

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

const QLocale unitedStates(QStringLiteral("en_US"));
const QLocale german(QStringLiteral("de_DE"));
const QLocale british(QStringLiteral("en_GB"));
// The C locale's results match en_US in the cases here.
const QLocale &posix = QLocale::c();

// Hungarian puts the year first and adds a trailing dot. Bulgarian keeps a quoted literal suffix
// in the pattern, so the expected text is compared as UTF-8.
TEST(DateText, ShortFormatCarriesAFourDigitYear)
{
    const struct
    {
        QLocale locale;
        const char *format;
    } cases[] = {
        {unitedStates, "M/d/yyyy"},
        {QLocale::c(), "M/d/yyyy"},
        {german, "dd.MM.yyyy"},
        {british, "dd/MM/yyyy"},
        {QLocale(QStringLiteral("hu_HU")), "yyyy. MM. dd."},
        {QLocale(QStringLiteral("bg_BG")), "d.MM.yyyy 'г'."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(shortDateFormat(c.locale), QString::fromUtf8(c.format));
    }
}

TEST(DateText, FormatsTheDateAsTheFieldShowsIt)
{
    const QDate october(2010, 10, 1);
    EXPECT_EQ(formatShortDate(october, unitedStates), QStringLiteral("10/1/2010"));
    EXPECT_EQ(formatShortDate(october, posix), QStringLiteral("10/1/2010"));
    EXPECT_EQ(formatShortDate(QDate(2010, 12, 31), unitedStates), QStringLiteral("12/31/2010"));
    EXPECT_EQ(formatShortDate(october, german), QStringLiteral("01.10.2010"));
    EXPECT_EQ(formatShortDate(october, british), QStringLiteral("01/10/2010"));
    // An invalid (null) date gives an empty string rather than an error.
    EXPECT_EQ(formatShortDate(QDate(), unitedStates), QString());
}

TEST(DateText, EmptyTextIsNoBound)
{
    // Both a null and an empty string mean "no bound". Text made only of spaces is refused
    // instead, as the refusal cases show.
    EXPECT_EQ(parseDateText(QString(), unitedStates), std::nullopt);
    EXPECT_EQ(parseDateText(QStringLiteral(""), german), std::nullopt);
}

TEST(DateText, ReadsDatesAndTimesInTheLocalesOrder)
{
    // Read at run time because text with only a day and a month takes the current year.
    const int thisYear = QDate::currentDate().year();
    const struct
    {
        QLocale locale;
        const char *text;
        QDate date;
        QTime time;
    } cases[] = {
        {unitedStates, "10/1/2010", {2010, 10, 1}, {0, 0}},
        {unitedStates, "12/31/2010", {2010, 12, 31}, {0, 0}},
        {unitedStates, "  10/01/2010  ", {2010, 10, 1}, {0, 0}},
        {unitedStates, "10 / 1 / 2010", {2010, 10, 1}, {0, 0}},
        {unitedStates, "2/29/2012", {2012, 2, 29}, {0, 0}},
        {unitedStates, "10/1/10", {2010, 10, 1}, {0, 0}},
        {unitedStates, "10/1/29", {2029, 10, 1}, {0, 0}},
        {unitedStates, "10/1/30", {1930, 10, 1}, {0, 0}},
        {unitedStates, "10/1/0010", {10, 10, 1}, {0, 0}},
        {unitedStates, "10/1/2010 13:45", {2010, 10, 1}, {13, 45}},
        {unitedStates, "10/1/2010 9:05:30", {2010, 10, 1}, {9, 5, 30}},
        {unitedStates, "10/1/2010 1:45 PM", {2010, 10, 1}, {13, 45}},
        {unitedStates, "10/1/2010 12:00 am", {2010, 10, 1}, {0, 0}},
        {unitedStates, "10/1/2010 12:30:15PM", {2010, 10, 1}, {12, 30, 15}},
        {posix, "10/1/2010", {2010, 10, 1}, {0, 0}},
        {posix, "12/31/2010 23:59:59", {2010, 12, 31}, {23, 59, 59}},
        {german, "1.10.2010", {2010, 10, 1}, {0, 0}},
        {german, "01.10.2010 08:30", {2010, 10, 1}, {8, 30}},
        {german, "31.12.10", {2010, 12, 31}, {0, 0}},
        {british, "01/10/2010", {2010, 10, 1}, {0, 0}},
        {british, "1/10/2010 6:00 pm", {2010, 10, 1}, {18, 0}},
        {QLocale(QStringLiteral("hu_HU")), "2010. 10. 01.", {2010, 10, 1}, {0, 0}},
        {QLocale(QStringLiteral("hu_HU")), "2010.10.1", {2010, 10, 1}, {0, 0}},
        // Times without minutes (with a designator), with seconds and with a fraction.
        {unitedStates, "10/1/2010 5 PM", {2010, 10, 1}, {17, 0}},
        {unitedStates, "10/1/2010 12am", {2010, 10, 1}, {0, 0}},
        {unitedStates, "10/1/2010 17:30:15", {2010, 10, 1}, {17, 30, 15}},
        {unitedStates, "10/1/2010 0:00:00.000", {2010, 10, 1}, {0, 0}},
        {unitedStates, "10/1/2010 9:05:30.25 PM", {2010, 10, 1}, {21, 5, 30, 250}},
        {german, "1.10.2010 17:30:15,5", {2010, 10, 1}, {17, 30, 15, 500}},
        // Day and month alone: that day of the current year, with or without a time.
        {unitedStates, "10/1", {thisYear, 10, 1}, {0, 0}},
        {unitedStates, " 12 / 31 ", {thisYear, 12, 31}, {0, 0}},
        {unitedStates, "10/1 5 PM", {thisYear, 10, 1}, {17, 0}},
        {posix, "10/1 17:30", {thisYear, 10, 1}, {17, 30}},
        {german, "1.10", {thisYear, 10, 1}, {0, 0}},
        {british, "1/10", {thisYear, 10, 1}, {0, 0}},
        {QLocale(QStringLiteral("hu_HU")), "10. 01", {thisYear, 10, 1}, {0, 0}},
        {QLocale(QStringLiteral("ja_JP")), "10/1", {thisYear, 10, 1}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale.name().toStdString() << " '" << c.text << "'");
        const std::optional<QDateTime> value = parseDateText(QString::fromUtf8(c.text), c.locale);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->date(), c.date);
        EXPECT_EQ(value->time(), c.time);
        // Every parsed value is marked UTC, so no local offset is applied when it is used.
        EXPECT_EQ(value->timeSpec(), Qt::UTC);
    }
}

// Each date is written with formatShortDate and read back with parseDateText for the same locale.
// The result must be the same date at midnight.
TEST(DateText, ReadsBackWhatItWrites)
{
    const QDate dates[] = {{2010, 10, 1}, {2010, 12, 31}, {1999, 1, 9}, {2024, 2, 29}};
    for (const char *name : {"en_US", "C", "de_DE", "en_GB", "fr_FR", "hu_HU", "ko_KR", "bg_BG", "ja_JP",
                             "fi_FI", "nl_NL", "zh_CN", "ar_EG", "th_TH"}) {
        const QLocale locale(QString::fromLatin1(name));
        for (const QDate &date : dates) {
            const QString text = formatShortDate(date, locale);
            SCOPED_TRACE(testing::Message() << name << " '" << text.toStdString() << "'");
            std::optional<QDateTime> value;
            // Catches a throw, so that locale and date are reported through the trace, and then
            // the has_value assertion stops the case.
            EXPECT_NO_THROW(value = parseDateText(text, locale));
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(value->date(), date);
            EXPECT_EQ(value->time(), QTime(0, 0));
        }
    }
}

// Each text here must throw. The cases cover impossible days and months, a month with no year when
// a time follows, a lone hour, year lengths other than two or four digits, year 0000, hours 25 and
// above or minute 60, trailing words, another locale's separators and order, and 5000-character
// inputs.
TEST(DateText, RefusesWhatIsNoDate)
{
    const struct
    {
        QLocale locale;
        QString text;
    } cases[] = {
        {unitedStates, QStringLiteral("garbage")},
        {unitedStates, QStringLiteral("31/31/2010")},
        {unitedStates, QStringLiteral("2/30/2010")},
        {unitedStates, QStringLiteral("2/29/2011")},
        {unitedStates, QStringLiteral("0/1/2010")},
        {unitedStates, QStringLiteral("10:30")},
        {unitedStates, QStringLiteral("10/")},
        {unitedStates, QStringLiteral("13/1")},
        {unitedStates, QStringLiteral("10/1 10")},
        {unitedStates, QStringLiteral("10/1/2010 5")},
        {unitedStates, QStringLiteral("10/1/2010 17 PM")},
        {unitedStates, QStringLiteral("10/1/2010 10:30:15.")},
        {unitedStates, QStringLiteral("10/1/2010 10:30:15.1234")},
        {unitedStates, QStringLiteral("10/1/2010 10:30.5")},
        {unitedStates, QStringLiteral("10/1 2010")},
        {unitedStates, QStringLiteral("1/10/2010/5")},
        {unitedStates, QStringLiteral("10/1/")},
        {unitedStates, QStringLiteral("10/1/201")},
        {unitedStates, QStringLiteral("10/1/20100")},
        {unitedStates, QStringLiteral("10/1/0000")},
        {unitedStates, QStringLiteral("100/1/2010")},
        {unitedStates, QStringLiteral("10-1-2010")},
        {unitedStates, QStringLiteral("10/1/2010 25:00")},
        {unitedStates, QStringLiteral("10/1/2010 10:60")},
        {unitedStates, QStringLiteral("10/1/2010 13:00 PM")},
        {unitedStates, QStringLiteral("10/1/2010 10")},
        {unitedStates, QStringLiteral("10/1/2010 PM")},
        {unitedStates, QStringLiteral("10/1/2010 10:30 tomorrow")},
        {unitedStates, QStringLiteral("10/1/2010x")},
        {unitedStates, QStringLiteral("   ")},
        {unitedStates, QStringLiteral("1.10.2010")},
        {german, QStringLiteral("10/1/2010")},
        {german, QStringLiteral("1.13.2010")},
        {british, QStringLiteral("12/31/2010")},
        {unitedStates, QString(5000, QLatin1Char('1'))},
        {unitedStates, QStringLiteral("10/1/2010 ") + QString(5000, QLatin1Char(' '))},
    };
    for (const auto &c : cases) {
        // Only the first 40 characters go into the trace so the 5000-character cases stay
        // readable.
        SCOPED_TRACE(testing::Message() << c.locale.name().toStdString() << " '" << c.text.left(40).toStdString() << "'");
        try {
            parseDateText(c.text, c.locale);
            ADD_FAILURE() << "no error";
        } catch (const BresolanError &error) {
            EXPECT_EQ(error.message(), QLatin1Char('\'') + c.text + QStringLiteral("' is not a valid date and time"));
        }
    }
}

TEST(DateText, ErrorTextNamesTheFieldText)
{
    try {
        parseDateText(QStringLiteral("31/31/2010"), unitedStates);
        FAIL() << "no error";
    } catch (const BresolanError &error) {
        // 31/31/2010 is refused as a whole rather than being read in another day-month order.
        EXPECT_EQ(error.message(), QStringLiteral("'31/31/2010' is not a valid date and time"));
    }
}

} // namespace
