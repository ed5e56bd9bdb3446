#pragma once
// Reads comma-separated records from bytes that arrive in pieces, the way our CSV files are
// written and as any careful reader takes them: a field in double quotes may hold commas,
// quotes (doubled), CR LF and lone line feeds; a record ends at CR LF or a line feed outside
// quotes. Fields come out as the bytes between the delimiters, quotes resolved.

#include "base/BresolanError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

namespace bresolan {

// Bytes that are no CSV record: `record` is its number from 1, `reason` what is wrong.
class CsvFormatError : public BresolanError
{
public:
    CsvFormatError(qint64 record, const QString &reason)
        : BresolanError(QStringLiteral("record %1 is not CSV (%2)").arg(record).arg(reason)), m_record(record), m_reason(reason)
    {
    }
    qint64 record() const { return m_record; }
    const QString &reason() const { return m_reason; }

private:
    qint64 m_record;
    QString m_reason;
};

class CsvRecordReader
{
public:
    using Fields = QList<QByteArray>;
    using RecordSink = std::function<void(const Fields &)>;

    // A record longer than `maxRecordBytes` or with more than `maxFields` fields is refused
    // (CsvFormatError) before it is held.
    explicit CsvRecordReader(RecordSink sink, qsizetype maxRecordBytes = 16 * 1024 * 1024, qsizetype maxFields = 65536);

    // Hands every record completed by these bytes to the sink. Throws CsvFormatError.
    void feed(QByteArrayView bytes);
    // The end of the input: a last record without its line end is handed on; an open quote
    // throws CsvFormatError.
    void finish();

    qint64 records() const { return m_records; }

private:
    enum class State { FieldStart, Bare, Quoted, QuoteInQuoted, AfterCr };
    void endField();
    void endRecord();
    // A comma, CR or LF outside quotes ends the field (a line feed also the record): true then.
    bool endsField(char c);
    [[noreturn]] void fail(const QString &reason) const;

    RecordSink m_sink;
    qsizetype m_max;
    qsizetype m_maxFields;
    State m_state = State::FieldStart;
    Fields m_fields;
    QByteArray m_field;
    qsizetype m_recordBytes = 0;
    bool m_started = false; // bytes of the current record were seen
    qint64 m_records = 0;
};

// The canonical text of one record as our writers write it (every field quoted, quotes doubled,
// fields joined by ","), without the line end.
QByteArray csvRecordText(const CsvRecordReader::Fields &fields);

} // namespace bresolan
