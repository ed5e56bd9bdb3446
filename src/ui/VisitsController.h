#pragma once
// "Show Visits..." and "Show Visits for All Providers" of the grid's context menu (and Enter or a
// double-click on a row): the visits behind a row's figures, or behind every visible row's, read
// on the window's server worker for the dates of the grid's last refresh, then shown in a Visits
// window beside the main one. The window's provider selector lists another row's visits in its
// place; closed, it gives the focus back to the control it was asked for from. Esc stops a
// listing, and a stopped listing opens nothing.

#include "audit/VisitListQuery.h"
#include "ui/ControllerHost.h"
#include "ui/RememberedFolder.h"
#include "ui/VisitsWindow.h"

#include <QObject>
#include <QPointer>

namespace bresolan {

class GridContextMenu;

class VisitsController : public QObject
{
public:
    VisitsController(ControllerHost host, std::shared_ptr<RememberedFolder> listFolder);

    // "Show Visits..." (also Enter and a double-click on a row) and "Show Visits for All Providers".
    void addEntries(GridContextMenu &menu);

    // The grid's current row; nothing without one.
    void showCurrentRow();
    // Every visible row; nothing without rows.
    void showAllRows();

    // The save dialog of the Visits windows (test seam), opened in the folder of packs and lists.
    void setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }
    const SaveDialog &saveDialog() const { return m_saveDialog; }

private:
    // Where a Visits window comes from: the control it was asked for from, and the window of
    // another provider it takes the place of (chosen in that one's selector).
    struct Opening
    {
        QPointer<QWidget> origin;
        QPointer<VisitsWindow> replacing;
        std::shared_ptr<Opening> previous; // the replaced window's own
        bool handedOn = false;             // another window took this one's place
    };
    // What a listing read: the visits, and the columns it had to leave out.
    struct ListedVisits
    {
        std::shared_ptr<VisitLineStore> store;
        QStringList leftOut;
    };
    // The window's provider selector: the grid's rows, then All Providers; the one it shows.
    struct Choice
    {
        QStringList names;
        int index = 0;
    };
    // rows: the visible rows whose visits to list, in the grid's order; allRows: they are all of
    // them. False when the listing could not start (the server is busy).
    bool show(const QList<int> &rows, bool allRows, std::shared_ptr<Opening> opening = {});
    // Reads the providers' visits on the server worker into `listed`; Esc stops it.
    ServerTask listingTask(std::vector<VisitProvider> providers, const QString &start, const QString &end,
                           std::shared_ptr<ListedVisits> listed) const;
    // A Visits window for what was listed, beside the main window or in the place of the one
    // whose selector asked for it.
    void openWindow(const VisitsSummary &summary, const ListedVisits &listed, const std::shared_ptr<Opening> &opening,
                    const Choice &choice);

    ControllerHost m_host;
    std::shared_ptr<RememberedFolder> m_listFolder;
    SaveDialog m_saveDialog = &SpreadsheetExporter::runFileDialog;
};

} // namespace bresolan
