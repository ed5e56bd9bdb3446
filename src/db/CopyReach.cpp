/*
 * Decides from the system tables whether reading a set of tables could run stored code. Reach
 * loads every relation, dependency and view source, plus each relation's columns, expression
 * indexes and checks, into maps once. It then walks from each table through these parts and
 * through view sources until it finds code, returning the first chain as a sentence that
 * checkCopyReach throws as CopyRefused. tablesHoldNoRows separately probes for a row. Both
 * functions end the default transaction unless it is held.
 */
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
    ExpressionIndex = 6,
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

// Names the code that ends a refusal chain. A package header and body both read "the package"; any
// kind not listed reads "the object".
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

// externalFile is empty when the relation is not an external table.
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

// Something of a relation through which a statement over it may reach further: a column (its
// domain's computed expression, check or default), an index expression, a check constraint.
struct Part
{
    QString phrase;    // "has the computed column C, which"
    QString dependent; // the name its dependencies are recorded under
};

// Every row of a statement without parameters, each column as text.
template <typename Row>
void readRows(DatabaseConnection &connection, const QString &sql, Row row)
{
    // Runs the statement, calls `row` once per fetched row, then closes the cursor.
    SqlStatement statement(connection, sql);
    statement.execute();
    while (statement.fetch())
        row(statement);
    statement.closeCursor();
}

// Domains, character sets and collations count as data: they neither end nor continue a chain.
bool isData(int type)
{
    return type == Field || type == CharacterSet || type == Collation;
}

// These kinds are followed as relations instead of being reported as code.
bool isRelation(int type)
{
    return type == Relation || type == View || type == ComputedColumn;
}

class Reach
{
public:
    explicit Reach(DatabaseConnection &connection)
    {
        // Every map is filled here, before any refusal() call, so each walk reads memory only.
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
                     // Keyed by the dependent's name, so one name gathers the entries of all its
                     // rows.
                     m_dependencies[s.textValue(0)].append({s.textValue(1), static_cast<int>(s.integerValue(2))});
                 });
        // A view's sources as its definition names them; a procedure there is context type 2.
        readRows(connection,
                 QStringLiteral("SELECT TRIM(RDB$VIEW_NAME), TRIM(RDB$RELATION_NAME), COALESCE(RDB$CONTEXT_TYPE, 0) "
                                "FROM RDB$VIEW_RELATIONS"),
                 [this](const SqlStatement &s) {
                     // A view's sources join the same list as its recorded dependencies, so the
                     // view branch of refusal() follows both.
                     m_dependencies[s.textValue(0)].append(
                         {s.textValue(1), s.integerValue(2) == 2 ? int(Procedure) : int(Relation)});
                 });
        // Columns: what their domain's computed expression, check or default uses is recorded
        // under the domain's name.
        readRows(connection,
                 QStringLiteral("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), TRIM(F.RDB$FIELD_NAME), "
                                "IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1) "
                                "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"),
                 [this](const SqlStatement &s) {
                     const QString phrase = s.integerValue(3) != 0
                                                ? QStringLiteral("has the computed column %1, which").arg(s.textValue(1))
                                                : QStringLiteral("has the column %1, whose domain %2")
                                                      .arg(s.textValue(1), s.textValue(2));
                     // The column's dependencies are looked up under its domain's name.
                     m_parts[s.textValue(0)].append({phrase, s.textValue(2)});
                 });
        readRows(connection,
                 QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$INDEX_NAME) FROM RDB$INDICES "
                                "WHERE RDB$EXPRESSION_BLR IS NOT NULL"),
                 [this](const SqlStatement &s) {
                     // The index expression's dependencies are looked up under the index name.
                     m_parts[s.textValue(0)].append(
                         {QStringLiteral("has the index %1, whose expression").arg(s.textValue(1)), s.textValue(1)});
                 });
        readRows(connection,
                 QStringLiteral("SELECT TRIM(RC.RDB$RELATION_NAME), TRIM(RC.RDB$CONSTRAINT_NAME), "
                                "TRIM(CC.RDB$TRIGGER_NAME) FROM RDB$RELATION_CONSTRAINTS RC "
                                "JOIN RDB$CHECK_CONSTRAINTS CC ON CC.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
                                "WHERE RC.RDB$CONSTRAINT_TYPE = 'CHECK'"),
                 [this](const SqlStatement &s) {
                     // The check's dependencies are looked up under its trigger's name.
                     m_parts[s.textValue(0)].append(
                         {QStringLiteral("has the check %1, which").arg(s.textValue(1)), s.textValue(2)});
                 });
    }

    bool exists(const QString &table) const { return m_relations.contains(table); }

    // Why reading `relation` may run stored code, as the chain from `said` (what leads to it)
    // to that code; empty when it may not. Each relation is followed once.
    QString refusal(const QString &relation, const QString &said)
    {
        // m_seen lasts for the whole Reach object. A relation already followed for an earlier
        // table yields nothing here, and cycles between views end.
        if (m_seen.contains(relation))
            return {};
        m_seen.insert(relation);
        const RelationFacts facts = m_relations.value(relation);
        // An external table is refused before any of its parts is looked at.
        if (!facts.externalFile.isEmpty())
            return QStringLiteral("%1 is an external table (the file %2)").arg(said, facts.externalFile);
        for (const Part &part : m_parts.value(relation)) {
            const QString through = part.phrase;
            // The phrases chain together: "the table T" with "has the computed column C, which"
            // and "uses the function F" gives "the table T has the computed column C, which uses
            // the function F".
            const QString found = dependencyRefusal(part.dependent, QStringLiteral("%1 %2").arg(said, through));
            if (!found.isEmpty())
                return found;
        }
        // A view is checked through its sources and dependencies only after its parts.
        if (facts.view)
            return dependencyRefusal(relation, said, QStringLiteral("is a view that uses"));
        return {};
    }

