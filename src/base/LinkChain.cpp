/*
 * Gives the folder part of a path and follows a chain of symbolic links by hand with lstat and
 * readlink, stopping at the first name that is not a link or does not exist.
 */
#include "base/LinkChain.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace bresolan {

namespace {

constexpr int kMaxLinkHops = 40; // as the kernel allows before ELOOP

// The contents of a symbolic link, or an errno value.
int readLink(const QByteArray &path, QByteArray &link)
{
    // readlink does not report truncation, so a result that fills the buffer may be cut off; the
    // buffer doubles until the text fits with room to spare.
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

} // namespace

QByteArray folderOfPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

int resolveSymbolicLinks(QByteArray path, QByteArray &resolved, TrailingSlashes slashes)
{
    for (int hops = 0;; ++hops) {
        struct stat status{};
        if (::lstat(path.constData(), &status) != 0) {
            // ENOENT ends the chain: the missing name itself is the result.
            if (errno != ENOENT)
                return errno;
            break;
        }
        if (!S_ISLNK(status.st_mode))
            break;
        // Forty links followed and the name is still a link: the 41st is refused with ELOOP.
        if (hops == kMaxLinkHops)
            return ELOOP;
        QByteArray link;
        if (const int error = readLink(path, link))
            return error;
        // At least one character is kept, so a link to "/" stays "/".
        while (slashes == TrailingSlashes::Dropped && link.size() > 1 && link.endsWith('/'))
            link.chop(1);
        // A relative link is read from the folder holding the link: "a/b" pointing to "../c"
        // becomes "a/../c".
        path = link.startsWith('/') ? link : folderOfPath(path) + '/' + link;
    }
    resolved = path;
    return 0;
}

} // namespace bresolan
