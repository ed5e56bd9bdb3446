/*
 * Fills the manifest's record of a restored backup: the backup file's absolute path and size, the
 * hex SHA-256 from the digest the caller fed, and the database name and time from the backup's
 * header.
 */
#include "audit/PackBackupSource.h"

#include "db/RestoredCopy.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace bresolan {

PackBackupSource packBackupSource(const RestoredCopy &copy, const QCryptographicHash &digest)
{
    PackBackupSource source;
    source.file = QFileInfo(copy.backupFile()).absoluteFilePath();
    source.size = copy.backupSize();
    source.sha256 = QString::fromLatin1(digest.result().toHex());
    source.databaseName = copy.header().databaseName;
    source.madeAt = copy.header().madeAt;
    return source;
}

} // namespace bresolan
