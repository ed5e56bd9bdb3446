// statement-time: the attach and the visit-count statement alone, through the program's own
// connection and query code, so that the start-up figure can be taken net of the server's work.
//
//   statement-time DATABASE FROM TO [RUNS]      (dates as YYYY-MM-DD; RUNS defaults to 5)
//
// Prints attach_ms, first_ms (prepare, execute and fetch, as at start-up), median_ms of the
// later runs (execute and fetch) and the number of rows.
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
using bench::millisecondsSince;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const std::optional<bench::SpanArguments> span = bench::spanArguments("statement-time", 5);
    if (!span)
        return 2;
    const QLocale locale = QLocale::system();
    const QString from = formatShortDate(span->first, locale);
    const QString to = formatShortDate(span->last, locale);
    const int runs = span->runs;
    try {
        DatabaseConnection connection;
        auto start = std::chrono::steady_clock::now();
        connection.setDatabaseName(span->database);
        connection.connect();
        const double attach = millisecondsSince(start);

        VisitQuery query(connection);
        start = std::chrono::steady_clock::now();
        refreshResults(query, from, to, locale);
        const double first = millisecondsSince(start);

        std::vector<double> later;
        for (int run = 1; run < runs; ++run) {
            start = std::chrono::steady_clock::now();
            refreshResults(query, from, to, locale);
            later.push_back(millisecondsSince(start));
        }
        std::sort(later.begin(), later.end());
        const double median = later.empty() ? first : later[later.size() / 2];
        std::printf("attach_ms=%.2f\nfirst_ms=%.2f\nmedian_ms=%.2f\nrows=%zu\n", attach, first, median,
                    query.rows().size());
        return 0;
    } catch (const BresolanError &e) {
        std::fprintf(stderr, "statement-time: %s\n", qPrintable(e.message()));
        return 1;
    }
}
