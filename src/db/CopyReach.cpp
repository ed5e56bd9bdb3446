#include "db/CopyReach.h"

#include "db/DatabaseConnection.h"
#include "db/SqlStatement.h"

#include <QHash>
#include <QSet>

namespace bresolan {

namespace {

// The kinds of object RDB$DEPENDENCIES names (RDB$DEPENDED_ON_TYPE).
enum ObjectType {
    Relation = 0,
    View = 1,
    Trigger = 2,
    ComputedColumn = 3,
    Procedure = 5,
    Field = 9,
    CharacterSet = 11,
    Sequence = 14,
    Function = 15,
    BlobFilter = 16,
    Collation = 17,
    PackageHeader = 18,
    PackageBody = 19,
};

QString typeWord(int type)
{
    switch (type) {
    case Trigger:
        return QStringLiteral("the trigger");
    case Procedure:
        return QStringLiteral("the procedure");
    case Sequence:
        return QStringLiteral("the sequence");
    case Function:
        return QStringLiteral("the function");
    case BlobFilter:
        return QStringLiteral("the BLOB filter");
    case PackageHeader:
    case PackageBody:
        return QStringLiteral("the package");
    default:
        return QStringLiteral("the object");
    }
}

struct RelationFacts
{
    bool view = false;
    QString externalFile;
};

struct Dependency
{
    QString name;
    int type = 0;
};

// Every row of a statement without parameters, each column as text.
template <typename Row>
void readRows(DatabaseConnection &connection, const QString &sql, Row row)
{
    SqlStatement statement(connection, sql);
    statement.execute();
    while (statement.fetch())
        row(statement);
    statement.closeCursor();
}

class Reach
{
public:
    explicit Reach(DatabaseConnection &connection)
    {
        readRows(connection,
                 QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), IIF(RDB$VIEW_BLR IS NULL, 0, 1), "
                                "COALESCE(TRIM(RDB$EXTERNAL_FILE), '') FROM RDB$RELATIONS"),
                 [this](const SqlStatement &s) {
                     m_relations.insert(s.textValue(0), {s.integerValue(1) != 0, s.textValue(2)});
                 });
        readRows(connection,
                 QStringLiteral("SELECT TRIM(RDB$DEPENDENT_NAME), TRIM(RDB$DEPENDED_ON_NAME), RDB$DEPENDED_ON_TYPE "
                                "FROM RDB$DEPENDENCIES"),
                 [this](const SqlStatement &s) {
                     m_dependencies[s.textValue(0)].append({s.textValue(1), static_cast<int>(s.integerValue(2))});
                 });
        // A view's sources as its definition names them; a procedure there is context type 2.
        readRows(connection,
                 QStringLiteral("SELECT TRIM(RDB$VIEW_NAME), TRIM(RDB$RELATION_NAME), COALESCE(RDB$CONTEXT_TYPE, 0) "
                                "FROM RDB$VIEW_RELATIONS"),
                 [this](const SqlStatement &s) {
                     m_dependencies[s.textValue(0)].append(
                         {s.textValue(1), s.integerValue(2) == 2 ? int(Procedure) : int(Relation)});
                 });
        // Computed columns: their expression's dependencies are recorded under the column's domain.
        readRows(connection,
                 QStringLiteral("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), TRIM(F.RDB$FIELD_NAME) "
                                "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                "WHERE F.RDB$COMPUTED_BLR IS NOT NULL"),
                 [this](const SqlStatement &s) { m_computed[s.textValue(0)].append({s.textValue(1), s.textValue(2)}); });
    }

    bool exists(const QString &table) const { return m_relations.contains(table); }

    // Why `relation` may not be read; empty when it may.
    QString refusal(const QString &relation, const QString &table)
    {
        if (m_seen.contains(relation))
            return {};
        m_seen.insert(relation);
        const RelationFacts facts = m_relations.value(relation);
        const QString what = relation == table ? QStringLiteral("the table %1").arg(table)
                                               : QStringLiteral("the table %1 reads %2, which").arg(table, relation);
        if (!facts.externalFile.isEmpty())
            return QStringLiteral("%1 is an external table (the file %2)").arg(what, facts.externalFile);
        for (const auto &[column, domain] : m_computed.value(relation)) {
            for (const Dependency &d : m_dependencies.value(domain)) {
                if (d.type != Relation && d.type != View && d.type != Field && d.type != CharacterSet
                    && d.type != Collation)
                    return QStringLiteral("%1 has the computed column %2, which uses %3 %4")
                        .arg(what, column, typeWord(d.type), d.name);
            }
        }
        if (!facts.view)
            return {};
        for (const Dependency &d : m_dependencies.value(relation)) {
            if (d.type == Relation || d.type == View) {
                if (!m_relations.contains(d.name))
                    continue; // a column of a table is named as the table too
                const QString below = refusal(d.name, table);
                if (!below.isEmpty())
                    return below;
            } else if (d.type != Field && d.type != CharacterSet && d.type != Collation) {
                return QStringLiteral("%1 is a view that uses %2 %3").arg(what, typeWord(d.type), d.name);
            }
        }
        return {};
    }

private:
    struct Computed
    {
        QString column;
        QString domain;
    };
    QHash<QString, RelationFacts> m_relations;
    QHash<QString, QList<Dependency>> m_dependencies;
    QHash<QString, QList<Computed>> m_computed;
    QSet<QString> m_seen;
};

} // namespace

void checkCopyReach(DatabaseConnection &connection, const QStringList &tables)
{
    Reach reach(connection);
    for (const QString &table : tables) {
        if (!reach.exists(table))
            throw CopyRefused(CopyRefused::MissingTables, QStringLiteral("it holds no table %1").arg(table));
    }
    for (const QString &table : tables) {
        const QString refusal = reach.refusal(table, table);
        if (!refusal.isEmpty())
            throw CopyRefused(CopyRefused::ReachesCode, refusal);
    }
    connection.endDefaultTransactionUnlessHeld();
}

bool tablesHoldNoRows(DatabaseConnection &connection, const QStringList &tables)
{
    bool empty = true;
    for (const QString &table : tables) {
        readRows(connection, QStringLiteral("SELECT FIRST 1 1 FROM %1").arg(table), [&empty](const SqlStatement &) {
            empty = false;
        });
        if (!empty)
            break;
    }
    connection.endDefaultTransactionUnlessHeld();
    return empty;
}

} // namespace bresolan
