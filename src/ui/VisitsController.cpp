/*
 * Adds the two Show Visits entries to the grid's context menu and opens a Visits window for one
 * shown row or for all of them. show builds a summary from the grid's figures on the window's
 * thread, then hands a listing task to the host's server runner. The task reads the visits into a
 * store on the worker thread. Its finished handler then opens the window, reports a failure, or
 * says the listing was cancelled. A window's provider selector calls show again with an Opening
 * chained to its own, so that the new window takes the old one's place, and the focus goes back to
 * the original control only when a window that no successor replaced closes.
 */
#include "ui/VisitsController.h"

#include "audit/VisitListQuery.h"
#include "base/BresolanError.h"
#include "grid/GridColumns.h"
#include "stats/DateText.h"
#include "stats/MedicaidShare.h"
#include "stats/ShareExplanation.h"
#include "ui/FocusReturn.h"
#include "ui/GridContextMenu.h"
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
    // With 3 shown rows the list has 4 entries, and index 3 is "All Providers"; openWindow's
    // selector relies on that position to tell all rows from one.
    QStringList names;
    for (int r = 0; r < rows; ++r) {
        const VisitRow &row = table.visibleRow(r);
        names << QStringLiteral("%1 - %2").arg(row.addrId).arg(row.sigName);
    }
    names << QStringLiteral("All Providers");
    return names;
}

// The Visits window's summary: the grid's own texts for the row, or its footer for every row.
VisitsSummary visitsSummary(const ResultsTable &table, const QList<int> &rows, bool allRows, const QString &startText,
                            const QString &endText)
{
    const QChar decimal = table.decimalSeparator();
    VisitsSummary summary;
    summary.startText = startText;
    summary.endText = endText;
    // A text that does not parse gives no date, while the text itself still stands in the summary.
    const auto dateOf = [](const QString &text) -> std::optional<QDate> {
        const std::optional<QDateTime> value = parseDateText(text, QLocale::system());
        return value ? std::optional<QDate>(value->date()) : std::nullopt;
    };
    summary.start = dateOf(summary.startText);
    summary.end = dateOf(summary.endText);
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
        // A field whose footer sum is absent counts as 0.
        const auto sum = [&](GridField field) { return table.footerSum(field).value_or(0); };
        summary.counts = {sum(GridField::TotalBilled), sum(GridField::McBilled), sum(GridField::TotalRender),
                          sum(GridField::McRender)};
        setTexts([&](GridField field) { return table.footerText(field); });
        // The footer has no band of its own; the summary colours its shares by the same rule.
        summary.renderBand = shareBand(medicaidShare(summary.counts.mcRender, summary.counts.totalRender));
        summary.billedBand = shareBand(medicaidShare(summary.counts.mcBilled, summary.counts.totalBilled));
    } else {
        // For a single provider the callers pass exactly one row; only the first is used.
        const int r = rows.first();
        const VisitRow &row = table.visibleRow(r);
        summary.providerName = row.sigName;
        summary.providerKey = QString::number(row.addrId);
        summary.counts = {row.totalBilled, row.mcBilled, row.totalRender, row.mcRender};
        setTexts([&](GridField field) { return table.cellText(r, field); });
        summary.renderBand = table.cellBand(r, GridField::PctRender);
        summary.billedBand = table.cellBand(r, GridField::PctBilled);
    }
    // Both explanations come from the counts and the percentage texts chosen above, with the
    // grid's decimal separator.
    summary.renderExplanation = shareExplanation(summary.counts.mcRender, summary.counts.totalRender, summary.pctRender, decimal);
    summary.billedExplanation = shareExplanation(summary.counts.mcBilled, summary.counts.totalBilled, summary.pctBilled, decimal);
    return summary;
}

} // namespace

VisitsController::VisitsController(ControllerHost host, std::shared_ptr<RememberedFolder> listFolder)
    : m_host(std::move(host)), m_listFolder(std::move(listFolder))
{
}

