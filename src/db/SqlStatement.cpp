/*
 * Runs one DSQL statement: prepare allocates a handle, prepares the UTF-8 text in the connection's
 * dialect, describes columns and parameters into SqlDescriptors and remembers the attachment
 * number, so a reattached connection forces a new prepare. Parameter setters write native values
 * into the described buffers or fall back to text that the server converts. execute opens the
 * cursor on the default transaction, fetch fills the result buffers, and the accessors decode the
 * current row. Dates count days from 1858-11-17 and times count ten-thousandths of a second. The
 * order is prepare (implicit in execute), set parameters, execute, then fetch and read.
 */
#include "db/SqlStatement.h"

#include "base/BresolanError.h"
#include "db/DatabaseConnection.h"
#include "db/FbClientLibrary.h"
#include "db/SqlDescriptor.h"
#include "db/TextDecoding.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace bresolan {

namespace {

// Day zero of ISC_DATE: stored value 0 is 1858-11-17 and 1 is 1858-11-18.
const QDate kIscEpoch(1858, 11, 17);

ISC_DATE toIscDate(const QDate &date)
{
    return static_cast<ISC_DATE>(kIscEpoch.daysTo(date));
}

ISC_TIME toIscTime(const QTime &time)
{
    // Qt gives milliseconds, and ISC_TIME counts ten-thousandths of a second: 12:00:00.5 is
    // 43200500 ms, which becomes 432005000.
    return static_cast<ISC_TIME>(time.msecsSinceStartOfDay()) * 10;
}

QDate fromIscDate(ISC_DATE days)
{
    return kIscEpoch.addDays(days);
}

QTime fromIscTime(ISC_TIME time)
{
    // Dividing by 10 drops the last ten-thousandth, so 432005009 reads back as 43200500 ms.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(time / 10));
}

template <typename T>
T read(const XSQLVAR &var)
{
    T value;
    // memcpy copies the bytes out of the char buffer without reading through a cast pointer.
    std::memcpy(&value, var.sqldata, sizeof value);
    return value;
}

template <typename T>
void write(XSQLVAR &var, T value)
{
    std::memcpy(var.sqldata, &value, sizeof value);
}

// Describes into a descriptor, growing it once when the statement has more variables than the
// first guess; `describe` fills the descriptor it is given.
template <typename Describe>
std::unique_ptr<SqlDescriptor> describeInto(std::unique_ptr<SqlDescriptor> first, Describe describe)
{
    // After prepare or describe, sqld holds the real count. Only when it exceeds sqln (say 12
    // columns against a first guess of 8) is a descriptor of exactly that size made and described
    // again.
    if (!first->fitsDescription()) {
        first = std::make_unique<SqlDescriptor>(first->count());
        describe(*first);
    }
    // Buffers come only after the final describe, because their sizes are taken from sqllen.
    first->allocateBuffers();
    return first;
}

// Whole digits with `scale` of them after the decimal point (scale <= 0), sign first.
QString scaledDecimal(qint64 raw, short scale)
{
    const bool negative = raw < 0;
    // The magnitude as unsigned, so that the smallest INT64 has one too.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(raw) : static_cast<quint64>(raw);
    QString digits = QString::number(magnitude);
    const int places = -scale;
    if (places > 0) {
        // The value is padded so that one digit stays before the point: 5 with scale -3 becomes
        // 0005, then 0.005. -12345 with scale -2 gives -123.45.
        if (digits.size() <= places)
            digits = QString(places + 1 - digits.size(), u'0') + digits;
        digits.insert(digits.size() - places, u'.');
    }
    return negative ? u'-' + digits : digits;
}

// HH:MM:SS, with the ten-thousandths of a second only when they are not zero.
QString timeText(ISC_TIME time)
{
    // hh:mm:ss, then the ten-thousandths without their trailing zeros when there are any.
    const unsigned fraction = time % 10000;
    const unsigned seconds = time / 10000;
    char buffer[32];
    // Example: 452961230 splits into fraction 1230 and 45296 seconds, which gives 12:34:56, then
    // .1230 trimmed to .123.
    int length = std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    if (fraction != 0) {
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ".%04u", fraction);
        // The fraction is not zero, so the trimming stops at a digit before it reaches the point.
        while (buffer[length - 1] == '0')
            --length;
    }
    return QString::fromLatin1(buffer, length);
}

