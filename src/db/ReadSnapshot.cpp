/*
 * Counts nested scopes on the connection; only the destructor that brings the count back to zero
 * ends the default transaction.
 */
#include "db/ReadSnapshot.h"

#include "db/DatabaseConnection.h"

namespace bresolan {

ReadSnapshot::ReadSnapshot(DatabaseConnection &connection) : m_connection(connection)
{
    ++m_connection.m_snapshotHolds;
}

ReadSnapshot::~ReadSnapshot()
{
    if (--m_connection.m_snapshotHolds == 0)
        m_connection.endDefaultTransactionQuietly();
}

} // namespace bresolan
