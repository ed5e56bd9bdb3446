/*
 * Writes the worksheet substream's records in a fixed order: BOF and the default row, sheet and
 * column settings, one COLINFO per column that has a width, the used range, then the cells, then
 * WINDOW2 and EOF. The cells go out in blocks of up to 32 rows, with the ROW records of a block
 * written before that block's cells. writeCells finds rows and blocks by scanning for changes in
 * row number, so it relies on grid.cells being ordered by row and, within a row, by column.
 */
#include "xls/WorksheetSubstream.h"

#include <algorithm>
#include <cmath>

#include "xls/GlobalsRecords.h"
#include "xls/SheetRecords.h"

namespace bresolan::xls {

namespace {

// Rows are written in blocks: the ROW records of up to 32 rows, then those rows' cells.
constexpr std::uint16_t kRowsPerBlock = 32;

using CellIt = std::vector<PlacedCell>::const_iterator;

void writeColumnWidths(RecordWriter &out, const std::vector<double> &widths)
{
    // Widths past the last column a worksheet has are ignored.
    const std::size_t count = std::min(widths.size(), kMaxColumns);
    for (std::size_t c = 0; c < count; ++c) {
        if (std::isnan(widths[c]))
            continue;
        // For example, 2560.4 is written as 2560, -3 as 0, and 70000 as 65535.
        const double width = std::clamp(std::round(widths[c]), 0.0, 65535.0);
        out.write(colInfoRecord(static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(width)));
    }
}

// Writes the cells of one row; blank cells side by side share a MULBLANK record.
void writeRowCells(RecordWriter &out, CellIt begin, CellIt end)
{
    for (CellIt it = begin; it != end;) {
        const PlacedCell &cell = *it;
        switch (cell.kind) {
        case PlacedCell::Kind::Text:
            out.write(labelSstRecord(cell.row, cell.column, cell.xf, cell.stringIndex));
            ++it;
            break;
        case PlacedCell::Kind::Number:
            out.write(numberRecord(cell.row, cell.column, cell.xf, cell.number));
            ++it;
            break;
        case PlacedCell::Kind::NumberError:
            out.write(errorRecord(cell.row, cell.column, cell.xf, kNumError));
            ++it;
            break;
        case PlacedCell::Kind::Blank: {
            std::vector<std::uint16_t> xfs{cell.xf};
            CellIt next = it + 1;
            // Blanks join a run only while their columns follow on without a gap: columns 3, 4 and
            // 6 give a MULBLANK for 3 and 4, and a BLANK for 6.
            while (next != end && next->kind == PlacedCell::Kind::Blank
                   && next->column == cell.column + xfs.size()) {
                xfs.push_back(next->xf);
                ++next;
            }
            out.write(xfs.size() == 1 ? blankRecord(cell.row, cell.column, cell.xf)
                                      : mulBlankRecord(cell.row, cell.column, xfs));
            it = next;
            break;
        }
        }
    }
}

CellIt endOfRow(CellIt it, CellIt end)
{
    const std::uint16_t row = it->row;
    return std::find_if(it, end, [row](const PlacedCell &cell) { return cell.row != row; });
}

void writeCells(RecordWriter &out, const std::vector<PlacedCell> &cells)
{
    CellIt blockBegin = cells.begin();
    while (blockBegin != cells.end()) {
        // The block ends at the next multiple of 32 above its first row: a first row of 40 gives
        // 64, so rows 40 to 63 share a block.
        const std::uint32_t blockEndRow = (blockBegin->row / kRowsPerBlock + 1u) * kRowsPerBlock;
        const CellIt blockEnd = std::find_if(blockBegin, cells.end(),
                                             [blockEndRow](const PlacedCell &cell) { return cell.row >= blockEndRow; });
        for (CellIt row = blockBegin; row != blockEnd;) {
            const CellIt rowEnd = endOfRow(row, blockEnd);
            // Each ROW record gives the row's first column and one past its last column.
            out.write(rowRecord(row->row, row->column, static_cast<std::uint16_t>((rowEnd - 1)->column + 1)));
            row = rowEnd;
        }
        // The cells are written in a second pass, after all of the block's ROW records.
        for (CellIt row = blockBegin; row != blockEnd;) {
            const CellIt rowEnd = endOfRow(row, blockEnd);
            writeRowCells(out, row, rowEnd);
            row = rowEnd;
        }
        blockBegin = blockEnd;
    }
}

} // namespace

void writeWorksheetSubstream(RecordWriter &out, const std::vector<double> &columnWidths, const CellGrid &grid)
{
    out.write(bofRecord(Substream::Worksheet));
    out.write(defaultRowHeightRecord());
    out.write(wsBoolRecord());
    out.write(defColWidthRecord());
    writeColumnWidths(out, columnWidths);
    out.write(dimensionsRecord(grid.range));
    writeCells(out, grid.cells);
    out.write(window2Record());
    out.write(eofRecord());
}

} // namespace bresolan::xls