QString dateText(ISC_DATE date)
{
    // As QDate::toString("yyyy-MM-dd") writes it, without the format's parsing for every value.
    int year = 0, month = 0, day = 0;
    fromIscDate(date).getDate(&year, &month, &day);
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return QString::fromLatin1(buffer, length);
}

// Character set OCTETS: bytes that are no text.
constexpr int kOctets = 1;

// Bytes as "0x" and two upper-case hexadecimal digits each; nothing for none.
QString hexText(const char *bytes, qsizetype length)
{
    if (length <= 0)
        return {};
    // Example: the bytes 0x0a 0xff become 0x0AFF.
    return QStringLiteral("0x") + QString::fromLatin1(QByteArray(bytes, length).toHex().toUpper());
}

template <typename Float>
QString shortestText(Float value)
{
    char buffer[64];
    // to_chars without a format writes the shortest text that parses back to the same value: 0.1f
    // gives 0.1, not 0.100000001.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// A BLOB handle that is closed whatever happens.
class OpenBlob
{
public:
    explicit OpenBlob(const FbClientLibrary &client) : m_client(client) {}
    ~OpenBlob()
    {
        if (m_handle) {
            // The closing status is ignored because a destructor cannot report it.
            ISC_STATUS_ARRAY ignored{};
            m_client.closeBlob(ignored, &m_handle);
        }
    }
    OpenBlob(const OpenBlob &) = delete;
    OpenBlob &operator=(const OpenBlob &) = delete;
    isc_blob_handle *handle() { return &m_handle; }

private:
    const FbClientLibrary &m_client;
    isc_blob_handle m_handle = 0;
};

} // namespace

SqlStatement::SqlStatement(DatabaseConnection &connection, QString sql)
    : m_connection(connection), m_sql(std::move(sql))
{
}

SqlStatement::~SqlStatement()
{
    release();
}

bool SqlStatement::isPrepared() const
{
    // A handle belongs to one attachment. After the connection attaches anew, its number changes
    // and the old handle counts as unprepared.
    return m_handle != 0 && m_connection.isConnected() && m_attachment == m_connection.attachmentNumber();
}

void SqlStatement::release()
{
    // The handle is freed only on the attachment that made it. A handle from an earlier attachment
    // is forgotten without a call.
    if (m_handle && m_connection.isConnected() && m_attachment == m_connection.attachmentNumber()) {
        ISC_STATUS_ARRAY ignored{};
        m_connection.client().freeStatement(ignored, &m_handle, DSQL_drop);
    }
    m_handle = 0;
    m_cursorOpen = false;
}

