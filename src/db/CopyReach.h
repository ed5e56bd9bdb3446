#pragma once
// What the program's statements reach in a database restored from a backup, checked before
// anything is counted. A backup is data from anywhere: nothing stored in it may run. The copy
// is attached without database triggers and read-only; what is left that could run is what a
// SELECT over the named tables reaches: a view over a procedure or a function, a computed
// column calling one, an external table (a file of the machine read as rows) or a sequence
// stepped by a view. Procedures, triggers and functions that are merely present do not run and
// are no reason to refuse.
//
// The rule: each named table is a base table, or a view whose every source is such a table or
// such a view, in both cases neither an external table nor with a computed column that calls a
// procedure or function; a view may use nothing but tables, views, their columns, character
// sets and collations.

#include "base/BresolanError.h"

#include <QString>
#include <QStringList>

namespace bresolan {

class DatabaseConnection;

// Why a restored copy is not read. The message names the object and says what it is.
class CopyRefused : public BresolanError
{
public:
    enum Reason { MissingTables, ReachesCode };
    CopyRefused(Reason reason, const QString &message) : BresolanError(message), m_reason(reason) {}
    Reason reason() const { return m_reason; }
    // One line for the user naming the backup: "FILE holds no practice database: it holds no
    // table X" or "FILE is not read: <why> (nothing stored in a backup is run)".
    QString textFor(const QString &backupFile) const
    {
        return m_reason == MissingTables
                   ? QStringLiteral("%1 holds no practice database: %2").arg(backupFile, message())
                   : QStringLiteral("%1 is not read: %2 (nothing stored in a backup is run)").arg(backupFile, message());
    }

private:
    Reason m_reason;
};

// Checks `tables` (names as stored, upper case) in the attached `connection`. Throws
// CopyRefused: MissingTables with "it holds no table X" for the first table that is absent,
// ReachesCode with e.g. "the table X is a view that uses the procedure P" otherwise; a failed
// call throws BresolanError.
void checkCopyReach(DatabaseConnection &connection, const QStringList &tables);

// Whether none of `tables` holds a row (a backup made of the metadata only, say).
bool tablesHoldNoRows(DatabaseConnection &connection, const QStringList &tables);

} // namespace bresolan
