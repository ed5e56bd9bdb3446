#pragma once
// "Find Best 90-Day Window...": the span (two date fields), the window's length and basis, and
// the table of best windows, one line per provider row of the grid and the practice last, with
// the grid's colour bands. "Show in Grid" puts a line's window into the main window's date
// fields and refreshes; "Save..." writes the table as comma-separated text.

#include "BestWindowTable.h"
#include "SpreadsheetExporter.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <utility>

class DateField;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

class BestWindowDialog : public QDialog
{
    Q_OBJECT
public:
    // Reads the span once and finds the windows (may throw BresolanError).
    using Finder = std::function<BestWindowTable(const std::optional<QDate> &first, const std::optional<QDate> &last,
                                                 int length, WindowBasis basis)>;
    // Sets the main window's date range and refreshes its grid.
    using ShowInGrid = std::function<void(const QDate &start, const QDate &end)>;
    // Runs a handler's work and shows any failure in the default error report.
    using ErrorBoundary = std::function<void(const std::function<void()> &)>;

    BestWindowDialog(Finder finder, ShowInGrid showInGrid, ErrorBoundary boundary, QWidget *parent = nullptr);

    // The calendar year before the grid's end date: the last whole calendar year that ends on or
    // before it (the year of 12/31/2010 itself; 2010 for 3/15/2011). Without a date, the year
    // before `today`'s.
    static std::pair<QDate, QDate> defaultSpan(const std::optional<QDate> &gridEnd, const QDate &today);
    void setSpan(const QDate &first, const QDate &last);

    // Test seam: the save dialog of "Save...".
    void setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }

    const BestWindowTable &table() const { return m_table; }

    DateField *edtSpanStart;
    DateField *edtSpanEnd;
    QSpinBox *spnDays;
    QComboBox *cmbBasis;
    QPushButton *btnFind;
    QTableWidget *tblWindows;
    QPushButton *btnShowInGrid;
    QPushButton *btnSave;
    QPushButton *btnClose;

public slots:
    void btnFindClick();
    void btnShowInGridClick();
    void btnSaveClick();

private:
    void showTable();
    void updateButtons();
    const BestWindowLine *selectedLine() const;

    Finder m_finder;
    ShowInGrid m_showInGrid;
    ErrorBoundary m_boundary;
    SaveDialog m_saveDialog;
    BestWindowTable m_table;
};
