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
// Every failure throws FileWriteError with the system's reason.

#include "FileWriteError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class ReplacingFile
{
public:
    // Finds the file to replace and creates the temporary file beside it. A folder in the
    // target's place fails here, before anything is written.
    explicit ReplacingFile(const QString &target);
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Appends the bytes; any number of calls, for contents streamed in pieces.
    void write(QByteArrayView bytes);

    // Puts everything written in the target's place. Once only; nothing may be written after.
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
