// The date fields: the short date text, the date value, and the drop-down calendar.
#include "ui/DateField.h"
#include "ui/DayCalendar.h"
#include "ui/MonthDaysModel.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

// The tests run under the C locale, which writes short dates the United States way.
TEST(DateField, WritesTheShortDateWithFourDigitYearAndReadsItsDateValue)
{
    DateField field;
    // setDate writes the short date: 1 October 2010 reads 10/1/2010, with the month first, no
    // leading zeros and the year in four digits.
    field.setDate(QDate(2010, 10, 1));
    EXPECT_EQ(field.text(), "10/1/2010");
    EXPECT_EQ(field.dateValue(), QDate(2010, 10, 1));

    // Each text is set as given, and dateValue must parse it or give nullopt. The padded " 1/5/11
    // " is read with its spaces ignored and the two-digit year 11 taken as 2011. Empty text, a
    // word and month 13 give no date.
    const struct { const char *text; std::optional<QDate> date; } cases[] = {
        {"12/31/2010", QDate(2010, 12, 31)},
        {" 1/5/11 ", QDate(2011, 1, 5)},
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"13/1/2010", std::nullopt},
    };
    for (const auto &c : cases) {
        field.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(field.text(), QString::fromUtf8(c.text)) << "any text may stand in the field";
        // The same field serves every case, so a bad text must also clear the date that the
        // previous good text left behind.
        EXPECT_EQ(field.dateValue(), c.date) << c.text;
    }
}

// A page of days: six weeks from the locale's first weekday, the month's first day in its
// weekday's column, the headers the weekdays' names.
TEST(DateField, ACalendarPageStartsOnTheLocalesFirstWeekday)
{
    // Each case gives a locale, any day of the month to show, the date expected in the top-left
    // cell and the first column's spoken header.
    const struct
    {
        QLocale locale;
        QDate month;
        QDate firstOnPage;
        QString firstHeader;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QDate(2010, 10, 14), QDate(2010, 9, 26), "Sunday"},
        {QLocale(QLocale::German, QLocale::Germany), QDate(2010, 10, 14), QDate(2010, 9, 27), "Montag"},
        // A month that begins on the first weekday begins the page.
        {QLocale(QLocale::English, QLocale::UnitedStates), QDate(2010, 8, 31), QDate(2010, 8, 1), "Sunday"},
        {QLocale(QLocale::German, QLocale::Germany), QDate(2010, 2, 1), QDate(2010, 2, 1), "Montag"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + c.month.toString(Qt::ISODate).toStdString());
        MonthDaysModel page(c.locale);
        page.showMonthOf(c.month);
        // 1 October 2010 is a Friday. The US page goes back five days to Sunday 26 September, and
        // the German page goes back four days to Monday 27 September.
        EXPECT_EQ(page.dateAt(page.index(0, 0)), c.firstOnPage);
        // Six rows of seven columns hold 42 days, so the bottom-right cell (5, 6) is the first day
        // plus 41.
        EXPECT_EQ(page.dateAt(page.index(5, 6)), c.firstOnPage.addDays(41));
        EXPECT_EQ(page.headerData(0, Qt::Horizontal, Qt::AccessibleTextRole).toString(), c.firstHeader);
        EXPECT_EQ(page.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "") << "a week reads as no number";
        const QModelIndex day = page.indexOf(c.month);
        EXPECT_EQ(page.dateAt(day), c.month);
        EXPECT_EQ(page.data(day, Qt::DisplayRole).toString(), QString::number(c.month.day()));
        // The display text is the bare day number, while the accessible text is the whole date in
        // the locale's long format.
        EXPECT_EQ(page.data(day, Qt::AccessibleTextRole).toString(), c.locale.toString(c.month, QLocale::LongFormat));
        EXPECT_EQ(page.headerData(day.column(), Qt::Horizontal, Qt::AccessibleTextRole).toString(),
                  c.locale.dayName(c.month.dayOfWeek(), QLocale::LongFormat));
        // The day before the page and the day 42 days on lie off the page, and indexOf must give
        // an invalid index for them rather than a clamped cell.
        EXPECT_FALSE(page.indexOf(c.firstOnPage.addDays(-1)).isValid());
        EXPECT_FALSE(page.indexOf(c.firstOnPage.addDays(42)).isValid());
    }
    MonthDaysModel page(QLocale::system());
    // The tester is attached before showMonthOf, so it checks the signals sent while the page
    // turns to a month that ends a year. Fatal mode stops the run at the first broken rule.
    QAbstractItemModelTester tester(&page, QAbstractItemModelTester::FailureReportingMode::Fatal);
    page.showMonthOf(QDate(1999, 12, 31));
}

