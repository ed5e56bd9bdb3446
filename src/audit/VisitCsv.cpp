#include "VisitCsv.h"

#include "CsvWriter.h"

namespace {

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
    append(lineFields(line));
}

void VisitCsvWriter::append(const QStringList &fields)
{
    m_buffer += m_encoder.encode(csvLine(fields));
    if (m_buffer.size() >= kFlushSize)
        flush();
}

void VisitCsvWriter::flush()
{
    if (m_buffer.isEmpty())
        return;
    m_sink(m_buffer);
    m_buffer.clear();
}
