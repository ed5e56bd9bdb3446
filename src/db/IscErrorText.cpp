/*
 * Turns a Firebird status vector into the user's error text and tells whether it reports a lost
 * link. The text holds the primary code and the interpreted message lines, with CRLF line ends and
 * at most 255 characters. isConnectionLost walks the vector's clusters to the end, so a lost-link
 * code is found even after other codes.
 */
#include "db/IscErrorText.h"

#include "db/FbClientLibrary.h"

#include <iberror.h>

#include <array>

namespace bresolan {

QString formatIscErrorText(long statusCode, const QStringList &messageLines)
{
    static const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("ISC ERROR CODE:") + QString::number(statusCode) + crlf + crlf
                   + QStringLiteral("ISC ERROR MESSAGE:") + crlf;
    QString previous;
    bool first = true;
    for (const QString &raw : messageLines) {
        const QString line = raw.trimmed();
        // Only a line equal to the one before it is dropped; repeats further apart stay.
        if (!first && line == previous)
            continue;
        text += line + crlf;
        previous = line;
        first = false;
    }
    return text.left(255);
}

long iscStatusCode(const ISC_STATUS *status)
{
    // The code is the second word of the first cluster, or 0 when that cluster is not an error
    // code.
    return status[0] == isc_arg_gds ? static_cast<long>(status[1]) : 0;
}

QStringList iscMessageLines(const FbClientLibrary &library, const ISC_STATUS *status)
{
    QStringList lines;
    const ISC_STATUS *cursor = status;
    std::array<char, 1024> buffer{};
    // fb_interpret moves the cursor past each message it writes and returns 0 once none is left.
    while (library.interpret(buffer.data(), static_cast<unsigned>(buffer.size()), &cursor) > 0)
        lines << QString::fromLocal8Bit(buffer.data());
    return lines;
}

bool isConnectionLost(const ISC_STATUS *status)
{
    // Walk the whole vector: the lost-link code is often not the first one.
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = p[0];
        if (kind == isc_arg_gds) {
            switch (p[1]) {
            case isc_network_error:
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_lost_db_connection:
            case isc_conn_lost:
            case isc_shutdown:
            case isc_att_shutdown:
            case isc_bad_db_handle: // the client library has already dropped the attachment
                return true;
            default:
                break;
            }
            p += 2;
        } else if (kind == isc_arg_cstring) {
            // A counted string takes three words (kind, length, pointer); every other cluster
            // takes two.
            p += 3;
        } else {
            p += 2;
        }
    }
    return false;
}

} // namespace bresolan
