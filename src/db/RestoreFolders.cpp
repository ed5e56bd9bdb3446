#include "RestoreFolders.h"

#include "BresolanError.h"
#include "TemporaryPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The start time of process `pid` in clock ticks since boot (field 22 of /proc/<pid>/stat);
// nullopt when there is no such process.
std::optional<unsigned long long> processStart(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!stat || !std::getline(stat, text))
        return std::nullopt;
    const auto close = text.rfind(')'); // the command name may hold blanks and parentheses
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22)
            return std::stoull(field);
    }
    return std::nullopt;
}

bool processAlive(long pid, unsigned long long start)
{
    if (pid <= 0)
        return false;
    if (const auto actual = processStart(pid))
        return *actual == start;
    // Without /proc: whether some process has the number.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void removeTree(const QString &path) noexcept
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

} // namespace

QString defaultRestoreRoot()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/bresolan/restored");
}

void preparePrivateRoot(const QString &root)
{
    QString built;
    const QStringList parts = QDir::cleanPath(root).split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        built += (i == 0 ? QString() : QStringLiteral("/")) + parts[i];
        if (built.isEmpty())
            continue;
        const QByteArray name = QFile::encodeName(built);
        const bool last = i + 1 == parts.size();
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            throw BresolanError(QStringLiteral("the folder %1 cannot be made: %2").arg(built, systemError()));
        if (!last)
            continue;
        struct stat status{};
        if (::lstat(name.constData(), &status) != 0)
            throw BresolanError(QStringLiteral("the folder %1 cannot be read: %2").arg(built, systemError()));
        if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
            throw BresolanError(QStringLiteral("%1 is not a folder of this user's own").arg(built));
        if ((status.st_mode & 07777) != 0700 && ::chmod(name.constData(), 0700) != 0)
            throw BresolanError(QStringLiteral("the folder %1 cannot be made private: %2").arg(built, systemError()));
    }
}

int removeStaleCopies(const QString &root) noexcept
{
    static const QRegularExpression copyName(QStringLiteral("^(\\d{1,10})-(\\d{1,20})-[A-Za-z0-9]{6}$"));
    int removed = 0;
    try {
        const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            const QRegularExpressionMatch match = copyName.match(name);
            if (!match.hasMatch())
                continue;
            const QString path = root + u'/' + name;
            struct stat status{};
            if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                status.st_uid != ::getuid())
                continue;
            if (processAlive(match.captured(1).toLong(), match.captured(2).toULongLong()))
                continue;
            removeTree(path);
            ++removed;
        }
    } catch (...) {
    }
    return removed;
}

CopyFolder::CopyFolder(const QString &root)
{
    const auto start = processStart(::getpid());
    QByteArray pattern = QFile::encodeName(QStringLiteral("%1/%2-%3-XXXXXX").arg(root).arg(::getpid()).arg(start.value_or(0)));
    if (!::mkdtemp(pattern.data()))
        throw BresolanError(QStringLiteral("no folder for the restored copy can be made in %1: %2").arg(root, systemError()));
    m_path = QFile::decodeName(pattern);
    // Listed, so that an ending forced from another thread (a second Ctrl-C, a restore that does
    // not come back in time) removes it too.
    try {
        TemporaryPaths::add(pattern, m_path);
    } catch (...) {
        m_path.clear(); // the program is ending: add() has removed it
        throw BresolanError(QStringLiteral("the program is ending"));
    }
}

CopyFolder::~CopyFolder()
{
    remove();
}

void CopyFolder::remove() noexcept
{
    if (m_path.isEmpty())
        return;
    removeTree(m_path);
    TemporaryPaths::drop(QFile::encodeName(m_path));
    m_path.clear();
}
