/*
 * Manages the private folders that restored copies are placed in. preparePrivateRoot walks from a
 * checked base down to the root on directory descriptors, creating missing levels 0700 and vetting
 * each one. CopyFolder then makes a uniquely named folder there and registers it with
 * TemporaryPaths, and removes and unregisters it on destruction. Folder names carry the creating
 * process's pid and start time, which removeStaleCopies reads back through processAlive to tell
 * the leftovers of ended runs from folders still in use.
 */
#include "db/RestoreFolders.h"

#include "base/BresolanError.h"
#include "base/RemoveTree.h"
#include "base/SystemReason.h"
#include "base/TemporaryPaths.h"
#include "base/UniqueDescriptor.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bresolan {

namespace {

// The start time of process `pid` in clock ticks since boot (field 22 of /proc/<pid>/stat);
// nullopt when there is no such process.
std::optional<unsigned long long> processStart(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!stat || !std::getline(stat, text))
        return std::nullopt;
    // The command name can itself contain ")", so the last one ends it. The fields after it begin
    // two characters on, at field 3.
    const auto close = text.rfind(')'); // the command name may hold blanks and parentheses
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Counting from 3, the twentieth token after the name is field 22.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22)
            return std::stoull(field);
    }
    return std::nullopt;
}

bool processAlive(long pid, unsigned long long start)
{
    // A zero or negative pid is never taken as alive.
    if (pid <= 0)
        return false;
    if (const auto actual = processStart(pid))
        return *actual == start;
    // Without /proc: whether some process has the number.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}


bool lies(const QString &path, const QString &folder)
{
    // This is a pure text test: "/home/a" holds "/home/a/x" but not "/home/ab". A folder of one
    // character, such as "/", contains nothing.
    return folder.size() > 1 && (path == folder || path.startsWith(folder + u'/'));
}

// Where the checks start for `root` (see RestoreFolders.h).
QString checkedBase(const QString &root)
{
    const QString home = QDir::cleanPath(homeFolder());
    if (lies(root, home) && QFileInfo::exists(home))
        return home;
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (QDir::isAbsolutePath(cache) && lies(root, QDir::cleanPath(cache)) && QFileInfo::exists(cache))
        return QDir::cleanPath(cache);
    // Otherwise the code climbs parent by parent to an existing folder that is not a link,
    // stopping at "/". For a root /srv/x/y where only /srv exists, the base is /srv.
    QString at = root;
    do
        at = QFileInfo(at).path();
    while (at.size() > 1 && (QFileInfo(at).isSymLink() || !QFileInfo::exists(at)));
    return at;
}

// The folder open as `fd` is the user's own and nobody else can write in it.
void checkOwnFolder(int fd, const QString &shown)
{
    // The descriptor itself is checked, so the folder vetted is the one that was opened, whatever
    // its path names later.
    struct stat status{};
    if (::fstat(fd, &status) != 0)
        throw BresolanError(QStringLiteral("the folder %1 cannot be read: %2").arg(shown, systemReason(errno)));
    if (!S_ISDIR(status.st_mode))
        throw BresolanError(QStringLiteral("%1 is not a folder").arg(shown));
    if (status.st_uid != ::getuid())
        throw BresolanError(QStringLiteral("%1 is not a folder of this user's own").arg(shown));
    // Group write is allowed only when the folder's group is the user's own primary group.
    if ((status.st_mode & S_IWOTH) || ((status.st_mode & S_IWGRP) && status.st_gid != ::getgid()))
        throw BresolanError(QStringLiteral("the folder %1 can be written by other users").arg(shown));
}

} // namespace

QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    std::vector<char> buffer(16384);
    struct passwd entry{};
    struct passwd *found = nullptr;
    // getpwuid_r needs storage from the caller. Any failure, or an entry without a folder, falls
    // back to "/".
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return QDir::rootPath();
}

QString defaultRestoreRoot()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored.
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = homeFolder() + QStringLiteral("/.cache");
    return QDir::cleanPath(cache + QStringLiteral("/bresolan/restored"));
}

