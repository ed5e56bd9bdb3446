/*
 * Asks the attached database for its server version, on-disk structure version, page size, dialect
 * and creation time in one info request. The reply is walked entry by entry, each entry being an
 * item byte, a two-byte little-endian length and its data, until isc_info_end, a truncation mark
 * or an entry that would run past the buffer. Items missing from the reply keep their defaults:
 * zero or an empty text and time.
 */
#include "db/DatabaseIdentity.h"

#include "base/LittleEndian.h"
#include "db/DatabaseConnection.h"
#include "db/FbClientLibrary.h"

#include <array>

namespace bresolan {

DatabaseIdentity readDatabaseIdentity(DatabaseConnection &connection)
{
    connection.connect();
    const std::array<char, 6> items{isc_info_firebird_version, isc_info_ods_version, isc_info_ods_minor_version,
                                    isc_info_page_size,        isc_info_db_sql_dialect, isc_info_creation_date};
    std::array<char, 512> reply{};
    ISC_STATUS_ARRAY status{};
    if (connection.client().databaseInfo(status, connection.databaseHandle(), static_cast<short>(items.size()),
                                         items.data(), static_cast<short>(reply.size()), reply.data())) {
        connection.raise(status);
    }
    DatabaseIdentity identity;
    for (std::size_t i = 0; i + 3 <= reply.size() && reply[i] != isc_info_end;) {
        const char item = reply[i];
        const int length = static_cast<int>(littleEndian(&reply[i + 1], 2));
        if (item == isc_info_truncated || i + 3 + static_cast<std::size_t>(length) > reply.size())
            break;
        const char *data = &reply[i + 3];
        switch (item) {
        case isc_info_firebird_version:
            // A count of strings, each a length byte and its text: the first is the version.
            if (length >= 2 && data[0] > 0) {
                // The length byte is capped by the bytes the entry actually holds.
                const int textLength = std::min<int>(static_cast<unsigned char>(data[1]), length - 2);
                identity.serverVersion = QString::fromLatin1(data + 2, textLength);
            }
            break;
        case isc_info_ods_version: identity.odsMajor = static_cast<int>(littleEndian(data, length)); break;
        case isc_info_ods_minor_version: identity.odsMinor = static_cast<int>(littleEndian(data, length)); break;
        // For example, a length of 4 followed by 00 20 00 00 gives 8192.
        case isc_info_page_size: identity.pageSize = static_cast<int>(littleEndian(data, length)); break;
        case isc_info_db_sql_dialect: identity.dialect = static_cast<int>(littleEndian(data, length)); break;
        case isc_info_creation_date:
            if (length >= 8) {
                // The first four bytes count days from 17 November 1858; the next four count
                // ten-thousandths of a second since midnight, which the division by 10 turns into
                // milliseconds.
                const QDate date = QDate(1858, 11, 17).addDays(static_cast<qint32>(littleEndian(data, 4)));
                const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(littleEndian(data + 4, 4) / 10));
                identity.created = QDateTime(date, time);
            }
            break;
        default: break;
        }
        i += 3 + static_cast<std::size_t>(length);
    }
    return identity;
}

} // namespace bresolan
