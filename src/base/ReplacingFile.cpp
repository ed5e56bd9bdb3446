#include "base/ReplacingFile.h"

#include "base/FileNameBytes.h"
#include "base/LinkChain.h"
#include "base/SystemReason.h"
#include "base/TemporaryPaths.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bresolan {

namespace {

// A new file's temporary name (".tmp"), or the second name an old file keeps while it may be
// put back (".old").
QByteArray temporaryName(const QByteArray &folder, const char *suffix = "tmp")
{
    thread_local std::mt19937 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, ".~bresolan-%08x.%s", unsigned(random()), suffix);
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

    if (const int error = resolveSymbolicLinks(path, m_finalPath))
        fail(error);
    // A file the user may not write to is not replaced behind its back.
    if (exists && ::access(m_finalPath.constData(), W_OK) != 0)
        fail(errno);
    const QByteArray folder = folderOfPath(m_finalPath);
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
        t_batch->m_pending.push_back({m_file.temporaryPath, m_finalPath, m_target, {}});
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
    if (const int syncError = syncFolder(folderOfPath(m_finalPath)))
        fail(syncError);
}

ReplacingFileBatch::ReplacingFileBatch(Rename rename) : m_rename(std::move(rename)), m_outer(t_batch)
{
    if (!m_rename)
        m_rename = [](const char *from, const char *to) { return ::rename(from, to); };
    t_batch = this;
}

ReplacingFileBatch::~ReplacingFileBatch()
{
    t_batch = m_outer;
    for (const Pending &file : m_pending) {
        for (const QByteArray &path : {file.temporaryPath, file.oldLink}) {
            if (!path.isEmpty()) {
                ::unlink(path.constData());
                TemporaryPaths::drop(path);
            }
        }
    }
    keep();
}

void ReplacingFileBatch::keepOldFiles()
{
    for (Pending &file : m_pending) {
        struct stat status{};
        if (::lstat(file.finalPath.constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue; // nothing there (a new file): undone by removing it
        const QByteArray folder = folderOfPath(file.finalPath);
        // Made and listed under the list's lock, so that an ending forced in between cannot miss it.
        TemporaryPaths::underLock([&] {
            for (int attempt = 0; file.oldLink.isEmpty(); ++attempt) {
                const QByteArray name = temporaryName(folder, "old");
                if (::link(file.finalPath.constData(), name.constData()) == 0) {
                    file.oldLink = name;
                    break;
                }
                if (errno != EEXIST || attempt == 100)
                    throw FileWriteError(file.target, QStringLiteral("link: ") + systemReason(errno));
            }
            try {
                TemporaryPaths::add(file.oldLink, file.target);
            } catch (...) {
                file.oldLink.clear(); // removed already
                throw;
            }
        });
    }
}

QString ReplacingFileBatch::undo(std::size_t count)
{
    QString failure;
    std::vector<QByteArray> folders;
    for (std::size_t i = count; i-- > 0;) {
        Pending &file = m_placed[i];
        const bool back = file.oldLink.isEmpty() ? ::unlink(file.finalPath.constData()) == 0
                                                 : ::rename(file.oldLink.constData(), file.finalPath.constData()) == 0;
        if (!back && failure.isEmpty())
            failure = FileWriteError(file.target, QStringLiteral("%1: %2").arg(file.oldLink.isEmpty() ? "unlink" : "rename",
                                                                               systemReason(errno))).message();
        if (back && !file.oldLink.isEmpty()) {
            TemporaryPaths::drop(file.oldLink);
            file.oldLink.clear();
        }
        folders.push_back(folderOfPath(file.finalPath));
    }
    m_placed.erase(m_placed.begin(), m_placed.begin() + std::ptrdiff_t(count));
    for (const QByteArray &folder : folders)
        syncFolder(folder);
    return failure;
}

bool ReplacingFileBatch::putInPlace(const std::function<bool()> &stopped, const std::function<void()> &deciding)
{
    keepOldFiles(); // before the decision: a failure here has changed nothing
    const bool renamed = TemporaryPaths::putInPlace(stopped, [&] {
        if (deciding)
            deciding();
        while (!m_pending.empty()) {
            Pending &file = m_pending.front();
            if (m_rename(file.temporaryPath.constData(), file.finalPath.constData()) != 0) {
                const FileWriteError failed(file.target, QStringLiteral("rename: ") + systemReason(errno));
                const QString notUndone = undo(m_placed.size());
                if (!notUndone.isEmpty())
                    throw BresolanError(failed.message() + u'\n' + notUndone);
                throw failed;
            }
            TemporaryPaths::drop(file.temporaryPath);
            m_placed.push_back(std::move(file));
            m_pending.erase(m_pending.begin());
        }
    });
    if (!renamed)
        return false;
    for (const Pending &file : m_placed) {
        if (const int error = syncFolder(folderOfPath(file.finalPath))) {
            const FileWriteError failed(file.target, QStringLiteral("fsync: ") + systemReason(error));
            undo(m_placed.size());
            throw failed;
        }
    }
    return true;
}

void ReplacingFileBatch::rollBack()
{
    const QString failure = undo(m_placed.size());
    if (!failure.isEmpty())
        throw BresolanError(failure);
}

void ReplacingFileBatch::keep()
{
    for (Pending &file : m_placed) {
        if (!file.oldLink.isEmpty()) {
            ::unlink(file.oldLink.constData());
            TemporaryPaths::drop(file.oldLink);
        }
    }
    m_placed.clear();
}

void replaceFileContents(const QString &target, QByteArrayView bytes)
{
    ReplacingFile file(target);
    file.write(bytes);
    file.commit();
}

} // namespace bresolan
