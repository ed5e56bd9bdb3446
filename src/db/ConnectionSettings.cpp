/*
 * Holds the server, path and protocol of the database connection. It splits a database name into
 * these parts and joins them back into an attach string. It also checks a connection path by
 * looking at its first unquoted colon.
 */
#include "db/ConnectionSettings.h"

#include "base/BresolanError.h"

namespace bresolan {

ConnectionSettings::ConnectionSettings()
    : m_userName(QString::fromUtf8(BRESOLAN_DB_USER))
    , m_server(QStringLiteral("127.0.0.1"))
    , m_path(QStringLiteral("c:\\gdbmed\\medical.gdb"))
    , m_protocol(QStringLiteral("TCP/IP"))
{
}

void ConnectionSettings::setDatabaseName(const QString &name)
{
    // A drive letter, such as "d:\data\m.gdb", counts as local only when no other colon follows.
    // "d:\x:y" falls through to the TCP/IP branch, giving server "d" and path "\x:y".
    if (name.size() > 2 && name.at(1) == u':' && name.indexOf(u':', 2) < 0) {
        m_path = name;
        m_protocol.clear();
    } else if (const qsizetype unc = name.indexOf(QStringLiteral("\\\\")); unc >= 0) {
        // "\\srv\db\m.gdb" gives server "srv" and path "db\m.gdb". Without a backslash after the
        // server, the path is empty.
        const QString rest = name.mid(2);
        const qsizetype slash = rest.indexOf(u'\\');
        m_server = slash < 0 ? rest : rest.left(slash);
        m_path = slash < 0 ? QString() : rest.mid(slash + 1);
        m_protocol = QStringLiteral("NETBEUI");
    } else if (const qsizetype at = name.indexOf(u'@'); at >= 0) {
        m_server = name.left(at);
        m_path = name.mid(at + 1);
        m_protocol = QStringLiteral("NOVELL");
    } else if (const qsizetype colon = name.indexOf(u':'); colon >= 0) {
        // Split at the first colon: "host:c:\m.gdb" gives server "host" and path "c:\m.gdb".
        m_server = name.left(colon);
        m_path = name.mid(colon + 1);
        m_protocol = QStringLiteral("TCP/IP");
    } else {
        // A name with no separator is a local path. The protocol is cleared and the server keeps
        // its earlier value.
        m_path = name;
        m_protocol.clear();
    }
}

QString ConnectionSettings::databaseName() const
{
    // Upper-cased so that "tcp/ip" also matches. An empty or unknown protocol yields the path
    // alone.
    const QString protocol = m_protocol.toUpper();
    if (protocol == QLatin1String("TCP/IP"))
        return m_server + u':' + m_path;
    if (protocol == QLatin1String("NETBEUI"))
        return QStringLiteral("\\\\") + m_server + u'\\' + m_path;
    if (protocol == QLatin1String("NOVELL"))
        return m_server + u'@' + m_path;
    return m_path;
}

void checkConnectionPath(const QString &path)
{
    // Each '"' toggles quoting, so colons between quotation marks are ignored.
    bool quoted = false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u':' && !quoted) {
            // Only the first unquoted colon is checked: "c:\x" passes, "srv:db" throws, and a
            // colon at the very end passes.
            if (i + 1 < path.size() && path.at(i + 1) != u'/' && path.at(i + 1) != u'\\')
                throw BresolanError(QStringLiteral("Invalid connection path"));
            return;
        }
    }
}

} // namespace bresolan
