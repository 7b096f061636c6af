#pragma once

#include <optional>

#include "platform/workbookddestream.h"

namespace vendolin {

// What the workbook reader does: reads every sheet of an .xls workbook with FreeXL and keeps
// the cells that hold a number or a text (dates and times as FreeXL's texts of them), within
// 65536 rows and 256 columns. No value when FreeXL cannot read the file. FreeXL has memory
// faults of its own on damaged files, so only the reader process (workbookddereader_main.cpp)
// and the fuzz target's children call this, never the program itself.
std::optional<WorkbookValues> readWorkbookValues(const char* localPath);

}  // namespace vendolin
