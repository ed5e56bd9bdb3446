/*
 * Writes visit lines as comma-separated text, encoded in the system's encoding into a buffer that
 * goes to the sink in chunks once it holds 256 KiB, with the rest sent at flush. The constructor
 * writes the header through append, and add builds each visit line field by field in one reused
 * string.
 */
#include "audit/VisitCsv.h"

#include "report/CsvWriter.h"

namespace bresolan {

namespace {

// Sending the buffer to the sink at this size keeps sink calls few and holds the buffer to about
// one chunk plus a line.
constexpr qsizetype kFlushSize = 256 * 1024;

QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

VisitCsvWriter::VisitCsvWriter(Sink sink, const QStringList &columnNames)
    : m_sink(std::move(sink)), m_encoder(QStringConverter::System)
{
    append(headerFields(columnNames));
}

QStringList VisitCsvWriter::headerFields(const QStringList &columnNames)
{
    return QStringList{QStringLiteral("Prov ID"), QStringLiteral("Provider Name"), QStringLiteral("Billed"),
                       QStringLiteral("Rendered"), QStringLiteral("Medicaid")}
           + columnNames;
}

QStringList VisitCsvWriter::lineFields(const VisitLine &line)
{
    return QStringList{QString::number(line.addrId), line.sigName, yesNo(line.billed), yesNo(line.rendered),
                       medicaidCarrierText(line.medicaid)}
           + line.values;
}

void VisitCsvWriter::add(const VisitLine &line)
{
    // The same bytes as csvLine(lineFields(line)), built without a list per line.
    m_line.resize(0); // keeps the capacity, unlike clear()
    // True is passed only for the line's first field.
    appendCsvField(m_line, QString::number(line.addrId), true);
    appendCsvField(m_line, line.sigName, false);
    // The same texts that yesNo gives.
    appendCsvField(m_line, line.billed ? u"Yes" : u"No", false);
    appendCsvField(m_line, line.rendered ? u"Yes" : u"No", false);
    appendCsvField(m_line, medicaidCarrierText(line.medicaid), false);
    for (const QString &value : line.values)
        appendCsvField(m_line, value, false);
    endCsvLine(m_line);
    appendEncoded();
}

void VisitCsvWriter::append(const QStringList &fields)
{
    m_line = csvLine(fields);
    appendEncoded();
}

void VisitCsvWriter::appendEncoded()
{
    // The line is encoded onto the end of the buffer, which is sent once it holds at least
    // kFlushSize bytes.
    m_buffer += m_encoder.encode(m_line);
    if (m_buffer.size() >= kFlushSize)
        flush();
}

void VisitCsvWriter::flush()
{
    // An empty buffer calls no sink, so a flush after nothing new does nothing.
    if (m_buffer.isEmpty())
        return;
    m_sink(m_buffer);
    m_buffer.clear();
}

} // namespace bresolan
