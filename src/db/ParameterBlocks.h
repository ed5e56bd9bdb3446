#pragma once
// The attach and transaction parameter blocks sent to the client library.

#include <QByteArray>

namespace bresolan {

// Version 1, then the user name (code 28, blanks around it removed) and the password (code 29),
// each as code, length byte and text; empty items are left out. A text over 255 bytes throws
// BresolanError("Invalid DPB: Contents over 255 characters"). Without `databaseTriggers`, the
// item that keeps the database's own triggers (on connect, on transaction start, ...) from
// running follows (code 72; the engine allows it to the database's owner and SYSDBA).
QByteArray buildAttachParameterBlock(const QByteArray &userName, const QByteArray &password,
                                     bool databaseTriggers = true);

// Version 3, read (8), concurrency (2), no wait (7): a read-only snapshot, so that every
// statement of one transaction sees the archive at the moment the transaction started and
// nothing can be written through it, also on a read-only database.
QByteArray buildTransactionParameterBlock();

} // namespace bresolan
