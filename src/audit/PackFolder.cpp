/*
 * Reads a pack's folder through POSIX descriptors. PackFolder holds a descriptor of the folder,
 * opens each file relative to it and checks the opened descriptor; PackFileHandle owns that file's
 * descriptor and reads it by offset. The expected order is open, then checkSize against the
 * manifest and a bound, then readPieces or readAll, and read runs these three on one descriptor.
 * Problems with the content throw PackFileProblem, while failed system calls throw its subclass
 * PackFileUnreadable.
 */
#include "audit/PackFolder.h"

#include "base/FolderEntries.h"
#include "base/SystemReason.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bresolan {

namespace {

// Names what a non-regular file is, for the error message; anything not matched falls to the
// general phrase.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("not a plain file");
}

} // namespace

PackFileHandle::PackFileHandle(int fd, qint64 size) : m_fd(fd), m_size(size) {}

PackFileHandle::~PackFileHandle()
{
    ::close(m_fd);
}

void PackFileHandle::readPieces(const std::function<void(QByteArrayView)> &chunk, qint64 piece) const
{
    // One buffer of `piece` bytes is reused for every read, so memory stays at one piece whatever
    // the file's size; each view handed to `chunk` is valid only until the next read overwrites
    // the buffer.
    QByteArray buffer(static_cast<qsizetype>(piece), Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < m_size) {
        const qint64 want = std::min<qint64>(piece, m_size - offset);
        // pread reads at an explicit offset, so the descriptor's own position is never relied on;
        // a short read just advances offset, and the loop asks for the rest.
        const ssize_t got = ::pread(m_fd, buffer.data(), static_cast<size_t>(want), offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw PackFileUnreadable(QStringLiteral("cannot be read (%1)").arg(systemReason(errno)));
        }
        // End of file before the size seen at opening means the file was truncated meanwhile.
        if (got == 0)
            throw PackFileProblem(QStringLiteral("became shorter while it was read"));
        chunk(QByteArrayView(buffer.constData(), got));
        offset += got;
    }
    // Nothing past the size it had when opened, and still that size: what was read is the file.
    char past = 0;
    // Probes one byte at the old end: a byte there, or a larger size from fstat, means data was
    // appended during the read.
    ssize_t more;
    do
        more = ::pread(m_fd, &past, 1, m_size);
    while (more < 0 && errno == EINTR);
    struct stat now{};
    if (more < 0 || ::fstat(m_fd, &now) != 0)
        throw PackFileUnreadable(QStringLiteral("cannot be read (%1)").arg(systemReason(errno)));
    if (more > 0 || now.st_size > m_size)
        throw PackFileProblem(QStringLiteral("grew while it was read"));
    if (now.st_size < m_size)
        throw PackFileProblem(QStringLiteral("became shorter while it was read"));
}

QByteArray PackFileHandle::readAll() const
{
    QByteArray bytes;
    // The reservation uses the size seen at opening, so callers keep it small by checking that
    // size first, as read does.
    bytes.reserve(static_cast<qsizetype>(m_size));
    readPieces([&](QByteArrayView piece) { bytes += piece; });
    return bytes;
}

PackFolder::PackFolder(const QString &path) : m_path(path)
{
    if (path.isEmpty())
        throw PackFileProblem(QStringLiteral("no folder was given"));
    // O_DIRECTORY makes a path that is not a folder fail with ENOTDIR, and O_NONBLOCK with
    // O_NOCTTY keeps the open from waiting on a special file or attaching a terminal.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            throw PackFileProblem(QStringLiteral("there is no folder of that name"));
        if (error == ENOTDIR)
            throw PackFileProblem(QStringLiteral("it is not a folder"));
        throw PackFileUnreadable(QStringLiteral("the folder cannot be read (%1)").arg(systemReason(error)));
    }
}

PackFolder::~PackFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<PackFileHandle> PackFolder::open(const QString &name) const
{
    const QByteArray encoded = QFile::encodeName(name);
    // Opened relative to the folder's descriptor, so the name is looked up in the folder that was
    // opened even if its path changes later; O_NOFOLLOW refuses a symbolic link as the last
    // component.
    const int fd = ::openat(m_fd, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        struct stat link{};
        if (error == ENOENT)
            throw PackFileProblem(QStringLiteral("missing"));
        // For errors other than ELOOP, fstatat looks at the entry itself without following it, so
        // a symbolic link is still reported as one.
        if (error == ELOOP || (::fstatat(m_fd, encoded.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)))
            throw PackFileProblem(QStringLiteral("is a symbolic link; a pack holds plain files only"));
        throw PackFileUnreadable(QStringLiteral("cannot be read (%1)").arg(systemReason(error)));
    }
    struct stat info{};
    // The checks run on the opened descriptor, so they describe the very file that will be read,
    // whatever the name points to afterwards.
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw PackFileUnreadable(QStringLiteral("cannot be read (%1)").arg(systemReason(error)));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw PackFileProblem(QStringLiteral("is %1; a pack holds plain files only").arg(kindOf(info.st_mode)));
    }
    return std::make_unique<PackFileHandle>(fd, static_cast<qint64>(info.st_size));
}

void PackFolder::checkSize(const PackFileHandle &file, qint64 expected, qint64 bound)
{
    // The manifest's size is checked before the bound, so a file whose size is wrong is reported
    // as a mismatch even when it is also too large.
    if (expected >= 0 && file.size() != expected)
        throw PackFileProblem(QStringLiteral("%1 bytes, the manifest says %2").arg(file.size()).arg(expected));
    if (file.size() > bound)
        throw PackFileProblem(QStringLiteral("is larger than such a file of a pack can be (%1 bytes at most)").arg(bound));
}

QByteArray PackFolder::read(const QString &name, qint64 expected, qint64 bound) const
{
    const std::unique_ptr<PackFileHandle> file = open(name);
    checkSize(*file, expected, bound);
    return file->readAll();
}

QStringList PackFolder::names() const
{
    const FolderEntries entries = folderEntries(m_fd, kMaxNames);
    // An entry list capped at kMaxNames is refused as a whole rather than returned in part.
    if (entries.error != 0)
        throw PackFileUnreadable(QStringLiteral("the folder cannot be listed (%1)").arg(systemReason(entries.error)));
    if (entries.tooMany)
        throw PackFileProblem(QStringLiteral("the folder holds more than %1 entries, far more than a pack").arg(kMaxNames));
    QStringList names;
    for (const QByteArray &name : entries.names)
        names << QFile::decodeName(name);
    // Sorted so the list comes out the same whatever order the directory returns its entries in.
    names.sort();
    return names;
}

} // namespace bresolan
