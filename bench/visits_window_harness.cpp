// visits-window-harness: the Visits window (offscreen) over a practice's visit list.
//
//   visits-window-harness DATABASE FROM TO      (dates as YYYY-MM-DD)
//
// For the first provider with visits in the range, and then for every provider at once, the
// harness reads the list as the main window does (query_ms), then builds, shows and paints the
// Visits window (open_ms: its time beyond the query). Over the window of every provider it then
// scrolls the list from the top to the bottom a page at a time, painting each page at once, and
// notes the slowest and the median page (frame_max_ms, frame_median_ms); and it sorts by the date
// column once (sort_ms). Prints key=value lines.
#include "audit/VisitLineStore.h"
#include "audit/VisitListQuery.h"
#include "db/DatabaseConnection.h"
#include "ui/VisitsModel.h"
#include "ui/VisitsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace bresolan;

namespace {

double elapsedMs(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Opened
{
    double queryMs = 0, openMs = 0;
    int lines = 0;
    VisitsWindow *window = nullptr;
};

Opened openVisits(DatabaseConnection &connection, const QDate &from, const QDate &to,
                  const std::vector<VisitProvider> &providers, const QString &name)
{
    Opened opened;
    QElapsedTimer timer;
    timer.start();
    VisitListQuery list(connection);
    list.prepare();
    auto store = std::make_shared<VisitLineStore>(list.columnNames());
    list.read(QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(0, 0)), providers,
              [&store](const VisitLine &line) { store->append(line); });
    opened.queryMs = elapsedMs(timer);
    opened.lines = store->lineCount();

    timer.restart();
    VisitsSummary summary;
    summary.providerName = name;
    summary.startText = from.toString(QStringLiteral("M/d/yyyy"));
    summary.endText = to.toString(QStringLiteral("M/d/yyyy"));
    summary.counts = store->counts();
    opened.window = new VisitsWindow(summary, store, list.leftOutColumns(), {}, [](const std::function<void()> &work) { work(); });
    opened.window->resize(900, 600);
    opened.window->show();
    if (!QTest::qWaitForWindowExposed(opened.window))
        std::fprintf(stderr, "visits-window-harness: the window was not shown\n");
    opened.window->repaint();
    QCoreApplication::processEvents();
    opened.openMs = elapsedMs(timer);
    return opened;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: visits-window-harness DATABASE FROM TO\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QDate from = QDate::fromString(QString::fromLocal8Bit(argv[2]), Qt::ISODate);
    const QDate to = QDate::fromString(QString::fromLocal8Bit(argv[3]), Qt::ISODate);
    try {
        DatabaseConnection connection;
        connection.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        connection.connect();

        // The providers the grid lists, in its order.
        std::vector<VisitProvider> providers;
        {
            SqlStatement statement(connection, QStringLiteral("select addr_id, signame from drlabel where typeprovider>0"));
            statement.prepare();
            statement.execute();
            while (statement.fetch())
                providers.push_back({static_cast<qint32>(statement.integerValue(0)), statement.textValue(1)});
        }
        connection.endDefaultTransactionUnlessHeld();
        if (providers.empty()) {
            std::fprintf(stderr, "visits-window-harness: no providers\n");
            return 1;
        }

        const Opened one = openVisits(connection, from, to, {providers.front()}, providers.front().sigName);
        const Opened all = openVisits(connection, from, to, providers, QStringLiteral("All Providers"));

        QTableView *view = all.window->view();
        QScrollBar *bar = view->verticalScrollBar();
        std::vector<double> frames;
        QElapsedTimer timer;
        for (int value = bar->minimum();; value = std::min(bar->maximum(), value + bar->pageStep())) {
            timer.restart();
            bar->setValue(value);
            view->viewport()->repaint();
            frames.push_back(elapsedMs(timer));
            if (value == bar->maximum())
                break;
        }
        std::sort(frames.begin(), frames.end());

        timer.restart();
        int dateColumn = 0;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (view->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String("DATE1"))
                dateColumn = c;
        view->horizontalHeader()->setSortIndicator(dateColumn, Qt::DescendingOrder);
        view->viewport()->repaint();
        const double sortMs = elapsedMs(timer);

        std::printf("one_lines=%d\none_query_ms=%.1f\none_open_ms=%.1f\nall_lines=%d\nall_query_ms=%.1f\nall_open_ms=%.1f\n"
                    "pages=%zu\nframe_max_ms=%.2f\nframe_median_ms=%.2f\nsort_ms=%.1f\n",
                    one.lines, one.queryMs, one.openMs, all.lines, all.queryMs, all.openMs, frames.size(), frames.back(),
                    frames[frames.size() / 2], sortMs);
        delete one.window;
        delete all.window;
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "visits-window-harness: %s\n", e.what());
        return 1;
    }
}