void SqlStatement::prepare()
{
    if (isPrepared())
        return;
    // Drops a handle left over from an earlier attachment before a new one is allocated.
    release();
    isc_tr_handle *transaction = m_connection.defaultTransaction(); // attaches when closed
    const FbClientLibrary &client = m_connection.client();
    ISC_STATUS_ARRAY status{};
    isc_stmt_handle handle = 0;
    if (client.allocateStatement(status, m_connection.databaseHandle(), &handle))
        m_connection.raise(status);
    m_handle = handle;
    m_attachment = m_connection.attachmentNumber();

    const QByteArray text = m_sql.toUtf8();
    const auto dialect = static_cast<unsigned short>(m_connection.sqlDialect());
    try {
        // Eight columns is a first guess. prepare fills the descriptor, and describeInto grows it
        // when the statement has more.
        auto results = std::make_unique<SqlDescriptor>(8);
        if (client.prepare(status, transaction, &m_handle, 0, text.constData(), dialect, results->get()))
            m_connection.raise(status);
        m_results = describeInto(std::move(results), [&](SqlDescriptor &d) {
            if (client.describe(status, &m_handle, SQLDA_VERSION1, d.get()))
                m_connection.raise(status);
        });
        auto parameters = std::make_unique<SqlDescriptor>(8);
        // The same first guess of eight for the parameters. The lambda below repeats the describe
        // on a larger descriptor when needed.
        if (client.describeBind(status, &m_handle, SQLDA_VERSION1, parameters->get()))
            m_connection.raise(status);
        m_parameters = describeInto(std::move(parameters), [&](SqlDescriptor &d) {
            if (client.describeBind(status, &m_handle, SQLDA_VERSION1, d.get()))
                m_connection.raise(status);
        });
    } catch (...) {
        // A failed prepare or describe frees the handle, so isPrepared stays false and the next
        // call starts over.
        release();
        throw;
    }
    m_connection.notePrepared(m_sql);

    m_columns.clear();
    for (int i = 0; i < m_results->count(); ++i) {
        const XSQLVAR &var = m_results->at(i);
        SqlColumnDescription column;
        column.name = QString::fromUtf8(var.aliasname, var.aliasname_length);
        column.type = static_cast<short>(var.sqltype & ~1);
        column.scale = var.sqlscale;
        column.length = var.sqllen;
        // The low byte of sqlsubtype carries a text column's character set.
        column.characterSet = var.sqlsubtype & 0xFF;
        if (column.type == SQL_BLOB) {
            column.subType = var.sqlsubtype;
            column.characterSet = var.sqlscale & 0xFF; // a text BLOB's character set travels here
            column.scale = 0;
        }
        m_columns.push_back(column);
    }
    // Every parameter may be NULL.
    m_parameterShapes.clear();
    m_parameterTexts.assign(static_cast<std::size_t>(m_parameters->count()), QByteArray());
    for (int i = 0; i < m_parameters->count(); ++i) {
        XSQLVAR &var = m_parameters->at(i);
        // The nullable bit lets every position take sqlind = -1 for NULL. The shape is recorded
        // after it, so describedParameter restores the bit along with the buffer pointer
        // allocateBuffers gave.
        var.sqltype |= 1;
        m_parameterShapes.push_back({var.sqltype, var.sqllen, var.sqldata});
    }
}

XSQLVAR &SqlStatement::describedParameter(int index)
{
    XSQLVAR &var = m_parameters->at(index);
    const ParameterShape &shape = m_parameterShapes.at(static_cast<std::size_t>(index));
    // Undoes any switch to text made for an earlier value, so each value starts from the server's
    // description.
    var.sqltype = shape.type;
    var.sqllen = shape.length;
    var.sqldata = shape.data;
    return var;
}

void SqlStatement::sendParameterText(int index, QByteArray text)
{
    XSQLVAR &var = m_parameters->at(index);
    // 32767 is the largest length a short sqllen holds. A longer value throws before the position
    // is changed.
    if (text.size() > 32767)
        throw BresolanError(QStringLiteral("a parameter value of %1 bytes is longer than the server accepts").arg(text.size()));
    QByteArray &buffer = m_parameterTexts.at(static_cast<std::size_t>(index));
    // Kept in m_parameterTexts so that sqldata stays valid until execute reads it.
    buffer = std::move(text);
    var.sqltype = static_cast<short>(SQL_TEXT | 1);
    var.sqllen = static_cast<short>(buffer.size());
    var.sqldata = buffer.data(); // detached: the buffer is this statement's own
}

int SqlStatement::parameterCount() const
{
    // 0 before the first prepare, when no descriptor exists.
    return m_parameters ? m_parameters->count() : 0;
}

