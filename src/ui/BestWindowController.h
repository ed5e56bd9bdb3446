#pragma once
// "Find Best Window..." of the grid's context menu: the best-window dialog (made at the first use
// and kept for the run), its searches on the window's server worker, "Show in Grid" into the main
// window's date fields, and the folder its Save... opens in.

#include "ui/ControllerHost.h"
#include "ui/RememberedFolder.h"

#include <QObject>
#include <QPointer>

namespace bresolan {

class BestWindowDialog;
class GridContextMenu;

class BestWindowController : public QObject
{
public:
    BestWindowController(ControllerHost host, std::shared_ptr<RememberedFolder> listFolder);
    ~BestWindowController() override;

    // "Find Best Window...".
    void addEntries(GridContextMenu &menu);

    // Opens the dialog beside the window. The first time it takes the calendar year before the
    // end date and finds the windows at once; reopened, it shows its inputs and table as they
    // were (and finds at once when it holds no table). Closed, it gives the focus back to the
    // control it was opened from.
    void open();

    // The dialog once it has been opened, else null.
    BestWindowDialog *dialog() const { return m_dialog; }

    // Hides the dialog (the window closes).
    void hide();

private:
    void create();

    ControllerHost m_host;
    std::shared_ptr<RememberedFolder> m_listFolder;
    // A window of its own, not one kept in front of the main window: where it covers the main
    // window, "Show in Grid" can bring that one in front. Deleted with the controller.
    BestWindowDialog *m_dialog = nullptr;
    QPointer<QWidget> m_origin; // the control the dialog was asked for from
};

} // namespace bresolan
