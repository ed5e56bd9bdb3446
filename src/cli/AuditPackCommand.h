#pragma once
// bresolan-report --audit-pack DIR and --verify-pack DIR.

#include "ReportOptions.h"

#include <QLocale>
#include <QString>

#include <cstdio>

class DatabaseConnection;

// Writes the pack on the attached connection; the exit status.
int runAuditPack(DatabaseConnection &connection, const ReportOptions &options, const QLocale &locale, std::FILE *out,
                 std::FILE *err);

// Verifies the pack, attaching to the given database or the manifest's; the exit status.
int runVerifyPack(const ReportOptions &options, std::FILE *out, std::FILE *err);
