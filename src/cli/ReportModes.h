#pragma once
// The modes of bresolan-report, one small driver each; runReportCommand picks one. Each opens
// its source through ReportSource and returns the exit status (ReportExitCode).

#include "cli/ReportOptions.h"

#include <QLocale>
#include <QString>

#include <cstdio>
#include <optional>

namespace bresolan {

class DatabaseConnection;
class ReportInterrupts;
class ResultsTable;
class VisitsOutput;

// What every driver is given.
struct ReportRun
{
    const ReportOptions &options;
    QString programFolder; // where telvosetup.ini is looked for
    QLocale locale;
    std::FILE *out;
    std::FILE *err;
    ReportInterrupts &interrupts;
};

// The table, and --csv, --xls, --pdf and --visits, committed together.
int runGridMode(const ReportRun &run);
// --best-window.
int runBestWindowMode(const ReportRun &run);
// --audit-pack.
int runWritePackMode(const ReportRun &run);
// --verify-pack.
int runVerifyPackMode(const ReportRun &run);

// --visits, within the grid mode's snapshot: the table's providers' visits written to `visits`.
// Nullopt when written; else the exit status, the reason on run.err.
std::optional<int> writeVisitList(const ReportRun &run, DatabaseConnection &connection, const ResultsTable &table,
                                  VisitsOutput &visits);

} // namespace bresolan
