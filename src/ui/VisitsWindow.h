#pragma once
// The Visits window: the visits behind one provider's figures (or behind every visible row's),
// for the dates of the grid's last refresh (the figures it explains), which its heading names.
// Non-modal; it deletes itself when closed (Close or Esc). It shows
//   - the heading and the four counts and two shares exactly as the grid shows them, in two
//     short lines (rendered, billed), the shares on the grid's colour bands and with their exact
//     share as a tooltip;
//   - a note when the list does not add up to those figures (the dates were changed, or the
//     practice changed, since the grid's last refresh);
//   - the list, sortable by any column, with a filter All / Rendered / Billed / Medicaid only;
//   - "Save...", which writes the lines shown (the filter's, in the order shown) as
//     bresolan-report --visits writes them, proposing
//     Bresolan_Visits_<provider>_<start>_<end>.csv (and the filter's name when one is chosen).
// Tab leaves the list for the controls; the arrows move inside it. It opens with the focus,
// shown, in the list. Enter presses the focused button; every label and button has an Alt key of
// its own. Its smallest width fits a 1280-pixel screen at 150 %: the list scrolls sideways.
// A provider selector (when the main window gives one) lists the grid's rows and "All
// Providers": choosing another asks the main window for that provider's visits, which open in
// a window in this one's place.
// The list is read before the window opens (on the main window's server worker); the window
// itself never calls the server.

#include "audit/VisitLineStore.h"
#include "grid/GridColumns.h"
#include "ui/SpreadsheetExporter.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableView;

namespace bresolan {

class VisitsModel;

// What the summary line shows: the grid's own texts for one row (or its footer).
struct VisitsSummary
{
    QString providerName;       // "Avery, MD"; "All Providers" for every visible row
    QString providerKey;        // for the proposed file name: the Prov ID, or "All"
    QString startText, endText; // the date texts of the grid's last refresh
    std::optional<QDate> start, end; // the same as dates, for the proposed file name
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

    // Shows the provider selector with `names` (the grid's rows, then "All Providers"), at
    // `current`. `choose` lists another one's visits; false when it could not start (the selector
    // goes back to this window's provider).
    void setProviderChoice(const QStringList &names, int current, std::function<bool(int index)> choose);
    QComboBox *providerBox() const { return cboProvider; }

    // Asks for a file and writes the lines shown to it as CSV, replacing the file whole.
    void btnSaveClick();
    // Writes the lines shown to `path` (Save's work, without the dialog).
    void saveTo(const QString &path) const;
    // The name Save proposes.
    QString proposedFileName() const;

    VisitsModel *model() const { return m_model; }
    QTableView *view() const { return viewVisits; }
    QComboBox *filterBox() const { return cboFilter; }
    QLabel *summaryLabel(int index) const; // 0..5: Total Render ... % MCD Billed
    QLabel *mismatchNote() const { return lblMismatch; }
    QPushButton *saveButton() const { return btnSave; }
    QPushButton *closeButton() const { return btnClose; }
    QLabel *heading() const { return lblRange; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The grid's six figures with their captions.
    QGridLayout *buildFigures(const VisitsSummary &summary);
    // lblMismatch: shown only when the list does not add up to the grid's figures.
    void buildMismatchLine(const VisitLineStore::Counts &listed, const VisitLineStore::Counts &grid);
    // The provider selector, the Show filter, the count, Save and Close.
    QHBoxLayout *buildControls();
    // The list of visits, its columns as wide as their first lines.
    void buildList(std::shared_ptr<const VisitLineStore> store);
    // What the controls do, the keys, the first focus and the tab order.
    void connectControls();

    VisitsModel *m_model;
    QTableView *viewVisits;
    QComboBox *cboFilter;
    QComboBox *cboProvider;
    QLabel *lblProvider;
    int m_provider = -1; // the selector's entry of this window's provider
    std::function<bool(int index)> m_chooseProvider;
    QPushButton *btnSave;
    QPushButton *btnClose;
    QLabel *lblRange;
    QLabel *lblMismatch;
    QLabel *lblCount;
    QList<QLabel *> m_figures;
    VisitsSummary m_summary;
    SaveDialog m_saveDialog;
    std::function<void(const std::function<void()> &)> m_boundary;
};

} // namespace bresolan
