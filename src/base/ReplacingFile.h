#pragma once
// Puts a file's new contents in place whole, or leaves the old file exactly as it was.
//
// The bytes go to a new temporary file in the target's folder; every write is checked (short
// writes are continued), and commit() syncs the file, renames it onto the target and syncs the
// folder, so the new name survives a power cut. Until commit() succeeds the target is
// untouched; a ReplacingFile that is destroyed uncommitted removes its temporary file.
//
// Replacing an existing file keeps its permission bits, and its owner and group where the
// process may set them; a file the process may not write to is refused, as when opening it.
// A target that is a symbolic link (or a chain of them) has the file it finally points to
// replaced; the links stay. A target that exists but is neither a folder nor a regular file
// (a pipe, a device such as /dev/stdout) is written straight into.
//
// Files that hold what identifies patients (visit lines) are written for OwnerAndGroup: a new
// one is created 0640 less the umask, a replaced one keeps its mode less any bits beyond 0640.
//
// The temporary file is listed in TemporaryPaths until it is renamed or removed, and the name is
// taken byte for byte (fileNameBytes). Within a ReplacingFileBatch, commit() leaves the rename to
// the batch, which puts all its files in place at one point.
//
// Every failure throws FileWriteError with the system's reason.

#include "base/FileWriteError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

namespace bresolan {

class ReplacingFile
{
public:
    enum class Readers
    {
        Anyone,        // 0666 less the umask, as for any new file
        OwnerAndGroup, // 0640 at most
    };

    // Finds the file to replace and creates the temporary file beside it. A folder in the
    // target's place fails here, before anything is written.
    explicit ReplacingFile(const QString &target, Readers readers = Readers::Anyone);
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Appends the bytes; any number of calls, for contents streamed in pieces.
    void write(QByteArrayView bytes);

    // Puts everything written in the target's place (within a batch: syncs it and hands it to
    // the batch). Once only; nothing may be written after.
    void commit();

private:
    [[noreturn]] void fail(int error);

    // The open file and the temporary name, released even when the constructor throws.
    struct Handle
    {
        int descriptor = -1;
        QByteArray temporaryPath; // empty when writing straight into the target
        bool committed = false;
        Handle() = default;
        Handle(const Handle &) = delete;
        Handle &operator=(const Handle &) = delete;
        ~Handle();
        void close();
    };

    QString m_target;       // as given, for messages
    QByteArray m_finalPath; // the file replaced, links resolved
    Handle m_file;
};

// The whole contents at once: a ReplacingFile written and committed.
void replaceFileContents(const QString &target, QByteArrayView bytes);

// While a batch exists, ReplacingFile::commit() on its thread writes and syncs the file and
// leaves the rename to the batch (files written straight into a pipe or device are done then).
//
// The batch puts all its files in place at one point, or none: before the first rename, each
// target that exists gets a second hard link under a temporary name beside it, so the old file
// (its contents, mode, owner and other links: the same file) can be put back. When a rename
// fails, the targets already replaced are put back as they were (or removed, where there was
// none) and the failure names the target and the call. After a successful putInPlace() the run
// may still undo it with rollBack() (standard output could not be written, say); keep(), or the
// destructor, lets the old files go.
class ReplacingFileBatch
{
public:
    // The call that moves a file onto another name; ::rename unless a test makes one fail.
    using Rename = std::function<int(const char *from, const char *to)>;

    explicit ReplacingFileBatch(Rename rename = {});
    // Removes the temporary files of a batch not put in place, and the old files' extra links of
    // one that was.
    ~ReplacingFileBatch();
    ReplacingFileBatch(const ReplacingFileBatch &) = delete;
    ReplacingFileBatch &operator=(const ReplacingFileBatch &) = delete;

    // The one point: when `stopped` answers false (asked under TemporaryPaths' lock), calls
    // `deciding` and renames every file of the batch onto its target, then returns true; else
    // returns false and the batch's files stay temporary (removed with the batch). Throws
    // FileWriteError `Cannot create file "<target>". <call>: <reason>` when keeping an old file
    // or a rename fails, after putting back every target it had replaced.
    bool putInPlace(const std::function<bool()> &stopped, const std::function<void()> &deciding = {});

    // After putInPlace(): puts back what was at each target before (the old file, or nothing).
    // Throws BresolanError naming the first target that could not be put back, and the call.
    void rollBack();
    // After putInPlace(): the new files stay; the old files' extra links go.
    void keep();

private:
    friend class ReplacingFile;
    struct Pending
    {
        QByteArray temporaryPath;
        QByteArray finalPath;
        QString target;
        QByteArray oldLink; // the old file's second name while it may be put back; empty: none
    };
    void keepOldFiles();
    // Puts back the first `count` placed targets, the last first; the first failure's message.
    QString undo(std::size_t count);
    std::vector<Pending> m_pending;
    std::vector<Pending> m_placed;
    Rename m_rename;
    ReplacingFileBatch *m_outer;
};

} // namespace bresolan