short SqlStatement::parameterType(int index) const
{
    return static_cast<short>(m_parameterShapes.at(static_cast<std::size_t>(index)).type & ~1);
}

void SqlStatement::setDateTimeParameter(int index, const std::optional<QDateTime> &value)
{
    XSQLVAR &var = describedParameter(index);
    // NULL sets only the indicator; the buffer keeps whatever it held.
    if (!value) {
        *var.sqlind = -1;
        return;
    }
    *var.sqlind = 0;
    const QDate date = value->date();
    const QTime time = value->time();
    switch (var.sqltype & ~1) {
    case SQL_TYPE_DATE:
        write(var, toIscDate(date));
        break;
    case SQL_TYPE_TIME:
        write(var, toIscTime(time));
        break;
    case SQL_TIMESTAMP:
        write(var, ISC_TIMESTAMP{toIscDate(date), toIscTime(time)});
        break;
    default: {
        // A text position: the server converts "YYYY-MM-DD HH:MM:SS" itself.
        sendParameterText(index, value->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1());
        break;
    }
    }
}

void SqlStatement::setIntegerParameter(int index, qint64 value)
{
    XSQLVAR &var = describedParameter(index);
    *var.sqlind = 0;
    qint64 scaled = value;
    // Scales to the stored integer: 12 into NUMERIC(9,2), scale -2, becomes 1200.
    for (short s = var.sqlscale; s < 0; ++s)
        scaled *= 10;
    // A number the position's integer type cannot hold goes as its digits, so that the server
    // says so instead of comparing a cut-off value.
    const short type = static_cast<short>(var.sqltype & ~1);
    // Example: 40000 into a SMALLINT position goes as the text "40000". The unscaled value is
    // sent, and the server converts it.
    if ((type == SQL_SHORT && (scaled < -32768 || scaled > 32767))
        || (type == SQL_LONG && (scaled < INT32_MIN || scaled > INT32_MAX))) {
        sendParameterText(index, QByteArray::number(value));
        return;
    }
    switch (type) {
    case SQL_SHORT: write(var, static_cast<short>(scaled)); break;
    case SQL_LONG: write(var, static_cast<ISC_LONG>(scaled)); break;
    case SQL_INT64: write(var, static_cast<ISC_INT64>(scaled)); break;
    // Floating-point positions take the unscaled value, since they have no scale to apply.
    case SQL_DOUBLE: write(var, static_cast<double>(value)); break;
    case SQL_FLOAT: write(var, static_cast<float>(value)); break;
    default: {
        // A text position: the server converts the digits itself.
        sendParameterText(index, QByteArray::number(value));
        break;
    }
    }
}

void SqlStatement::execute()
{
    prepare();
    // A cursor left open by the last execute is closed first, since the server refuses to reopen
    // an open one.
    closeCursor();
    ISC_STATUS_ARRAY status{};
    isc_tr_handle *transaction = m_connection.defaultTransaction();
    if (m_connection.client().execute(status, transaction, &m_handle, SQLDA_VERSION1, m_parameters->get()))
        m_connection.raise(status);
    // Set for every executed statement; fetch and closeCursor act only while it is set.
    m_cursorOpen = true;
}

bool SqlStatement::fetch()
{
    if (!m_cursorOpen)
        return false;
    ISC_STATUS_ARRAY status{};
    const ISC_STATUS result = m_connection.client().fetch(status, &m_handle, SQLDA_VERSION1, m_results->get());
    // 100 is the end-of-cursor status. Closing here means the next execute needs no DSQL_close.
    if (result == 100) {
        closeCursor();
        return false;
    }
    if (result) {
        // The server keeps the cursor open after a failed fetch: close it, or every later
        // execute fails with "Attempt to reopen an open cursor" instead of running.
        m_cursorOpen = false;
        ISC_STATUS_ARRAY ignored{};
        m_connection.client().freeStatement(ignored, &m_handle, DSQL_close);
        m_connection.raise(status);
    }
    return true;
}

