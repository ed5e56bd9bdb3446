#include "audit/AuditPackWriter.h"

#include "audit/PackRebuild.h"
#include "audit/PartialPackFolder.h"
#include "audit/VisitCsv.h"
#include "base/BresolanError.h"
#include "base/FileWriteError.h"
#include "base/ProgramVersion.h"
#include "base/ReplacingFile.h"
#include "db/DatabaseConnection.h"
#include "db/DatabaseIdentity.h"
#include "report/CsvWriter.h"
#include "stats/VisitQuery.h"

#include <QCryptographicHash>
#include <QTimeZone>

namespace bresolan {

namespace {

template <typename Work>
void writing(Work work)
{
    try {
        work();
    } catch (const BresolanError &e) {
        throw PackWriteFailure(e.message());
    }
}

// As writing(), a failure to write the pack's file `name` naming it inside the target as the user
// gave it (not the temporary folder it is written in).
template <typename Work>
void writingFile(const QString &target, const QString &name, Work work)
{
    try {
        work();
    } catch (const FileWriteError &e) {
        throw PackWriteFailure(FileWriteError(target + u'/' + name, e.reason()).message());
    } catch (const BresolanError &e) {
        throw PackWriteFailure(e.message());
    }
}

// The signature and the timestamp over the manifest's exact bytes, beside it in the folder. A
// signature or a timestamp that cannot be had fails the pack (unless the timestamp may be left
// out): a pack asked for signed is never written unsigned.
void sealManifest(const PartialPackFolder &partial, const QString &target, const ManifestSealer &sealer, const QByteArray &json,
                  const std::function<bool()> &stopRequested, const std::function<void(const QString &)> &notice)
{
    writing([&] {
        const PackSeal seal = sealer.seal(json, stopRequested);
        if (stopRequested && stopRequested())
            throw PackWriteFailure(QStringLiteral("The audit pack was abandoned before it was complete"));
        const auto put = [&](const QString &name, const QByteArray &bytes) {
            writingFile(target, name, [&] {
                ReplacingFile file(partial.file(name), ReplacingFile::Readers::OwnerAndGroup);
                file.write(bytes);
                file.commit();
            });
        };
        put(signatureFileName(), seal.signature);
        if (!seal.timestamp.isEmpty())
            put(timestampFileName(), seal.timestamp);
        if (!seal.notice.isEmpty() && notice)
            notice(seal.notice);
    });
}

// The pack's database content, read in one snapshot, with the visits streamed into visits.csv:
// the visit list is the pack's one large file, so its size and digest are taken as it streams,
// not by reading it back afterwards.
struct StreamedContent
{
    PackReading reading;
    PackFile visits;
};

StreamedContent streamContent(DatabaseConnection &connection, const PackParameters &parameters, const PartialPackFolder &partial,
                              const QString &folder, const std::function<void()> &checkStop)
{
    std::unique_ptr<ReplacingFile> visitsFile;
    std::unique_ptr<VisitCsvWriter> visitsCsv;
    const QString visitsName = QStringLiteral("visits.csv");
    writingFile(folder, visitsName, [&] {
        visitsFile = std::make_unique<ReplacingFile>(partial.file(QStringLiteral("visits.csv")),
                                                     ReplacingFile::Readers::OwnerAndGroup);
    });
    QCryptographicHash visitsDigest(QCryptographicHash::Sha256);
    qint64 visitsSize = 0;
    const auto sink = [&](QByteArrayView bytes) {
        writingFile(folder, visitsName, [&] { visitsFile->write(bytes); });
        visitsDigest.addData(bytes);
        visitsSize += bytes.size();
    };
    StreamedContent content;
    content.reading = readPackContent(
        connection, parameters,
        [&](const QStringList &columns) { visitsCsv = std::make_unique<VisitCsvWriter>(sink, columns); },
        [&](const VisitLine &line) {
            checkStop();
            visitsCsv->add(line);
        });
    if (visitsCsv)
        visitsCsv->flush();
    writingFile(folder, visitsName, [&] { visitsFile->commit(); });
    content.visits = PackFile{visitsName, visitsSize, QString::fromLatin1(visitsDigest.result().toHex())};
    return content;
}

// What the manifest says of the program, the run's parameters and the database.
void describeOrigin(AuditManifest &manifest, DatabaseConnection &connection, const PackParameters &parameters,
                    const QString &programName, const DatabaseIdentity &identity)
{
    manifest.programName = programName;
    manifest.programVersion = programVersion();
    manifest.programRevision = programRevision();
    manifest.from = parameters.from;
    manifest.to = parameters.to;
    manifest.all = parameters.all;
    manifest.locale = parameters.locale.name();
    // From a backup: the database as the backup names it, not the copy's passing path.
    manifest.databaseName = !parameters.backup                         ? connection.databaseName()
                            : !parameters.backup->databaseName.isEmpty() ? parameters.backup->databaseName
                                                                         : parameters.backup->file;
    manifest.serverVersion = identity.serverVersion;
    manifest.odsVersion = QStringLiteral("%1.%2").arg(identity.odsMajor).arg(identity.odsMinor);
    manifest.pageSize = identity.pageSize;
    manifest.dialect = identity.dialect;
    manifest.databaseCreated = identity.created.toString(Qt::ISODate);
    manifest.backup = parameters.backup;
    manifest.statementText = VisitQuery::statementText();
    manifest.statementSha256 = sha256Hex(VisitQuery::statementText().toUtf8());
}

} // namespace

const QStringList &auditPackFiles()
{
    static const QStringList files = {QStringLiteral("report.pdf"), QStringLiteral("providers.csv"),
                                      QStringLiteral("providers.xls"), QStringLiteral("visits.csv")};
    return files;
}

namespace {

// Everything of the pack into `partial`, then into place and announced.
AuditManifest writeInto(PartialPackFolder &partial, DatabaseConnection &connection, const PackParameters &parameters,
                        const QString &folder, const QString &programName, const std::function<void(const QString &)> &notice,
                        const std::function<void()> &checkStop, const std::function<bool()> &stopRequested,
                        const std::function<bool()> &decideUnlessStopped, const PackAnnounce &announce)
{
    // Everything from the database, in one snapshot; the visits stream into their file.
    const StreamedContent content = streamContent(connection, parameters, partial, folder, checkStop);
    const PackReading &reading = content.reading;
    if (notice)
        for (const QString &column : reading.leftOutColumns)
            notice(column);
    const DatabaseIdentity identity = readDatabaseIdentity(connection);

    checkStop();
    const GridSnapshot grid = reading.table.snapshot();
    const QString fromText = packDateText(parameters.from, parameters.locale);
    const QString toText = packDateText(parameters.to, parameters.locale);
    // The report prints the manifest's creation time, to the second, so that its text proves
    // the time the manifest records.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime created(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
    const QString timeZone = QTimeZone::systemTimeZone().isValid() && QTimeZone(QTimeZone::systemTimeZoneId()).isValid()
                                 ? QString::fromUtf8(QTimeZone::systemTimeZoneId())
                                 : QStringLiteral("UTC");
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        writingFile(folder, name, [&] { replaceFileContents(partial.file(name), bytes); });
    };
    checkStop();
    put(QStringLiteral("report.pdf"), packReportPdf(grid, fromText, toText, created, timeZone, parameters.locale));
    checkStop();
    put(QStringLiteral("providers.csv"), packProvidersCsv(grid));
    checkStop();
    put(QStringLiteral("providers.xls"), packProvidersWorkbook(grid));

