#pragma once
// The results grid's context menu (right click on the data area): the entries that look further
// into the grid's figures and keep them as evidence. Each entry calls a handler of the window.

#include <QMenu>

#include <functional>

class QAbstractScrollArea;

struct GridMenuHandlers
{
    std::function<void()> showVisits;     // "Show Visits..." (the current row)
    std::function<void()> showAllVisits;  // "Show Visits for All Providers"
    std::function<void()> findBestWindow; // "Find Best 90-Day Window..."
    std::function<void()> saveAuditPack;  // "Save Audit Pack..."
    std::function<void()> verifyAuditPack; // "Verify Audit Pack..."
};

class GridContextMenu : public QMenu
{
public:
    // Owned by `view`; opens where the user right-clicks it.
    GridContextMenu(QAbstractScrollArea *view, const GridMenuHandlers &handlers);

    QAction *actShowVisits;
    QAction *actShowAllVisits;
    QAction *actFindBestWindow;
    QAction *actSaveAuditPack;
    QAction *actVerifyAuditPack;
};
