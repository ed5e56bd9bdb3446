#pragma once
// The calendar a date field drops down: a month's page of days under a line with the month's
// name and buttons to the months before and after. Arrows move by a day or a week, Page Up and
// Page Down by a month (with Ctrl by a year), Home and End to the month's first and last day;
// Enter, Space or a click picks the day. Each day reads as its date in words to assistive
// technology and is the focused, selected cell of the table while it is chosen.

#include <QDate>
#include <QLocale>
#include <QWidget>

class QLabel;
class QTableView;
class QToolButton;

namespace bresolan {

class MonthDaysModel;

class DayCalendar : public QWidget
{
    Q_OBJECT
public:
    explicit DayCalendar(const QLocale &locale, QWidget *parent = nullptr);

    // Chooses `date` (a valid date) and shows its month.
    void setSelectedDate(const QDate &date);
    QDate selectedDate() const { return m_selected; }
    // The table of days, which takes the keyboard focus.
    QTableView *days() const { return m_days; }

signals:
    void picked(const QDate &date);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The day a key moves to from the chosen one: invalid for a key that moves nothing.
    QDate dayForKey(int key, Qt::KeyboardModifiers modifiers) const;
    void fitToFont();

    QLocale m_locale;
    QDate m_selected;
    MonthDaysModel *m_model; // child of this widget
    QToolButton *m_previous;
    QLabel *m_monthName;
    QToolButton *m_next;
    QTableView *m_days;
};

} // namespace bresolan
