/*
 * Refuses a command line whose output files share a place with each other or with the database or
 * backup the run reads. checkOutputTargets gathers the output options that are set and the inputs,
 * turns every path into a comparable place with placeOf, and throws at the first match.
 * databaseFileOf finds the database file as the run would, from --database or the configuration
 * file.
 */
#include "cli/OutputTargets.h"

#include "base/BresolanError.h"
#include "base/FileNameBytes.h"
#include "base/LinkChain.h"
#include "db/ConnectionSettings.h"
#include "db/LocalDatabaseFile.h"
#include "startup/IniFile.h"
#include "startup/StartupSequence.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace bresolan {

namespace {

// An option as written on the command line and the path given to it, so that a refusal can name
// the option.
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
    // Trailing slashes are dropped, so "out/" and "out" compare alike; a lone "/" is kept.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    struct stat status{};
    // stat follows links, so a symbolic link to an existing file and a hard link both give that
    // file's device and inode.
    if (::stat(path.constData(), &status) == 0)
        return QByteArray::number(quint64(status.st_dev)) + ':' + QByteArray::number(quint64(status.st_ino));
    QByteArray resolved = path;
    resolveSymbolicLinks(path, resolved); // a link pointing nowhere yet names the file it would make
    // For a file not made yet only its folder has to exist; when realpath fails, the folder's text
    // is used as it stands.
    const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(folderOfPath(resolved).constData(), nullptr), &std::free);
    const QByteArray last = resolved.mid(resolved.lastIndexOf('/') + 1);
    // The "path:" prefix keeps this form from ever equalling a "<device>:<inode>" place.
    return QByteArray("path:") + (folder ? QByteArray(folder.get()) : folderOfPath(resolved)) + '/' + last;
}

// The database file the run attaches to, when it is on this machine: --database, else the
// configured NetPathMed with "medical.gdb".
std::optional<QString> databaseFileOf(const ReportOptions &options, const QString &programFolder)
{
    if (options.database)
        return localDatabaseFile(*options.database);
    // With --backup or --verify-pack and no --database the configuration is not read, so no
    // database file is compared.
    if (options.backup || options.verifyPack)
        return std::nullopt;
    const QString configuration = options.configFile.value_or(configurationPath(programFolder));
    QString folder;
    try {
        folder = readProfileString(configuration, QStringLiteral("IB"), QStringLiteral("NetPathMed"));
    } catch (const BresolanError &) {
        return std::nullopt; // reported when the run opens the database
    }
    if (folder.isEmpty())
        return std::nullopt;
    ConnectionSettings settings;
    settings.setDatabaseName(folder + QStringLiteral("medical.gdb"));
    return localDatabaseFile(settings.databaseName());
}

} // namespace

void checkOutputTargets(const ReportOptions &options, const QString &programFolder)
{
    std::vector<Named> outputs;
    const std::pair<const char *, const std::optional<QString> *> given[] = {
        {"--csv", &options.csvFile}, {"--xls", &options.xlsFile}, {"--pdf", &options.pdfFile},
        {"--visits", &options.visitsFile}, {"--audit-pack", &options.auditPack}};
    // Unset options, standard output ("-") and empty paths take no place.
    for (const auto &[option, value] : given)
        if (*value && **value != QStringLiteral("-") && !(*value)->isEmpty())
            outputs.push_back({option, **value});
    std::vector<Named> inputs;
    if (const std::optional<QString> database = databaseFileOf(options, programFolder); database && !database->isEmpty())
        inputs.push_back({options.database ? "--database" : "the configured database", *database});
    if (options.backup)
        inputs.push_back({"--backup", *options.backup});

    std::vector<QByteArray> places;
    for (const Named &output : outputs)
        places.push_back(placeOf(output.path));
    const auto refuse = [](const char *first, const char *second) {
        throw BresolanError(QStringLiteral("%1 and %2 name the same file").arg(QLatin1String(first), QLatin1String(second)));
    };
    // Each pair of outputs is compared once, in the order of `given`, so with a.txt existing,
    // --csv a.txt --pdf ./a.txt is refused as "--csv and --pdf name the same file"; each input is
    // compared with every output.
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