void VisitsController::addEntries(GridContextMenu &menu)
{
    menu.addEntry({
        .text = QStringLiteral("Show &Visits..."),
        .name = QStringLiteral("actShowVisits"),
        .keys = QKeySequence(Qt::CTRL | Qt::Key_D),
        .needs = GridContextMenu::NeedsCurrentRow | GridContextMenu::NeedsServer,
        .handler = [this] { showCurrentRow(); },
        .description = QStringLiteral(
            "Opens the Visits window for the current row: the grid's figures of that provider above the visits "
            "behind them, every counted row of the billing archive with all its columns, a Show filter (all, "
            "rendered, billed, Medicaid only), sorting by any column, and Save... to comma-separated text. A "
            "double-click on a row opens it too."),
        .onRow = true,
    });

    menu.addEntry({
        .text = QStringLiteral("Show Visits for &All Providers"),
        .name = QStringLiteral("actShowAllVisits"),
        .keys = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
        .needs = GridContextMenu::NeedsRows | GridContextMenu::NeedsServer,
        .handler = [this] { showAllRows(); },
        .description = QStringLiteral("Opens the Visits window for every row the grid shows."),
    });
}

void VisitsController::showCurrentRow()
{
    if (const std::optional<int> current = m_host.window.currentShownRow())
        show({*current}, false);
}

void VisitsController::showAllRows()
{
    QList<int> rows;
    for (int r = 0; r < m_host.window.shownRowCount(); ++r)
        rows.append(r);
    // An empty grid opens nothing.
    if (!rows.isEmpty())
        show(rows, true);
}

bool VisitsController::show(const QList<int> &rows, bool allRows, std::shared_ptr<Opening> opening)
{
    GridWindow &window = m_host.window;
    // While another server task runs nothing starts and false is returned, which the provider
    // selector's callback passes on.
    if (m_host.server.isBusy())
        return false;
    // Only the first window of a chain records the control that had the focus; a provider change
    // passes its own Opening instead.
    if (!opening) {
        opening = std::make_shared<Opening>();
        opening->origin = window.widget()->focusWidget();
    }
    bool started = false;
    m_host.boundary([&] {
        const ResultsTable &table = window.figures();
        // The dates of the figures the window explains: the grid's last refresh, not the fields,
        // which may have been edited since.
        const VisitsSummary summary = visitsSummary(table, rows, allRows, window.gridStartText(), window.gridEndText());
        std::vector<VisitProvider> providers;
        for (const int r : rows)
            providers.push_back(visitProviderOf(table.visibleRow(r)));
        // Shared by the work, which fills it on the worker thread, and by finished, which reads it
        // on the window's thread once the work has ended.
        auto listed = std::make_shared<ListedVisits>();
        ServerTask task = listingTask(std::move(providers), summary.startText, summary.endText, listed);
        // The selector's index is the row itself for one provider, or the shown row count, which
        // is the position of "All Providers", for all.
        const Choice choice{visitProviderNames(table, window.shownRowCount()),
                            allRows ? int(window.shownRowCount()) : rows.first()};
        task.finished = [this, listed, summary, opening, choice](const ServerTaskOutcome &outcome) {
            // A failure is reported through the host's boundary and opens nothing. A failure after
            // Esc arrives as Cancelled and gets the notice below instead.
            if (outcome.kind == ServerTaskOutcome::Failed)
                m_host.boundary([&] { outcome.rethrow(); });
            // A listing that Esc asked to stop opens nothing, even when its rows had all come, and
            // says so.
            if (outcome.cancelRequested && outcome.kind != ServerTaskOutcome::Failed) {
                m_host.window.showNotice(QStringLiteral("Show Visits"),
                                         QStringLiteral("Listing the visits was cancelled: no Visits window was opened."));
                return;
            }
            // Even a Succeeded outcome lacks a store when list.read returned false; nothing opens
            // then.
            if (outcome.kind != ServerTaskOutcome::Succeeded || !listed->store)
                return;
            openWindow(summary, *listed, opening, choice);
        };
        started = m_host.server.run(std::move(task));
    });
    return started;
}