// The day a reader hears is the focused, selected cell of the calendar's table.
std::string focusedDay(QWidget *days)
{
    // The table interface of the days view's accessible object. Without one, the helper answers
    // "no table" instead of walking cells.
    QAccessibleTableInterface *table = QAccessible::queryAccessibleInterface(days)->tableInterface();
    if (!table)
        return "no table";
    // Cells that are only focused or only selected are gathered here, each tagged, so a failure
    // shows where the focus and the selection parted.
    std::string seen;
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column) {
            QAccessibleInterface *cell = table->cellAt(row, column);
            // The first cell that is both focused and selected answers with its accessible name,
            // the day in words.
            if (cell && cell->state().focused && cell->state().selected)
                return cell->text(QAccessible::Name).toStdString();
            if (cell && (cell->state().focused || cell->state().selected))
                seen += " " + cell->text(QAccessible::Name).toStdString() + (cell->state().focused ? " focused" : " selected");
        }
    return "none:" + seen;
}

TEST(DateField, CalendarOpensFromTheKeyboardOrButtonAndWritesThePickedDay)
{
    QWidget window;
    DateField field(&window);
    field.setDate(QDate(2010, 10, 1));
    window.resize(200, 60);
    window.show();
    // The window must be exposed before the field can take the focus and receive key clicks.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    field.setFocus();

    // Alt+Down opens the calendar from the keyboard, and the focus is then expected on its days
    // table, not on the field.
    QTest::keyClick(&field, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(field.isCalendarVisible());
    EXPECT_EQ(field.calendar()->selectedDate(), QDate(2010, 10, 1)) << "opens on the field's date";
    QWidget *days = QApplication::focusWidget();
    ASSERT_EQ(days, field.calendar()->days());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(days)->text(QAccessible::Name), "Calendar");

    const QLocale locale = QLocale::system();
    // Each key from the day before it; the months and years are crossed.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QDate day;
    } moves[] = {
        {Qt::Key_Right, Qt::NoModifier, QDate(2010, 10, 2)},
        {Qt::Key_Up, Qt::NoModifier, QDate(2010, 9, 25)},
        {Qt::Key_PageDown, Qt::NoModifier, QDate(2010, 10, 25)},
        {Qt::Key_Down, Qt::NoModifier, QDate(2010, 11, 1)},
        {Qt::Key_Left, Qt::NoModifier, QDate(2010, 10, 31)},
        {Qt::Key_PageDown, Qt::ControlModifier, QDate(2011, 10, 31)},
        {Qt::Key_PageUp, Qt::NoModifier, QDate(2011, 9, 30)},
        {Qt::Key_Home, Qt::NoModifier, QDate(2011, 9, 1)},
        {Qt::Key_End, Qt::NoModifier, QDate(2011, 9, 30)},
    };
    for (const auto &m : moves) {
        SCOPED_TRACE(m.day.toString(Qt::ISODate).toStdString());
        QTest::keyClick(days, m.key, m.modifiers);
        EXPECT_EQ(field.calendar()->selectedDate(), m.day);
        // After each key the accessible name of the focused, selected cell must match the long
        // date, so a screen reader hears the new day.
        EXPECT_EQ(focusedDay(days), locale.toString(m.day, QLocale::LongFormat).toStdString()) << "the day in words";
    }
    // Return closes the calendar, writes 30 September 2011 as short text and gives the focus back
    // to the field.
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_FALSE(field.isCalendarVisible());
    EXPECT_EQ(field.text(), "9/30/2011");
    EXPECT_EQ(QApplication::focusWidget(), &field);

    // Escape closes without a change; the button opens it, a click on a day picks that day.
    QTest::keyClick(&field, Qt::Key_F4);
    ASSERT_TRUE(field.isCalendarVisible());
    // Left moves the calendar to 29 September, and Escape must drop that move and leave the text
    // as it was.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(field.isCalendarVisible());
    EXPECT_EQ(field.text(), "9/30/2011");
    QTest::mouseClick(field.dropDownButton(), Qt::LeftButton);
    ASSERT_TRUE(field.isCalendarVisible());
    QTableView *table = field.calendar()->days();
    // The cast relies on the days table's model being a MonthDaysModel, which lets the test find
    // the cell of 1 September by its date.
    const auto *page = static_cast<const MonthDaysModel *>(table->model());
    const QModelIndex first = page->indexOf(QDate(2011, 9, 1));
    // The click lands at the centre of that cell in the viewport. A single click is expected both
    // to pick the day and to close the calendar.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
    EXPECT_FALSE(field.isCalendarVisible());
    EXPECT_EQ(field.text(), "9/1/2011");
}

} // namespace