void SqlStatement::closeCursor()
{
    if (!m_cursorOpen)
        return;
    m_cursorOpen = false;
    // When the attachment is gone or new, only the flag is reset and the handle is not touched.
    if (isPrepared()) {
        ISC_STATUS_ARRAY status{};
        if (m_connection.client().freeStatement(status, &m_handle, DSQL_close))
            m_connection.raise(status);
    }
}

bool SqlStatement::isNull(int column) const
{
    const XSQLVAR &var = m_results->at(column);
    // Only a nullable column (low bit of sqltype) has an indicator to read, so a NOT NULL column
    // is never reported NULL.
    return (var.sqltype & 1) && *var.sqlind < 0;
}

qint64 SqlStatement::integerValue(int column) const
{
    if (isNull(column))
        return 0;
    const XSQLVAR &var = m_results->at(column);
    qint64 raw = 0;
    switch (var.sqltype & ~1) {
    case SQL_SHORT: raw = read<short>(var); break;
    case SQL_LONG: raw = read<ISC_LONG>(var); break;
    case SQL_INT64: raw = read<ISC_INT64>(var); break;
    case SQL_DOUBLE: return static_cast<qint64>(read<double>(var));
    case SQL_FLOAT: return static_cast<qint64>(read<float>(var));
    // Other types are parsed from their text. Text that is not a number gives 0 from toLongLong.
    default: return textValue(column).trimmed().toLongLong();
    }
    // Division drops the fraction and truncates toward zero: 12345 with scale -2 returns 123, and
    // -12345 returns -123.
    for (short s = var.sqlscale; s < 0; ++s)
        raw /= 10;
    return raw;
}

QString SqlStatement::textValue(int column) const
{
    if (isNull(column))
        return {};
    const XSQLVAR &var = m_results->at(column);
    const int charset = var.sqlsubtype & 0xFF;
    switch (var.sqltype & ~1) {
    case SQL_TEXT: {
        QString text = decodeColumnText(var.sqldata, var.sqllen, charset);
        // CHAR columns come padded with blanks to their declared length.
        qsizetype end = text.size();
        // Only trailing blanks are removed; leading blanks and inner blanks stay.
        while (end > 0 && text.at(end - 1) == u' ')
            --end;
        return text.left(end);
    }
    case SQL_VARYING: {
        const auto length = read<unsigned short>(var);
        // The first two bytes hold the length. Taking the min with sqllen keeps the decode inside
        // the described size.
        return decodeColumnText(var.sqldata + sizeof(short), std::min<qsizetype>(length, var.sqllen), charset);
    }
    default:
        // Dates, numbers and the like take their text from value(); types value() cannot read give
        // an empty string.
        return value(column).toString();
    }
}

QVariant SqlStatement::value(int column) const
{
    if (isNull(column))
        return {};
    const XSQLVAR &var = m_results->at(column);
    switch (var.sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING:
        return textValue(column);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (var.sqlscale == 0)
            return integerValue(column);
        // A scaled integer becomes a double: 12345 with scale -2 gives 123.45, within double
        // precision.
        return static_cast<double>((var.sqltype & ~1) == SQL_INT64 ? read<ISC_INT64>(var)
                                   : (var.sqltype & ~1) == SQL_LONG ? read<ISC_LONG>(var)
                                                                    : read<short>(var))
               * std::pow(10.0, var.sqlscale);
    case SQL_DOUBLE:
        return read<double>(var);
    case SQL_FLOAT:
        return static_cast<double>(read<float>(var));
    case SQL_TYPE_DATE:
        return fromIscDate(read<ISC_DATE>(var));
    case SQL_TYPE_TIME:
        return fromIscTime(read<ISC_TIME>(var));
    case SQL_TIMESTAMP: {
        const auto stamp = read<ISC_TIMESTAMP>(var);
        return QDateTime(fromIscDate(stamp.timestamp_date), fromIscTime(stamp.timestamp_time));
    }
    default:
        // BLOB, BOOLEAN and other types give an invalid QVariant here.
        return {};
    }
}

