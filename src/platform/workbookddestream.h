#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace vendolin {

// The values of a workbook as the workbook reader (vendolin-workbook-reader, the separate
// process that runs FreeXL) writes them to the program: sheet names and the cells that hold a
// number or a text, raw, nothing formatted for a locale. Names and texts are UTF-8 as FreeXL
// gives them.
enum class WorkbookValueKind : quint8 { Number = 'N', Text = 'T' };

struct WorkbookValue {
  int row = 0;     // 1 to 65536
  int column = 0;  // 1 to 256
  WorkbookValueKind kind = WorkbookValueKind::Number;
  double number = 0;  // of a number
  QByteArray text;    // of a text (a date or a time comes as FreeXL's text of it)
  friend bool operator==(const WorkbookValue&, const WorkbookValue&) = default;
};

struct WorkbookSheetValues {
  QByteArray name;
  QList<WorkbookValue> cells;  // by row, then column, each cell once
  friend bool operator==(const WorkbookSheetValues&, const WorkbookSheetValues&) = default;
};

using WorkbookValues = QList<WorkbookSheetValues>;

// The limits of what the program accepts from the reader; anything beyond them fails the read.
inline constexpr int kWorkbookRows = 65536;
inline constexpr int kWorkbookColumns = 256;
inline constexpr qsizetype kWorkbookSheetNameBytes = 1024;
inline constexpr qsizetype kWorkbookTextBytes = 256 * 1024;
inline constexpr qsizetype kWorkbookSheets = 4096;
inline constexpr qsizetype kWorkbookStreamBytes = 128 * 1024 * 1024;

// The reader's output, all numbers big-endian:
//   "VWB1"
//   per sheet:  'S', u32 name length, name
//   per cell of the sheet before it, by row and column:
//               'N', u32 row, u16 column, f64 number     (15 bytes)
//               'T', u32 row, u16 column, u32 length, text (11 bytes and the text)
//   at the end: 'E', u32 sheets, u32 cells, and nothing after it.
QByteArray writeWorkbookStream(const WorkbookValues& values);

// The values of a whole stream; no value when it is truncated or malformed, its counts do not
// match, or anything in it lies beyond the limits above.
std::optional<WorkbookValues> parseWorkbookStream(QByteArrayView stream);

// The kept reader reads one workbook per request and answers each in turn. A request is the
// workbook's local path: its length in decimal digits, a line end, and the path's bytes. An
// answer is "OK", a blank, the stream's length in decimal digits, a line end and the stream;
// or "FAIL" and a line end when the workbook does not read.
inline constexpr qsizetype kWorkbookPathBytes = 64 * 1024;
QByteArray workbookRequest(const QByteArray& localPath);
QByteArray workbookAnswer(const std::optional<QByteArray>& stream);

// What the bytes read so far from the reader hold. `Incomplete` while an answer may still be
// coming; `Malformed` for anything but an answer's form, a stream beyond the limits, or bytes
// after a whole answer (the reader answers one request at a time).
struct WorkbookAnswer {
  enum class Kind { Incomplete, Read, Failed, Malformed };
  Kind kind = Kind::Incomplete;
  QByteArrayView stream;  // of a Read answer
};
WorkbookAnswer parseWorkbookAnswer(QByteArrayView bytes);

}  // namespace vendolin
