#pragma once
// The indexes of a copy restored with every index inactive that may be built again: those over
// plain columns only (no expression, no computed column), which evaluate nothing but the
// stored values. Index expressions stay inactive whatever they hold.

#include <QStringList>

namespace bresolan {

class DatabaseConnection;

// Activates each such index (primary and unique keys first, foreign keys last), one
// transaction each. An index that cannot be built (duplicates where it is unique, say) stays
// inactive: its line is returned, nothing else changes.
QStringList activatePlainIndexes(DatabaseConnection &connection);

} // namespace bresolan