ServerTask VisitsController::listingTask(std::vector<VisitProvider> providers, const QString &start, const QString &end,
                                         std::shared_ptr<ListedVisits> listed) const
{
    ServerTask task;
    task.activity = QStringLiteral("Listing visits...");
    // The read's stop callback polls this flag, which the runner sets when Esc asks for a cancel.
    task.stopRequested = std::make_shared<std::atomic<bool>>(false);
    // Everything is captured by value or by shared pointer. The system locale is taken here on the
    // window's thread, so the work touches nothing the window owns.
    task.work = [session = m_host.session, listed, stop = task.stopRequested, providers = std::move(providers), start, end,
                 locale = QLocale::system()] {
        const std::optional<QDateTime> from = parseDateText(start, locale);
        const std::optional<QDateTime> to = parseDateText(end, locale);
        VisitListQuery list(session->conMain);
        list.prepare();
        // A store of the work's own, handed to listed only after a complete read, so finished
        // never sees a partial list.
        auto store = std::make_shared<VisitLineStore>(list.columnNames());
        // Esc: the rows read so far are dropped, and no window opens.
        if (!list.read(from, to, providers, [&store](const VisitLine &line) { store->append(line); },
                       [&stop] { return stop->load(); }))
            return;
        listed->store = std::move(store);
        listed->leftOut = list.leftOutColumns();
        // The listing may have been the client library's first call, which replaces the
        // termination signal handlers; this puts them back.
        TerminationSignals::reassert();
    };
    return task;
}

void VisitsController::openWindow(const VisitsSummary &summary, const ListedVisits &listed,
                                  const std::shared_ptr<Opening> &opening, const Choice &choice)
{
    GridWindow &window = m_host.window;
    auto *visits = new VisitsWindow(summary, listed.store, listed.leftOut, rememberingSaveDialog(m_saveDialog, m_listFolder),
                                    m_host.boundary, window.widget());
    // This window's own copy of the Opening: it carries the origin, and handedOn, which a
    // successor sets.
    auto shown = std::make_shared<Opening>(*opening);
    visits->setProviderChoice(choice.names, choice.index, [this, names = choice.names, shown, visits](int index) {
        GridWindow &window = m_host.window;
        if (visitProviderNames(window.figures(), window.shownRowCount()) != names)
            return false; // the grid has changed since: its rows are other ones now
        // The next Opening points at this window as the one to replace and at this window's
        // Opening, so that the new window can mark it as handed on.
        auto next = std::make_shared<Opening>();
        next->origin = shown->origin;
        next->replacing = visits;
        next->previous = shown;
        // With 3 shown rows, index 3 sends rows 0 to 2 as all providers, and index 1 sends row 1
        // alone.
        const bool all = index >= window.shownRowCount();
        QList<int> rows;
        for (int r = all ? 0 : index; r < (all ? window.shownRowCount() : index + 1); ++r)
            rows.append(r);
        return show(rows, all, next);
    });
    // Closed, it gives the focus back to the control it was asked for from (unless another
    // provider's window took its place).
    connect(visits, &QObject::destroyed, this, [shown] {
        if (!shown->handedOn)
            returnFocusTo(shown->origin);
    });
    // When replacing, the new window takes the old one's geometry and its selector takes the
    // focus. The old Opening is marked handed on before the old window closes, so its destroyed
    // handler does not send the focus back to the grid.
    if (VisitsWindow *old = opening->replacing.data()) {
        visits->setGeometry(old->geometry());
        visits->show();
        visits->providerBox()->setFocus(Qt::ShortcutFocusReason);
        if (opening->previous)
            opening->previous->handedOn = true;
        old->close();
    } else {
        // A first window is placed beside the grid window rather than over an earlier one.
        placeBeside(visits, window.widget());
        visits->show();
    }
    visits->raise();
    visits->activateWindow();
}

} // namespace bresolan
