#pragma once
// What the tools that time one span share (statement-time, best-window-time, best-window-chart):
// their command line, DATABASE FROM TO [RUNS] with the dates as YYYY-MM-DD, and the timing of
// their runs.

#include <QCoreApplication>
#include <QDate>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace bresolan::bench {

struct SpanArguments
{
    QString database;
    QDate first, last;
    int runs = 1;
};

// Reads the application's arguments; prints "usage: <program> DATABASE FROM TO [RUNS]" and gives
// nothing when their number does not fit. RUNS is at least 1.
inline std::optional<SpanArguments> spanArguments(const char *program, int defaultRuns)
{
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4 || arguments.size() > 5) {
        std::fprintf(stderr, "usage: %s DATABASE FROM TO [RUNS]\n", program);
        return std::nullopt;
    }
    return SpanArguments{arguments.at(1), QDate::fromString(arguments.at(2), Qt::ISODate),
                         QDate::fromString(arguments.at(3), Qt::ISODate),
                         arguments.size() == 5 ? std::max(1, arguments.at(4).toInt()) : defaultRuns};
}

inline double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bresolan::bench