    AuditManifest manifest;
    describeOrigin(manifest, connection, parameters, programName, identity);
    manifest.createdUtc = created.toString(Qt::ISODate);
    manifest.timeZone = timeZone;
    manifest.providers = packProviderFigures(reading.table);
    manifest.footer = packFooterFigures(reading.table);
    manifest.visits = reading.visits;
    manifest.visitColumns = reading.visitColumns;
    for (const QString &name : auditPackFiles())
        manifest.files << (name == content.visits.name ? content.visits : partial.describe(name));
    const QByteArray json = manifest.toJson();
    writingFile(folder, QStringLiteral("manifest.json"), [&] {
        ReplacingFile file(partial.file(QStringLiteral("manifest.json")), ReplacingFile::Readers::OwnerAndGroup);
        file.write(json);
        file.commit();
    });
    if (parameters.sealer)
        sealManifest(partial, folder, *parameters.sealer, json, stopRequested, parameters.sealNotice);
    const std::function<bool()> &decide = decideUnlessStopped ? decideUnlessStopped : stopRequested;
    if (!partial.putInPlace(decide))
        throw PackWriteFailure(QStringLiteral("The audit pack was abandoned before it was complete"));
    if (announce && !announce(manifest, [&partial] { partial.takeBack(); })) {
        partial.takeBack();
        throw PackAnnounceFailure(QStringLiteral("The audit pack was taken back"));
    }
    return manifest;
}


} // namespace

AuditManifest writeAuditPack(DatabaseConnection &connection, const PackParameters &parameters, const QString &folder,
                             const QString &programName, const std::function<void(const QString &)> &notice,
                             const std::function<bool()> &stopRequested, const std::function<bool()> &decideUnlessStopped,
                             const PackAnnounce &announce)
{
    const std::function<void()> checkStop = [&] {
        if (stopRequested && stopRequested())
            throw PackWriteFailure(QStringLiteral("The audit pack was abandoned before it was complete"));
    };
    PartialPackFolder partial(folder);
    try {
        return writeInto(partial, connection, parameters, folder, programName, notice, checkStop, stopRequested,
                         decideUnlessStopped, announce);
    } catch (const BresolanError &e) {
        // A failed pack leaves nothing behind, or says what stayed.
        const QString left = partial.discard();
        if (left.isEmpty())
            throw;
        if (dynamic_cast<const PackAnnounceFailure *>(&e))
            throw PackAnnounceFailure(e.message() + u'\n' + left);
        throw PackWriteFailure(e.message() + u'\n' + left);
    }
}

} // namespace bresolan
