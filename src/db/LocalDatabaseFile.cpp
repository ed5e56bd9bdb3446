/*
 * Turns a database name into the local file it opens, or into none when its host is another
 * machine. localDatabaseFile tries the URL forms first, then the bracketed-address form, then
 * host:path, and treats anything left as a plain path. Each host it finds goes to isThisMachine,
 * which checks names such as localhost, then addresses through isOwnAddress, then the machine's
 * host name. Every local path passes through fileOf, so an alias of the server's configuration
 * becomes its file.
 */
#include "db/LocalDatabaseFile.h"

#include "db/DatabaseAliases.h"

#include <QRegularExpression>

#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bresolan {

namespace {

bool isLoopback(const in6_addr &address)
{
    if (IN6_IS_ADDR_LOOPBACK(&address))
        return true;
    // ::ffff:127.x.x.x
    return IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127;
}

// Whether an address is one of this machine's interfaces (or a loopback address).
bool isOwnAddress(const QString &host)
{
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    in6_addr v6{};
    // IPv4 is tried first and IPv6 only when that fails, so at most one of the two flags is set. A
    // host name parses as neither and is left to the name checks.
    const bool isV4 = ::inet_pton(AF_INET, text.constData(), &v4) == 1;
    const bool isV6 = !isV4 && ::inet_pton(AF_INET6, text.constData(), &v6) == 1;
    if (!isV4 && !isV6)
        return false;
    if (isV4 && (ntohl(v4.s_addr) >> 24) == 127)
        return true;
    if (isV6 && isLoopback(v6))
        return true;
    ifaddrs *list = nullptr;
    // When the interface list cannot be read, the address counts as not this machine.
    if (::getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (const ifaddrs *entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr)
            continue;
        // Addresses are compared byte for byte in network order. A v4-mapped IPv6 host is also
        // matched against the interfaces' IPv4 addresses through its last four bytes.
        if (isV4 && entry->ifa_addr->sa_family == AF_INET)
            found = std::memcmp(&reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr, &v4, sizeof v4) == 0;
        else if (isV6 && entry->ifa_addr->sa_family == AF_INET6)
            found = std::memcmp(&reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr)->sin6_addr, &v6, sizeof v6) == 0;
        else if (isV6 && IN6_IS_ADDR_V4MAPPED(&v6) && entry->ifa_addr->sa_family == AF_INET)
            found = std::memcmp(&reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr, &v6.s6_addr[12], 4) == 0;
    }
    ::freeifaddrs(list);
    return found;
}

// The file a path on this machine opens: an alias of the server's configuration is its file.
QString fileOf(const QString &path)
{
    // A path that is no alias comes back unchanged.
    return aliasedFileOnThisMachine(path).value_or(path);
}

} // namespace

bool isThisMachine(const QString &host)
{
    const QString name = host.toLower();
    // An empty host, as in a plain path, counts as this machine.
    if (name.isEmpty() || name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    if (isOwnAddress(name))
        return true;
    // One byte is held back so the buffer stays NUL-terminated even when gethostname cuts the name
    // short.
    char own[256] = {};
    if (::gethostname(own, sizeof own - 1) != 0)
        return false;
    const QString ownName = QString::fromLocal8Bit(own).toLower();
    // Short and full names match each other: with host name box.lan, "box" matches; with host name
    // box, "box.lan" matches.
    return name == ownName || name == ownName.section(u'.', 0, 0) || name.section(u'.', 0, 0) == ownName;
}

std::optional<QString> localDatabaseFile(const QString &name)
{
    // inet://host[:port]/path, inet4://, inet6:// (the host may be [address]), xnet://path.
    static const QRegularExpression url(QStringLiteral("^(inet|inet4|inet6|xnet|wnet)://(.*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = url.match(name); match.hasMatch()) {
        const QString scheme = match.captured(1).toLower();
        const QString rest = match.captured(2);
        // xnet has no host part: everything after the scheme is a local path.
        if (scheme == QLatin1String("xnet"))
            return fileOf(rest);
        if (scheme == QLatin1String("wnet"))
            return std::nullopt;
        // The host is a bracketed address or text without / and :, then an optional :port, then a
        // slash; the text after that slash is the path.
        static const QRegularExpression hostAndPath(QStringLiteral("^(\\[[^\\]]*\\]|[^/:]*)(:[^/]*)?/(.*)$"));
        const QRegularExpressionMatch parts = hostAndPath.match(rest);
        if (!parts.hasMatch())
            return std::nullopt;
        QString host = parts.captured(1);
        // The brackets are stripped so isThisMachine sees the bare address.
        if (host.startsWith(u'['))
            host = host.mid(1, host.size() - 2);
        if (!isThisMachine(host))
            return std::nullopt;
        return fileOf(parts.captured(3));
    }
    // [address]:path, [address]/port:path
    static const QRegularExpression bracketed(QStringLiteral("^\\[([^\\]]*)\\](/[^:]*)?:(.+)$"));
    // For "[::1]/3050:/db/a.fdb" this gives the address ::1 and the path /db/a.fdb.
    if (const QRegularExpressionMatch match = bracketed.match(name); match.hasMatch())
        return isThisMachine(match.captured(1)) ? std::optional<QString>(fileOf(match.captured(3))) : std::nullopt;
    // host:path, host/port:path; a single letter before the colon is a drive.
    static const QRegularExpression onServer(QStringLiteral("^([^:/\\\\]+)(/[^:]*)?:(.+)$"));
    // The host may hold no colon, slash or backslash. "C:\db\a.fdb" matches with the host "C" of
    // size 1, so it falls through to the plain-path case as a drive letter.
    if (const QRegularExpressionMatch match = onServer.match(name); match.hasMatch() && match.captured(1).size() > 1)
        return isThisMachine(match.captured(1)) ? std::optional<QString>(fileOf(match.captured(3))) : std::nullopt;
    return fileOf(name);
}

} // namespace bresolan
