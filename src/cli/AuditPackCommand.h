#pragma once
// bresolan-report --audit-pack DIR and --verify-pack DIR.

#include "cli/ReportOptions.h"

#include <QLocale>
#include <QString>

#include <cstdio>
#include <memory>
#include <optional>

namespace bresolan {

class DatabaseConnection;
class ManifestSealer;
class ReportInterrupts;
struct PackBackupSource;

// Writes the pack on the attached connection; the exit status. Ctrl-C or SIGTERM cancels the
// running statement or stops before the next file: no pack is left, and the status is the
// signal's. `backup`: the backup the connection's database was restored from, for the manifest.
// `sealer`: signs the manifest (and has it timestamped); none for an unsigned pack.
int runAuditPack(DatabaseConnection &connection, const ReportOptions &options, const QLocale &locale,
                 const std::optional<PackBackupSource> &backup, std::shared_ptr<const ManifestSealer> sealer,
                 std::FILE *out, std::FILE *err, ReportInterrupts &interrupts);

// What --sign-key, --sign-cert, --timestamp-url, --trust-ca, --trust-tsa and --timestamp-optional ask for,
// with the key and the certificates read; none when none of the first three is given. Throws BresolanError (a
// SigningError) when a file cannot be used.
std::shared_ptr<const ManifestSealer> packSealer(const ReportOptions &options);

// Verifies the pack (its signature against --trust-ca and its timestamp against --trust-tsa, when given), then, unless
// --offline, against the database given (--database, --config), the copy restored from
// --backup (the result names the backup), or else the one the program is configured for (telvosetup.ini in `programFolder`); the exit status. Ctrl-C or
// SIGTERM cancels the running statement: the status is the signal's.
int runVerifyPack(const ReportOptions &options, const QString &programFolder, std::FILE *out, std::FILE *err,
                  ReportInterrupts &interrupts);

} // namespace bresolan
