#pragma once
// "Find Best Window...": the span (two date fields), the window's length and basis, and the table
// of best windows, one line per provider row of the grid and the practice last, with the grid's
// colour bands. A heading over the table says which search it holds ("Best 90-day windows from
// ... to ..."); once the inputs above no longer match it, the heading says so and the table is
// greyed until the next Find. Find is the default button (Enter in the fields; Enter on a
// focused button presses that one). Every label and button has an Alt key of its own. "Show in Grid" (or Enter on a
// line) puts a line's window into the main window's date fields and refreshes; "Save..." writes
// the table as comma-separated text, or the chart under it as a PNG or SVG image.
//
// The search itself runs on the window's server worker: Find checks the request here, hands it
// to the window, and the window calls finishFind when the worker is done. Meanwhile the dialog
// says so with the seconds it has taken, and Esc asks the worker to stop instead of closing the
// dialog.

#include "audit/BestWindowTable.h"
#include "ui/SpreadsheetExporter.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace bresolan {

class DateField;
class ShareChartView;

class BestWindowDialog : public QDialog
{
    Q_OBJECT
public:
    struct Request
    {
        QDate first;
        QDate last;
        int length = kDefaultWindowLength;
        WindowBasis basis = WindowBasis::Rendered;
    };
    // Starts the search off the window's thread; false when it could not start (the server is
    // busy with other work: the dialog says so). The window answers with finishFind.
    using Finder = std::function<bool(const Request &request)>;
    // Asks the running search to stop.
    using Cancel = std::function<void()>;
    // Sets the main window's date range, refreshes its grid and brings it forward; false when it
    // could not (the server is busy with other work: the dialog says so).
    using ShowInGrid = std::function<bool(const QDate &start, const QDate &end)>;
    // Runs a handler's work and shows any failure in the default error report.
    using ErrorBoundary = std::function<void(const std::function<void()> &)>;

    BestWindowDialog(Finder finder, Cancel cancel, ShowInGrid showInGrid, ErrorBoundary boundary,
                     QWidget *parent = nullptr);

    // The calendar year before the grid's end date: the last whole calendar year that ends on or
    // before it (the year of 12/31/2010 itself; 2010 for 3/15/2011). Without a date, the year
    // before `today`'s.
    static std::pair<QDate, QDate> defaultSpan(const std::optional<QDate> &gridEnd, const QDate &today);
    void setSpan(const QDate &first, const QDate &last);

    // Shows an input error over the dialog (the window's message boxes); without one, input
    // errors go to the error boundary.
    using InputError = std::function<void(QWidget *parent, const QString &text)>;
    void setInputErrorDisplay(InputError display) { m_inputError = std::move(display); }

    // Test seam: the save dialog of "Save...".
    void setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }

    const BestWindowTable &table() const { return m_table; }
    bool isFinding() const { return m_finding; }

    // The search has ended: its table, or none when it failed or was cancelled (the window
    // reports a failure itself). A cancelled search says so; the inputs stay, and the next Esc
    // closes the dialog.
    void finishFind(std::optional<BestWindowTable> table, bool cancelled = false);
    // The table no longer answers the inputs shown above it.
    bool isStale() const;

    DateField *edtSpanStart;
    DateField *edtSpanEnd;
    QSpinBox *spnDays;
    QComboBox *cmbBasis;
    QPushButton *btnFind;
    QTableWidget *tblWindows;
    ShareChartView *chtShare; // the selected line's rolling share (the practice's until one is chosen)
    QPushButton *btnShowInGrid;
    QPushButton *btnSave;
    QPushButton *btnClose;
    QLabel *lblStatus;  // what is going on while a search runs
    QLabel *lblResults; // which search the table holds

public slots:
    void btnFindClick();
    void btnShowInGridClick();
    void btnSaveClick();

protected:
    // Esc: cancels a running search, or closes the dialog.
    void reject() override;

private:
    // The span, length and basis fields and Find.
    void buildInputs();
    // The table of windows, one line per provider.
    void buildTable();
    // Inputs on one line, the results, the table and the chart, the buttons under them.
    void layOut();
    // What the buttons, the table and the fields do.
    void connectControls();

    struct InputProblem
    {
        QWidget *field; // to change
        QString text;   // what is wrong and what to change, dates as the dialog shows them
    };
    // The span and length as the fields give them, into `request`; or what is wrong with them.
    std::optional<InputProblem> readSpan(Request &request) const;
    void showTable();
    void showChart();
    void updateButtons();
    void showStatus();
    // The inputs as the fields show them, to compare with those of the table's search.
    QStringList inputs() const;
    const BestWindowLine *selectedLine() const;

    Finder m_finder;
    Cancel m_cancel;
    bool m_finding = false;
    bool m_findHadFocus = false; // Find had the focus when its search started
    QStringList m_tableInputs; // inputs() when the table's search started
    QTimer *m_ticker;
    QElapsedTimer m_elapsed;
    ShowInGrid m_showInGrid;
    ErrorBoundary m_boundary;
    SaveDialog m_saveDialog;
    InputError m_inputError;
    BestWindowTable m_table;
};

} // namespace bresolan
