#include "cli/OutputTargets.h"

#include "base/BresolanError.h"
#include "base/FileNameBytes.h"
#include "base/LinkChain.h"

#include <QRegularExpression>

#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace bresolan {

namespace {

struct Named
{
    const char *option;
    QString path;
};

// Where `name` puts its output: "<device>:<inode>" for what exists (a link followed to its end),
// else the resolved folder and the last name.
QByteArray placeOf(const QString &name)
{
    QByteArray path = fileNameBytes(name);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    struct stat status{};
    if (::stat(path.constData(), &status) == 0)
        return QByteArray::number(quint64(status.st_dev)) + ':' + QByteArray::number(quint64(status.st_ino));
    QByteArray resolved = path;
    resolveSymbolicLinks(path, resolved); // a link pointing nowhere yet names the file it would make
    const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(folderOfPath(resolved).constData(), nullptr), &std::free);
    const QByteArray last = resolved.mid(resolved.lastIndexOf('/') + 1);
    return QByteArray("path:") + (folder ? QByteArray(folder.get()) : folderOfPath(resolved)) + '/' + last;
}

// The file of a database name that is on this machine: a plain path, or a path on this
// machine's own server; empty otherwise.
QString localDatabaseFile(const QString &database)
{
    static const QRegularExpression onServer(QStringLiteral("^([^:/\\\\]+)(/[^:]*)?:(.+)$"));
    const QRegularExpressionMatch match = onServer.match(database);
    if (!match.hasMatch())
        return database;
    const QString host = match.captured(1).toLower();
    if (host.size() == 1) // a drive letter
        return database;
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ? match.captured(3) : QString();
}

} // namespace

void checkOutputTargets(const ReportOptions &options)
{
    std::vector<Named> outputs;
    const std::pair<const char *, const std::optional<QString> *> given[] = {
        {"--csv", &options.csvFile}, {"--xls", &options.xlsFile}, {"--pdf", &options.pdfFile},
        {"--visits", &options.visitsFile}, {"--audit-pack", &options.auditPack}};
    for (const auto &[option, value] : given)
        if (*value && **value != QStringLiteral("-") && !(*value)->isEmpty())
            outputs.push_back({option, **value});
    std::vector<Named> inputs;
    if (options.database && !localDatabaseFile(*options.database).isEmpty())
        inputs.push_back({"--database", localDatabaseFile(*options.database)});
    if (options.backup)
        inputs.push_back({"--backup", *options.backup});

    std::vector<QByteArray> places;
    for (const Named &output : outputs)
        places.push_back(placeOf(output.path));
    const auto refuse = [](const char *first, const char *second) {
        throw BresolanError(QStringLiteral("%1 and %2 name the same file").arg(QLatin1String(first), QLatin1String(second)));
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (places[i] == places[j])
                refuse(outputs[i].option, outputs[j].option);
        for (const Named &input : inputs)
            if (places[i] == placeOf(input.path))
                refuse(outputs[i].option, input.option);
    }
}

} // namespace bresolan
