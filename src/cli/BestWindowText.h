#pragma once
// The best windows as text: tab-separated lines with ISO dates for scripts, or an aligned table
// with the regional short dates for a person.

#include "audit/BestWindowTable.h"

#include <QLocale>
#include <QString>

namespace bresolan {

// Captions, one line per provider, then the practice line; LF-ended, no quoting.
QString bestWindowTabSeparated(const BestWindowTable &table);

// Columns padded to their widest text, numbers right-aligned, a rule under the captions and
// above the practice line.
QString bestWindowAligned(const BestWindowTable &table, const QLocale &locale);

} // namespace bresolan
