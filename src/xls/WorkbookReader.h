#pragma once
// Reads back a workbook of the kind this writer makes: the compound document's one Workbook
// stream (through libgsf), and in it the cells of the one worksheet with the look each cell
// shows (font, fill, alignment, border lines, colours resolved through the palette). What the
// file says is kept as content, not as layout: two workbooks that show the same cells with the
// same look read the same, whatever their string and format tables' order or their container.
//
// The file is input from anywhere: every length is checked against the bytes given, and a
// record of a kind this writer never writes is kept (by id and data) so that a comparison sees
// it, rather than skipped.

#include "base/BresolanError.h"
#include "xls/Sheet.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace bresolan::xls {

class ReadError : public BresolanError
{
public:
    explicit ReadError(const std::string &what) : BresolanError(QString::fromStdString(what)) {}
};

// What a cell shows of its format. Colours are resolved: none means the application's default.
struct ShownFormat
{
    std::u16string fontName;
    std::uint16_t fontTwips = 0;
    bool bold = false, italic = false, underline = false, strikeOut = false;
    std::optional<Rgb> fontColour;
    std::uint8_t align = 0;             // 0 general, 1 left, 2 centre, 3 right, ...
    std::uint8_t borderStyle[4] = {};   // left, right, top, bottom (0: none)
    std::optional<Rgb> borderColour[4]; // of the lines drawn
    std::uint8_t fillPattern = 0;       // 0: none, 1: solid
    std::optional<Rgb> fillColour;      // of a solid fill
    std::uint16_t numberFormat = 0;     // 0: General
    bool hidden = false;                // the formula-hiding and locking bits, as written
    friend bool operator==(const ShownFormat &, const ShownFormat &) = default;
};

struct ShownCell
{
    enum class Kind { Text, Number, Error, Boolean, Blank };
    Kind kind = Kind::Blank;
    std::u16string text;
    double number = 0;
    std::uint8_t code = 0; // of an error or a boolean
    ShownFormat format;
    friend bool operator==(const ShownCell &, const ShownCell &) = default;
};

struct ReadWorkbook
{
    std::u16string sheetName;
    std::map<std::pair<std::uint16_t, std::uint16_t>, ShownCell> cells; // by (row, column)
    // Every other record of the globals and of the worksheet, in order, by id and data;
    // the string table's index (EXTSST) and the sheet's stream offset are left out.
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> otherGlobals, otherSheet;
};

// The Workbook stream of a compound document; throws ReadError (not a compound document, no
// such stream, other streams beside it, larger than `maxBytes`).
std::vector<std::uint8_t> workbookStreamOf(std::span<const std::uint8_t> file, std::size_t maxBytes);

// The stream's content; throws ReadError naming what is malformed.
ReadWorkbook readWorkbookStream(std::span<const std::uint8_t> stream);

// "B3": the cell's name as a spreadsheet shows it.
std::string cellName(std::uint16_t row, std::uint16_t column);

} // namespace bresolan::xls
