#pragma once
// Writes a one-sheet Excel 97-2003 workbook (.xls) file.

#include <filesystem>

#include "xls/Sheet.h"

namespace bresolan::xls {

// The whole file is built in memory first, then put in place by a ReplacingFile (temporary
// file beside the target, renamed over it; the old file's mode, owner and links kept).
// Throws WriteError, with the system's reason, when it cannot be written; then no partial file
// is left and an existing file of that name is untouched.
void writeWorkbook(const Sheet &sheet, const std::filesystem::path &target);

} // namespace bresolan::xls
