#pragma once
// What bresolan-report writes to its standard streams besides its outputs: text in the local
// encoding, and the notices it shares between commands.

#include <QString>

#include <cstdio>

namespace bresolan {

void printText(std::FILE *stream, const QString &text);

// The line on standard error for an archive column the visit list leaves out.
QString leftOutColumnNotice(const QString &column);

} // namespace bresolan
