/*
 * Splits a byte stream into CSV records with a five-state machine, and it works however the input
 * is split between feed calls. feed walks each byte through the state, and endsField handles the
 * delimiters that the unquoted states share. endField moves the growing field into the record, and
 * endRecord hands the record to the sink. finish closes whatever the last bytes left open.
 * Failures throw CsvFormatError carrying the number of the record being read. csvRecordText goes
 * the other way and writes one record in a form the reader accepts.
 */
#include "audit/CsvRecords.h"

namespace bresolan {

CsvRecordReader::CsvRecordReader(RecordSink sink, qsizetype maxRecordBytes, qsizetype maxFields)
    : m_sink(std::move(sink)), m_max(maxRecordBytes), m_maxFields(maxFields)
{
}

void CsvRecordReader::fail(const QString &reason) const
{
    // m_records counts the records already handed on, so the faulty one is the next: after two
    // records a fault is reported in record 3.
    throw CsvFormatError(m_records + 1, reason);
}

void CsvRecordReader::endField()
{
    // Checked before the append, so a record holds at most m_maxFields fields, and the field that
    // would exceed them throws.
    if (m_fields.size() >= m_maxFields)
        fail(QStringLiteral("the record has more than %1 fields").arg(m_maxFields));
    m_fields.append(m_field);
    m_field.clear();
}

void CsvRecordReader::endRecord()
{
    ++m_records;
    m_sink(m_fields);
    m_fields.clear();
    m_field.clear();
    // The byte count and m_started restart with each record, so the length limit applies to each
    // record, not to the whole input.
    m_recordBytes = 0;
    m_started = false;
    m_state = State::FieldStart;
}

bool CsvRecordReader::endsField(char c)
{
    switch (c) {
    case ',':
        endField();
        m_state = State::FieldStart;
        return true;
    case '\r':
        endField();
        m_state = State::AfterCr;
        return true;
    // At FieldStart a line feed still ends an empty field first, so a blank line comes out as a
    // record of one empty field.
    case '\n':
        endField();
        endRecord();
        return true;
    default:
        return false;
    }
}

void CsvRecordReader::feed(QByteArrayView bytes)
{
    for (const char c : bytes) {
        // Counted before the byte is stored, so a record is refused as soon as it passes m_max,
        // and the bytes of its line end count toward it.
        if (++m_recordBytes > m_max)
            fail(QStringLiteral("the record is longer than %1 bytes").arg(m_max));
        m_started = true;
        switch (m_state) {
        case State::FieldStart:
            if (c == '"') {
                m_state = State::Quoted;
            } else if (!endsField(c)) {
                m_field += c;
                m_state = State::Bare;
            }
            break;
        case State::Bare:
            if (endsField(c))
                break;
            if (c == '"')
                fail(QStringLiteral("a quote inside a field that does not begin with one"));
            m_field += c;
            break;
        case State::Quoted:
            if (c == '"')
                m_state = State::QuoteInQuoted;
            else
                m_field += c;
            break;
        case State::QuoteInQuoted:
            if (c == '"') {
                m_field += c;
                m_state = State::Quoted;
            } else if (!endsField(c)) {
                // After a closing quote only a delimiter may follow: "ab" followed by a comma is
                // one field, while "ab"c throws here.
                fail(QStringLiteral("text after a quoted field's closing quote"));
            }
            break;
        case State::AfterCr:
            if (c != '\n')
                fail(QStringLiteral("a carriage return without a line feed outside quotes"));
            endRecord();
            break;
        }
    }
}

void CsvRecordReader::finish()
{
    switch (m_state) {
    case State::Quoted:
        fail(QStringLiteral("the file ends inside a quoted field"));
    case State::AfterCr:
        fail(QStringLiteral("a carriage return without a line feed outside quotes"));
    // Empty input, or input that ends with a line end, leaves nothing open. A record ending in a
    // comma has started, and it gets its last, empty field here: a, gives ["a", ""].
    case State::FieldStart:
        if (!m_started)
            return;
        [[fallthrough]];
    case State::Bare:
    case State::QuoteInQuoted:
        endField();
        endRecord();
        return;
    }
}

QByteArray csvRecordText(const CsvRecordReader::Fields &fields)
{
    QByteArray text;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            text += ',';
        text += '"';
        // Doubling each quote inside the surrounding quotes gives text that the reader turns back
        // into the same bytes: a"b becomes "a""b".
        text += QByteArray(fields.at(i)).replace("\"", "\"\"");
        text += '"';
    }
    return text;
}

} // namespace bresolan
