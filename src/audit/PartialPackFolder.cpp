/*
 * Builds an audit pack in a hidden folder beside its target and then moves it into place. The
 * constructor resolves the target's links and opens its parent. An existing target is accepted
 * only as an empty folder, whose owner, group and mode the new folder copies. The hidden folder is
 * made and listed with TemporaryPaths under one lock. Files are written at file() paths and read
 * back by describe(). putInPlace renames the hidden folder onto the target and syncs the parent,
 * takeBack moves it aside again, and discard, also run by Removal at scope end, deletes a folder
 * not in place.
 */
#include "audit/PartialPackFolder.h"

#include "audit/AuditPackWriter.h"
#include "base/BresolanError.h"
#include "base/FileNameBytes.h"
#include "base/FolderEntries.h"
#include "base/HiddenName.h"
#include "base/LinkChain.h"
#include "base/RemoveTree.h"
#include "base/SystemReason.h"
#include "base/TemporaryPaths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bresolan {

namespace {

QString packFailureText(const QString &what, const QString &target, int error)
{
    return QStringLiteral("%1 \"%2\". %3").arg(what, QDir::toNativeSeparators(target), systemReason(error));
}

} // namespace

PartialPackFolder::PartialPackFolder(const QString &target) : m_target(target)
{
    QByteArray path = fileNameBytes(target);
    // Trailing slashes are trimmed, keeping a lone "/", so "/a/b//" names b; the root or an empty
    // path has no parent to create the folder in.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (path.isEmpty() || path == "/")
        throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), target, EINVAL));
    QByteArray resolved;
    // The pack is created where the target's links lead, not beside a link.
    if (const int error = resolveSymbolicLinks(path, resolved, TrailingSlashes::Dropped))
        throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), target, error));
    split(resolved);
    struct stat status{};
    // An existing entry must be an empty folder; its stat is kept so the pack gets that owner,
    // group and mode.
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

QString PartialPackFolder::file(const QString &name) const
{
    return fileNameText(m_inside + '/' + name.toUtf8());
}

PackFile PartialPackFolder::describe(const QString &name) const
{
    const QByteArray path = m_inside + '/' + name.toUtf8();
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status{};
    // Masking with 0640 drops execute bits and any access for others: 0664 becomes 0640, 0600
    // stays 0600.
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
    // The size and hash are of the bytes read back, so they describe what the pack holds.
    return PackFile{name, bytes.size(), sha256Hex(bytes)};
}

bool PartialPackFolder::putInPlace(const std::function<bool()> &stopped)
{
    // When this returns false the folder stays hidden and listed, for discard or a forced ending
    // to remove.
    const bool renamed = TemporaryPaths::putInPlace(stopped, [&] {
        if (::renameat(m_parent.get(), m_hidden.constData(), m_parent.get(), m_name.constData()) != 0)
            throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), m_target, errno));
        // In place, the folder leaves the list and m_hidden empties, so discard no longer touches
        // it.
        TemporaryPaths::drop(m_listed);
        m_hidden.clear();
    });
    if (!renamed)
        return false;
    // A folder opened with O_PATH (one we may not read) cannot be synced: EBADF, nothing to do.
    if (::fsync(m_parent.get()) != 0 && errno != EBADF && errno != EINVAL) {
        const int error = errno;
        // A rename that could not be made durable is undone before the failure is thrown.
        takeBack();
        throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), m_target, error) + QStringLiteral(" (fsync)"));
    }
    return true;
}

void PartialPackFolder::takeBack()
{
    TemporaryPaths::underLock([&] {
        // A nonempty m_hidden means the folder is still hidden and there is nothing to move back.
        if (!m_hidden.isEmpty())
            return; // not in place, or taken back already
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = hiddenRandomName("pack-");
            struct stat status{};
            if (::fstatat(m_parent.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            // The folder is listed again under its new hidden name, so discard or a forced ending
            // removes it.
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
        // An empty folder that was replaced is made again with its mode, owner and group; failures
        // are ignored, since this runs after an error already.
        if (m_replacing && ::mkdirat(m_parent.get(), m_name.constData(), m_replaced.st_mode & 07777) == 0) {
            if (m_replaced.st_uid != ::geteuid() || m_replaced.st_gid != ::getegid())
                [[maybe_unused]] const int owned = ::fchownat(m_parent.get(), m_name.constData(), m_replaced.st_uid,
                                                              m_replaced.st_gid, AT_SYMLINK_NOFOLLOW);
            [[maybe_unused]] const int moded = ::fchmodat(m_parent.get(), m_name.constData(), m_replaced.st_mode & 07777, 0);
        }
        ::fsync(m_parent.get());
    });
}

void PartialPackFolder::split(const QByteArray &path)
{
    m_parentPath = folderOfPath(path);
    m_name = path.mid(path.lastIndexOf('/') + 1);
    // Without read permission, O_PATH still gives a descriptor the *at calls can use.
    m_parent.reset(::open(m_parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_parent.valid() && errno == EACCES)
        m_parent.reset(::open(m_parentPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_parent.valid())
        throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), m_target, errno));
    if (m_name == "." || m_name == "..")
        throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create folder"), m_target, EINVAL));
}

void PartialPackFolder::checkEmptyFolder(const struct stat &status) const
{
    bool empty = false;
    if (S_ISDIR(status.st_mode)) {
        // O_NOFOLLOW: a link put there since the stat makes this fail, which counts as not empty.
        const UniqueDescriptor folder(
            ::openat(m_parent.get(), m_name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.valid()) {
            const FolderEntries entries = folderEntries(folder.get(), 0);
            // A read error or tooMany counts as not empty.
            empty = entries.error == 0 && !entries.tooMany;
        }
    }
    if (!empty)
        throw PackWriteFailure(QStringLiteral("\"%1\" exists and is not an empty folder: an audit pack needs a new or empty folder")
                                   .arg(QDir::toNativeSeparators(m_target)));
}

void PartialPackFolder::create()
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
            // Only a name clash is retried, at most 100 times; any other error fails at once.
            if (errno != EEXIST || attempt == 99)
                throw PackWriteFailure(packFailureText(QStringLiteral("Cannot create the folder beside"), m_target, errno));
        }
        // Files are reached through /proc/self/fd/N, so they land in the parent that was opened
        // even if its path changes; without that, the path is used. The list keeps the path, which
        // a forced ending removes.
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

// Removes the hidden tree and then looks for its name; only when something stayed does it return a
// message for the user. It does nothing once the folder is in place or already discarded.
QString PartialPackFolder::discard()
{
    if (m_hidden.isEmpty())
        return {};
    removeTreeAt(m_parent.get(), m_hidden);
    struct stat status{};
    const bool stayed = ::fstatat(m_parent.get(), m_hidden.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    TemporaryPaths::drop(m_listed);
    const QString where = QFile::decodeName(m_listed);
    m_hidden.clear();
    if (!stayed)
        return {};
    return QStringLiteral("The unfinished pack \"%1\" could not be removed; it holds the visits of patients: remove it by hand.")
        .arg(QDir::toNativeSeparators(where));
}

PartialPackFolder::Removal::~Removal()
{
    // Removed before it leaves the list (a forced ending meanwhile removes it itself); what stays
    // was said by the writer's own discard(), which came first.
    try {
        // Exceptions are swallowed: this may run while a write failure unwinds, where a throw
        // would end the program; discard's message is dropped.
        folder.discard();
    } catch (...) {
    }
}

} // namespace bresolan
