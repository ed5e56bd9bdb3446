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
// replaced; the links stay. A target that is a stream (a pipe, a device, /dev/stdout, /dev/fd/N:
// StreamTarget) is never replaced: the bytes are held and written into it at commit(), or, in a
// batch, after the batch's decision.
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
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace bresolan {

class StreamTarget;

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

    // Gives up the file before commit(): the temporary file goes (as when this is destroyed).
    // Empty, or, when it could not be removed and stays, a line naming it that ends with what
    // it holds: `"<path>" could not be removed (unlink: <reason>); it holds ...`.
    QString discard();

private:
    [[noreturn]] void fail(int error);

    // The open file and the temporary name, released even when the constructor throws.
    struct Handle
    {
        int descriptor = -1;
        QByteArray temporaryPath; // empty for a stream
        std::unique_ptr<StreamTarget> stream;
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
// leaves the rename to the batch; what is meant for a stream is held for the batch too.
//
// The batch puts all its files in place at one point, or none. Before the decision, each target
// that exists gets a second hard link under a temporary name beside it, so the old file (its
// contents, mode, owner and other links: the same file) can be put back; where the file system
// has no hard links (exFAT, FAT, a share without Unix extensions), the old file is renamed aside
// at the decision instead, just before the new one takes its name. Then every new file is renamed
// onto its target and every folder synced. No old file is removed until keep(): after everything
// new is in place and durable, and the run has said so.
//
// When a rename or a sync fails, the targets already replaced are put back as they were (or
// removed, where there was none). When putting one back fails too, its old file stays where it
// is, under its temporary name, for good: nothing removes it, and the failure says, one line per
// target, which holds the new contents and where the old ones are.
class ReplacingFileBatch
{
public:
    // The calls that move and link files; ::rename and ::link unless a test makes one fail.
    using Rename = std::function<int(const char *from, const char *to)>;
    using Link = std::function<int(const char *from, const char *to)>;

    explicit ReplacingFileBatch(Rename rename = {}, Link link = {});
    // Removes the temporary files of a batch not put in place; one put in place and neither kept
    // nor rolled back is rolled back (its old files kept where that fails).
    ~ReplacingFileBatch();
    ReplacingFileBatch(const ReplacingFileBatch &) = delete;
    ReplacingFileBatch &operator=(const ReplacingFileBatch &) = delete;

    // The one point: when `stopped` answers false (asked under TemporaryPaths' lock), calls
    // `deciding`, renames every file of the batch onto its target and syncs the folders, then
    // returns true; else returns false and the batch's files stay temporary (removed with the
    // batch). Throws BresolanError when keeping an old file, a rename or a sync fails, after
    // putting back every target it had replaced: `Cannot create file "<target>". <call>: <reason>`,
    // and, when one could not be put back, a line for every target (rollBackFailureLines).
    bool putInPlace(const std::function<bool()> &stopped, const std::function<void()> &deciding = {});

    // After putInPlace(): writes what was held for streams. Throws FileWriteError naming the
    // stream; the files are still in place then (rollBack() is the caller's).
    void writeStreams();

    // After putInPlace(): puts back what was at each target before (the old file, or nothing).
    // Throws BresolanError with a line for every target when one could not be put back.
    void rollBack();
    // After putInPlace(): the new files stay; the old files' other names go.
    void keep();
    // Removes the temporary files of a batch not put in place (as the destructor does), then
    // gives (once) a line for every hidden file of the batch that could not be removed and stays
    // where it is, naming it, the target and which contents it holds; empty when none stayed.
    QStringList takeLeftovers();

private:
    friend class ReplacingFile;
    struct Pending
    {
        QByteArray temporaryPath;
        QByteArray finalPath;
        QString target;
        QByteArray oldPath; // the old file's other name while it may be put back; empty: none
        bool aside = false; // no hard link: the old file is renamed to oldPath at the decision
        bool placed = false; // the new file has the target's name
    };
    void keepOldFiles();
    void placeOne(Pending &file);
    // Puts back every target touched, the last first; empty, or a line for every target when one
    // could not be put back.
    QString undo();
    void discardPending();
    // Removes a hidden file of the batch, or notes in m_leftovers that it stays.
    void removeHidden(const QByteArray &path, const QString &target, const char *holds);
    std::vector<Pending> m_pending;
    QStringList m_leftovers;
    std::vector<Pending> m_placed; // touched at the decision, in order
    std::vector<std::unique_ptr<StreamTarget>> m_streams;
    std::vector<QString> m_streamTargets;
    Rename m_rename;
    Link m_link;
    ReplacingFileBatch *m_outer;
    bool m_decided = false;
};

} // namespace bresolan
