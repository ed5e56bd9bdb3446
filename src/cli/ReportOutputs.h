#pragma once
// The files bresolan-report writes besides its table: the same code as the window's export and
// print.

#include "GridSnapshot.h"
#include "ReportOptions.h"

#include <QLocale>

#include <cstdio>
#include <functional>

// Throws BresolanError when an output cannot be written. Before each file, `stop` is asked
// whether to write no more (the command was interrupted).
void writeReportOutputs(const GridSnapshot &grid, const ReportOptions &options, const QLocale &locale, std::FILE *out,
                        const std::function<bool()> &stop = {});