bool SqlStatement::hasExactText(const SqlColumnDescription &column)
{
    switch (column.type) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP:
    case SQL_BOOLEAN:
        return true;
    case SQL_BLOB:
        // Only text BLOBs (sub-type isc_blob_text) have a text form; binary BLOBs give false.
        return column.subType == isc_blob_text;
    default:
        return false;
    }
}

std::optional<QString> SqlStatement::exactText(int column) const
{
    // The type is checked first, so a column without a text form gives nullopt even when its value
    // is NULL.
    if (!hasExactText(m_columns[static_cast<std::size_t>(column)]))
        return std::nullopt;
    if (isNull(column))
        return QString();
    const XSQLVAR &var = m_results->at(column);
    switch (var.sqltype & ~1) {
    case SQL_TEXT:
        if ((var.sqlsubtype & 0xFF) == kOctets) // every byte, the padding too
            return hexText(var.sqldata, var.sqllen);
        return textValue(column);
    case SQL_VARYING:
        if ((var.sqlsubtype & 0xFF) == kOctets)
            return hexText(var.sqldata + sizeof(short), std::min<qsizetype>(read<unsigned short>(var), var.sqllen));
        return textValue(column);
    case SQL_SHORT: return scaledDecimal(read<short>(var), var.sqlscale);
    case SQL_LONG: return scaledDecimal(read<ISC_LONG>(var), var.sqlscale);
    case SQL_INT64: return scaledDecimal(read<ISC_INT64>(var), var.sqlscale);
    case SQL_FLOAT: return shortestText(read<float>(var));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return shortestText(read<double>(var));
    case SQL_TYPE_DATE: return dateText(read<ISC_DATE>(var));
    case SQL_TYPE_TIME: return timeText(read<ISC_TIME>(var));
    case SQL_TIMESTAMP: {
        const auto stamp = read<ISC_TIMESTAMP>(var);
        return dateText(stamp.timestamp_date) + u' ' + timeText(stamp.timestamp_time);
    }
    case SQL_BOOLEAN:
        // Any non-zero byte reads as true.
        return *reinterpret_cast<const unsigned char *>(var.sqldata) ? QStringLiteral("true") : QStringLiteral("false");
    case SQL_BLOB:
        return blobText(column);
    default:
        return std::nullopt;
    }
}

QString SqlStatement::blobText(int column) const
{
    const XSQLVAR &var = m_results->at(column);
    // The column holds only the BLOB id. The contents are read segment by segment through a
    // separate handle opened on the default transaction.
    ISC_QUAD id = read<ISC_QUAD>(var);
    const FbClientLibrary &client = m_connection.client();
    ISC_STATUS_ARRAY status{};
    OpenBlob blob(client);
    if (client.openBlob(status, m_connection.databaseHandle(), m_connection.defaultTransaction(), blob.handle(), &id,
                        0, nullptr)) {
        m_connection.raise(status);
    }
    QByteArray bytes;
    char segment[8192];
    for (;;) {
        unsigned short length = 0;
        const ISC_STATUS result = client.getSegment(status, blob.handle(), &length, sizeof segment, segment);
        // isc_segment means the segment was larger than the buffer and only part of it came back.
        // The rest arrives in the next call, so that part is appended like a whole segment.
        if (result == isc_segstr_eof)
            break;
        if (result != 0 && result != isc_segment)
            m_connection.raise(status);
        bytes.append(segment, length);
    }
    // For a text BLOB, the character set is in the low byte of sqlscale, not of sqlsubtype.
    if ((var.sqlscale & 0xFF) == kOctets)
        return hexText(bytes.constData(), bytes.size());
    return decodeColumnText(bytes.constData(), bytes.size(), var.sqlscale & 0xFF);
}

} // namespace bresolan
