#include "base/ReplacingFile.h"

#include "base/LinkChain.h"
#include "base/ReplacingFileNames.h"
#include "base/StreamTarget.h"
#include "base/SystemReason.h"
#include "base/TemporaryPaths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace bresolan {

namespace {

using replacing::syncFolder;
using replacing::temporaryName;

// The failures of link() that mean "this file system has no hard links", not "this one failed".
bool noHardLinks(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

QString quoted(const QString &target)
{
    return u'"' + QDir::toNativeSeparators(target) + u'"';
}

QString quoted(const QByteArray &path)
{
    return quoted(QFile::decodeName(path));
}

} // namespace

ReplacingFileBatch::ReplacingFileBatch(Rename rename, Link link)
    : m_rename(std::move(rename)), m_link(std::move(link)), m_outer(replacing::currentBatch())
{
    if (!m_rename)
        m_rename = [](const char *from, const char *to) { return ::rename(from, to); };
    if (!m_link)
        m_link = [](const char *from, const char *to) { return ::link(from, to); };
    replacing::currentBatch() = this;
}

ReplacingFileBatch::~ReplacingFileBatch()
{
    replacing::currentBatch() = m_outer;
    // Neither kept nor rolled back (a failure in between): undone, old files kept where that fails.
    if (!m_placed.empty())
        undo();
    discardPending();
}

void ReplacingFileBatch::discardPending()
{
    for (const Pending &file : m_pending) {
        // Not renamed: the target still holds the old file, so its second name may go.
        removeHidden(file.temporaryPath, file.target, "new contents meant for");
        removeHidden(file.oldPath, file.target, "old contents of");
    }
    m_pending.clear();
}

void ReplacingFileBatch::removeHidden(const QByteArray &path, const QString &target, const char *holds)
{
    if (const QString left = replacing::removeTemporary(path); !left.isEmpty())
        m_leftovers.push_back(QStringLiteral("%1; it holds the %2 %3: remove it by hand").arg(left, QLatin1String(holds), quoted(target)));
}

QStringList ReplacingFileBatch::takeLeftovers()
{
    discardPending();
    return std::exchange(m_leftovers, {});
}

void ReplacingFileBatch::keepOldFiles()
{
    for (Pending &file : m_pending) {
        struct stat status{};
        if (::lstat(file.finalPath.constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue; // nothing there (a new file): undone by removing it
        const QByteArray folder = folderOfPath(file.finalPath);
        // Made and listed under the list's lock, so that an ending forced in between cannot miss it.
        TemporaryPaths::underLock([&] {
            for (int attempt = 0; file.oldPath.isEmpty() && !file.aside; ++attempt) {
                const QByteArray name = temporaryName(folder, "old");
                if (m_link(file.finalPath.constData(), name.constData()) == 0) {
                    file.oldPath = name;
                    break;
                }
                if (noHardLinks(errno))
                    file.aside = true; // renamed aside at the decision instead
                else if (errno != EEXIST || attempt == 100)
                    throw FileWriteError(file.target, QStringLiteral("link: ") + systemReason(errno));
            }
            if (file.aside)
                return;
            try {
                TemporaryPaths::add(file.oldPath, file.target);
            } catch (...) {
                file.oldPath.clear(); // removed already
                throw;
            }
        });
    }
}

// Under the lock, at the decision: the old file aside (where it has no second link) and the new
// one onto the target. Recorded as touched before either rename, so that undo() knows it.
void ReplacingFileBatch::placeOne(Pending &file)
{
    m_placed.push_back(file);
    Pending &placed = m_placed.back();
    if (placed.aside) {
        const QByteArray folder = folderOfPath(placed.finalPath);
        QByteArray name;
        struct stat status{};
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = temporaryName(folder, "old");
            if (::lstat(name.constData(), &status) != 0 && errno == ENOENT)
                break;
        }
        if (m_rename(placed.finalPath.constData(), name.constData()) != 0)
            throw FileWriteError(placed.target, QStringLiteral("rename: ") + systemReason(errno));
        placed.oldPath = name;
        TemporaryPaths::add(name, placed.target);
    }
    if (m_rename(placed.temporaryPath.constData(), placed.finalPath.constData()) != 0)
        throw FileWriteError(placed.target, QStringLiteral("rename: ") + systemReason(errno));
    placed.placed = true;
    TemporaryPaths::drop(placed.temporaryPath);
    placed.temporaryPath.clear();
}

QString ReplacingFileBatch::undo()
{
    bool failed = false;
    std::vector<QString> lines;
    std::vector<QByteArray> folders;
    for (std::size_t i = m_placed.size(); i-- > 0;) {
        Pending &file = m_placed[i];
        folders.push_back(folderOfPath(file.finalPath));
        bool back = true;
        int error = 0;
        if (!file.placed && !file.aside) {
            // The target was never touched: its second name goes (renaming one name of a file
            // onto another of the same file does nothing).
            removeHidden(file.oldPath, file.target, "old contents of");
            file.oldPath.clear();
        } else if (!file.oldPath.isEmpty()) {
            back = m_rename(file.oldPath.constData(), file.finalPath.constData()) == 0;
            error = errno;
        } else if (file.placed) {
            back = ::unlink(file.finalPath.constData()) == 0 || errno == ENOENT;
            error = errno;
        }
        removeHidden(file.temporaryPath, file.target, "new contents meant for"); // its rename did not happen
        file.temporaryPath.clear();
        if (back) {
            if (!file.oldPath.isEmpty())
                TemporaryPaths::drop(file.oldPath);
            lines.push_back(QStringLiteral("%1 holds its old contents").arg(quoted(file.target)));
            continue;
        }
        failed = true;
        if (file.oldPath.isEmpty()) {
            lines.push_back(QStringLiteral("%1 holds the new contents; there was no file before (unlink: %2)")
                                .arg(quoted(file.target), systemReason(error)));
            continue;
        }
        // For good: off the list, so that no way out removes the only copy of the old contents.
        TemporaryPaths::drop(file.oldPath);
        lines.push_back(QStringLiteral("%1 %2; its old contents are in %3 (rename: %4)")
                            .arg(quoted(file.target), file.placed ? QStringLiteral("holds the new contents") : QStringLiteral("is absent"),
                                 quoted(file.oldPath), systemReason(error)));
    }
    std::reverse(lines.begin(), lines.end());
    for (const Pending &file : m_pending)
        if (std::none_of(m_placed.begin(), m_placed.end(), [&](const Pending &p) { return p.finalPath == file.finalPath; }))
            lines.push_back(QStringLiteral("%1 holds its old contents").arg(quoted(file.target)));
    m_placed.clear();
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const QByteArray &folder : folders)
        syncFolder(folder);
    if (!failed)
        return {};
    QString text;
    for (const QString &line : lines)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + line;
    return text;
}

bool ReplacingFileBatch::putInPlace(const std::function<bool()> &stopped, const std::function<void()> &deciding)
{
    keepOldFiles(); // before the decision: a failure here has changed nothing
    const auto failing = [&](const FileWriteError &failure) {
        const QString notUndone = undo();
        if (notUndone.isEmpty())
            throw failure;
        throw BresolanError(failure.message() + u'\n' + notUndone);
    };
    // The renames and the folders' syncs under the lock: a signal's undo (on another thread)
    // finds the batch either before the decision or wholly in place.
    return TemporaryPaths::putInPlace(stopped, [&] {
        if (deciding)
            deciding();
        m_decided = true;
        while (!m_pending.empty()) {
            try {
                placeOne(m_pending.front());
            } catch (const FileWriteError &e) {
                m_pending.erase(m_pending.begin()); // its entry in m_placed knows what happened
                failing(e);
            }
            m_pending.erase(m_pending.begin());
        }
        std::vector<QByteArray> folders;
        for (const Pending &file : m_placed)
            folders.push_back(folderOfPath(file.finalPath));
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        for (const QByteArray &folder : folders) {
            if (const int error = syncFolder(folder)) {
                const auto file = std::find_if(m_placed.begin(), m_placed.end(),
                                               [&](const Pending &p) { return folderOfPath(p.finalPath) == folder; });
                failing(FileWriteError(file->target, QStringLiteral("fsync: ") + systemReason(error)));
            }
        }
    });
}

void ReplacingFileBatch::writeStreams()
{
    for (std::size_t i = 0; i < m_streams.size(); ++i) {
        const char *call = nullptr;
        if (const int error = m_streams[i]->write(call))
            throw FileWriteError(m_streamTargets[i], QStringLiteral("%1: %2").arg(QLatin1String(call), systemReason(error)));
    }
}

void ReplacingFileBatch::rollBack()
{
    QString failure;
    TemporaryPaths::underLock([&] { failure = undo(); });
    if (!failure.isEmpty())
        throw BresolanError(failure);
}

void ReplacingFileBatch::keep()
{
    TemporaryPaths::underLock([&] {
        for (Pending &file : m_placed)
            removeHidden(file.oldPath, file.target, "old contents of");
        m_placed.clear();
    });
}

} // namespace bresolan
