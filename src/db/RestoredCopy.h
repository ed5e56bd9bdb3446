#pragma once
// A backup (.fbk) restored for one run: a worker process restores it (RestoreWorker.h) into a
// new folder of the user's that only this user can open (see RestoreFolders.h), checks it and
// leaves it read-only; the copy is removed with its folder when the object is destroyed.
// Whatever takes a database name opens the copy through attach(): a local path, which the
// client library opens in-process (with the machine's lock folder, as every local database),
// without the database's triggers. The backup file is only read; nothing else is written but
// the copy and the worker's lock files beside it.
//
// Before restoring, the copies of earlier runs whose process is gone are removed.

#include "db/BackupHeader.h"
#include "db/ServiceRestore.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace bresolan {

class CopyFolder;
class DatabaseConnection;
class FbClientLibrary;

class RestoredCopy
{
public:
    // Restores `backupFile`, checking hooks.tables in the worker. Throws BresolanError with the
    // reason (the file cannot be read, "it is not a Firebird backup", "the backup is truncated
    // ...", the engine's lines, too little disk space, a missing embedded engine, the worker's
    // end), CopyRefused, or RestoreStopped; nothing is left behind then.
    RestoredCopy(const QString &backupFile, const RestoreHooks &hooks = {}, const QString &root = defaultRoot(),
                 const std::string &clientLibrary = defaultClientLibrary());
    ~RestoredCopy();
    RestoredCopy(const RestoredCopy &) = delete;
    RestoredCopy &operator=(const RestoredCopy &) = delete;

    static QString defaultRoot();
    static std::string defaultClientLibrary();

    QString backupFile() const { return m_backupFile; }
    const BackupHeader &header() const { return m_header; }
    qint64 backupSize() const { return m_backupSize; }
    // The copy's database name (a local path).
    QString databaseName() const { return m_databaseName; }
    // Attaches `connection` (closed) to the copy as a copy is opened: without the database's own
    // triggers, to a database restored read-only; then checks what statements over `tables`
    // reach (CopyReach.h). Throws CopyRefused or BresolanError and leaves `connection` closed.
    void attach(DatabaseConnection &connection, const QStringList &tables) const;
    QString folder() const;
    // "backup FILE (database NAME, made TIME)": the backup as a result names what it read.
    QString description() const;
    // What the worker said beside the copy: a protection the kernel lacks, an index left inactive.
    const QStringList &notes() const { return m_notes; }

private:
    QString m_backupFile;
    BackupHeader m_header;
    qint64 m_backupSize = 0;
    std::unique_ptr<CopyFolder> m_folder;
    QString m_databaseName;
    QStringList m_notes;
    // Kept loaded while the copy lives, so that the engine outlives every use of the copy.
    std::shared_ptr<const FbClientLibrary> m_library;
};

} // namespace bresolan
