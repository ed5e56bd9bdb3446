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
#include "SpanTool.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace bresolan;
using bench::median;
using bench::millisecondsSince;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const std::optional<bench::SpanArguments> span = bench::spanArguments("best-window-time", 3);
    if (!span)
        return 2;
    const QLocale locale = QLocale::system();
    const QDate first = span->first, last = span->last;
    const int runs = span->runs;
    try {
        DatabaseConnection connection;
        connection.setDatabaseName(span->database);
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
