/*
 * A six-by-seven table model of a calendar page. showMonthOf fixes the month's first day and the
 * page's first day, and each cell's date is derived from that page start plus row times seven plus
 * column. data() then gives the day number, the date in words, a "Today" mark, and grey text for
 * days outside the month.
 */
#include "ui/MonthDaysModel.h"

#include <QBrush>

namespace bresolan {

MonthDaysModel::MonthDaysModel(const QLocale &locale, QObject *parent)
    : QAbstractTableModel(parent)
    , m_locale(locale)
{
    // m_month starts invalid, so this first call never returns early.
    showMonthOf(QDate::currentDate());
}

void MonthDaysModel::showMonthOf(const QDate &date)
{
    const QDate month(date.year(), date.month(), 1);
    // The same month again emits no dataChanged.
    if (month == m_month)
        return;
    m_month = month;
    // Days from the page's start back to the 1st. Example: the 1st is a Wednesday (3), the week
    // starts on Sunday (7): (3 - 7 + 7) % 7 = 3. Adding kDays keeps the left operand from going
    // negative.
    const int back = (month.dayOfWeek() - int(m_locale.firstDayOfWeek()) + kDays) % kDays;
    m_first = month.addDays(-back);
    // The page keeps its cells (and a reader the ones it holds); each shows another day.
    emit dataChanged(index(0, 0), index(kWeeks - 1, kDays - 1));
}

int MonthDaysModel::weekdayOf(int column) const
{
    // Example with Sunday first (7): column 0 gives (6 + 0) % 7 + 1 = 7, column 1 gives 1, Monday.
    return (int(m_locale.firstDayOfWeek()) - 1 + column) % kDays + 1;
}

QDate MonthDaysModel::dateAt(const QModelIndex &index) const
{
    // Indexes of another model give an invalid date.
    if (!index.isValid() || index.model() != this)
        return {};
    return m_first.addDays(qint64(index.row()) * kDays + index.column());
}

QModelIndex MonthDaysModel::indexOf(const QDate &date) const
{
    const qint64 offset = m_first.daysTo(date);
    // daysTo gives 0 for an invalid date, so validity is checked separately; offsets 0 to 41 are
    // the page's cells.
    if (!date.isValid() || offset < 0 || offset >= kWeeks * kDays)
        return {};
    return index(int(offset / kDays), int(offset % kDays));
}

int MonthDaysModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kWeeks;
}

int MonthDaysModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kDays;
}

QVariant MonthDaysModel::data(const QModelIndex &index, int role) const
{
    const QDate date = dateAt(index);
    if (!date.isValid())
        return {};
    // Comparing the month number alone is enough, since a 42-day page cannot reach the same month
    // in another year.
    const bool inMonth = date.month() == m_month.month();
    switch (role) {
    case Qt::DisplayRole:
        return QString::number(date.day());
    case Qt::AccessibleTextRole:
        return m_locale.toString(date, QLocale::LongFormat);
    case Qt::AccessibleDescriptionRole:
        return date == QDate::currentDate() ? QStringLiteral("Today") : QString();
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::ForegroundRole:
        // An empty variant leaves the view's default text colour.
        return inMonth ? QVariant() : QVariant(QBrush(Qt::gray));
    default:
        return {};
    }
}

QVariant MonthDaysModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Weeks have no heading (a row would otherwise read as its number); each day says its date.
    if (orientation == Qt::Vertical || section < 0 || section >= kDays)
        return role == Qt::DisplayRole || role == Qt::AccessibleTextRole ? QVariant(QString()) : QVariant();
    if (role == Qt::DisplayRole)
        return m_locale.dayName(weekdayOf(section), QLocale::ShortFormat);
    if (role == Qt::AccessibleTextRole)
        return m_locale.dayName(weekdayOf(section), QLocale::LongFormat);
    return {};
}

} // namespace bresolan
