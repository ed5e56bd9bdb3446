/*
 * Stores visit lines in compact arrays: a provider table with one entry per run of equal
 * providers, a small record per line, and every column text joined in one string found by offsets.
 * The counts are added up as the lines arrive, and value and line read the texts back from the
 * offsets.
 */
#include "audit/VisitLineStore.h"

#include "base/BresolanError.h"

#include <limits>

namespace bresolan {

VisitLineStore::VisitLineStore(QStringList columnNames) : m_columnNames(std::move(columnNames))
{
    // The leading 0 makes each column's text span m_valueStart[at] to m_valueStart[at + 1]. Each
    // line then adds one end offset per column, so two lines of 3 columns give 7 entries.
    m_valueStart.push_back(0);
}

void VisitLineStore::append(const VisitLine &line)
{
    // The lines come provider by provider: a new provider is one other than the last.
    if (m_providers.empty() || m_providers.back().addrId != line.addrId || m_providers.back().sigName != line.sigName)
        m_providers.push_back({line.addrId, line.sigName});

    Line compact;
    compact.provider = std::uint32_t(m_providers.size() - 1);
    compact.flags = std::uint8_t((line.billed ? kBilled : 0) | (line.rendered ? kRendered : 0));
    compact.medicaid = std::uint8_t(line.medicaid);
    // This points at the last offset already stored, the end of the line before, which is this
    // line's first start.
    compact.firstValue = std::uint32_t(m_valueStart.size() - 1);
    const int columns = static_cast<int>(m_columnNames.size());
    for (int c = 0; c < columns; ++c) {
        // Missing values are stored as empty texts, and values beyond the column names are
        // dropped.
        if (c < line.values.size())
            m_text += line.values.at(c);
        // Offsets are 32-bit, so a text buffer longer than the largest uint32 throws.
        if (std::size_t(m_text.size()) > std::numeric_limits<std::uint32_t>::max())
            throw BresolanError(QStringLiteral("The visit list is too large to show"));
        m_valueStart.push_back(std::uint32_t(m_text.size()));
    }
    m_lines.push_back(compact);

    if (line.billed) {
        ++m_counts.totalBilled;
        // A bool adds 1 or 0.
        m_counts.mcBilled += line.isMedicaid();
    }
    if (line.rendered) {
        ++m_counts.totalRender;
        m_counts.mcRender += line.isMedicaid();
    }
}

qint32 VisitLineStore::addrId(int line) const
{
    return m_providers[m_lines[std::size_t(line)].provider].addrId;
}

const QString &VisitLineStore::sigName(int line) const
{
    return m_providers[m_lines[std::size_t(line)].provider].sigName;
}

QString VisitLineStore::value(int line, int column) const
{
    const std::size_t at = m_lines[std::size_t(line)].firstValue + std::size_t(column);
    // The length is the difference of two neighbouring offsets; nothing checks `line` or `column`,
    // so both must be in range.
    return m_text.mid(m_valueStart[at], m_valueStart[at + 1] - m_valueStart[at]);
}

VisitLine VisitLineStore::line(int line) const
{
    VisitLine result;
    result.addrId = addrId(line);
    result.sigName = sigName(line);
    result.billed = billed(line);
    result.rendered = rendered(line);
    result.medicaid = medicaid(line);
    for (int c = 0; c < m_columnNames.size(); ++c)
        result.values.append(value(line, c));
    return result;
}

} // namespace bresolan
