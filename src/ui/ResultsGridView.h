#pragma once
// grdAT: the results grid. It shows the model's rows in viewAT (a table view with a header that
// wraps its captions and sorts on a click), a footer row under the data and a horizontal scroll
// bar under the footer. Read-only; the whole row is focused; the focused row is highlighted only
// while the grid has the input focus; "<No data to display>" (or a text the window sets, such as
// that the count was cancelled) stands in the data area when no row is visible. While a refresh
// runs the window dims the rows and the footer it is about to replace.

#include "grid/ResultsTable.h"

#include <QFrame>

class QHeaderView;
class QScrollBar;
class QTableView;

namespace bresolan {

class GridContextMenu;

class GridFooter;
class ResultsModel;

class ResultsGridView : public QFrame
{
public:
    explicit ResultsGridView(ResultsModel &model, QWidget *parent = nullptr);

    QTableView *view() const { return m_view; } // viewAT
    QHeaderView *header() const;
    GridFooter *footer() const { return m_footer; }
    QScrollBar *horizontalScrollBar() const { return m_scrollBar; }

    // The columns as the user sees them: visual order and on-screen widths.
    QList<ResultsTable::ColumnLayout> columnLayout() const;
    // What the grid shows now, for printing and exporting.
    GridSnapshot snapshot() const;

    static QString noDataText();
    // The text in the empty data area; an empty `text` brings back noDataText().
    void setEmptyText(const QString &text);
    QString emptyText() const;
    // The current provider: always a row while there are rows (the first after every reload),
    // selected, and outlined while the grid has no input focus (with it, the row is highlighted).
    int currentRow() const;
    void setCurrentRow(int row);
    // Moves the current row as the moving keys do (up, down, a page, first, last), brings it into
    // view and gives the grid the input focus, so that the row shows highlighted and assistive
    // technology follows it.
    enum class Move { Up, Down, PageUp, PageDown, First, Last };
    void moveCurrentRow(Move move);
    // Ctrl+Up, Ctrl+Down, Ctrl+PageUp, Ctrl+PageDown, Ctrl+Home and Ctrl+End move the current row
    // from anywhere in `window` (the grid itself takes no Tab focus).
    void installMovingKeys(QWidget *window);
    // The exact shares of the current row, as their tooltips give them; empty without a row.
    QString currentRowExplanation() const;
    // Shows currentRowExplanation() as a tooltip beside the current row.
    void explainCurrentRow();
    // "Explain Shares": explainCurrentRow() from the menu and its key.
    void addEntries(GridContextMenu &menu);

    // Veils the rows and the footer (they are about to be replaced).
    void setDimmed(bool dimmed);
    bool isDimmed() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The table's accessible description: the rows out of date, or the words of an empty grid.
    void describeState();
    void followInnerScrollBar();
    bool columnsOverflow() const;
    // The data, the footer under it and the horizontal scroll bar (while the columns overflow)
    // under that, filling the frame.
    void placeChildren();

    ResultsModel &m_model;
    QTableView *m_view;      // child of this grid
    GridFooter *m_footer;    // child of this grid
    QScrollBar *m_scrollBar; // child of this grid
    QWidget *m_veil;         // child of this grid, over the others while dimmed
    QString m_emptyText;
    bool m_placing = false;
};

} // namespace bresolan
