#pragma once
// The chart of one line of a best-window table: its rolling share (kept by the search), the best
// window shaded with its dates and share, a title, and the same in words for screen readers.
// The window's dialog and bresolan-report draw it alike.

#include "audit/BestWindowTable.h"
#include "report/ShareChart.h"

#include <QDate>
#include <QString>

#include <functional>

namespace bresolan {

// Dates are written by `date`. The chart refers to the line's curve: the line must outlive it.
ShareChart bestWindowChart(const BestWindowTable &table, const BestWindowLine &line,
                           const std::function<QString(const QDate &)> &date);

// The chart in words: what it shows, the best window and its share, and of the days that end a
// whole window how many have a share, how many reach 30 % and 20 %, and how many have no visits.
QString bestWindowChartDescription(const BestWindowTable &table, const BestWindowLine &line,
                                   const std::function<QString(const QDate &)> &date);

} // namespace bresolan
