#include "AuditPackWriter.h"

#include "BresolanError.h"
#include "CsvWriter.h"
#include "DatabaseConnection.h"
#include "DatabaseIdentity.h"
#include "ExportFiles.h"
#include "ProgramVersion.h"
#include "ReplacingFile.h"
#include "ReportRenderer.h"
#include "ReportTexts.h"
#include "VisitCsv.h"
#include "VisitQuery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimeZone>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void writeFailed(const QString &what, int error)
{
    throw PackWriteFailure{QStringLiteral("%1. %2").arg(what, QString::fromLocal8Bit(std::strerror(error)))};
}

// The folder the pack is built in, beside its target; removed with everything in it unless it
// was renamed into place.
class PartialFolder
{
public:
    explicit PartialFolder(const QString &target)
    {
        // mkdir, not mkdtemp: the pack gets the permissions the user's umask gives any new
        // folder (mkdtemp's would leave it readable by its owner alone once renamed).
        const QFileInfo info(target);
        for (int attempt = 0;; ++attempt) {
            const QString path = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".partial-")
                                 + QString::number(QRandomGenerator::global()->generate(), 36);
            if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
                m_path = path;
                return;
            }
            if (errno != EEXIST || attempt == 99)
                writeFailed(QStringLiteral("Cannot create the folder beside \"%1\"").arg(QDir::toNativeSeparators(target)), errno);
        }
    }
    ~PartialFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    PartialFolder(const PartialFolder &) = delete;
    PartialFolder &operator=(const PartialFolder &) = delete;

    QString file(const QString &name) const { return m_path + u'/' + name; }

    // Renames the folder onto the target (an empty folder there is replaced) and syncs the
    // parent folder so the new name survives a power cut.
    void putInPlace(const QString &target)
    {
        const QByteArray from = QFile::encodeName(m_path), to = QFile::encodeName(QFileInfo(target).absoluteFilePath());
        if (::rename(from.constData(), to.constData()) != 0)
            writeFailed(QStringLiteral("Cannot create folder \"%1\"").arg(QDir::toNativeSeparators(target)), errno);
        m_path.clear();
        const int parent = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
        if (parent >= 0) {
            ::fsync(parent);
            ::close(parent);
        }
    }

private:
    QString m_path;
};

void checkTarget(const QString &target)
{
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink())
        return;
    if (info.isDir() && !info.isSymLink()
        && QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return;
    throw PackWriteFailure{QStringLiteral("\"%1\" exists and is not an empty folder: an audit pack needs a new or empty folder")
                               .arg(QDir::toNativeSeparators(target))};
}

PackFile describeFile(const QString &folder, const QString &name)
{
    QFile file(folder + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        throw PackWriteFailure{QStringLiteral("Cannot read back \"%1\". %2").arg(name, file.errorString())};
    const QByteArray bytes = file.readAll();
    return PackFile{name, bytes.size(), sha256Hex(bytes)};
}

template <typename Work>
void writing(Work work)
{
    try {
        work();
    } catch (const BresolanError &e) {
        throw PackWriteFailure{e.message()};
    }
}

} // namespace

const QStringList &auditPackFiles()
{
    static const QStringList files = {QStringLiteral("report.pdf"), QStringLiteral("providers.csv"),
                                      QStringLiteral("providers.xls"), QStringLiteral("visits.csv")};
    return files;
}

AuditManifest writeAuditPack(DatabaseConnection &connection, const PackParameters &parameters, const QString &folder,
                             const QString &programName, const std::function<void(const QString &)> &notice,
                             const std::function<bool()> &stopRequested)
{
    const auto checkStop = [&] {
        if (stopRequested && stopRequested())
            throw PackWriteFailure{QStringLiteral("The audit pack was abandoned before it was complete")};
    };
    checkTarget(folder);
    PartialFolder partial(folder);

    // Everything from the database, in one snapshot; the visits stream into their file.
    std::unique_ptr<ReplacingFile> visitsFile;
    std::unique_ptr<VisitCsvWriter> visitsCsv;
    writing([&] { visitsFile = std::make_unique<ReplacingFile>(partial.file(QStringLiteral("visits.csv"))); });
    const auto sink = [&](QByteArrayView bytes) { writing([&] { visitsFile->write(bytes); }); };
    PackReading reading = readPackContent(
        connection, parameters,
        [&](const QStringList &columns) { visitsCsv = std::make_unique<VisitCsvWriter>(sink, columns); },
        [&](const VisitLine &line) { visitsCsv->add(line); });
    if (visitsCsv)
        visitsCsv->flush();
    writing([&] { visitsFile->commit(); });
    if (notice)
        for (const QString &column : reading.leftOutColumns)
            notice(column);
    const DatabaseIdentity identity = readDatabaseIdentity(connection);

    checkStop();
    const GridSnapshot grid = reading.table.snapshot();
    const QString fromText = packDateText(parameters.from, parameters.locale);
    const QString toText = packDateText(parameters.to, parameters.locale);
    writing([&] {
        checkStop();
        writeReportPdf(grid, reportTitle(QStringLiteral("Bresolan"), fromText, toText), QDateTime::currentDateTime(),
                       parameters.locale, partial.file(QStringLiteral("report.pdf")));
        checkStop();
        replaceFileContents(partial.file(QStringLiteral("providers.csv")), csvBytes(grid));
        checkStop();
        exportWorkbook(grid, partial.file(QStringLiteral("providers.xls")));
    });

    AuditManifest manifest;
    manifest.programName = programName;
    manifest.programVersion = programVersion();
    manifest.programRevision = programRevision();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    manifest.createdUtc = now.toString(Qt::ISODate);
    manifest.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    manifest.from = parameters.from;
    manifest.to = parameters.to;
    manifest.all = parameters.all;
    manifest.locale = parameters.locale.name();
    manifest.databaseName = connection.databaseName();
    manifest.serverVersion = identity.serverVersion;
    manifest.odsVersion = QStringLiteral("%1.%2").arg(identity.odsMajor).arg(identity.odsMinor);
    manifest.pageSize = identity.pageSize;
    manifest.dialect = identity.dialect;
    manifest.databaseCreated = identity.created.toString(Qt::ISODate);
    manifest.statementText = VisitQuery::statementText();
    manifest.statementSha256 = sha256Hex(VisitQuery::statementText().toUtf8());
    manifest.providers = packProviderFigures(reading.table);
    manifest.footer = packFooterFigures(reading.table);
    manifest.visits = reading.visits;
    for (const QString &name : auditPackFiles())
        manifest.files << describeFile(partial.file(QString()).chopped(1), name);
    writing([&] { replaceFileContents(partial.file(QStringLiteral("manifest.json")), manifest.toJson()); });
    checkStop();
    partial.putInPlace(folder);
    return manifest;
}
