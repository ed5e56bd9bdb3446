#pragma once
// bresolan-report --audit-pack DIR and --verify-pack DIR.

#include "ReportOptions.h"

#include <QLocale>
#include <QString>

#include <cstdio>

class DatabaseConnection;
class ReportInterrupts;

// Writes the pack on the attached connection; the exit status. Ctrl-C or SIGTERM cancels the
// running statement or stops before the next file: no pack is left, and the status is the
// signal's.
int runAuditPack(DatabaseConnection &connection, const ReportOptions &options, const QLocale &locale, std::FILE *out,
                 std::FILE *err, ReportInterrupts &interrupts);

// Verifies the pack against the database given (--database, --config) or else the one the
// program is configured for (telvosetup.ini in `programFolder`); the exit status. Ctrl-C or
// SIGTERM cancels the running statement: the status is the signal's.
int runVerifyPack(const ReportOptions &options, const QString &programFolder, std::FILE *out, std::FILE *err,
                  ReportInterrupts &interrupts);
