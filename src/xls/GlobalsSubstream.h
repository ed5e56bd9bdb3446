#pragma once
// Writes the workbook globals substream: settings, fonts, cell formats, palette, the sheet's
// entry, the string table.

#include <cstddef>
#include <string_view>

#include "xls/FormatTable.h"
#include "xls/Palette.h"
#include "xls/RecordWriter.h"
#include "xls/SharedStrings.h"

namespace bresolan::xls {

// Returns the stream position of the sheet offset in BOUNDSHEET, to be patched once the
// worksheet's BOF is placed.
std::size_t writeGlobalsSubstream(RecordWriter &out, const FormatTable &formats, const Palette &palette,
                                  const SharedStrings &strings, std::u16string_view sheetName);

} // namespace bresolan::xls
