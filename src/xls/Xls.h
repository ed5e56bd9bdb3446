#pragma once
// The workbook writer's public interface.

#include "xls/Sheet.h"            // IWYU pragma: export
#include "xls/SheetName.h"        // IWYU pragma: export
#include "xls/WorkbookFile.h"     // IWYU pragma: export
#include "xls/WorkbookStream.h"   // IWYU pragma: export
#include "xls/WriteError.h"       // IWYU pragma: export
