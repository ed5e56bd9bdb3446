/*
 * Implements ReplacingFile. The constructor either attaches a StreamTarget, or resolves links,
 * creates an exclusive temporary file beside the resolved file and copies the old file's owner and
 * mode onto it. write() holds bytes for a stream or appends them to the descriptor. commit() syncs
 * and closes the file, then hands it to the current thread's batch, or renames it onto the final
 * path under TemporaryPaths and syncs the folder. Handle owns the descriptor and temporary name,
 * so a throw from the constructor still removes the file. fail() removes an uncommitted temporary
 * file before throwing FileWriteError.
 */
#include "base/ReplacingFile.h"

#include "base/FileNameBytes.h"
#include "base/HiddenName.h"
#include "base/LinkChain.h"
#include "base/ReplacingFileNames.h"
#include "base/StreamTarget.h"
#include "base/SystemReason.h"
#include "base/TemporaryPaths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bresolan {

namespace replacing {

QByteArray temporaryName(const QByteArray &folder, const char *suffix)
{
    // The suffix gets its leading dot here, so callers pass "tmp" or "old".
    return folder + '/' + hiddenRandomName("", (QByteArray(".") + suffix).constData());
}

int syncFolder(const QByteArray &folder)
{
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    int error = ::fsync(descriptor) == 0 || errno == EINVAL ? 0 : errno;
    // A close error is kept only when fsync succeeded, so the first error is the one reported.
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    return error;
}

QString removeTemporary(const QByteArray &path)
{
    if (path.isEmpty())
        return {};
    // The name comes off the list before the unlink, so a file that cannot be removed is no longer
    // listed either; ENOENT counts as removed.
    TemporaryPaths::drop(path);
    if (::unlink(path.constData()) == 0 || errno == ENOENT)
        return {};
    const int error = errno;
    return QStringLiteral("\"%1\" could not be removed (unlink: %2)").arg(QFile::decodeName(path), systemReason(error));
}

ReplacingFileBatch *&currentBatch()
{
    // Each thread has its own slot; a ReplacingFileBatch sets it when constructed and restores the
    // outer batch when destroyed.
    thread_local ReplacingFileBatch *batch = nullptr;
    return batch;
}

} // namespace replacing

using replacing::syncFolder;
using replacing::temporaryName;

ReplacingFile::ReplacingFile(const QString &target, Readers readers)
    : m_target(target)
{
    const bool private_ = readers == Readers::OwnerAndGroup;
    const QByteArray path = fileNameBytes(target);
    if (path.isEmpty())
        fail(ENOENT);

    // A stream has no contents to keep: what is written is held for it.
    int streamError = 0;
    // A non-null stream means there is no temporary file, and m_finalPath stays the path as given.
    m_file.stream = StreamTarget::of(path, streamError);
    if (streamError)
        fail(streamError);
    if (m_file.stream) {
        m_finalPath = path;
        return;
    }
    struct stat existing{};
    // stat follows links, so a link to a folder also fails with EISDIR, and `existing` describes
    // the final file whose owner and mode are copied below.
    const bool exists = ::stat(path.constData(), &existing) == 0;
    if (!exists && errno != ENOENT)
        fail(errno);
    if (exists && S_ISDIR(existing.st_mode))
        fail(EISDIR);

    // The temporary file goes in the resolved file's folder, so the rename replaces that file and
    // the links themselves stay.
    if (const int error = resolveSymbolicLinks(path, m_finalPath))
        fail(error);
    // A file the user may not write to is not replaced behind its back.
    if (exists && ::access(m_finalPath.constData(), W_OK) != 0)
        fail(errno);
    const QByteArray folder = folderOfPath(m_finalPath);
    // Created and listed under the list's lock, so that an ending forced in between cannot miss it.
    TemporaryPaths::underLock([&] {
        // O_EXCL never opens an existing file; a name collision (EEXIST) retries with a new random
        // name, up to 101 tries.
        for (int attempt = 0; m_file.descriptor < 0; ++attempt) {
            m_file.temporaryPath = temporaryName(folder);
            // 0666 (0640) less the umask, as for any new file; an existing file's mode is copied below.
            m_file.descriptor = ::open(m_file.temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                       private_ ? 0640 : 0666);
            if (m_file.descriptor < 0) {
                const int error = errno;
                m_file.temporaryPath.clear();
                if (error != EEXIST || attempt == 100)
                    fail(error);
            }
        }
        try {
            TemporaryPaths::add(m_file.temporaryPath, m_target);
        } catch (...) {
            m_file.temporaryPath.clear(); // removed already
            throw;
        }
    });
    if (exists) {
        // Owner and group first: changing them may clear the set-id bits the mode then restores.
        // Only a privileged process may give a file away; otherwise it stays ours.
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            && ::fchown(m_file.descriptor, existing.st_uid, existing.st_gid) != 0 && errno != EPERM)
            fail(errno);
        // For example, 04755 is copied whole for Anyone, and 0755 becomes 0640 for OwnerAndGroup,
        // because the mode is masked with 0640.
        if (::fchmod(m_file.descriptor, existing.st_mode & (private_ ? 0640 : 07777)) != 0)
            fail(errno);
    }
}

