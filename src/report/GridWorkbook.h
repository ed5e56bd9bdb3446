#pragma once
// The grid as one worksheet: the header row with the captions, one text row per grid row,
// and the footer row with the four sums as numbers; every cell with the grid's look for it
// (fill, font, alignment, grid lines) and every column as wide as on screen.

#include "grid/GridSnapshot.h"
#include "xls/Sheet.h"

#include <QString>

namespace bresolan {

// Column width in 1/256 of a character: pixels × 36.6 ÷ (dpi ÷ 96), the ratio taken as 1 below 1,
// rounded to the nearest integer.
int workbookColumnWidth(int pixels, int screenDpi);

// The worksheet's name for the file written at `path`: the file name without folder and
// extension, made a valid sheet name.
QString workbookSheetName(const QString &path);

// At most 256 columns; columns beyond are dropped. A grid whose rows do not fit in the
// format's 65,536 with the header and the footer (more than 65,534 grid rows) throws
// BresolanError naming the limit and pointing to the CSV, which holds any number of rows.
xls::Sheet gridWorksheet(const GridSnapshot &snapshot, const QString &sheetName);

} // namespace bresolan
