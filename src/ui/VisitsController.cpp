#include "ui/VisitsController.h"

#include "audit/VisitListQuery.h"
#include "base/BresolanError.h"
#include "grid/GridColumns.h"
#include "stats/DateText.h"
#include "stats/MedicaidShare.h"
#include "stats/ShareExplanation.h"
#include "ui/FocusReturn.h"
#include "ui/qelUpdater.h"
#include "ui/ResultsModel.h"
#include "ui/TerminationSignals.h"
#include "ui/VisitsWindow.h"
#include "ui/WindowPlacement.h"

#include <QComboBox>
#include <QTableView>

namespace bresolan {

namespace {

// The provider selector's entries: each visible row of the grid, then every row together.
QStringList visitProviderNames(const ResultsTable &table, int rows)
{
    QStringList names;
    for (int r = 0; r < rows; ++r) {
        const VisitRow &row = table.visibleRow(r);
        names << QStringLiteral("%1 - %2").arg(row.addrId).arg(row.sigName);
    }
    names << QStringLiteral("All Providers");
    return names;
}

} // namespace

VisitsController::VisitsController(ControllerHost host, std::shared_ptr<RememberedFolder> listFolder)
    : m_host(std::move(host)), m_listFolder(std::move(listFolder))
{
}

void VisitsController::showCurrentRow()
{
    const QModelIndex current = m_host.window.viewAT->currentIndex();
    if (!current.isValid())
        return;
    show({current.row()}, false);
}

void VisitsController::showAllRows()
{
    QList<int> rows;
    for (int r = 0; r < m_host.window.dsAT->rowCount(); ++r)
        rows.append(r);
    if (!rows.isEmpty())
        show(rows, true);
}

bool VisitsController::show(const QList<int> &rows, bool allRows, std::shared_ptr<Opening> opening)
{
    TfrmDatabaseUpdate &window = m_host.window;
    if (m_host.server.isBusy())
        return false;
    if (!opening) {
        opening = std::make_shared<Opening>();
        opening->origin = window.focusWidget();
    }
    bool started = false;
    m_host.boundary([&] {
        // The summary: the grid's own texts for the row, or its footer for every row.
        const ResultsTable &table = window.dsAT->table();
        const QChar decimal = table.decimalSeparator();
        VisitsSummary summary;
        // The dates of the figures the window explains: the grid's last refresh, not the fields,
        // which may have been edited since.
        summary.startText = window.gridStartText();
        summary.endText = window.gridEndText();
        const auto dateOf = [](const QString &text) -> std::optional<QDate> {
            const std::optional<QDateTime> value = parseDateText(text, QLocale::system());
            return value ? std::optional<QDate>(value->date()) : std::nullopt;
        };
        summary.start = dateOf(summary.startText);
        summary.end = dateOf(summary.endText);
        std::vector<VisitProvider> providers;
        for (const int r : rows) {
            const VisitRow &row = table.visibleRow(r);
            providers.push_back(visitProviderOf(row));
        }
        const auto setTexts = [&summary](const std::function<QString(GridField)> &text) {
            summary.totalRender = text(GridField::TotalRender);
            summary.mcRender = text(GridField::McRender);
            summary.pctRender = text(GridField::PctRender);
            summary.totalBilled = text(GridField::TotalBilled);
            summary.mcBilled = text(GridField::McBilled);
            summary.pctBilled = text(GridField::PctBilled);
        };
        if (allRows) {
            summary.providerName = QStringLiteral("All Providers");
            summary.providerKey = QStringLiteral("All");
            const auto sum = [&](GridField field) { return table.footerSum(field).value_or(0); };
            summary.counts = {sum(GridField::TotalBilled), sum(GridField::McBilled), sum(GridField::TotalRender),
                              sum(GridField::McRender)};
            setTexts([&](GridField field) { return table.footerText(field); });
            // The footer has no band of its own; the summary colours its shares by the same rule.
            summary.renderBand = shareBand(medicaidShare(summary.counts.mcRender, summary.counts.totalRender));
            summary.billedBand = shareBand(medicaidShare(summary.counts.mcBilled, summary.counts.totalBilled));
        } else {
            const int r = rows.first();
            const VisitRow &row = table.visibleRow(r);
            summary.providerName = row.sigName;
            summary.providerKey = QString::number(row.addrId);
            summary.counts = {row.totalBilled, row.mcBilled, row.totalRender, row.mcRender};
            setTexts([&](GridField field) { return table.cellText(r, field); });
            summary.renderBand = table.cellBand(r, GridField::PctRender);
            summary.billedBand = table.cellBand(r, GridField::PctBilled);
        }
        summary.renderExplanation =
            shareExplanation(summary.counts.mcRender, summary.counts.totalRender, summary.pctRender, decimal);
        summary.billedExplanation =
            shareExplanation(summary.counts.mcBilled, summary.counts.totalBilled, summary.pctBilled, decimal);

        struct Result
        {
            std::shared_ptr<VisitLineStore> store;
            QStringList leftOut;
        };
        auto result = std::make_shared<Result>();
        ServerTask task;
        task.activity = QStringLiteral("Listing visits...");
        task.stopRequested = std::make_shared<std::atomic<bool>>(false);
        task.work = [session = m_host.session, result, stop = task.stopRequested, providers = std::move(providers), start = summary.startText,
                     end = summary.endText, locale = QLocale::system()] {
            const std::optional<QDateTime> from = parseDateText(start, locale);
            const std::optional<QDateTime> to = parseDateText(end, locale);
            VisitListQuery list(session->conMain);
            list.prepare();
            auto store = std::make_shared<VisitLineStore>(list.columnNames());
            // Esc: the rows read so far are dropped, and no window opens.
            if (!list.read(from, to, providers, [&store](const VisitLine &line) { store->append(line); },
                           [&stop] { return stop->load(); }))
                return;
            result->store = std::move(store);
            result->leftOut = list.leftOutColumns();
            TerminationSignals::reassert();
        };
        const int providerIndex = allRows ? int(window.dsAT->rowCount()) : rows.first();
        const QStringList names = visitProviderNames(table, window.dsAT->rowCount());
        task.finished = [this, result, summary, opening, providerIndex, names](const ServerTaskOutcome &outcome) {
            TfrmDatabaseUpdate &window = m_host.window;
            if (outcome.kind == ServerTaskOutcome::Failed)
                m_host.boundary([&] { outcome.rethrow(); });
            // A listing that Esc asked to stop opens nothing, even when its rows had all come.
            if (outcome.kind != ServerTaskOutcome::Succeeded || outcome.cancelRequested || !result->store)
                return;
            auto *visits = new VisitsWindow(summary, result->store, result->leftOut, rememberingSaveDialog(m_saveDialog, m_listFolder),
                                            m_host.boundary, &window);
            auto shown = std::make_shared<Opening>(*opening);
            visits->setProviderChoice(names, providerIndex, [this, names, shown, visits](int index) {
                TfrmDatabaseUpdate &window = m_host.window;
                if (visitProviderNames(window.dsAT->table(), window.dsAT->rowCount()) != names)
                    return false; // the grid has changed since: its rows are other ones now
                auto next = std::make_shared<Opening>();
                next->origin = shown->origin;
                next->replacing = visits;
                next->previous = shown;
                const bool all = index >= window.dsAT->rowCount();
                QList<int> rows;
                for (int r = all ? 0 : index; r < (all ? window.dsAT->rowCount() : index + 1); ++r)
                    rows.append(r);
                return show(rows, all, next);
            });
            // Closed, it gives the focus back to the control it was asked for from (unless another
            // provider's window took its place).
            connect(visits, &QObject::destroyed, this, [shown] {
                if (!shown->handedOn)
                    returnFocusTo(shown->origin);
            });
            if (VisitsWindow *old = opening->replacing.data()) {
                visits->setGeometry(old->geometry());
                visits->show();
                visits->providerBox()->setFocus(Qt::ShortcutFocusReason);
                if (opening->previous)
                    opening->previous->handedOn = true;
                old->close();
            } else {
                placeBeside(visits, &window);
                visits->show();
            }
            visits->raise();
            visits->activateWindow();
        };
        started = m_host.server.run(std::move(task));
    });
    return started;
}

} // namespace bresolan
