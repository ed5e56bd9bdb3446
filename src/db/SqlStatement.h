#pragma once
// One DSQL statement over the connection's default transaction: prepared once in the
// database's dialect, then executed and fetched as often as needed. Prepared again only when
// the connection had to attach anew.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <ibase.h>

#include <memory>
#include <optional>
#include <vector>

namespace bresolan {

class DatabaseConnection;
class SqlDescriptor;

struct SqlColumnDescription
{
    QString name;       // the column's alias
    short type = 0;     // SQL_* without the nullable bit
    short scale = 0;
    short length = 0;   // bytes
    int characterSet = 0;
    short subType = 0;  // BLOB sub-type (1: text)
};

class SqlStatement
{
public:
    SqlStatement(DatabaseConnection &connection, QString sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    // Attaches when needed (the implicit connect) and prepares; does nothing when prepared.
    void prepare();
    bool isPrepared() const;

    int parameterCount() const;
    short parameterType(int index) const; // SQL_TYPE_DATE, SQL_TIMESTAMP, ...
    // A date/time value in the type the server describes for the position; nullopt is NULL.
    void setDateTimeParameter(int index, const std::optional<QDateTime> &value);
    // A whole number in the type the server describes for the position (integer or text).
    void setIntegerParameter(int index, qint64 value);
    // Setting a value never changes what the server described: a value that goes as text travels
    // in a buffer of its own length, and the next value of any kind starts from the description.

    const std::vector<SqlColumnDescription> &columns() const { return m_columns; }

    void execute();     // opens the result
    bool fetch();       // the next row; false after the last
    void closeCursor(); // the result, not the statement

    bool isNull(int column) const;
    qint64 integerValue(int column) const; // integer columns (scale 0), doubles truncated
    QString textValue(int column) const;   // decoded by the column's character set
    QVariant value(int column) const;
    // The column's value exactly as stored, as text: numbers with their scale's digits, dates
    // as YYYY-MM-DD, times as HH:MM:SS and timestamps as YYYY-MM-DD HH:MM:SS (each with the
    // fraction of a second only when it is not zero), floating point in the shortest form that
    // reads back the same, BOOLEAN as true/false, text BLOBs as their text; NULL is empty.
    // Binary text (character set OCTETS) as hexadecimal, every byte: "0x00410D0A".
    // nullopt for a type that has no text form (ARRAY, binary BLOB).
    std::optional<QString> exactText(int column) const;
    // Whether exactText can show the column's type.
    static bool hasExactText(const SqlColumnDescription &column);

private:
    void release();
    QString blobText(int column) const;
    // The position as described, ready for a value of its own type.
    XSQLVAR &describedParameter(int index);
    // Sends `text` for the position as SQL_TEXT of exactly its length; the server converts it.
    void sendParameterText(int index, QByteArray text);

    struct ParameterShape
    {
        short type = 0; // with the nullable bit
        short length = 0;
        char *data = nullptr;
    };

    DatabaseConnection &m_connection;
    QString m_sql;
    unsigned m_attachment = 0;
    isc_stmt_handle m_handle = 0;
    bool m_cursorOpen = false;
    std::unique_ptr<SqlDescriptor> m_parameters;
    std::vector<ParameterShape> m_parameterShapes; // as described at prepare()
    std::vector<QByteArray> m_parameterTexts;      // values that go as text, one buffer a position
    std::unique_ptr<SqlDescriptor> m_results;
    std::vector<SqlColumnDescription> m_columns;
};

} // namespace bresolan
