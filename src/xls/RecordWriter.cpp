/*
 * RecordWriter frames each record as id, length and data in one buffer; ContinuedRecord collects
 * finished pieces, the first under its own id and later ones as CONTINUE records.
 */
#include "xls/RecordWriter.h"

#include "xls/WriteError.h"

#include <string>

namespace bresolan::xls {

void RecordWriter::write(std::uint16_t id, std::span<const std::uint8_t> data)
{
    // The check comes before any byte is appended, so a rejected record leaves the stream
    // unchanged.
    if (data.size() > kMaxRecordData)
        throw WriteError("BIFF record " + std::to_string(id) + " holds "
                                + std::to_string(data.size()) + " data bytes, more than a record may");
    m_stream.u16(id);
    m_stream.u16(static_cast<std::uint16_t>(data.size()));
    m_stream.bytes(data);
}

void RecordWriter::write(const std::vector<Record> &records)
{
    for (const Record &record : records)
        write(record);
}

void ContinuedRecord::continueHere()
{
    const std::uint16_t id = m_done.empty() ? m_id : kContinueRecordId;
    // Header plus data of each piece, so a first piece of 8224 bytes puts the next position at
    // 8228 + 4.
    m_finishedSize += kRecordHeaderSize + m_current.size();
    m_done.push_back(Record{id, m_current.take()});
    m_current = ByteBuffer{};
}

std::vector<Record> ContinuedRecord::finish()
{
    // Closes the piece being filled, whatever its size, before handing over every piece.
    continueHere();
    return std::move(m_done);
}

} // namespace bresolan::xls
