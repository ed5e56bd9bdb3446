/*
 * Turns the bytes of a .xls file back into content. workbookStreamOf uses libgsf to take the
 * single Workbook stream out of the compound document, and readWorkbookStream walks its records
 * and hands them to StreamReading. StreamReading reads the records once, in order: BOF records go
 * to beginPart, globals records to globalsRecord and worksheet records to sheetRecord. Fonts, cell
 * formats and the palette collect in a Resolver, the string table's pieces in m_sst, and cells in
 * m_placed. Only after the last record does resolveCells decode the strings and formats and key
 * each cell by (row, column). Bytes checks every fixed-offset read against its record's length.
 */
#include "xls/WorkbookReader.h"

#include <cstring>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>

#include "base/LittleEndian.h"
#include "xls/GlobalsRecords.h"
#include "xls/GsfHandle.h"
#include "xls/Palette.h"
#include "xls/RecordWalker.h"
#include "xls/SheetRecords.h"

namespace bresolan::xls {

namespace {

// LABEL and RK record ids, which sheetRecord matches alongside the RecordId cases.
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kRk = 0x027E;

// Little-endian reads inside one record's data; a read past its end is a ReadError.
class Bytes
{
public:
    // m_what names the record in the error message, and only the pointer is stored, so the text it
    // points to must outlive the Bytes.
    Bytes(std::span<const std::uint8_t> data, const char *what) : m_data(data), m_what(what) {}
    void need(std::size_t at, std::size_t count) const
    {
        // This is two comparisons rather than at + count, so the sum cannot wrap: with size 20, at
        // 10 and count SIZE_MAX, a plain sum test would pass.
        if (at > m_data.size() || count > m_data.size() - at)
            throw ReadError(std::string(m_what) + " record is too short");
    }
    std::uint8_t u8(std::size_t at) const { need(at, 1); return m_data[at]; }
    std::uint16_t u16(std::size_t at) const { need(at, 2); return std::uint16_t(littleEndian(m_data.data() + at, 2)); }
    std::uint32_t u32(std::size_t at) const { need(at, 4); return littleEndian(m_data.data() + at, 4); }
    std::size_t size() const { return m_data.size(); }

private:
    std::span<const std::uint8_t> m_data;
    const char *m_what;
};

// Reads count characters from offset at, each either one byte widened to a UTF-16 unit or one
// UTF-16LE unit. The whole span is checked first: 3 two-byte characters need 6 bytes, and a short
// record fails before any character is read.
std::u16string characters(const Bytes &bytes, std::size_t at, std::size_t count, bool twoByte)
{
    bytes.need(at, count * (twoByte ? 2 : 1));
    std::u16string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        text += twoByte ? char16_t(bytes.u16(at + 2 * i)) : char16_t(bytes.u8(at + i));
    return text;
}

// A string with a one-byte count (font and sheet names).
std::u16string shortString(const Bytes &bytes, std::size_t at)
{
    // The layout is a count byte, an option byte, and then the characters at +2. Any option bit
    // other than bit 0 is refused.
    const std::size_t count = bytes.u8(at);
    const std::uint8_t option = bytes.u8(at + 1);
    if (option & ~1u)
        throw ReadError("a name has options this writer never sets");
    return characters(bytes, at + 2, count, option & 1);
}

// The string table: SST's data and its CONTINUE records, where a string's characters may go on
// in the next record after an option byte of their own.
std::vector<std::u16string> sharedStrings(const std::vector<std::span<const std::uint8_t>> &parts)
{
    // The first part's data begins with two 32-bit counts, so reading starts at 8. Only the second
    // count, at offset 4, the number of strings, is used.
    std::size_t part = 0, at = 8;
    // This is rebuilt on each use because part changes as the reading crosses into CONTINUE
    // records.
    const auto current = [&]() -> Bytes { return Bytes(parts[part], "SST"); };
    // Running out of parts in the middle of a string is an error; otherwise reading resumes at the
    // next part's first byte.
    const auto nextPart = [&] {
        if (++part >= parts.size())
            throw ReadError("the string table ends inside a string");
        at = 0;
    };
    // Bounding the count by the number of cells keeps reserve from asking for a huge allocation
    // when the count field is corrupt.
    const std::uint32_t unique = current().u32(4);
    if (unique > kMaxRows * kMaxColumns)
        throw ReadError("the string table holds more strings than a worksheet has cells");
    std::vector<std::u16string> strings;
    strings.reserve(unique);
    for (std::uint32_t i = 0; i < unique; ++i) {
        // A string's count and option always start within one part: when the current part is used
        // up exactly, the next string begins in the next part. A header split across parts fails
        // in the reads below.
        if (at >= parts[part].size())
            nextPart();
        const std::size_t count = current().u16(at);
        std::uint8_t option = current().u8(at + 2);
        if (option & ~1u)
            throw ReadError("a string of the string table has rich text or extra data");
        at += 3;
        std::u16string text;
        // A string's characters may go on in later parts. Each continuation starts with its own
        // option byte, so the width can change in the middle of a string, for example one-byte
        // characters going on as two-byte ones.
        while (text.size() < count) {
            if (at >= parts[part].size()) {
                nextPart();
                option = current().u8(0);
                if (option & ~1u)
                    throw ReadError("a string of the string table goes on with options this writer never sets");
                at = 1;
            }
            const std::size_t width = (option & 1) ? 2 : 1;
            // Only whole characters are taken from this part. With 5 bytes left at width 2, take
            // is 2, and the byte left over gives take 0 on the next pass, which is refused.
            const std::size_t take = std::min(count - text.size(), (parts[part].size() - at) / width);
            if (take == 0)
                throw ReadError("a character of the string table is split between records");
            text += characters(current(), at, take, option & 1);
            at += take * width;
        }
        strings.push_back(std::move(text));
    }
    // Every part must be used up exactly. Trailing bytes, or a CONTINUE part no string reached,
    // are refused. An SST of just its 8 count bytes holding zero strings passes.
    if (part + 1 != parts.size() || at != parts[part].size())
        throw ReadError("the string table holds more than its strings");
    return strings;
}

// The fields of one FONT record that take part in the comparison; colour is a palette index,
// resolved later by Resolver.
struct Font
{
    std::u16string name;
    std::uint16_t twips = 0, colour = 0;
    bool bold = false, italic = false, underline = false, strikeOut = false;
};

// The raw fields of one XF record, kept as they are until Resolver::format splits them into border
// and fill parts.
struct Xf
{
    std::uint16_t font = 0, numberFormat = 0, protection = 0;
    std::uint8_t align = 0;
    std::uint32_t lines = 0, coloursAndFill = 0;
    std::uint16_t fillColours = 0;
};

// The fields read are: height in twips at 0, flags at 2 (0x02 italic, 0x08 strike-out), colour
// index at 4, weight at 6, escapement at 8, underline at 10, and the name at 14. Bytes 11 to 13
// are not read.
Font fontOf(const Bytes &b)
{
    Font font;
    font.twips = b.u16(0);
    const std::uint16_t flags = b.u16(2);
    font.italic = flags & 0x02;
    font.strikeOut = flags & 0x08;
    font.colour = b.u16(4);
    // Any weight of 700 or more counts as bold, so 700 and 900 read the same.
    font.bold = b.u16(6) >= 700;
    if (b.u16(8) != 0)
        throw ReadError("a font is set as super- or subscript");
    font.underline = b.u8(10) != 0;
    font.name = shortString(b, 14);
    return font;
}

// The fields are font at 0, number format at 2, protection at 4 and alignment at 6. Nonzero bytes
// at 7 or 8 are refused, byte 9 is skipped, and the border and fill words follow from 10.
Xf xfOf(const Bytes &b)
{
    Xf xf;
    xf.font = b.u16(0);
    xf.numberFormat = b.u16(2);
    xf.protection = b.u16(4);
    xf.align = b.u8(6);
    if (b.u8(7) != 0 || b.u8(8) != 0)
        throw ReadError("a cell format turns or indents its text");
    xf.lines = b.u32(10);
    xf.coloursAndFill = b.u32(14);
    xf.fillColours = b.u16(18);
    return xf;
}

// When bit 1 is set, the upper 30 bits are a signed integer, recovered by an arithmetic shift: rk
// 14 gives 3. Otherwise they are the top 30 bits of a double whose low 34 bits are zero:
// 0x3FF00000 gives 1.0. Bit 0 divides by 100, so 0x3FF00001 gives 0.01 and 15 gives 0.03.
double rkValue(std::uint32_t rk)
{
    double value;
    if (rk & 2) {
        value = double(std::int32_t(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// Gathers the globals' fonts, formats and palette while the records are read, then turns an XF
// index into the ShownFormat a cell is compared by. The palette starts as the standard colours, so
// a workbook without a PALETTE record still resolves.
class Resolver
{
public:
    std::vector<Font> fonts;
    std::vector<Xf> xfs;
    std::array<Rgb, kPaletteSize> palette = Palette::standardColours();

    // Palette indexes count from kFirstPaletteIndex, so that index maps to palette[0]; anything
    // outside the kPaletteSize entries resolves to no colour.
    std::optional<Rgb> colour(std::uint32_t index) const
    {
        if (index >= kFirstPaletteIndex && index < kFirstPaletteIndex + kPaletteSize)
            return palette[index - kFirstPaletteIndex];
        return std::nullopt; // the system's window text or background colour, or automatic
    }

    ShownFormat format(std::uint16_t xfIndex) const
    {
        if (xfIndex >= xfs.size())
            throw ReadError("a cell names a format the workbook does not have");
        const Xf &xf = xfs[xfIndex];
        // FONT index 4 is never written: the fourth record is index 5.
        const std::size_t fontPosition = xf.font < 4 ? xf.font : std::size_t(xf.font) - 1;
        // For example, font index 5 reads fonts[4] and index 3 reads fonts[3], while index 4
        // itself is refused.
        if (xf.font == 4 || fontPosition >= fonts.size())
            throw ReadError("a cell format names a font the workbook does not have");
        const Font &font = fonts[fontPosition];
        ShownFormat shown;
        shown.fontName = font.name;
        shown.fontTwips = font.twips;
        shown.bold = font.bold;
        shown.italic = font.italic;
        shown.underline = font.underline;
        shown.strikeOut = font.strikeOut;
        shown.fontColour = colour(font.colour);
        shown.align = xf.align;
        shown.numberFormat = xf.numberFormat;
        shown.hidden = xf.protection & 0x0002;
        // The low 16 bits of lines hold the 4-bit line styles for left, right, top and bottom; its
        // bits 16 and 23 start the left and right 7-bit colour indexes. The top and bottom colours
        // are the low 14 bits of coloursAndFill.
        const std::uint32_t styles[4] = {xf.lines & 0xF, (xf.lines >> 4) & 0xF, (xf.lines >> 8) & 0xF, (xf.lines >> 12) & 0xF};
        const std::uint32_t colours[4] = {(xf.lines >> 16) & 0x7F, (xf.lines >> 23) & 0x7F, xf.coloursAndFill & 0x7F,
                                          (xf.coloursAndFill >> 7) & 0x7F};
        for (int side = 0; side < 4; ++side) {
            shown.borderStyle[side] = std::uint8_t(styles[side]);
            // A side's colour is resolved only when that side has a line, so a colour index on an
            // undrawn side does not make two formats differ.
            if (styles[side])
                shown.borderColour[side] = colour(colours[side]);
        }
        // The pattern is the top 6 bits of coloursAndFill. The fill colour, likewise resolved only
        // when there is a pattern, is the low 7 bits of fillColours.
        shown.fillPattern = std::uint8_t(xf.coloursAndFill >> 26);
        if (shown.fillPattern)
            shown.fillColour = colour(xf.fillColours & 0x7F);
        return shown;
    }
};

} // namespace

std::vector<std::uint8_t> workbookStreamOf(std::span<const std::uint8_t> file, std::size_t maxBytes)
{
    initialiseGsf();
    // With FALSE, libgsf does not free the bytes it reads in place, so file must outlive input and
    // everything opened from it.
    GsfHandle<GsfInput> input(gsf_input_memory_new(file.data(), gsf_off_t(file.size()), FALSE));
    if (!input)
        throw ReadError("it cannot be read");
    GError *error = nullptr;
    GsfHandle<GsfInfile> root(gsf_infile_msole_new(input.get(), &error));
    // The GError is only freed; the message given is ReadError's own.
    if (error)
        g_error_free(error);
    if (!root)
        throw ReadError("it is not a compound document");
    // The root storage must hold exactly one child, and that child must be named Workbook.
    if (gsf_infile_num_children(root.get()) != 1)
        throw ReadError("its compound document holds other streams beside the workbook");
    GsfHandle<GsfInput> stream(gsf_infile_child_by_name(root.get(), "Workbook"));
    if (!stream)
        throw ReadError("its compound document has no Workbook stream");
    const gsf_off_t size = gsf_input_size(stream.get());
    // maxBytes bounds the allocation below; a negative size is refused as well.
    if (size < 0 || std::uint64_t(size) > maxBytes)
        throw ReadError("its Workbook stream is larger than a workbook of the grid can be");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // An empty stream skips the read and yields an empty vector.
    if (size > 0 && !gsf_input_read(stream.get(), std::size_t(size), bytes.data()))
        throw ReadError("its Workbook stream cannot be read");
    return bytes;
}

namespace {

// One pass over the records of a walked Workbook stream: the globals give the fonts, cell formats,
// palette, sheet name and string table; the worksheet's cells are placed as they come, and get
// their texts and formats once every record is read.
class StreamReading
{
public:
    // Only a view of the stream is kept, and every record's span points into it, so the stream
    // must outlive read.
    explicit StreamReading(std::span<const std::uint8_t> stream) : m_stream(stream) {}

    ReadWorkbook read(const WalkResult &walk)
    {
        for (const RecordInfo &record : walk.records) {
            const Bytes b(recordData(m_stream, record), "a");
            const std::span<const std::uint8_t> data = recordData(m_stream, record);
            // Any record other than CONTINUE ends the string table, so a CONTINUE that follows
            // anything else is refused in globalsRecord.
            if (m_inSst && record.id != RecordId::Continue)
                m_inSst = false;
            if (record.id == RecordId::Bof)
                beginPart(record, b, data);
            else if (!m_inSheet)
                globalsRecord(record, b, data);
            else
                sheetRecord(record, b, data);
        }
        // These counts are checked only after every record: exactly one BOUNDSHEET and exactly two
        // BOFs. A stream with no BOUNDSHEET, or no worksheet BOF, fails here.
        if (m_sheets != 1 || m_substreams != 2)
            throw ReadError("the workbook does not hold exactly one worksheet");
        // Strings and formats are looked up only now, once the globals' tables are complete.
        resolveCells();
        return std::move(m_book);
    }

private:
    // A cell as read, before its text and format are resolved; stringIndex is set only for
    // LABELSST cells.
    struct Placed
    {
        std::uint16_t row, column, xf;
        ShownCell cell;
        std::optional<std::uint32_t> stringIndex;
    };

    void place(std::uint16_t row, std::uint16_t column, std::uint16_t xf, ShownCell cell,
               std::optional<std::uint32_t> stringIndex = std::nullopt)
    {
        // Capping the number of cells read bounds memory when a stream repeats cells; duplicate
        // positions are caught later, in resolveCells.
        if (m_placed.size() >= kMaxRows * kMaxColumns)
            throw ReadError("the worksheet holds more cells than a worksheet can");
        m_placed.push_back({row, column, xf, std::move(cell), stringIndex});
    }

    // A BOF: the globals first, then the one worksheet.
    void beginPart(const RecordInfo &record, const Bytes &b, std::span<const std::uint8_t> data)
    {
        // The first BOF starts the globals and the second the worksheet. The BOF record itself is
        // kept with its part's other records, so its fields take part in a comparison.
        if (++m_substreams > 2)
            throw ReadError("the workbook has more than one worksheet");
        m_inSheet = m_substreams == 2;
        if (m_inSheet && b.u16(2) != std::uint16_t(Substream::Worksheet))
            throw ReadError("the workbook's second part is not a worksheet");
        (m_inSheet ? m_book.otherSheet : m_book.otherGlobals).push_back({record.id, {data.begin(), data.end()}});
    }

    void globalsRecord(const RecordInfo &record, const Bytes &b, std::span<const std::uint8_t> data)
    {
        switch (record.id) {
        case RecordId::Font: m_resolver.fonts.push_back(fontOf(b)); return;
        case RecordId::Xf: m_resolver.xfs.push_back(xfOf(b)); return;
        case RecordId::Palette: {
            // PALETTE holds a count and then 4-byte entries of red, green, blue and an unread
            // fourth byte. Only a full palette is accepted, and it replaces the standard colours
            // entry by entry.
            const std::uint16_t count = b.u16(0);
            if (count != kPaletteSize)
                throw ReadError("the palette does not hold 56 colours");
            for (std::size_t i = 0; i < kPaletteSize; ++i)
                m_resolver.palette[i] = Rgb{b.u8(2 + 4 * i), b.u8(3 + 4 * i), b.u8(4 + 4 * i)};
            return;
        }
        case RecordId::BoundSheet:
            if (++m_sheets > 1)
                throw ReadError("the workbook has more than one worksheet");
            // Bytes 0 to 3, the sheet's stream offset, are not kept. Byte 4 (visibility) and byte
            // 5 (sheet type) must both be zero.
            if (b.u8(4) != 0 || b.u8(5) != 0)
                throw ReadError("the worksheet is hidden or not a worksheet");
            m_book.sheetName = shortString(b, 6);
            return;
        // SST starts a fresh list of parts, which the CONTINUE records that follow add to.
        case RecordId::Sst: m_sst = {data}; m_inSst = true; return;
        case RecordId::Continue:
            if (!m_inSst)
                throw ReadError("a CONTINUE record follows no string table");
            m_sst.push_back(data);
            return;
        // EXTSST, the string table's index, is dropped rather than kept with the other records.
        case RecordId::ExtSst: return;
        default: m_book.otherGlobals.push_back({record.id, {data.begin(), data.end()}}); return;
        }
    }

    void sheetRecord(const RecordInfo &record, const Bytes &b, std::span<const std::uint8_t> data)
    {
        switch (record.id) {
        case RecordId::LabelSst:
            // LABELSST holds the string index as a 32-bit value at 6; the text is filled in by
            // resolveCells.
            place(b.u16(0), b.u16(2), b.u16(4), ShownCell{ShownCell::Kind::Text, {}, 0, 0, {}}, b.u32(6));
            break;
        // LABEL holds its count at 6, its option at 8 and its characters from 9. Its text is
        // stored directly, so it reads the same as a LABELSST cell with the same text.
        case kLabel: {
            ShownCell cell{ShownCell::Kind::Text, {}, 0, 0, {}};
            const std::uint8_t option = b.u8(8);
            if (option & ~1u)
                throw ReadError("a text cell has options this writer never sets");
            cell.text = characters(b, 9, b.u16(6), option & 1);
            place(b.u16(0), b.u16(2), b.u16(4), std::move(cell));
            break;
        }
        case RecordId::Number: {
            ShownCell cell{ShownCell::Kind::Number, {}, 0, 0, {}};
            // The double at offset 6 is checked for length and then copied as its raw 8 bytes.
            b.need(6, 8);
            std::memcpy(&cell.number, data.data() + 6, 8);
            place(b.u16(0), b.u16(2), b.u16(4), cell);
            break;
        }
        case kRk:
            place(b.u16(0), b.u16(2), b.u16(4), ShownCell{ShownCell::Kind::Number, {}, rkValue(b.u32(6)), 0, {}});
            break;
        case RecordId::BoolErr:
            place(b.u16(0), b.u16(2), b.u16(4),
                  ShownCell{b.u8(7) ? ShownCell::Kind::Error : ShownCell::Kind::Boolean, {}, 0, b.u8(6), {}});
            break;
        case RecordId::Blank:
            place(b.u16(0), b.u16(2), b.u16(4), ShownCell{});
            break;
        case RecordId::MulBlank: placeBlanks(b); break;
        default: m_book.otherSheet.push_back({record.id, {data.begin(), data.end()}}); break;
        }
    }

    // MULBLANK is row, first column, one XF per cell, and then the last column in the final two
    // bytes, so the number of cells is (size - 6) / 2. A 10-byte record holds 2 cells, and its
    // last column must be first + 1.
    void placeBlanks(const Bytes &b)
    {
        if (b.size() < 6 || b.size() % 2)
            throw ReadError("a MULBLANK record is malformed");
        const std::uint16_t row = b.u16(0), first = b.u16(2);
        const std::size_t count = (b.size() - 6) / 2;
        if (b.u16(b.size() - 2) != first + count - 1)
            throw ReadError("a MULBLANK record is malformed");
        for (std::size_t i = 0; i < count; ++i)
            place(row, std::uint16_t(first + i), b.u16(4 + 2 * i), ShownCell{});
    }

    // Each placed cell's shared string and format, each cell once.
    void resolveCells()
    {
        // Without an SST there are no strings, so any LABELSST cell then fails below.
        const std::vector<std::u16string> strings = m_sst.empty() ? std::vector<std::u16string>() : sharedStrings(m_sst);
        for (Placed &p : m_placed) {
            if (p.stringIndex) {
                if (*p.stringIndex >= strings.size())
                    throw ReadError("a cell names a string the string table does not have");
                p.cell.text = strings[*p.stringIndex];
            }
            // The range is checked here, for cells of every kind, rather than when each record is
            // read.
            if (p.row >= kMaxRows || p.column >= kMaxColumns)
                throw ReadError("a cell lies outside a worksheet");
            p.cell.format = m_resolver.format(p.xf);
            // emplace keeps the cell already at a position, so a second cell at the same (row,
            // column) is refused rather than overwriting the first.
            if (!m_book.cells.emplace(std::make_pair(p.row, p.column), std::move(p.cell)).second)
                throw ReadError("cell " + cellName(p.row, p.column) + " is written twice");
        }
    }

    std::span<const std::uint8_t> m_stream;
    ReadWorkbook m_book;
    Resolver m_resolver;
    std::vector<std::span<const std::uint8_t>> m_sst;
    bool m_inSst = false;
    int m_substreams = 0, m_sheets = 0;
    bool m_inSheet = false;
    std::vector<Placed> m_placed;
};

} // namespace

ReadWorkbook readWorkbookStream(std::span<const std::uint8_t> stream)
{
    // walkRecords splits the stream into records; any problem it reports becomes a ReadError
    // carrying its text.
    const WalkResult walk = walkRecords(stream);
    if (!walk.ok())
        throw ReadError("its Workbook stream is malformed: " + walk.problem);
    return StreamReading(stream).read(walk);
}

std::string cellName(std::uint16_t row, std::uint16_t column)
{
    std::string letters;
    // The letters are bijective base 26: column 0 is A, column 25 is Z, and column 27 gives c =
    // 28, then 'B', then c = 1 and 'A', so AB. Rows count from 1, so (2, 1) is B3.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

} // namespace bresolan::xls
