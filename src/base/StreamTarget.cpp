/*
 * Decides whether an output path names a stream and buffers output for it in an anonymous
 * temporary file until the run decides. of() follows the path link by link and stops at one of the
 * process's own descriptors, at a FIFO, character device or socket, or at anything else, which
 * gives no target. write() rewinds the buffer and copies it out in 64 KiB blocks.
 */
#include "base/StreamTarget.h"

#include "base/LinkChain.h"
#include "base/UniqueDescriptor.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bresolan {

namespace {

// The name reached after 40 links is still examined; a 41st link ends in ELOOP.
constexpr int kMaxLinkHops = 40;

// N when `path` names the process's own descriptor N (through /proc/self/fd, /proc/<pid>/fd or
// /dev/fd, which is a link to the former), else -1.
int ownDescriptor(const QByteArray &path)
{
    // Only the folder is resolved: /dev/fd/1 gives /proc/<pid>/fd and the number 1, and the
    // descriptor's own link is not followed.
    const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(folderOfPath(path).constData(), nullptr), &std::free);
    if (!folder)
        return -1;
    const QByteArray resolved(folder.get());
    const QByteArray own = "/proc/" + QByteArray::number(::getpid()) + "/fd";
    if (resolved != own && resolved != "/proc/self/fd" && resolved != "/proc/thread-self/fd")
        return -1;
    bool number = false;
    const int descriptor = path.mid(path.lastIndexOf('/') + 1).toInt(&number);
    return number && descriptor >= 0 ? descriptor : -1;
}

} // namespace

StreamTarget::StreamTarget(QByteArray path, int descriptor)
    : m_path(std::move(path)), m_descriptor(descriptor), m_held(std::tmpfile(), &std::fclose)
{
}

std::unique_ptr<StreamTarget> StreamTarget::of(const QByteArray &path, int &error)
{
    error = 0;
    QByteArray hop = path;
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        // Tried before lstat, because /proc/self/fd/N is itself a link whose target names the open
        // file, not this descriptor.
        if (const int descriptor = ownDescriptor(hop); descriptor >= 0) {
            struct stat status{};
            if (::fstat(descriptor, &status) != 0) {
                error = errno;
                return nullptr;
            }
            if (S_ISDIR(status.st_mode)) {
                error = EISDIR;
                return nullptr;
            }
            return std::unique_ptr<StreamTarget>(new StreamTarget(path, descriptor));
        }
        struct stat status{};
        if (::lstat(hop.constData(), &status) != 0) {
            // A missing name gives no target with error still 0, as a regular file does.
            if (errno != ENOENT)
                error = errno;
            return nullptr;
        }
        if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode)) {
            // Checked now, so that a run that could not write into it fails before it decides.
            if (::access(hop.constData(), W_OK) != 0) {
                error = errno;
                return nullptr;
            }
            return std::unique_ptr<StreamTarget>(new StreamTarget(hop, -1));
        }
        if (!S_ISLNK(status.st_mode))
            return nullptr;
        QByteArray next;
        QByteArray buffer(4096, Qt::Uninitialized);
        const ssize_t length = ::readlink(hop.constData(), buffer.data(), std::size_t(buffer.size()));
        if (length < 0) {
            error = errno;
            return nullptr;
        }
        next = buffer.left(length);
        // A relative target is resolved against the link's folder: /tmp/out pointing at fifo
        // continues at /tmp/fifo.
        hop = next.startsWith('/') ? next : folderOfPath(hop) + '/' + next;
    }
    error = ELOOP;
    return nullptr;
}

int StreamTarget::hold(QByteArrayView bytes)
{
    if (!m_held)
        return errno ? errno : EIO;
    if (!bytes.isEmpty() && std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), m_held.get()) != std::size_t(bytes.size()))
        return errno ? errno : EIO;
    return 0;
}

int StreamTarget::write(const char *&call)
{
    call = "write";
    // fflush pushes the held bytes out of the stdio buffer before fseek rewinds to the first one.
    if (!m_held || std::fflush(m_held.get()) != 0 || std::fseek(m_held.get(), 0, SEEK_SET) != 0)
        return errno ? errno : EIO;
    UniqueDescriptor stream;
    if (m_descriptor >= 0) {
        call = "dup";
        // The duplicate shares the caller's offset and append mode, and closing it at the end
        // leaves the caller's descriptor open.
        stream.reset(::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0));
    } else {
        // No waiting for a reader: a pipe nobody reads fails with ENXIO.
        call = "open";
        stream.reset(::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        // Back to blocking once opened, so a slow reader makes write() wait instead of failing
        // with EAGAIN.
        if (stream.valid())
            ::fcntl(stream.get(), F_SETFL, ::fcntl(stream.get(), F_GETFL) & ~O_NONBLOCK);
    }
    if (!stream.valid())
        return errno;
    call = "write";
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, m_held.get());
        for (std::size_t done = 0; done < got;) {
            const ssize_t written = ::write(stream.get(), buffer + done, got - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return errno;
            done += std::size_t(written);
        }
        // A short read means the held bytes are used up or fread failed; ferror tells which.
        if (got < sizeof buffer)
            return std::ferror(m_held.get()) ? EIO : 0;
    }
}

} // namespace bresolan
