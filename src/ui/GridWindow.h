#pragma once
// What the controllers of the grid's context menu see of the main window: the widget their
// dialogs belong to, the figures the grid shows and its current row, the date fields, and the
// window's message boxes. The window implements it; a controller knows none of its widgets.

#include <QDate>
#include <QString>

#include <optional>

class QWidget;

namespace bresolan {

class ErrorDialogs;
class ResultsTable;

class GridWindow
{
public:
    // The window itself: the parent of the controllers' dialogs, what they open beside.
    virtual QWidget *widget() = 0;
    virtual ErrorDialogs &dialogs() = 0;

    // The grid's figures, its rows as shown (filtered and sorted), and the shown row that is
    // current (none when none is).
    virtual const ResultsTable &figures() const = 0;
    virtual int shownRowCount() const = 0;
    virtual std::optional<int> currentShownRow() const = 0;

    // The date fields as typed, and the end date's value.
    virtual QString startDateText() const = 0;
    virtual QString endDateText() const = 0;
    virtual std::optional<QDate> endDate() const = 0;
    // The date texts of the grid's last refresh: the dates of the figures it shows.
    virtual QString gridStartText() const = 0;
    virtual QString gridEndText() const = 0;

    // Puts the dates into the fields (the focus goes to the start date) and refreshes the grid,
    // as Refresh does.
    virtual void refreshFor(const QDate &start, const QDate &end) = 0;

    // A notice over the window (a command the user stopped); the focus comes back where it was.
    void showNotice(const QString &caption, const QString &text);

protected:
    ~GridWindow() = default;
};

} // namespace bresolan
