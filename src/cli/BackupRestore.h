#pragma once
// --backup FILE for bresolan-report: the backup restored into a private copy for this run, with
// the progress line on a terminal; Ctrl-C or SIGTERM stops the restore.

#include "PackBackupSource.h"

#include <QString>

#include <cstdio>
#include <memory>
#include <variant>

class QCryptographicHash;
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

// FILE as printed in a message: control characters shown as "?".
QString printableFileName(const QString &file);
