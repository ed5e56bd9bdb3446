#pragma once
// The grid as comma-separated text: every field in double quotes (a quote inside doubled),
// fields joined by ",", every line ended by CR LF; the header line with the captions, one line
// per row with the display texts, and the footer line with the footer texts. Encoded in the
// system's encoding (UTF-8 here), without a byte-order mark.

#include "grid/GridSnapshot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace bresolan {

// One line, CR LF included, still as text.
QString csvLine(const QStringList &fields);

// The same line built in place: each field quoted (with a comma before all but the first), then
// the line's end.
void appendCsvField(QString &line, QStringView field, bool first);
void endCsvLine(QString &line);

// The whole file as text, and as the bytes written.
QString csvText(const GridSnapshot &snapshot);
QByteArray csvBytes(const GridSnapshot &snapshot);

// Puts the bytes in place at `path` whole, through a ReplacingFile: a failure leaves no partial
// file and an existing file as it was. Throws BresolanError
// `Cannot create file "<path>". <system reason>`.
void writeCsvFile(const QByteArray &bytes, const QString &path);

} // namespace bresolan
