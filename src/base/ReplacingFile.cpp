#include "ReplacingFile.h"

#include "FileNameBytes.h"
#include "TemporaryPaths.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxLinkHops = 40; // as the kernel allows before ELOOP

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// The contents of a symbolic link, or an errno value.
int readLink(const QByteArray &path, QByteArray &link)
{
    QByteArray buffer(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(path.constData(), buffer.data(), std::size_t(buffer.size()));
        if (length < 0)
            return errno;
        if (length < buffer.size()) {
            link = buffer.left(length);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Follows the chain of symbolic links that starts at `path` to the name it finally stands
// for; a name that does not exist (a new file, or a link pointing nowhere yet) ends the chain.
int resolveLinks(QByteArray path, QByteArray &resolved)
{
    for (int hops = 0;; ++hops) {
        struct stat status{};
        if (::lstat(path.constData(), &status) != 0) {
            if (errno != ENOENT)
                return errno;
            break;
        }
        if (!S_ISLNK(status.st_mode))
            break;
        if (hops == kMaxLinkHops)
            return ELOOP;
        QByteArray link;
        if (const int error = readLink(path, link))
            return error;
        path = link.startsWith('/') ? link : folderOf(path) + '/' + link;
    }
    resolved = path;
    return 0;
}

QByteArray temporaryName(const QByteArray &folder)
{
    thread_local std::mt19937 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, ".~bresolan-%08x.tmp", unsigned(random()));
    return folder + '/' + name;
}

// Syncs a folder's entries. Some file systems cannot sync a folder (EINVAL): nothing to do.
int syncFolder(const QByteArray &folder)
{
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    int error = ::fsync(descriptor) == 0 || errno == EINVAL ? 0 : errno;
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    return error;
}

thread_local ReplacingFileBatch *t_batch = nullptr;

} // namespace

ReplacingFile::ReplacingFile(const QString &target, Readers readers)
    : m_target(target)
{
    const bool private_ = readers == Readers::OwnerAndGroup;
    const QByteArray path = fileNameBytes(target);
    if (path.isEmpty())
        fail(ENOENT);

    struct stat existing{};
    const bool exists = ::stat(path.constData(), &existing) == 0;
    if (!exists && errno != ENOENT)
        fail(errno);
    if (exists && S_ISDIR(existing.st_mode))
        fail(EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) {
        // A pipe or a device has no contents to keep: write into it.
        m_finalPath = path;
        m_file.descriptor = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (m_file.descriptor < 0)
            fail(errno);
        return;
    }

    if (const int error = resolveLinks(path, m_finalPath))
        fail(error);
    // A file the user may not write to is not replaced behind its back.
    if (exists && ::access(m_finalPath.constData(), W_OK) != 0)
        fail(errno);
    const QByteArray folder = folderOf(m_finalPath);
    // Created and listed under the list's lock, so that an ending forced in between cannot miss it.
    TemporaryPaths::underLock([&] {
        for (int attempt = 0; m_file.descriptor < 0; ++attempt) {
            m_file.temporaryPath = temporaryName(folder);
            // 0666 (0640) less the umask, as for any new file; an existing file's mode is copied below.
            m_file.descriptor = ::open(m_file.temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                       private_ ? 0640 : 0666);
            if (m_file.descriptor < 0) {
                const int error = errno;
                m_file.temporaryPath.clear();
                if (error != EEXIST || attempt == 100)
                    fail(error);
            }
        }
        try {
            TemporaryPaths::add(m_file.temporaryPath, m_target);
        } catch (...) {
            m_file.temporaryPath.clear(); // removed already
            throw;
        }
    });
    if (exists) {
        // Owner and group first: changing them may clear the set-id bits the mode then restores.
        // Only a privileged process may give a file away; otherwise it stays ours.
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            && ::fchown(m_file.descriptor, existing.st_uid, existing.st_gid) != 0 && errno != EPERM)
            fail(errno);
        if (::fchmod(m_file.descriptor, existing.st_mode & (private_ ? 0640 : 07777)) != 0)
            fail(errno);
    }
}

ReplacingFile::Handle::~Handle()
{
    close();
    if (!committed && !temporaryPath.isEmpty()) {
        ::unlink(temporaryPath.constData());
        TemporaryPaths::drop(temporaryPath);
    }
}

void ReplacingFile::Handle::close()
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

void ReplacingFile::fail(int error)
{
    throw FileWriteError(m_target, systemReason(error));
}

void ReplacingFile::write(QByteArrayView bytes)
{
    if (m_file.descriptor < 0)
        fail(EBADF); // committed already, or an earlier failure closed it
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_file.descriptor, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            m_file.close();
            fail(error);
        }
        data += written;
        left -= written;
    }
}

void ReplacingFile::commit()
{
    if (m_file.descriptor < 0)
        fail(EBADF);
    const int descriptor = m_file.descriptor;
    m_file.descriptor = -1;
    // A pipe or a terminal cannot be synced (EINVAL); a file must be.
    int error = ::fsync(descriptor) == 0 || (m_file.temporaryPath.isEmpty() && errno == EINVAL) ? 0 : errno;
    // Closing may report a write error of its own.
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    if (error)
        fail(error);
    if (m_file.temporaryPath.isEmpty()) {
        m_file.committed = true;
        return;
    }
    if (t_batch) {
        t_batch->m_pending.push_back({m_file.temporaryPath, m_finalPath, m_target});
        m_file.committed = true; // the batch owns the temporary file now
        return;
    }
    const bool renamed = TemporaryPaths::putInPlace({}, [&] {
        if (::rename(m_file.temporaryPath.constData(), m_finalPath.constData()) != 0)
            fail(errno);
        m_file.committed = true;
        TemporaryPaths::drop(m_file.temporaryPath);
    });
    if (!renamed)
        fail(ECANCELED); // the program is ending
    if (const int syncError = syncFolder(folderOf(m_finalPath)))
        fail(syncError);
}

ReplacingFileBatch::ReplacingFileBatch() : m_outer(t_batch)
{
    t_batch = this;
}

ReplacingFileBatch::~ReplacingFileBatch()
{
    t_batch = m_outer;
    for (const Pending &file : m_pending) {
        ::unlink(file.temporaryPath.constData());
        TemporaryPaths::drop(file.temporaryPath);
    }
}

bool ReplacingFileBatch::putInPlace(const std::function<bool()> &stopped, const std::function<void()> &deciding)
{
    std::vector<QByteArray> folders;
    const bool renamed = TemporaryPaths::putInPlace(stopped, [&] {
        if (deciding)
            deciding();
        while (!m_pending.empty()) {
            const Pending &file = m_pending.front();
            if (::rename(file.temporaryPath.constData(), file.finalPath.constData()) != 0)
                throw FileWriteError(file.target, systemReason(errno));
            TemporaryPaths::drop(file.temporaryPath);
            folders.push_back(folderOf(file.finalPath));
            m_pending.erase(m_pending.begin());
        }
    });
    for (const QByteArray &folder : folders)
        if (const int error = syncFolder(folder))
            throw FileWriteError(QFile::decodeName(folder), systemReason(error));
    return renamed;
}

void replaceFileContents(const QString &target, QByteArrayView bytes)
{
    ReplacingFile file(target);
    file.write(bytes);
    file.commit();
}