void preparePrivateRoot(const QString &givenRoot)
{
    const QString root = QDir::cleanPath(QDir::isAbsolutePath(givenRoot) ? givenRoot : QDir::current().absoluteFilePath(givenRoot));
    const QString base = checkedBase(root);
    // Every level below the base is made and opened relative to this descriptor with mkdirat and
    // openat.
    UniqueDescriptor at(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0)
        throw BresolanError(QStringLiteral("the folder %1 cannot be opened: %2").arg(base, systemReason(errno)));
    checkOwnFolder(at.get(), base);
    // `shown` is used only for messages. With base "/" it starts empty, so parts join as "/a" and
    // not "//a".
    QString shown = base == QStringLiteral("/") ? QString() : base;
    // The parts below the base: base /home/u and root /home/u/.cache/bresolan/restored give
    // .cache, bresolan and restored.
    const QStringList below = root.mid(base.size()).split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : below) {
        shown += u'/' + part;
        const QByteArray name = QFile::encodeName(part);
        // An existing folder is accepted and then checked like a new one; a new one asks for 0700,
        // which the umask can narrow.
        if (::mkdirat(at.get(), name.constData(), 0700) != 0 && errno != EEXIST)
            throw BresolanError(QStringLiteral("the folder %1 cannot be made: %2").arg(shown, systemReason(errno)));
        // O_NOFOLLOW makes a symbolic link at this level fail to open; fstatat then tells that
        // case apart for the message.
        UniqueDescriptor next(::openat(at.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            struct stat status{};
            if (::fstatat(at.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
                throw BresolanError(QStringLiteral("%1 is a symbolic link, not a folder of this user's own").arg(shown));
            throw BresolanError(QStringLiteral("the folder %1 cannot be opened: %2").arg(shown, systemReason(errno)));
        }
        checkOwnFolder(next.get(), shown);
        // The move closes the parent's descriptor, and the next level is opened relative to this
        // one.
        at = std::move(next);
    }
    // When the root is the base itself, its mode is left as it is.
    if (below.isEmpty())
        return;
    struct stat status{};
    // Only the permission bits are compared, and fchmod runs only when they differ, so a 0755 root
    // becomes 0700.
    if (::fstat(at.get(), &status) != 0 || ((status.st_mode & 07777) != 0700 && ::fchmod(at.get(), 0700) != 0))
        throw BresolanError(QStringLiteral("the folder %1 cannot be made private: %2").arg(root, systemReason(errno)));
}

int removeStaleCopies(const QString &root) noexcept
{
    // Names like 1234-567890-Ab3dE9: the pid, the start ticks and the six characters mkdtemp
    // filled in.
    static const QRegularExpression copyName(QStringLiteral("^(\\d{1,10})-(\\d{1,20})-[A-Za-z0-9]{6}$"));
    int removed = 0;
    // Any exception ends the scan early; the count reached so far is still returned.
    try {
        const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            const QRegularExpressionMatch match = copyName.match(name);
            if (!match.hasMatch())
                continue;
            const QString path = root + u'/' + name;
            struct stat status{};
            // lstat does not follow a link named like a copy. Only real folders owned by this user
            // go on to the liveness check.
            if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                status.st_uid != ::getuid())
                continue;
            if (processAlive(match.captured(1).toLong(), match.captured(2).toULongLong()))
                continue;
            removeTree(QFile::encodeName(path));
            ++removed;
        }
    } catch (...) {
    }
    return removed;
}

void removeStaleCopiesAtStart() noexcept
{
    try {
        const QString root = defaultRestoreRoot();
        // A missing default root is not created at start.
        if (!QFileInfo::exists(root))
            return;
        preparePrivateRoot(root);
        removeStaleCopies(root);
    } catch (...) {
        // A root that fails the checks is left alone; a restore says why.
    }
}

CopyFolder::CopyFolder(const QString &root)
{
    const auto start = processStart(::getpid());
    // The pattern is <root>/<pid>-<start>-XXXXXX; an unreadable start time is written as 0.
    QByteArray pattern = QFile::encodeName(QStringLiteral("%1/%2-%3-XXXXXX").arg(root).arg(::getpid()).arg(start.value_or(0)));
    // Made and listed under the list's lock, so that an ending forced from another thread (a
    // second Ctrl-C, a restore that does not come back in time) cannot come in between.
    bool ending = false;
    TemporaryPaths::underLock([&] {
        // mkdtemp fills in the X's in place and creates the folder 0700, so `pattern` then holds
        // the real path.
        if (!::mkdtemp(pattern.data()))
            throw BresolanError(QStringLiteral("no folder for the restored copy can be made in %1: %2").arg(root, systemReason(errno)));
        try {
            TemporaryPaths::add(pattern, QFile::decodeName(pattern));
        } catch (...) {
            ending = true; // add() has removed it
            return;
        }
        // m_path is set only after the folder is listed, so remove() does nothing for a folder
        // that was never listed.
        m_path = QFile::decodeName(pattern);
    });
    // The error is thrown here, after the lock is released.
    if (ending)
        throw BresolanError(QStringLiteral("the program is ending"));
}

CopyFolder::~CopyFolder()
{
    remove();
}

void CopyFolder::remove() noexcept
{
    // An empty path means the folder is already removed, so a second call is harmless.
    if (m_path.isEmpty())
        return;
    removeTree(QFile::encodeName(m_path));
    TemporaryPaths::drop(QFile::encodeName(m_path));
    m_path.clear();
}

} // namespace bresolan
