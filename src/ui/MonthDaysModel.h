#pragma once
// The days of one month as a calendar page shows them: six weeks of seven days from the
// locale's first day of the week, the last days of the month before and the first of the month
// after filling the first and last weeks. A day shows its number and reads as its date in words
// to assistive technology ("Saturday, October 2, 2010"); the columns are headed by the weekdays
// (short on screen, whole when read).

#include <QAbstractTableModel>
#include <QDate>
#include <QLocale>

namespace bresolan {

class MonthDaysModel : public QAbstractTableModel
{
public:
    static constexpr int kWeeks = 6;
    static constexpr int kDays = 7;

    explicit MonthDaysModel(const QLocale &locale, QObject *parent = nullptr);

    // Shows the month that holds `date` (a valid date).
    void showMonthOf(const QDate &date);
    // The first of the month shown.
    QDate month() const { return m_month; }

    QDate dateAt(const QModelIndex &index) const;
    // The cell of `date`: invalid when the page does not show it.
    QModelIndex indexOf(const QDate &date) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // The weekday (1 = Monday) of `column`.
    int weekdayOf(int column) const;

    QLocale m_locale;
    QDate m_month; // the first of the month shown
    QDate m_first; // the first day on the page
};

} // namespace bresolan