private:
    // The refusal for what `dependent` uses: code ends the chain ("<said> <uses> the function
    // F"), a relation continues it ("<said> reads X, which ...").
    QString dependencyRefusal(const QString &dependent, const QString &said, const QString &uses = QStringLiteral("uses"))
    {
        for (const Dependency &d : m_dependencies.value(dependent)) {
            // Skips data, and a relation's dependency on its own name.
            if (isData(d.type) || (isRelation(d.type) && d.name == dependent))
                continue;
            // A relation-kind name found in RDB$RELATIONS is followed one level deeper. One not
            // found there is skipped.
            if (isRelation(d.type) && m_relations.contains(d.name)) {
                const QString below = refusal(d.name, QStringLiteral("%1 reads %2, which").arg(said, d.name));
                if (!below.isEmpty())
                    return below;
            } else if (!isRelation(d.type)) {
                // Any other kind, such as a trigger, procedure, sequence or function, ends the
                // chain.
                return QStringLiteral("%1 %2 %3 %4").arg(said, uses, typeWord(d.type), d.name);
            }
        }
        return {};
    }

    // Relations by trimmed name, with whether each is a view and its external file.
    QHash<QString, RelationFacts> m_relations;
    QHash<QString, QList<Dependency>> m_dependencies;
    // Per relation, the parts through which a read may reach further.
    QHash<QString, QList<Part>> m_parts;
    QSet<QString> m_seen;
};

} // namespace

void checkCopyReach(DatabaseConnection &connection, const QStringList &tables)
{
    Reach reach(connection);
    for (const QString &table : tables) {
        // Every table is checked for existence first, so a missing table gives MissingTables even
        // if an earlier table reaches code.
        if (!reach.exists(table))
            throw CopyRefused(CopyRefused::MissingTables, QStringLiteral("it holds no table %1").arg(table));
    }
    for (const QString &table : tables) {
        const QString refusal = reach.refusal(table, QStringLiteral("the table %1").arg(table));
        if (!refusal.isEmpty())
            throw CopyRefused(CopyRefused::ReachesCode, refusal);
    }
    // Ends the default transaction unless it is held, after all refusal checks have passed.
    connection.endDefaultTransactionUnlessHeld();
}

bool tablesHoldNoRows(DatabaseConnection &connection, const QStringList &tables)
{
    bool empty = true;
    for (const QString &table : tables) {
        // FIRST 1 fetches at most one row per table, and the loop stops at the first table that
        // has one.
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
