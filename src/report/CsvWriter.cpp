/*
 * Turns a grid snapshot into CSV text (a header line, one line per row and a footer line), then
 * into bytes in the system encoding. The bytes are written through replaceFileContents. csvLine
 * sizes its buffer first, then builds the line with appendCsvField and endCsvLine.
 */
#include "report/CsvWriter.h"

#include "base/ReplacingFile.h"

#include <QStringEncoder>

namespace bresolan {

void appendCsvField(QString &line, QStringView field, bool first)
{
    if (!first)
        line += u',';
    line += u'"';
    // Fields without a quote are copied whole. Otherwise each quote is doubled, so a"b is written
    // as "a""b".
    if (!field.contains(u'"')) {
        line += field;
    } else {
        for (const QChar c : field) {
            if (c == u'"')
                line += u'"';
            line += c;
        }
    }
    line += u'"';
}

void endCsvLine(QString &line)
{
    line += QLatin1String("\r\n");
}

QString csvLine(const QStringList &fields)
{
    // Reserves room for each field with its two quotes and a comma, plus CR LF. Doubled quotes may
    // need more, in which case the string grows.
    qsizetype size = 2;
    for (const QString &field : fields)
        size += field.size() + 3;
    QString line;
    line.reserve(size);
    for (qsizetype i = 0; i < fields.size(); ++i)
        appendCsvField(line, fields.at(i), i == 0);
    endCsvLine(line);
    return line;
}

QString csvText(const GridSnapshot &snapshot)
{
    QString text;
    QStringList fields;
    for (const SnapshotColumn &column : snapshot.columns)
        fields.append(column.caption);
    text += csvLine(fields);

    for (const QList<SnapshotCell> &row : snapshot.rows) {
        fields.clear();
        for (qsizetype c = 0; c < snapshot.columns.size(); ++c)
            fields.append(row.value(c).text);
        text += csvLine(fields);
    }

    fields.clear();
    for (qsizetype c = 0; c < snapshot.columns.size(); ++c)
        fields.append(snapshot.footerTexts.value(c));
    text += csvLine(fields);
    return text;
}

QByteArray csvBytes(const GridSnapshot &snapshot)
{
    QStringEncoder encoder(QStringConverter::System); // no byte-order mark unless asked for
    return encoder.encode(csvText(snapshot));
}

void writeCsvFile(const QByteArray &bytes, const QString &path)
{
    replaceFileContents(path, bytes);
}

} // namespace bresolan
