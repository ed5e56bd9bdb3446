/*
 * Owns the best-window dialog, which is made on the first open and then kept, so reopening it
 * shows its earlier inputs and table. The dialog gets three callbacks. The finder runs a
 * best-window search as a ServerTask and returns the table through finishFind(). Cancel stops the
 * server task. Show in Grid refreshes the window for the chosen dates. The dialog has no parent
 * widget, so the controller deletes it itself.
 */
#include "ui/BestWindowController.h"

#include "audit/BestWindowTable.h"
#include "ui/BestWindowDialog.h"
#include "ui/ErrorDialogs.h"
#include "ui/FocusReturn.h"
#include "ui/GridContextMenu.h"
#include "ui/TerminationSignals.h"
#include "ui/WindowPlacement.h"

#include <QLocale>

namespace bresolan {

BestWindowController::BestWindowController(ControllerHost host, std::shared_ptr<RememberedFolder> listFolder)
    : m_host(std::move(host)), m_listFolder(std::move(listFolder))
{
}

// The dialog is made without a parent, so deleting it here is the only place it is freed.
BestWindowController::~BestWindowController()
{
    delete m_dialog;
}

void BestWindowController::addEntries(GridContextMenu &menu)
{
    menu.addEntry({
        .text = QStringLiteral("Find &Best Window..."),
        .name = QStringLiteral("actFindBestWindow"),
        .keys = QKeySequence(Qt::CTRL | Qt::Key_B),
        .needs = GridContextMenu::NeedsServer,
        .handler = [this] { open(); },
        .description = QStringLiteral(
            "Opens the best-window dialog: for each provider the grid shows, the window of consecutive days "
            "(90 unless changed, 1 to 366) inside the date fields' range with the highest Medicaid share of its "
            "rendered or billed visits. Show in Grid puts a window's start and end into the date fields and "
            "refreshes the grid, which then shows exactly the reported figures."),
        .group = true,
    });
}

void BestWindowController::create()
{
    GridWindow &window = m_host.window;
    const auto finder = [this](const BestWindowDialog::Request &request) {
        // The finder returns false while another task runs, and otherwise returns whatever run()
        // returns.
        if (m_host.server.isBusy())
            return false;
        auto table = std::make_shared<BestWindowTable>();
        ServerTask task;
        task.activity = QStringLiteral("Finding the best windows...");
        // The decimal point is read from the system locale here, before the task reaches the
        // worker.
        task.work = [session = m_host.session, request, table, decimal = QLocale::system().decimalPoint().at(0)] {
            *table = findBestWindowTable(session->conMain, request.first, request.last, request.length, request.basis,
                                         false, decimal, {CurveRequest::Lines::Every});
            TerminationSignals::reassert();
        };
        task.finished = [this, table](const ServerTaskOutcome &outcome) {
            // A search that Esc asked to stop shows nothing, even when it had already ended.
            const bool found = outcome.kind == ServerTaskOutcome::Succeeded && !outcome.cancelRequested;
            // The null check guards the callback from touching a dialog that no longer exists.
            if (m_dialog)
                m_dialog->finishFind(found ? std::optional<BestWindowTable>(std::move(*table)) : std::nullopt,
                                     outcome.cancelRequested);
            if (outcome.kind == ServerTaskOutcome::Failed)
                m_host.boundary([&] { outcome.rethrow(); });
        };
        return m_host.server.run(std::move(task));
    };
    const auto cancel = [this] { m_host.server.cancel(); };
    // `window` refers to m_host.window, which lives as long as this controller.
    const auto showInGrid = [this, &window](const QDate &start, const QDate &end) {
        if (m_host.server.isBusy())
            return false;
        window.refreshFor(start, end);
        // The grid changes where the user can see it: where the dialog covers the window (no
        // side of it had room), the window comes in front.
        if (m_dialog && m_dialog->frameGeometry().intersects(window.widget()->frameGeometry())) {
            window.widget()->raise();
            window.widget()->activateWindow();
        }
        return true;
    };
    m_dialog = new BestWindowDialog(finder, cancel, showInGrid, m_host.boundary);
    // Closing this parentless dialog never quits the application, even when it is the last window
    // open.
    m_dialog->setAttribute(Qt::WA_QuitOnClose, false);
    // Focus goes back to the widget that had it when open() ran.
    connect(m_dialog, &QDialog::finished, this, [this] { returnFocusTo(m_origin); });
    m_dialog->setInputErrorDisplay([&window](QWidget *parent, const QString &text) {
        window.dialogs().showMessage(parent, QStringLiteral("Find Best Window"), text);
    });
    m_dialog->setSaveDialog(rememberingSaveDialog(&SpreadsheetExporter::runFileDialog, m_listFolder));
    // The first span comes from the window's end date and today's date.
    const auto [first, last] = BestWindowDialog::defaultSpan(window.endDate(), QDate::currentDate());
    m_dialog->setSpan(first, last);
}

void BestWindowController::open()
{
    if (!m_dialog)
        create();
    // Reopened, the dialog shows what it showed: its inputs and the table of its last search.
    m_origin = m_host.window.widget()->focusWidget();
    // A dialog that is already shown keeps the place it has; only a hidden one is placed again
    // beside the window.
    if (!m_dialog->isVisible())
        placeBeside(m_dialog, m_host.window.widget(), FitRoom::Shrink);
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    // A search starts at once only when no search is running and the table is still empty, which
    // is the case on the first open.
    if (!m_dialog->isFinding() && m_dialog->table().lines.empty())
        m_dialog->btnFindClick();
}

void BestWindowController::hide()
{
    // Hiding keeps the dialog and its state for the next open().
    if (m_dialog)
        m_dialog->hide();
}

} // namespace bresolan
