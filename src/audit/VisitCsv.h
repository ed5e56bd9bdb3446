#pragma once
// A visit list as comma-separated text, in the grid's export conventions (every field quoted,
// quotes doubled, CR LF, the system's encoding without a byte-order mark): the header line
// "Prov ID", "Provider Name", "Billed", "Rendered", "Medicaid" and the archive's column names,
// then one line per visit. Written in pieces to a byte sink as the lines arrive.

#include "audit/VisitLine.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringEncoder>
#include <QStringList>

#include <functional>

namespace bresolan {

class VisitCsvWriter
{
public:
    using Sink = std::function<void(QByteArrayView)>;

    // Writes the header line (through to the sink at the first flush).
    VisitCsvWriter(Sink sink, const QStringList &columnNames);
    VisitCsvWriter(const VisitCsvWriter &) = delete;
    VisitCsvWriter &operator=(const VisitCsvWriter &) = delete;

    void add(const VisitLine &line);
    // Hands everything added so far to the sink; call once at the end.
    void flush();

    static QStringList headerFields(const QStringList &columnNames);
    static QStringList lineFields(const VisitLine &line);

private:
    void append(const QStringList &fields);
    void appendEncoded(); // m_line to the buffer, flushed when it is large

    Sink m_sink;
    QStringEncoder m_encoder;
    QString m_line; // the line being built, kept for its capacity
    QByteArray m_buffer;
};

} // namespace bresolan
