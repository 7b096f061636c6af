#include "platform/workbookddereader.h"

#include <freexl.h>

namespace vendolin {

std::optional<WorkbookValues> readWorkbookValues(const char* localPath) {
  const void* handle = nullptr;
  // FreeXL wants its handle closed whether or not the open succeeded.
  struct Closer {
    const void*& handle;
    ~Closer() {
      if (handle) freexl_close(handle);
    }
  } closer{handle};
  if (freexl_open(localPath, &handle) != FREEXL_OK) return std::nullopt;

  unsigned int sheetCount = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
    return std::nullopt;
  WorkbookValues out;
  for (unsigned int s = 0; s < sheetCount; ++s) {
    const char* name = nullptr;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name) != FREEXL_OK ||
        freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
      return std::nullopt;
    WorkbookSheetValues sheet{QByteArray(name ? name : ""), {}};
    for (unsigned int r = 0; r < rows && r < unsigned(kWorkbookRows); ++r) {
      for (unsigned short c = 0; c < columns && c < kWorkbookColumns; ++c) {
        FreeXL_CellValue value{};
        if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) return std::nullopt;
        WorkbookValue cell{int(r) + 1, int(c) + 1, WorkbookValueKind::Number, 0, {}};
        switch (value.type) {
          case FREEXL_CELL_INT:
            cell.number = value.value.int_value;
            break;
          case FREEXL_CELL_DOUBLE:
            cell.number = value.value.double_value;
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            if (!value.value.text_value || !*value.value.text_value) continue;
            cell.kind = WorkbookValueKind::Text;
            cell.text = QByteArray(value.value.text_value);
            break;
          default:
            continue;
        }
        sheet.cells.append(std::move(cell));
      }
    }
    out.append(std::move(sheet));
  }
  return out;
}

}  // namespace vendolin
