/*
 * Turns a grid snapshot into one xls worksheet: a header row of captions, one row per grid row,
 * and a footer row that holds only the column sums, as numbers. Every cell's format comes from
 * gridCellFormat, which shares one font derived from the snapshot's font and sets all four borders
 * in the grid-line colour. Only the fill and the alignment vary with the kind of row. The column
 * count is clipped to the format's maximum once, and that count drives the widths, header, body
 * and footer alike. A grid with too many rows is refused before any cell is built.
 */
#include "report/GridWorkbook.h"

#include "base/BresolanError.h"
#include "report/ExportNames.h"
#include "xls/SheetName.h"

#include <QColor>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace bresolan {

namespace {

xls::Rgb rgb(const QColor &colour)
{
    // QColor components run from 0 to 255, so each fits the byte without loss.
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue())};
}

xls::HAlign horizontal(Qt::Alignment alignment)
{
    // Only the horizontal bits count. Justified text, or a mix of horizontal flags, falls to
    // General.
    switch (alignment & Qt::AlignHorizontal_Mask) {
    case Qt::AlignLeft: return xls::HAlign::Left;
    case Qt::AlignRight: return xls::HAlign::Right;
    case Qt::AlignHCenter: return xls::HAlign::Centre;
    default: return xls::HAlign::General;
    }
}

xls::CellFont cellFont(const QFont &font, int screenDpi)
{
    xls::CellFont cell;
    cell.name = font.family().toStdString();
    // A font sized in pixels has no point size; the pixels are the screen's.
    cell.points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / std::max(1, screenDpi);
    cell.bold = font.bold();
    cell.italic = font.italic();
    cell.underline = font.underline();
    cell.strikeOut = font.strikeOut();
    // The text colour comes from the grid's look, not from the font, so every cell shares it.
    cell.colour = rgb(GridLook::text());
    return cell;
}

// The grid draws both grid lines around every cell, header and footer included.
xls::CellFormat gridCellFormat(const xls::CellFont &font, const QColor &fill, xls::HAlign align)
{
    xls::CellFormat format;
    format.font = font;
    format.fill = rgb(fill);
    format.align = align;
    format.borderLeft = format.borderRight = format.borderTop = format.borderBottom = true;
    format.borderColour = rgb(GridLook::gridLine());
    return format;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

int workbookColumnWidth(int pixels, int screenDpi)
{
    // At 120 dpi the ratio is 1.25, and 100 pixels give lround(100 × 36.6 ÷ 1.25) = 2928. At 72
    // dpi the ratio is clamped to 1, giving 3660.
    const double ratio = std::max(1.0, screenDpi / 96.0);
    return static_cast<int>(std::lround(pixels * 36.6 / ratio));
}

QString workbookSheetName(const QString &path)
{
    // The folder and extension are dropped first, so "C:\out\report.xls" offers "report" to the
    // sanitizer.
    return QString::fromStdString(xls::sanitizeSheetName(utf8(pathBaseName(path))));
}

xls::Sheet gridWorksheet(const GridSnapshot &snapshot, const QString &sheetName)
{
    // The body rows plus the header and footer must not exceed kMaxRows. The check runs before any
    // cell is built, so a refused grid costs nothing.
    const qsizetype sheetRows = snapshot.rows.size() + 2; // the header and the footer row too
    if (sheetRows > qsizetype(xls::kMaxRows)) {
        // A fixed English locale gives the numbers in the message the same grouping whatever the
        // user's locale is.
        const QLocale numbers(QLocale::English, QLocale::UnitedStates);
        throw BresolanError(QStringLiteral("The grid does not fit in an Excel 97-2003 workbook: it needs %1 rows with "
                                           "its header and footer, and a worksheet holds at most %2. Save it as "
                                           "comma-separated text (.csv) instead")
                                .arg(numbers.toString(sheetRows), numbers.toString(qsizetype(xls::kMaxRows))));
    }

    xls::Sheet sheet;
    sheet.name = utf8(sheetName);

    // Columns past the format's limit are dropped. The same count drives the widths, header, body
    // and footer, so every row has as many cells as the header.
    const qsizetype columnCount = std::min<qsizetype>(snapshot.columns.size(), xls::kMaxColumns);
    const xls::CellFont font = cellFont(snapshot.font, snapshot.screenDpi);

    std::vector<xls::Cell> header;
    for (qsizetype c = 0; c < columnCount; ++c) {
        const SnapshotColumn &column = snapshot.columns.at(c);
        sheet.columnWidths.push_back(workbookColumnWidth(column.width, snapshot.screenDpi));
        header.push_back(xls::Cell::makeText(
            utf8(column.caption), gridCellFormat(font, GridLook::headerBackground(), xls::HAlign::Centre)));
    }
    sheet.rows.push_back(std::move(header));

    for (const QList<SnapshotCell> &row : snapshot.rows) {
        std::vector<xls::Cell> cells;
        cells.reserve(static_cast<std::size_t>(columnCount));
        for (qsizetype c = 0; c < columnCount; ++c) {
            // value() gives a default cell for a row shorter than the columns, so short rows still
            // fill out with empty formatted cells.
            const SnapshotCell cell = row.value(c);
            const QColor fill = cell.band ? bandColour(*cell.band) : GridLook::contentBackground();
            const xls::CellFormat format = gridCellFormat(font, fill, horizontal(snapshot.columns.at(c).alignment));
            QString text = cell.text;
            // Carriage returns are removed, so a "\r\n" break inside a cell is kept as "\n" alone.
            text.remove(u'\r');
            // Empty text still becomes a cell that carries the format, so its fill and borders
            // appear.
            cells.push_back(text.isEmpty() ? xls::Cell::makeEmpty(format)
                                           : xls::Cell::makeText(utf8(text), format));
        }
        sheet.rows.push_back(std::move(cells));
    }

    // Only the sums go into the footer: the share texts under the share columns stay out.
    const xls::CellFormat format = gridCellFormat(font, GridLook::footerBackground(), xls::HAlign::Right);
    std::vector<xls::Cell> footer;
    for (qsizetype c = 0; c < columnCount; ++c) {
        // Past the end of footerSums, value() yields an empty optional, which writes a formatted
        // empty cell.
        const std::optional<qint64> sum = snapshot.footerSums.value(c);
        footer.push_back(sum ? xls::Cell::makeNumber(static_cast<double>(*sum), format) : xls::Cell::makeEmpty(format));
    }
    sheet.rows.push_back(std::move(footer));
    return sheet;
}

} // namespace bresolan
