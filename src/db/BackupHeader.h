#pragma once
// What a Firebird backup (a gbak file) says of itself in its first record: the backup format's
// version, the name of the database it was made from and the time it was made. Reading it
// tells a backup from any other file before the engine is asked to restore it.

#include <QByteArray>
#include <QString>

namespace bresolan {

struct BackupHeader
{
    int formatVersion = 0; // gbak's backup format: 10 for Firebird 3
    QString databaseName;  // as the database was named to gbak; empty when absent
    QString madeAt;        // gbak's own text, e.g. "Sun Mar 31 23:05:12 2019" (the local time); empty when absent
};

// Reads the header record from the first bytes of a file (a few hundred are enough; more is
// fine). Throws BresolanError with the reason ("it is empty", "it is not a Firebird backup",
// "it is volume N of M of a backup made in several files ...") when the bytes are not the start
// of a backup this program restores.
BackupHeader readBackupHeader(const QByteArray &start);

} // namespace bresolan