ReplacingFile::Handle::~Handle()
{
    close();
    // `committed` means the name was renamed onto the target or handed to a batch, so it must not
    // be unlinked here.
    if (!committed && !temporaryPath.isEmpty()) {
        ::unlink(temporaryPath.constData());
        TemporaryPaths::drop(temporaryPath);
    }
}

void ReplacingFile::Handle::close()
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

QString ReplacingFile::discard()
{
    if (m_file.committed || m_file.temporaryPath.isEmpty())
        return {};
    // A file offset past 0 means bytes were written; this only chooses the wording of the message.
    const bool written = m_file.descriptor >= 0 && ::lseek(m_file.descriptor, 0, SEEK_CUR) > 0;
    m_file.close();
    QString left = replacing::removeTemporary(m_file.temporaryPath);
    m_file.temporaryPath.clear();
    if (left.isEmpty())
        return {};
    return left + QStringLiteral("; it holds %1 \"%2\"").arg(written ? QStringLiteral("unfinished contents for")
                                                                 : QStringLiteral("nothing; it was made to try the place of"),
                                                         QDir::toNativeSeparators(m_target));
}

void ReplacingFile::fail(int error)
{
    QString reason = systemReason(error);
    // After commit the temporary name belongs to the target or to the batch, so nothing is
    // removed.
    if (!m_file.committed && !m_file.temporaryPath.isEmpty()) {
        m_file.close();
        if (const QString left = replacing::removeTemporary(m_file.temporaryPath); !left.isEmpty())
            reason += QStringLiteral(". The unfinished copy %1: remove it by hand").arg(left);
        m_file.temporaryPath.clear();
    }
    throw FileWriteError(m_target, reason);
}

void ReplacingFile::write(QByteArrayView bytes)
{
    // After a stream's commit the stream has gone to the batch or been written, and the descriptor
    // is -1, so another write fails with EBADF.
    if (m_file.stream && !m_file.committed) {
        if (const int error = m_file.stream->hold(bytes))
            fail(error);
        return;
    }
    if (m_file.descriptor < 0)
        fail(EBADF); // committed already, or an earlier failure closed it
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_file.descriptor, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            m_file.close();
            fail(error);
        }
        data += written;
        left -= written;
    }
}

void ReplacingFile::commit()
{
    if (m_file.stream) {
        if (m_file.committed)
            fail(EBADF);
        m_file.committed = true;
        if (ReplacingFileBatch *batch = replacing::currentBatch()) {
            batch->m_streams.push_back(std::move(m_file.stream));
            batch->m_streamTargets.push_back(m_target);
            return;
        }
        const char *call = nullptr;
        if (const int error = m_file.stream->write(call))
            throw FileWriteError(m_target, QStringLiteral("%1: %2").arg(QLatin1String(call), systemReason(error)));
        return;
    }
    if (m_file.descriptor < 0)
        fail(EBADF);
    const int descriptor = m_file.descriptor;
    // Cleared before fsync, so the Handle does not close the descriptor a second time after a
    // failure here.
    m_file.descriptor = -1;
    int error = ::fsync(descriptor) == 0 ? 0 : errno;
    // Closing may report a write error of its own.
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    if (error)
        fail(error);
    if (replacing::currentBatch()) {
        // oldPath, aside and placed start empty or false; the batch fills them when it keeps the
        // old files.
        replacing::currentBatch()->m_pending.push_back({m_file.temporaryPath, m_finalPath, m_target, {}, false, false});
        m_file.committed = true; // the batch owns the temporary file now
        return;
    }
    // committed is set only after the rename succeeds, so a failing rename still removes the
    // temporary file.
    const bool renamed = TemporaryPaths::putInPlace({}, [&] {
        if (::rename(m_file.temporaryPath.constData(), m_finalPath.constData()) != 0)
            fail(errno);
        m_file.committed = true;
        TemporaryPaths::drop(m_file.temporaryPath);
    });
    // False: the program is ending and the rename did not happen. The uncommitted temporary file
    // is removed by fail().
    if (!renamed)
        fail(ECANCELED); // the program is ending
    // The target already holds the new contents when this fails; committed is true, so fail() only
    // reports.
    if (const int syncError = syncFolder(folderOfPath(m_finalPath)))
        fail(syncError);
}

void replaceFileContents(const QString &target, QByteArrayView bytes)
{
    ReplacingFile file(target);
    file.write(bytes);
    file.commit();
}

} // namespace bresolan
