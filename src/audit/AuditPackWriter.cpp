#include "audit/AuditPackWriter.h"

#include "audit/PackRebuild.h"
#include "audit/VisitCsv.h"
#include "base/BresolanError.h"
#include "base/FileNameBytes.h"
#include "base/FileWriteError.h"
#include "base/FolderEntries.h"
#include "base/HiddenName.h"
#include "base/LinkChain.h"
#include "base/ProgramVersion.h"
#include "base/RemoveTree.h"
#include "base/ReplacingFile.h"
#include "base/SystemReason.h"
#include "base/TemporaryPaths.h"
#include "base/UniqueDescriptor.h"
#include "db/DatabaseConnection.h"
#include "db/DatabaseIdentity.h"
#include "report/CsvWriter.h"
#include "stats/VisitQuery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bresolan {

namespace {

QString packFailureText(const QString &what, const QString &target, int error)
{
    return QStringLiteral("%1 \"%2\". %3").arg(what, QDir::toNativeSeparators(target), systemReason(error));
}

// The folder the pack is built in, beside its target, and the target as the kernel resolves it:
// trailing slashes name the folder itself, a symbolic link (or a chain of them) stands for the
// name it finally points to, and the folder holding the target is opened once, so that every later
// step works in that very folder (a path such as x/../p with x missing fails here, as the kernel
// would fail it). The target must not exist or be an empty folder; an empty folder's mode, owner
// and group go to the pack, which replaces it. A new pack folder is 0750 less the umask.
//
// Everything is checked when the object is made, before the database is read. The temporary
// folder is listed in TemporaryPaths and removed with everything in it unless it was put in place,
// also when making the object fails after the folder was created (its owner and group refused).
class PartialFolder
{
public:
    explicit PartialFolder(const QString &target) : m_target(target)
    {
        QByteArray path = fileNameBytes(target);
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        if (path.isEmpty() || path == "/")
            throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), target, EINVAL));
        QByteArray resolved;
        if (const int error = resolveSymbolicLinks(path, resolved, TrailingSlashes::Dropped))
            throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), target, error));
        split(resolved);
        struct stat status{};
        if (::fstatat(m_parent.get(), m_name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(status.st_mode)) // made a link since the chain was followed
                throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), target, ELOOP));
            checkEmptyFolder(status);
            m_replaced = status;
            m_replacing = true;
        } else if (errno != ENOENT) {
            throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), target, errno));
        }
        create();
    }
    ~PartialFolder() = default;
    PartialFolder(const PartialFolder &) = delete;
    PartialFolder &operator=(const PartialFolder &) = delete;

    // A file in the folder, named through the opened parent folder (the bytes of the target's
    // path never go through a text conversion again).
    QString file(const QString &name) const { return fileNameText(m_inside + '/' + name.toUtf8()); }

    // Narrows a file of the pack to 0640 at most and reads it back for the manifest.
    PackFile describe(const QString &name) const
    {
        const QByteArray path = m_inside + '/' + name.toUtf8();
        const int descriptor = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat status{};
        if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || ::fchmod(descriptor, status.st_mode & 0640) != 0) {
            const int error = errno;
            if (descriptor >= 0)
                ::close(descriptor);
            throw PackWriteFailure(QStringLiteral("Cannot read back \"%1\". %2").arg(name, systemReason(error)));
        }
        QFile file;
        const bool opened = file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        const QByteArray bytes = opened ? file.readAll() : QByteArray();
        if (!opened || file.error() != QFileDevice::NoError)
            throw PackWriteFailure(QStringLiteral("Cannot read back \"%1\". %2").arg(name, file.errorString()));
        return PackFile{name, bytes.size(), sha256Hex(bytes)};
    }

    // The one point: renames the folder onto the target (an empty folder there is replaced) when
    // `stopped` answers false under TemporaryPaths' lock, and syncs the parent folder so the new
    // name survives a power cut; returns false, leaving the folder temporary, otherwise. A sync
    // that fails takes the pack back (takeBack) and throws.
    bool putInPlace(const std::function<bool()> &stopped)
    {
        const bool renamed = TemporaryPaths::putInPlace(stopped, [&] {
            if (::renameat(m_parent.get(), m_hidden.constData(), m_parent.get(), m_name.constData()) != 0)
                throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), m_target, errno));
            TemporaryPaths::drop(m_listed);
            m_hidden.clear();
        });
        if (!renamed)
            return false;
        // A folder opened with O_PATH (one we may not read) cannot be synced: EBADF, nothing to do.
        if (::fsync(m_parent.get()) != 0 && errno != EBADF && errno != EINVAL) {
            const int error = errno;
            takeBack();
            throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), m_target, error) + QStringLiteral(" (fsync)"));
        }
        return true;
    }

    // After putInPlace(): the pack leaves the target again (renamed aside and removed with this
    // object, or at once by a forced ending), and an empty folder it replaced is made again with
    // its mode, owner and group. Under TemporaryPaths' lock; callable from another thread while
    // the one that made the pack is held up.
    void takeBack()
    {
        TemporaryPaths::underLock([&] {
            if (!m_hidden.isEmpty())
                return; // not in place, or taken back already
            for (int attempt = 0; attempt < 100; ++attempt) {
                const QByteArray name = hiddenRandomName("pack-");
                struct stat status{};
                if (::fstatat(m_parent.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
                    continue;
                if (::renameat(m_parent.get(), m_name.constData(), m_parent.get(), name.constData()) != 0)
                    return; // left in place: nothing else can be done about it
                m_hidden = name;
                m_listed = m_parentPath + '/' + m_hidden;
                try {
                    TemporaryPaths::add(m_listed, m_target);
                } catch (const BresolanError &) {
                    m_hidden.clear(); // removed already
                }
                break;
            }
            if (m_replacing && ::mkdirat(m_parent.get(), m_name.constData(), m_replaced.st_mode & 07777) == 0) {
                if (m_replaced.st_uid != ::geteuid() || m_replaced.st_gid != ::getegid())
                    [[maybe_unused]] const int owned = ::fchownat(m_parent.get(), m_name.constData(), m_replaced.st_uid,
                                                                  m_replaced.st_gid, AT_SYMLINK_NOFOLLOW);
                [[maybe_unused]] const int moded = ::fchmodat(m_parent.get(), m_name.constData(), m_replaced.st_mode & 07777, 0);
            }
            ::fsync(m_parent.get());
        });
    }

private:
    void split(const QByteArray &path)
    {
        m_parentPath = folderOfPath(path);
        m_name = path.mid(path.lastIndexOf('/') + 1);
        m_parent.reset(::open(m_parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!m_parent.valid() && errno == EACCES)
            m_parent.reset(::open(m_parentPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!m_parent.valid())
            throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), m_target, errno));
        if (m_name == "." || m_name == "..")
            throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), m_target, EINVAL));
    }

    void checkEmptyFolder(const struct stat &status) const
    {
        bool empty = false;
        if (S_ISDIR(status.st_mode)) {
            const UniqueDescriptor folder(
                ::openat(m_parent.get(), m_name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (folder.valid()) {
                const FolderEntries entries = folderEntries(folder.get(), 0);
                empty = entries.error == 0 && !entries.tooMany;
            }
        }
        if (!empty)
            throw PackWriteFailure(QStringLiteral("\"%1\" exists and is not an empty folder: an audit pack needs a new or empty folder")
                                       .arg(QDir::toNativeSeparators(m_target)));
    }

    void create()
    {
        // Created and listed under the list's lock, so that an ending forced in between cannot
        // miss it. A name of fixed length, so that it fits whatever the target's name.
        TemporaryPaths::underLock([&] {
            for (int attempt = 0;; ++attempt) {
                const QByteArray name = hiddenRandomName("pack-");
                if (::mkdirat(m_parent.get(), name.constData(), 0750) == 0) {
                    m_hidden = name;
                    break;
                }
                if (errno != EEXIST || attempt == 99)
                    throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create the folder beside"), m_target, errno));
            }
            const QByteArray parentByDescriptor = "/proc/self/fd/" + QByteArray::number(m_parent.get());
            const QByteArray parent = ::access(parentByDescriptor.constData(), X_OK) == 0 ? parentByDescriptor : m_parentPath;
            m_inside = parent + '/' + m_hidden;
            m_listed = m_parentPath + '/' + m_hidden;
            try {
                TemporaryPaths::add(m_listed, m_target);
            } catch (const BresolanError &e) {
                m_hidden.clear(); // removed already
                throw PackWriteFailure(e.message());
            }
        });
        if (!m_replacing)
            return;
        // The empty folder's owner, group and mode (owner and group first: changing them may
        // clear the set-id bits the mode then restores).
        if ((m_replaced.st_uid != ::geteuid() || m_replaced.st_gid != ::getegid())
            && ::fchownat(m_parent.get(), m_hidden.constData(), m_replaced.st_uid, m_replaced.st_gid, AT_SYMLINK_NOFOLLOW) != 0)
            throw PackWriteFailure(packFailureText(QStringLiteral("Cannot give the pack the owner and group of"), m_target, errno));
        if (::fchmodat(m_parent.get(), m_hidden.constData(), m_replaced.st_mode & 07777, 0) != 0)
            throw PackWriteFailure(packFailureText(QStringLiteral("Cannot give the pack the mode of"), m_target, errno));
    }

    // Removes the temporary folder unless it was put in place. A member, declared last, so that
    // it runs first, and also when the constructor throws after creating the folder.
    struct Removal
    {
        PartialFolder &folder;
        explicit Removal(PartialFolder &owner) : folder(owner) {}
        Removal(const Removal &) = delete;
        Removal &operator=(const Removal &) = delete;
        ~Removal()
        {
            if (!folder.m_hidden.isEmpty()) {
                removeTreeAt(folder.m_parent.get(), folder.m_hidden); // before it leaves the list: a forced ending meanwhile removes it itself
                TemporaryPaths::drop(folder.m_listed);
            }
        }
    };

    QString m_target;        // as given, for messages
    QByteArray m_parentPath; // the folder holding the target, as resolved
    QByteArray m_name;       // the target's last component
    UniqueDescriptor m_parent; // that folder, opened once
    QByteArray m_hidden;     // the temporary folder's name in it; empty once put in place
    QByteArray m_inside;     // the temporary folder reached through m_parent
    QByteArray m_listed;     // its path as listed in TemporaryPaths
    bool m_replacing = false;
    struct stat m_replaced{}; // the empty folder being replaced
    Removal m_removal{*this};
};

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
void sealManifest(const PartialFolder &partial, const QString &target, const ManifestSealer &sealer, const QByteArray &json,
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

StreamedContent streamContent(DatabaseConnection &connection, const PackParameters &parameters, const PartialFolder &partial,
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

AuditManifest writeAuditPack(DatabaseConnection &connection, const PackParameters &parameters, const QString &folder,
                             const QString &programName, const std::function<void(const QString &)> &notice,
                             const std::function<bool()> &stopRequested, const std::function<bool()> &decideUnlessStopped,
                             const PackAnnounce &announce)
{
    const std::function<void()> checkStop = [&] {
        if (stopRequested && stopRequested())
            throw PackWriteFailure(QStringLiteral("The audit pack was abandoned before it was complete"));
    };
    PartialFolder partial(folder);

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

} // namespace bresolan
