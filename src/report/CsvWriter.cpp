#include "CsvWriter.h"

#include "ReplacingFile.h"

#include <QStringEncoder>

namespace {

const QString kQuote = QStringLiteral("\"");
const QString kDoubledQuote = QStringLiteral("\"\"");

QString quoted(QString field)
{
    return kQuote + field.replace(kQuote, kDoubledQuote) + kQuote;
}

} // namespace

QString csvLine(const QStringList &fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += u',';
        line += quoted(fields.at(i));
    }
    return line + QStringLiteral("\r\n");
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
