#include "db/RestoredCopy.h"

#include "base/BresolanError.h"
#include "base/SystemReason.h"
#include "db/CopyReach.h"
#include "db/DatabaseConnection.h"
#include "db/FbClientLibrary.h"
#include "db/RestoreFolders.h"
#include "db/RestoreWorker.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace bresolan {

namespace {

// The backup, open for reading only.
class BackupFile
{
public:
    explicit BackupFile(const QString &path)
    {
        // Non-blocking, so that a FIFO or a device given as FILE does not hang the open.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            throw BresolanError(QStringLiteral("it cannot be opened: %1").arg(systemReason(errno)));
        struct stat status{};
        if (::fstat(m_fd, &status) != 0)
            throw BresolanError(QStringLiteral("it cannot be read: %1").arg(systemReason(errno)));
        if (!S_ISREG(status.st_mode))
            throw BresolanError(QStringLiteral("it is not a regular file"));
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        m_size = status.st_size;
    }
    ~BackupFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BackupFile(const BackupFile &) = delete;
    BackupFile &operator=(const BackupFile &) = delete;

    int fd() const { return m_fd; }
    qint64 size() const { return m_size; }

    // The first bytes, read without moving the file position.
    QByteArray start(qsizetype length) const
    {
        QByteArray bytes(static_cast<qsizetype>(std::min<qint64>(length, m_size)), '\0');
        const ssize_t got = ::pread(m_fd, bytes.data(), static_cast<size_t>(bytes.size()), 0);
        if (got < 0)
            throw BresolanError(QStringLiteral("it cannot be read: %1").arg(systemReason(errno)));
        bytes.truncate(got);
        return bytes;
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

// The room a restored copy takes: a backup holds the rows and index definitions only, the
// copy holds the built indexes and free space on its pages too. Measured here: 2.2 times the
// backup for an archive of 200,000 rows with four indexes, and about 1.6 MB for an empty
// practice; the estimate allows for twice that.
qint64 roomForCopy(qint64 backupSize)
{
    constexpr qint64 kFactor = 4;
    constexpr qint64 kEmptyDatabase = 4 * 1024 * 1024;
    return kFactor * backupSize + kEmptyDatabase;
}

// What the worker may write beside the copy (its lock and sort files) and is not given as the
// copy's file-size limit.
constexpr qint64 kReserve = 4 * 1024 * 1024;

// Returns the free bytes in `folder`'s file system; throws when the estimate says too few.
qint64 checkRoom(const QString &folder, qint64 backupSize)
{
    struct statvfs room{};
    if (::statvfs(QFile::encodeName(folder).constData(), &room) != 0)
        throw BresolanError(QStringLiteral("the free space in %1 cannot be read: %2").arg(folder, systemReason(errno)));
    const auto available = static_cast<qint64>(room.f_bavail) * static_cast<qint64>(room.f_frsize);
    const qint64 needed = roomForCopy(backupSize);
    if (available < needed)
        throw BresolanError(QStringLiteral("too little disk space in %1 (%2 MB free, the restored copy needs about %3 MB)")
                                .arg(folder)
                                .arg(available / (1024 * 1024))
                                .arg((needed + 1024 * 1024 - 1) / (1024 * 1024)));
    return available;
}

// CPU time for the worker: a minute, and a second for each 100 KB of backup (a restore here
// takes well under a tenth of that).
int cpuSecondsFor(qint64 backupSize)
{
    return static_cast<int>(std::min<qint64>(60 + backupSize / (100 * 1024), 24 * 3600));
}

void makePrivateFolder(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        throw BresolanError(QStringLiteral("the folder %1 cannot be made: %2").arg(path, systemReason(errno)));
}

} // namespace

QString RestoredCopy::defaultRoot()
{
    return defaultRestoreRoot();
}

std::string RestoredCopy::defaultClientLibrary()
{
    return DatabaseConnection::defaultClientLibrary();
}

RestoredCopy::RestoredCopy(const QString &backupFile, const RestoreHooks &hooks, const QString &root,
                           const std::string &clientLibrary)
    : m_backupFile(backupFile)
{
    const BackupFile backup(backupFile);
    m_backupSize = backup.size();
    m_header = readBackupHeader(backup.start(4096));

    preparePrivateRoot(root);
    removeStaleCopies(root);
    m_folder = std::make_unique<CopyFolder>(root); // removed again should anything below fail
    const qint64 available = checkRoom(m_folder->path(), m_backupSize);
    makePrivateFolder(m_folder->path() + QStringLiteral("/lock"));
    makePrivateFolder(m_folder->path() + QStringLiteral("/tmp"));
    m_databaseName = m_folder->path() + QStringLiteral("/restored.fdb");
    WorkerRequest request;
    request.backupFd = backup.fd();
    request.size = m_backupSize;
    request.folder = m_folder->path();
    request.clientLibrary = clientLibrary;
    request.tables = hooks.tables;
    request.fileSizeBytes = std::max<qint64>(available - kReserve, 0);
    request.cpuSeconds = cpuSecondsFor(m_backupSize);
    m_notes = restoreInWorker(request, hooks);
    if (!QFile::exists(m_databaseName))
        throw BresolanError(QStringLiteral("the engine reported no error but made no database"));
    m_library = FbClientLibrary::load(clientLibrary);
}

RestoredCopy::~RestoredCopy() = default;

void RestoredCopy::attach(DatabaseConnection &connection, const QStringList &tables) const
{
    connection.setDatabaseName(m_databaseName);
    connection.setDatabaseTriggers(false);
    try {
        connection.connect();
        checkCopyReach(connection, tables);
    } catch (...) {
        connection.disconnect();
        throw;
    }
}

QString RestoredCopy::folder() const
{
    return m_folder ? m_folder->path() : QString();
}

QString RestoredCopy::description() const
{
    QStringList said;
    if (!m_header.databaseName.isEmpty())
        said << QStringLiteral("database %1").arg(m_header.databaseName);
    if (!m_header.madeAt.isEmpty())
        said << QStringLiteral("made %1").arg(m_header.madeAt);
    QString text = QStringLiteral("backup %1").arg(QFileInfo(m_backupFile).absoluteFilePath());
    if (!said.isEmpty())
        text += QStringLiteral(" (%1)").arg(said.join(QStringLiteral(", ")));
    return text;
}

} // namespace bresolan
