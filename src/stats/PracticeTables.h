#pragma once
// The practice's tables that the program's statements read, as the database stores their names.

#include <QStringList>

namespace bresolan {

inline const QStringList &practiceTables()
{
    static const QStringList tables{QStringLiteral("ARCHIVE_TRANSACTIONS"), QStringLiteral("DRLABEL"),
                                    QStringLiteral("INS_CARRIER")};
    return tables;
}

} // namespace bresolan
