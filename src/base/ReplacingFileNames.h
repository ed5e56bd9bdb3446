#pragma once
// What ReplacingFile and ReplacingFileBatch share: the temporary names beside a target, the
// folder sync and the batch of the current thread.

#include <QByteArray>
#include <QString>

namespace bresolan {

class ReplacingFileBatch;

namespace replacing {

// A new file's temporary name (".tmp"), or the name an old file keeps while it may be put back
// (".old"), in `folder`.
QByteArray temporaryName(const QByteArray &folder, const char *suffix = "tmp");

// Syncs a folder's entries; 0 or an errno value. A file system that cannot sync a folder
// (EINVAL) has nothing to do.
int syncFolder(const QByteArray &folder);

// Removes a temporary name (a new file not put in place, or an old file's second name) and takes
// it off TemporaryPaths' list. Empty when it is gone; else, the file staying where it is, what
// to tell the user: `"<path>" could not be removed (unlink: <reason>)`.
QString removeTemporary(const QByteArray &path);

// The batch files committed on this thread join; null when none.
ReplacingFileBatch *&currentBatch();

} // namespace replacing

} // namespace bresolan
