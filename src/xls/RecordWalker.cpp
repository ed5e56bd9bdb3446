/*
 * Reads the stream in one pass, checking each header against the bytes left before storing a
 * RecordInfo, while BOF and EOF move a depth count so that after the first record only a BOF may
 * start at depth zero. A second pass takes each BOUNDSHEET's sheet offset and looks it up in the
 * stored list through bofTypeAt. The first failure sets problem and returns at once, so records
 * holds what was read up to that point.
 */
#include "xls/RecordWalker.h"

#include <algorithm>

#include "base/LittleEndian.h"
#include "xls/Record.h"

namespace bresolan::xls {

namespace {

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kGlobalsType = 0x0005;
constexpr std::uint16_t kWorksheetType = 0x0010;

std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(littleEndian(bytes.data() + at, 2));
}

std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return littleEndian(bytes.data() + at, 4);
}

// Digits are inserted at the front, most significant last to be added; 0 gives "0x0" and 255 gives
// "0xFF".
std::string hex(std::size_t value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return "0x" + text;
}

// BOF type of the record at this offset, or 0 when no BOF starts there.
std::uint16_t bofTypeAt(std::span<const std::uint8_t> stream, const std::vector<RecordInfo> &records,
                        std::size_t offset)
{
    // The walk appends records in stream order, so the list is sorted by offset; an exact offset
    // match is required, so an offset into the middle of a record gives 0.
    const auto found = std::lower_bound(records.begin(), records.end(), offset,
                                        [](const RecordInfo &r, std::size_t at) { return r.offset < at; });
    if (found == records.end() || found->offset != offset || found->id != kBof || found->length < 4)
        return 0;
    // The BOF type is the second u16 of its data; the length check above keeps both bytes inside a
    // record whose span was already checked.
    return readU16(stream, offset + kRecordHeaderSize + 2);
}

} // namespace

std::span<const std::uint8_t> recordData(std::span<const std::uint8_t> stream, const RecordInfo &record)
{
    // The offset and length are valid only for the stream the record was walked from.
    return stream.subspan(record.offset + kRecordHeaderSize, record.length);
}

WalkResult walkRecords(std::span<const std::uint8_t> stream)
{
    WalkResult result;
    int depth = 0;
    std::size_t at = 0;
    while (at < stream.size()) {
        // Subtracting from the size, rather than adding to at, cannot overflow.
        if (stream.size() - at < kRecordHeaderSize) {
            result.problem = "truncated record header at " + hex(at);
            return result;
        }
        const RecordInfo record{at, readU16(stream, at), readU16(stream, at + 2)};
        if (record.length > kMaxRecordData) {
            result.problem = "record " + hex(record.id) + " at " + hex(at) + " is longer than a record may be";
            return result;
        }
        // The header check above ensures at + 4 <= size, so this subtraction cannot wrap; with 10
        // bytes after the header and a length of 12 the record is rejected.
        if (stream.size() - at - kRecordHeaderSize < record.length) {
            result.problem = "record " + hex(record.id) + " at " + hex(at) + " runs past the end of the stream";
            return result;
        }
        // At least four data bytes are required so the type at offset 6 is read from inside this
        // record.
        if (at == 0 && (record.id != kBof || record.length < 4 || readU16(stream, at + 6) != kGlobalsType)) {
            result.problem = "the stream does not start with the BOF of the workbook globals";
            return result;
        }
        // Depth returns to zero only after an EOF closes the outermost substream, so this also
        // rejects an EOF there and depth never goes negative.
        if (depth == 0 && at != 0 && record.id != kBof) {
            result.problem = "record " + hex(record.id) + " at " + hex(at) + " lies outside any substream";
            return result;
        }
        if (record.id == kBof)
            ++depth;
        if (record.id == kEof)
            --depth;
        result.records.push_back(record);
        at += kRecordHeaderSize + record.length;
    }
    // Possible only for a stream of zero bytes, since the loop otherwise stores a record or
    // returns.
    if (result.records.empty()) {
        result.problem = "empty stream";
        return result;
    }
    if (depth != 0) {
        result.problem = "a substream has no EOF";
        return result;
    }

    for (const RecordInfo &record : result.records) {
        if (record.id != kBoundSheet)
            continue;
        if (record.length < 8) {
            result.problem = "BOUNDSHEET at " + hex(record.offset) + " is too short";
            return result;
        }
        // The first four data bytes are the absolute stream offset of the sheet's BOF; the length
        // check above ensures they lie inside the record.
        const std::uint32_t sheetOffset = readU32(stream, record.offset + kRecordHeaderSize);
        if (bofTypeAt(stream, result.records, sheetOffset) != kWorksheetType) {
            result.problem = "BOUNDSHEET at " + hex(record.offset) + " points at " + hex(sheetOffset)
                             + ", where no worksheet BOF starts";
            return result;
        }
    }
    return result;
}

} // namespace bresolan::xls
