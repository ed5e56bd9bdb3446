#pragma once
// --backup FILE for bresolan-report: the backup restored into a private copy for this run, with
// the progress line on a terminal; Ctrl-C or SIGTERM stops the restore.

#include "audit/PackBackupSource.h"

#include <QString>

#include <cstdio>
#include <memory>
#include <optional>
#include <variant>

class QCryptographicHash;

namespace bresolan {

class DatabaseConnection;
class ReportInterrupts;
class RestoredCopy;

// The copy, or the exit status once the reason is on `err`: "bresolan-report: cannot restore
// FILE: <reason>" and ReportOpenFailed, or the interrupt's line and 130/143.
std::variant<std::unique_ptr<RestoredCopy>, int> restoreBackupForRun(const QString &backupFile,
                                                                     ReportInterrupts &interrupts, std::FILE *err);

// With `digest`, every byte of the backup restored is added to it.
std::variant<std::unique_ptr<RestoredCopy>, int> restoreBackupForRun(const QString &backupFile,
                                                                     ReportInterrupts &interrupts, std::FILE *err,
                                                                     QCryptographicHash *digest);

// Attaches `connection` to `copy` as a copy is opened (RestoredCopy::attach over the practice's
// tables): nullopt when open, else the exit status once the reason is on `err`. A copy whose
// statements would reach code or an external table: "bresolan-report: FILE is not read: the
// table X is a view that uses the procedure P (nothing stored in a backup is run)"; a backup
// without the practice's tables: "bresolan-report: FILE holds no practice database: it holds no
// table X"; both ReportOpenFailed. A copy whose tables hold no rows says so on `err` and opens.
std::optional<int> attachBackupCopy(DatabaseConnection &connection, const RestoredCopy &copy,
                                    ReportInterrupts &interrupts, std::FILE *err);

} // namespace bresolan
