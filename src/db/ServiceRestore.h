#pragma once
// A backup restored into a new database through the client library's embedded services
// manager ("service_mgr" without a server), in this process: no server, no server folder and
// no server permission is involved. The backup's bytes are handed to the engine by this process
// (the restore reads "stdin"), so the engine never opens the backup file itself, a stop request
// ends the restore at the next piece, and the progress counts bytes.

#include "base/BresolanError.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace bresolan {

class FbClientLibrary;

struct RestoreProgress
{
    qint64 bytesRead = 0;
    qint64 totalBytes = 0;
    QString step; // the engine's latest line, e.g. "restoring data for table ARCHIVE_TRANSACTIONS"
};

struct RestoreHooks
{
    // Called on the restoring thread after each piece and each line of the engine.
    std::function<void(const RestoreProgress &)> progress;
    // Called once after the client library's first call (which puts its own signal handlers in place).
    std::function<void()> engineLoaded;
    // Set from any thread to stop the restore.
    const std::atomic<bool> *stop = nullptr;
    // Given every piece of the backup as it goes to the engine, in order: the bytes restored.
    std::function<void(const char *data, qsizetype length)> bytesRead;
    // For a restore in a worker (RestoredCopy): the tables whose reach is checked there before
    // anything of the copy is activated or read (names as stored); empty: none.
    QStringList tables;
};

// The restore ended because RestoreHooks::stop was set.
class RestoreStopped : public BresolanError
{
public:
    RestoreStopped() : BresolanError(QStringLiteral("the restore was stopped")) {}
};

// Restores the backup read from `backupFd` (a regular file of `size` bytes, read from its
// current position) into the new database `target`, a path in a folder only this user can
// open. Every index is restored inactive (gbak -c -i); shadow files the backup may name are not
// created. The engine's warnings (a view nested deeper than gbak counts) end nothing. Throws BresolanError with the reason
// (the engine's own lines, "the backup is truncated", "the Firebird embedded engine is not
// installed ..."), RestoreStopped after a stop request. A partly written `target` is the
// caller's to remove.
void restoreThroughServices(const FbClientLibrary &library, int backupFd, qint64 size, const QString &target,
                            const RestoreHooks &hooks);

// Makes the database `database` read-only (gfix -mode read_only) through the embedded services
// manager; throws BresolanError with the engine's lines.
void makeReadOnly(const FbClientLibrary &library, const QString &database);

} // namespace bresolan
