#pragma once
// The Visits window: the visits behind one provider's figures (or behind every visible row's),
// for the date range the grid's fields held when it opened. Non-modal; it deletes itself when
// closed. It shows
//   - a summary line with the four counts and two shares exactly as the grid shows them, the
//     shares on the grid's colour bands and with their exact share as a tooltip;
//   - a note when the list does not add up to those figures (the dates were changed, or the
//     practice changed, since the grid's last refresh);
//   - the list, sortable by any column, with a filter All / Rendered / Billed / Medicaid only;
//   - "Save...", which writes every line of the list as bresolan-report --visits writes it.
// The list is read before the window opens (on the main window's server worker); the window
// itself never calls the server.

#include "GridColumns.h"
#include "SpreadsheetExporter.h"
#include "VisitLineStore.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class VisitsModel;

// What the summary line shows: the grid's own texts for one row (or its footer).
struct VisitsSummary
{
    QString providerName;       // "Avery, MD"; "All Providers" for every visible row
    QString startText, endText; // the date fields' texts
    QString totalRender, mcRender, pctRender, totalBilled, mcBilled, pctBilled; // as the grid shows them
    std::optional<ShareBand> renderBand, billedBand;
    QString renderExplanation, billedExplanation; // the exact shares (tooltips)
    VisitLineStore::Counts counts;                 // the grid's figures, to check the list against
};

class VisitsWindow : public QWidget
{
    Q_OBJECT
public:
    // boundary: the main window's error boundary, for Save's failures.
    VisitsWindow(const VisitsSummary &summary, std::shared_ptr<const VisitLineStore> store, QStringList leftOut,
                 SaveDialog saveDialog, std::function<void(const std::function<void()> &)> boundary,
                 QWidget *parent = nullptr);

    static QString titleFor(const QString &providerName) { return QStringLiteral("Visits - ") + providerName; }

    // Asks for a file and writes the list to it as CSV, replacing the file whole.
    void btnSaveClick();
    // Writes the list to `path` (Save's work, without the dialog).
    void saveTo(const QString &path) const;

    VisitsModel *model() const { return m_model; }
    QTableView *view() const { return viewVisits; }
    QComboBox *filterBox() const { return cboFilter; }
    QLabel *summaryLabel(int index) const; // 0..5: Total Render ... % MCD Billed
    QLabel *mismatchNote() const { return lblMismatch; }
    QPushButton *saveButton() const { return btnSave; }

private:
    VisitsModel *m_model;
    QTableView *viewVisits;
    QComboBox *cboFilter;
    QPushButton *btnSave;
    QLabel *lblMismatch;
    QLabel *lblCount;
    QList<QLabel *> m_figures;
    SaveDialog m_saveDialog;
    std::function<void(const std::function<void()> &)> m_boundary;
};
