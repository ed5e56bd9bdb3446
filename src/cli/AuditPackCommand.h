#pragma once
// bresolan-report --audit-pack DIR and --verify-pack DIR.

#include "ReportOptions.h"

#include <QLocale>
#include <QString>

#include <cstdio>
#include <optional>

class DatabaseConnection;
class ReportInterrupts;
struct PackBackupSource;

// Writes the pack on the attached connection; the exit status. Ctrl-C or SIGTERM cancels the
// running statement or stops before the next file: no pack is left, and the status is the
// signal's. `backup`: the backup the connection's database was restored from, for the manifest.
int runAuditPack(DatabaseConnection &connection, const ReportOptions &options, const QLocale &locale,
                 const std::optional<PackBackupSource> &backup, std::FILE *out, std::FILE *err,
                 ReportInterrupts &interrupts);

// Verifies the pack against the database given (--database, --config), the copy restored from
// --backup (the result names the backup), or else the one the program is configured for (telvosetup.ini in `programFolder`); the exit status. Ctrl-C or
// SIGTERM cancels the running statement: the status is the signal's.
int runVerifyPack(const ReportOptions &options, const QString &programFolder, std::FILE *out, std::FILE *err,
                  ReportInterrupts &interrupts);
