#pragma once
// What ReplacingFile and ReplacingFileBatch share: the temporary names beside a target, the
// folder sync and the batch of the current thread.

#include <QByteArray>

namespace bresolan {

class ReplacingFileBatch;

namespace replacing {

// A new file's temporary name (".tmp"), or the name an old file keeps while it may be put back
// (".old"), in `folder`.
QByteArray temporaryName(const QByteArray &folder, const char *suffix = "tmp");

// Syncs a folder's entries; 0 or an errno value. A file system that cannot sync a folder
// (EINVAL) has nothing to do.
int syncFolder(const QByteArray &folder);

// The batch files committed on this thread join; null when none.
ReplacingFileBatch *&currentBatch();

} // namespace replacing

} // namespace bresolan
