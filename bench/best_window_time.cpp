// best-window-time: the best-window finder beside one run of the visit-count statement for the
// same span, in one process over one connection, alternating.
//
//   best-window-time DATABASE FROM TO [RUNS]      (dates as YYYY-MM-DD; RUNS defaults to 3)
//
// Prints finder_ms (read the span once, slide every 90-day window on the client), statement_ms
// (the visit-count statement for the whole span), slide_ms (the client's sliding alone, from
// counts already read), ratio (finder / statement), providers and days; medians.
#include "audit/BestWindowTable.h"
#include "audit/PracticeDays.h"
#include "base/BresolanError.h"
#include "db/DatabaseConnection.h"
#include "stats/DateText.h"
#include "stats/RefreshResults.h"
#include "stats/VisitQuery.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace bresolan;

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4 || arguments.size() > 5) {
        std::fprintf(stderr, "usage: best-window-time DATABASE FROM TO [RUNS]\n");
        return 2;
    }
    const QLocale locale = QLocale::system();
    const QDate first = QDate::fromString(arguments.at(2), Qt::ISODate);
    const QDate last = QDate::fromString(arguments.at(3), Qt::ISODate);
    const int runs = arguments.size() == 5 ? std::max(1, arguments.at(4).toInt()) : 3;
    try {
        DatabaseConnection connection;
        connection.setDatabaseName(arguments.at(1));
        connection.connect();
        VisitQuery query(connection);
        // Prepared once and the caches warmed, so both sides are measured alike.
        refreshResults(query, formatShortDate(first, locale), formatShortDate(last, locale), locale);
        PracticeDays practice = readPracticeDays(connection, first, last);

        std::vector<double> finder, statement, slide;
        for (int run = 0; run < runs; ++run) {
            auto start = std::chrono::steady_clock::now();
            practice = readPracticeDays(connection, first, last);
            const BestWindowTable table = bestWindowTable(practice, kDefaultWindowLength, WindowBasis::Rendered, false, u'.');
            finder.push_back(millisecondsSince(start));

            start = std::chrono::steady_clock::now();
            refreshResults(query, formatShortDate(first, locale), formatShortDate(last, locale), locale);
            statement.push_back(millisecondsSince(start));
        }
        for (int run = 0; run < 20; ++run) {
            const auto start = std::chrono::steady_clock::now();
            for (const WindowBasis basis : {WindowBasis::Rendered, WindowBasis::Billed})
                (void)findBestWindows(practice.counts, practice.days, kDefaultWindowLength, basis, false);
            slide.push_back(millisecondsSince(start) / 2);
        }
        std::printf("finder_ms=%.2f\nstatement_ms=%.2f\nslide_ms=%.3f\nratio=%.3f\nproviders=%zu\ndays=%d\n",
                    median(finder), median(statement), median(slide), median(finder) / median(statement),
                    practice.providers.size(), practice.days);
        return 0;
    } catch (const BresolanError &e) {
        std::fprintf(stderr, "best-window-time: %s\n", qPrintable(e.message()));
        return 1;
    }
}
