#pragma once
// bresolan-report's work: attach as the window does, run the visit-count query once, and
// write the grid as text and to the requested files.

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace bresolan {

enum ReportExitCode { ReportDone = 0, ReportBadCommandLine = 1, ReportOpenFailed = 2, ReportQueryFailed = 3, ReportOutputFailed = 4,
                      ReportFiguresDiffer = 5, ReportPackAltered = 6, ReportPackUnreadable = 7, ReportHungUp = 129, ReportInterrupted = 130,
                      ReportQuit = 131, ReportTerminated = 143 };

int runReportCommand(const QStringList &arguments, const QString &programFolder, const QLocale &locale,
                     std::FILE *out, std::FILE *err);

} // namespace bresolan
