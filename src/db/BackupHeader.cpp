#include "db/BackupHeader.h"

#include "base/BresolanError.h"
#include "base/LittleEndian.h"

#include <QRegularExpression>

namespace bresolan {

namespace {

// The record and attribute codes gbak writes at the start of every backup.
constexpr unsigned char kHeaderRecord = 0; // rec_burp
constexpr unsigned char kEnd = 0;          // att_end
constexpr unsigned char kMadeAt = 1;       // att_backup_date
constexpr unsigned char kFormat = 2;       // att_backup_format, always the first attribute
constexpr unsigned char kDatabaseName = 7; // att_backup_file
constexpr unsigned char kLastKnown = 12;   // att_backup_crypt; a higher code is not a header's

[[noreturn]] void notABackup()
{
    throw BresolanError(QStringLiteral("it is not a Firebird backup"));
}

} // namespace

BackupHeader readBackupHeader(const QByteArray &start)
{
    if (start.isEmpty())
        throw BresolanError(QStringLiteral("it is empty"));
    // Each file of a backup made in several volumes opens with a line of text of its own.
    if (start.startsWith("InterBase/gbak,")) {
        static const QRegularExpression volume(QStringLiteral("file No\\.\\s*(\\d+)\\s+of\\s+(\\d+)"));
        const QRegularExpressionMatch match = volume.match(QString::fromLatin1(start.left(100)));
        if (match.hasMatch())
            throw BresolanError(QStringLiteral("it is volume %1 of %2 of a backup made in several files, which is not "
                                               "read here: restore the whole set with gbak -c into one database and "
                                               "open that database")
                                    .arg(match.captured(1), match.captured(2)));
    }
    if (static_cast<unsigned char>(start[0]) != kHeaderRecord)
        notABackup();
    BackupHeader header;
    qsizetype at = 1;
    bool first = true;
    for (;;) {
        if (at >= start.size())
            notABackup(); // the header ends early: too short to be a backup
        const auto code = static_cast<unsigned char>(start[at]);
        if (code == kEnd)
            break;
        if (code > kLastKnown || (first && code != kFormat) || at + 1 >= start.size())
            notABackup();
        const int length = static_cast<unsigned char>(start[at + 1]);
        if (at + 2 + length > start.size())
            notABackup();
        const QByteArray value = start.mid(at + 2, length);
        if (code == kFormat) {
            if (length != 4)
                notABackup();
            header.formatVersion = int(littleEndian(start.constData() + at + 2, 4));
            if (header.formatVersion < 1)
                notABackup();
        } else if (code == kDatabaseName) {
            header.databaseName = QString::fromUtf8(value);
        } else if (code == kMadeAt) {
            header.madeAt = QString::fromUtf8(value).trimmed();
        }
        first = false;
        at += 2 + length;
    }
    if (first)
        notABackup();
    return header;
}

} // namespace bresolan
