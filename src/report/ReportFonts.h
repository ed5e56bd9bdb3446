#pragma once
// The fonts the printed report is drawn with, loaded from their files rather than found by the
// system's font configuration: Liberation Sans for the grid's Arial and Liberation Serif for the
// title's Times New Roman (the same metrics). The report then looks the same, glyph for glyph and
// point for point, on every machine that has the package's fonts, whatever else is installed, so
// a report can be proven by how its pages look (the verifier draws the report of the figures
// again and compares the pages).
//
// The files come with the package's dependency fonts-liberation; their folder is fixed when
// the program is built (BRESOLAN_REPORT_FONT_DIR). Where they cannot be loaded, the report
// prints with what the system finds for the families asked for, and reportFontsLoaded() says so.

#include <QFont>
#include <QString>

namespace bresolan {

// The folder the report's font files are loaded from.
QString reportFontFolder();

// True when the report's own font files were loaded (once, at the first call of any of these;
// needs a QGuiApplication).
bool reportFontsLoaded();

// `font` (the grid's font) with the family of the report's sans-serif font, every other
// attribute (size, weight, slant) kept.
QFont reportCellFont(const QFont &font);

// The title's font: the report's serif font, 14 points, bold.
QFont reportTitleFont();

} // namespace bresolan
