#pragma once
// What identifies the attached database in a record that must say later which database gave
// its figures: the server's version, the on-disk structure, the page size, the SQL dialect and
// the moment the database was created.

#include <QDateTime>
#include <QString>

namespace bresolan {

class DatabaseConnection;

struct DatabaseIdentity
{
    QString serverVersion; // isc_info_firebird_version, e.g. "LI-V3.0.11.33703 Firebird 3.0"
    int odsMajor = 0;
    int odsMinor = 0;
    int pageSize = 0;
    int dialect = 0;
    QDateTime created;     // isc_info_creation_date, the server's local time as stored
};

// Asks the attached database (attaching a closed connection first).
DatabaseIdentity readDatabaseIdentity(DatabaseConnection &connection);

} // namespace bresolan
