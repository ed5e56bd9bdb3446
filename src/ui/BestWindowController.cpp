#include "ui/BestWindowController.h"

#include "audit/BestWindowTable.h"
#include "ui/BestWindowDialog.h"
#include "ui/DateField.h"
#include "ui/FocusReturn.h"
#include "ui/qelUpdater.h"
#include "ui/TerminationSignals.h"
#include "ui/WindowPlacement.h"

#include <QLocale>

namespace bresolan {

BestWindowController::BestWindowController(ControllerHost host, std::shared_ptr<RememberedFolder> listFolder)
    : m_host(std::move(host)), m_listFolder(std::move(listFolder))
{
}

BestWindowController::~BestWindowController()
{
    delete m_dialog;
}

void BestWindowController::create()
{
    TfrmDatabaseUpdate &window = m_host.window;
    const auto finder = [this](const BestWindowDialog::Request &request) {
        if (m_host.server.isBusy())
            return false;
        auto table = std::make_shared<BestWindowTable>();
        ServerTask task;
        task.activity = QStringLiteral("Finding the best windows...");
        task.work = [session = m_host.session, request, table, decimal = QLocale::system().decimalPoint().at(0)] {
            *table = findBestWindowTable(session->conMain, request.first, request.last, request.length, request.basis,
                                         false, decimal, {CurveRequest::Lines::Every});
            TerminationSignals::reassert();
        };
        task.finished = [this, table](const ServerTaskOutcome &outcome) {
            // A search that Esc asked to stop shows nothing, even when it had already ended.
            const bool found = outcome.kind == ServerTaskOutcome::Succeeded && !outcome.cancelRequested;
            if (m_dialog)
                m_dialog->finishFind(found ? std::optional<BestWindowTable>(std::move(*table)) : std::nullopt,
                                     outcome.cancelRequested);
            if (outcome.kind == ServerTaskOutcome::Failed)
                m_host.boundary([&] { outcome.rethrow(); });
        };
        return m_host.server.run(std::move(task));
    };
    const auto cancel = [this] { m_host.server.cancel(); };
    const auto showInGrid = [this, &window](const QDate &start, const QDate &end) {
        if (m_host.server.isBusy())
            return false;
        window.edtStartDate->setDate(start);
        window.edtEndDate->setDate(end);
        // The window's focus goes to the dates just set, which the count leaves usable (a
        // button it disables would hand the focus on to Help).
        window.edtStartDate->setFocus(Qt::OtherFocusReason);
        window.btnRefreshClick();
        // The grid changes where the user can see it: where the dialog covers the window (no
        // side of it had room), the window comes in front.
        if (m_dialog && m_dialog->frameGeometry().intersects(window.frameGeometry())) {
            window.raise();
            window.activateWindow();
        }
        return true;
    };
    m_dialog = new BestWindowDialog(finder, cancel, showInGrid, m_host.boundary);
    m_dialog->setAttribute(Qt::WA_QuitOnClose, false);
    connect(m_dialog, &QDialog::finished, this, [this] { returnFocusTo(m_origin); });
    m_dialog->setInputErrorDisplay([&window](QWidget *parent, const QString &text) {
        window.dialogs().showMessage(parent, QStringLiteral("Find Best Window"), text);
    });
    m_dialog->setSaveDialog(rememberingSaveDialog(&SpreadsheetExporter::runFileDialog, m_listFolder));
    const auto [first, last] = BestWindowDialog::defaultSpan(window.edtEndDate->dateValue(), QDate::currentDate());
    m_dialog->setSpan(first, last);
}

void BestWindowController::open()
{
    if (!m_dialog)
        create();
    // Reopened, the dialog shows what it showed: its inputs and the table of its last search.
    m_origin = m_host.window.focusWidget();
    if (!m_dialog->isVisible())
        placeBeside(m_dialog, &m_host.window, FitRoom::Shrink);
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    if (!m_dialog->isFinding() && m_dialog->table().lines.empty())
        m_dialog->btnFindClick();
}

void BestWindowController::hide()
{
    if (m_dialog)
        m_dialog->hide();
}

} // namespace bresolan
