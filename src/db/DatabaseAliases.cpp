/*
 * Finds the file a Firebird alias names by scanning databases.conf text line by line: comments are
 * cut, lines inside a database's braced settings are skipped, and the first top-level "name =
 * file" whose name matches byte for byte gives the answer. The machine-wide lookup reads at most 1
 * MiB of the first candidate file that opens.
 */
#include "db/DatabaseAliases.h"

#include <QFile>
#include <QList>

namespace bresolan {

namespace {

constexpr qint64 kMostConfigurationBytes = 1 << 20;

// A line without its comment: '#' starts one outside double quotes.
QByteArray withoutComment(const QByteArray &line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // Quotes toggle the state, so in `a = "x#y" # note` only the second '#' starts the
        // comment.
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '#' && !quoted)
            return line.left(i);
    }
    return line;
}

QByteArray unquoted(const QByteArray &value)
{
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

std::optional<QString> aliasedFile(const QString &name, const QByteArray &configuration)
{
    if (name.isEmpty())
        return std::nullopt;
    const QByteArray wanted = name.toLocal8Bit();
    int depth = 0; // inside a database's own { ... } settings
    for (const QByteArray &raw : configuration.split('\n')) {
        const QByteArray line = withoutComment(raw).trimmed();
        if (line.isEmpty())
            continue;
        // Only a line that begins with a brace counts; depth never drops below zero, so a stray
        // '}' cannot hide the top-level lines after it.
        if (line.startsWith('{')) {
            ++depth;
            continue;
        }
        if (line.startsWith('}')) {
            depth = std::max(0, depth - 1);
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Skips nested settings and lines with no '=' or nothing before it.
        if (depth > 0 || equals <= 0)
            continue;
        if (line.left(equals).trimmed() != wanted)
            continue;
        const QByteArray file = unquoted(line.mid(equals + 1).trimmed());
        if (file.isEmpty() || file.contains("$("))
            return std::nullopt;
        return QString::fromLocal8Bit(file);
    }
    return std::nullopt;
}

std::optional<QString> aliasedFileOnThisMachine(const QString &name)
{
    QList<QString> candidates;
    if (const QByteArray root = qgetenv("FIREBIRD"); !root.isEmpty())
        candidates.append(QFile::decodeName(root) + QStringLiteral("/databases.conf"));
    candidates.append(QStringLiteral("/etc/firebird/3.0/databases.conf"));
    candidates.append(QStringLiteral("/opt/firebird/databases.conf"));
    for (const QString &path : candidates) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Only the first file that opens is read: when it lacks the alias, the later candidates
        // are not tried.
        return aliasedFile(name, file.read(kMostConfigurationBytes));
    }
    return std::nullopt;
}

} // namespace bresolan
