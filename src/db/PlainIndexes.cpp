/*
 * Activates the inactive indexes over stored columns and reports each one that fails instead of
 * stopping. The names are read first in the connection's default transaction, which is ended
 * before any change. Each ALTER INDEX then runs in its own write transaction, so a failure undoes
 * only that index.
 */
#include "db/PlainIndexes.h"

#include "base/BresolanError.h"
#include "db/DatabaseConnection.h"
#include "db/SqlStatement.h"

namespace bresolan {

QStringList activatePlainIndexes(DatabaseConnection &connection)
{
    QStringList names;
    {
        // Picks indexes that are inactive and have no expression, on a table that is neither a
        // view nor external, with at least one segment and no segment naming a missing or computed
        // column. Foreign keys sort last, then by name.
        SqlStatement statement(
            connection,
            QStringLiteral(
                "SELECT TRIM(I.RDB$INDEX_NAME) FROM RDB$INDICES I "
                "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = I.RDB$RELATION_NAME "
                "WHERE I.RDB$INDEX_INACTIVE = 1 AND I.RDB$EXPRESSION_BLR IS NULL AND R.RDB$VIEW_BLR IS NULL "
                "AND R.RDB$EXTERNAL_FILE IS NULL "
                "AND EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS S WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME) "
                "AND NOT EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS S "
                "  LEFT JOIN RDB$RELATION_FIELDS RF ON RF.RDB$RELATION_NAME = I.RDB$RELATION_NAME "
                "    AND RF.RDB$FIELD_NAME = S.RDB$FIELD_NAME "
                "  LEFT JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                "  WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME AND (F.RDB$FIELD_NAME IS NULL OR F.RDB$COMPUTED_BLR IS NOT NULL)) "
                "ORDER BY IIF(I.RDB$FOREIGN_KEY IS NULL, 0, 1), I.RDB$INDEX_NAME"));
        statement.execute();
        while (statement.fetch())
            names << statement.textValue(0);
        statement.closeCursor();
    }
    connection.endDefaultTransactionUnlessHeld();
    QStringList inactive;
    for (const QString &name : names) {
        QString quoted = name;
        // Doubling inner quotes keeps an odd name a single quoted identifier: a"b becomes "a""b".
        quoted.replace(u'"', QStringLiteral("\"\""));
        try {
            connection.executeInOwnWriteTransaction(QStringLiteral("ALTER INDEX \"%1\" ACTIVE").arg(quoted));
        } catch (const BresolanError &e) {
            // The message is simplified so each returned entry stays on one line.
            inactive << QStringLiteral("the index %1 stays inactive: %2").arg(name, e.message().simplified());
        }
    }
    return inactive;
}

} // namespace bresolan
