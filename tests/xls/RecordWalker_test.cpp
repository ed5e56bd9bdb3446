// The record walker accepts what the writer makes and reports, never crashes on, broken streams.

#include <gtest/gtest.h>

#include "xls/RecordWalker.h"
#include "xls/WorkbookStream.h"

using namespace bresolan;

namespace bresolan::xls {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A small one-sheet workbook of two rows with text and number cells, built by the writer; each
// broken stream below is a patched copy of it.
Bytes smallStream()
{
    Sheet sheet;
    sheet.rows = {{Cell::makeText("Prov ID"), Cell::makeNumber(3)}, {Cell::makeText("12")}};
    return buildWorkbookStream(sheet);
}

// Writes the value little-endian, so 0x1234 stores 0x34 at `at` and then 0x12 at `at + 1`. The
// caller keeps `at + 1` inside the vector.
void putU16(Bytes &bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::size_t offsetOf(const Bytes &stream, std::uint16_t id)
{
    for (const RecordInfo &record : walkRecords(stream).records)
        if (record.id == id)
            return record.offset;
    // ADD_FAILURE marks the test failed without stopping it, and returning 0 lets the case still
    // run and report.
    ADD_FAILURE() << "no record " << id;
    return 0;
}

TEST(RecordWalker, AcceptsTheWritersStream)
{
    const Bytes stream = smallStream();
    const WalkResult walk = walkRecords(stream);
    EXPECT_TRUE(walk.ok()) << walk.problem;
    ASSERT_FALSE(walk.records.empty());
    EXPECT_EQ(walk.records.front().id, 0x0809);
    EXPECT_EQ(walk.records.back().id, 0x000A);
    // The last record is an EOF with a 4-byte header and no data, so it ends exactly at the
    // stream's end.
    EXPECT_EQ(walk.records.back().offset + 4, stream.size());
}

TEST(RecordWalker, ReportsBrokenStreams)
{
    const Bytes sound = smallStream();
    const std::size_t boundSheet = offsetOf(sound, 0x0085);

    struct Case { const char *what; Bytes stream; const char *problem; };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "empty stream"});
    // Cutting off two bytes leaves only half of the final EOF's header.
    cases.push_back({"cut inside a header", Bytes(sound.begin(), sound.end() - 2), "truncated record header"});

    Bytes longRecord = sound;
    putU16(longRecord, offsetOf(sound, 0x0031) + 2, 0xFFFF);
    cases.push_back({"record over the size limit", longRecord, "longer than a record may be"});

    Bytes pastEnd = sound;
    // The length field is the last two bytes of the stream, since the final EOF carries no data.
    putU16(pastEnd, pastEnd.size() - 2, 8);   // the final EOF claims data it has not
    cases.push_back({"record past the end", pastEnd, "runs past the end"});

    Bytes wrongOffset = sound;
    // Data starts 4 bytes into the record, so this raises the low byte of the worksheet offset by
    // 4; the offset then lands past the worksheet BOF instead of on it.
    wrongOffset[boundSheet + 4] += 4;
    cases.push_back({"BOUNDSHEET off by a record", wrongOffset, "no worksheet BOF"});

    // Dropping the last 4 bytes removes the final EOF, the one that closes the worksheet.
    Bytes noSheetEof(sound.begin(), sound.end() - 4);
    cases.push_back({"worksheet without EOF", noSheetEof, "has no EOF"});

    Bytes notBof = sound;
    putU16(notBof, 0, 0x0031);
    cases.push_back({"no BOF first", notBof, "does not start with the BOF"});

    for (const Case &c : cases) {
        const WalkResult walk = walkRecords(c.stream);
        // Only a part of the report is matched, so the wording around it may change.
        EXPECT_NE(walk.problem.find(c.problem), std::string::npos) << c.what << ": " << walk.problem;
    }
}

TEST(RecordWalker, EveryTruncationIsReportedNotRead)
{
    const Bytes sound = smallStream();
    // Every proper prefix, from the empty one up to one byte short, must be refused.
    for (std::size_t length = 0; length < sound.size(); ++length) {
        const Bytes cut(sound.begin(), sound.begin() + length);
        EXPECT_FALSE(walkRecords(cut).ok()) << length;
    }
}

} // namespace
} // namespace xls
