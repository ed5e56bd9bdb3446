/*
 * Restores a --backup file into a private copy and attaches a connection to it, turning each
 * failure into a printed reason and an exit status. restoreBackupForRun wires an interrupt to a
 * stop flag handed to the restore, shows progress on err and can feed each byte read to a digest.
 * attachBackupCopy then attaches and checks whether the copy's tables hold rows.
 */
#include "cli/BackupRestore.h"

#include "base/BresolanError.h"
#include "base/PrintableText.h"
#include "cli/ConsoleText.h"
#include "cli/ReportCommand.h"
#include "cli/ReportInterrupts.h"
#include "cli/RestoreProgressLine.h"
#include "db/CopyReach.h"
#include "db/DatabaseConnection.h"
#include "db/RestoredCopy.h"
#include "startup/StartupSequence.h"
#include "stats/PracticeTables.h"

#include "audit/AuditManifest.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <atomic>

namespace bresolan {

std::variant<std::unique_ptr<RestoredCopy>, int> restoreBackupForRun(const QString &backupFile,
                                                                     ReportInterrupts &interrupts, std::FILE *err)
{
    return restoreBackupForRun(backupFile, interrupts, err, nullptr);
}

std::variant<std::unique_ptr<RestoredCopy>, int> restoreBackupForRun(const QString &backupFile,
                                                                     ReportInterrupts &interrupts, std::FILE *err,
                                                                     QCryptographicHash *digest)
{
    // The cancel callback only sets this flag, which the restore reads through hooks.stop.
    std::atomic<bool> stop{false};
    interrupts.setCancel([&stop] {
        stop = true;
        return true;
    });
    std::unique_ptr<RestoredCopy> copy;
    QString failure;
    std::optional<QString> refusal;
    {
        RestoreProgressLine line(err, backupFile);
        RestoreHooks hooks;
        hooks.stop = &stop;
        hooks.tables = practiceTables();
        hooks.progress = [&line](const RestoreProgress &progress) { line.update(progress); };
        if (digest)
            hooks.bytesRead = [digest](const char *data, qsizetype length) { digest->addData(QByteArrayView(data, length)); };
        try {
            copy = std::make_unique<RestoredCopy>(backupFile, hooks);
        } catch (const CopyRefused &e) {
            refusal = QStringLiteral("bresolan-report: ") + e.textFor(printableText(backupFile, Unprintable::ControlsAsQuestionMarks));
        } catch (const BresolanError &e) {
            failure = e.message();
        }
    }
    // An interrupt is settled first: it decides the status even when the restore also failed or
    // was refused.
    if (const auto status = interrupts.settle(err))
        return *status;
    if (refusal) {
        printText(err, *refusal + u'\n');
        return static_cast<int>(ReportOpenFailed);
    }
    if (!copy) {
        printText(err, QStringLiteral("bresolan-report: cannot restore %1: %2\n").arg(printableText(backupFile, Unprintable::ControlsAsQuestionMarks), failure));
        return static_cast<int>(ReportOpenFailed);
    }
    // Notes from a successful restore go to err, one line each, before the copy is returned.
    for (const QString &note : copy->notes())
        printText(err, QStringLiteral("bresolan-report: note: %1\n").arg(note));
    return copy;
}

std::optional<int> attachBackupCopy(DatabaseConnection &connection, const RestoredCopy &copy,
                                    ReportInterrupts &interrupts, std::FILE *err)
{
    const QString file = printableText(copy.backupFile(), Unprintable::ControlsAsQuestionMarks);
    std::optional<QString> failure;
    bool empty = false;
    try {
        copy.attach(connection, practiceTables());
        // Checked only after a successful attach; an empty copy is reported below but still opens.
        empty = tablesHoldNoRows(connection, practiceTables());
    } catch (const CopyRefused &e) {
        failure = QStringLiteral("bresolan-report: ") + e.textFor(file);
    } catch (const BresolanError &e) {
        failure = openingFailedText() + u'\n' + e.message();
    }
    interrupts.reassert(); // the attach may have been the client library's first call
    // reassert() has already run by now, so the handlers are put back even when the attach failed.
    if (failure)
        return interrupts.fail(err, *failure, ReportOpenFailed);
    if (empty)
        printText(err, QStringLiteral("bresolan-report: the backup %1 holds no rows in its tables\n").arg(file));
    return std::nullopt;
}

} // namespace bresolan
