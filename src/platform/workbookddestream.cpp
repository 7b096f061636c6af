#include "platform/workbookddestream.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>

namespace vendolin {
namespace {

constexpr char kMagic[] = "VWB1";

void putU16(QByteArray& out, quint16 v) {
  char b[2];
  qToBigEndian(v, b);
  out.append(b, 2);
}
void putU32(QByteArray& out, quint32 v) {
  char b[4];
  qToBigEndian(v, b);
  out.append(b, 4);
}
void putU64(QByteArray& out, quint64 v) {
  char b[8];
  qToBigEndian(v, b);
  out.append(b, 8);
}

// Reads the stream front to back; every read fails once anything is short.
class Cursor {
 public:
  explicit Cursor(QByteArrayView bytes) : bytes_(bytes) {}
  bool atEnd() const { return pos_ == bytes_.size(); }
  bool take(qsizetype n, QByteArrayView& out) {
    if (n < 0 || bytes_.size() - pos_ < n) return false;
    out = bytes_.sliced(pos_, n);
    pos_ += n;
    return true;
  }
  template <typename T>
  bool number(T& out) {
    QByteArrayView b;
    if (!take(sizeof(T), b)) return false;
    out = qFromBigEndian<T>(b.data());
    return true;
  }
  // A length-prefixed text of at most `limit` bytes.
  bool text(qsizetype limit, QByteArray& out) {
    quint32 length = 0;
    QByteArrayView b;
    if (!number(length) || length > quint64(limit) || !take(length, b)) return false;
    out = b.toByteArray();
    return true;
  }

 private:
  QByteArrayView bytes_;
  qsizetype pos_ = 0;
};

}  // namespace

QByteArray writeWorkbookStream(const WorkbookValues& values) {
  QByteArray out(kMagic, 4);
  quint32 cells = 0;
  for (const WorkbookSheetValues& sheet : values) {
    out.append('S');
    putU32(out, quint32(sheet.name.size()));
    out.append(sheet.name);
    for (const WorkbookValue& v : sheet.cells) {
      out.append(char(v.kind));
      putU32(out, quint32(v.row));
      putU16(out, quint16(v.column));
      if (v.kind == WorkbookValueKind::Number) {
        putU64(out, std::bit_cast<quint64>(v.number));
      } else {
        putU32(out, quint32(v.text.size()));
        out.append(v.text);
      }
      ++cells;
    }
  }
  out.append('E');
  putU32(out, quint32(values.size()));
  putU32(out, cells);
  return out;
}

std::optional<WorkbookValues> parseWorkbookStream(QByteArrayView stream) {
  if (stream.size() > kWorkbookStreamBytes) return std::nullopt;
  Cursor in(stream);
  QByteArrayView magic;
  if (!in.take(4, magic) || magic != QByteArrayView(kMagic, 4)) return std::nullopt;
  WorkbookValues values;
  quint64 cellCount = 0;
  while (true) {
    QByteArrayView tag;
    if (!in.take(1, tag)) return std::nullopt;
    switch (tag[0]) {
      case 'S': {
        if (values.size() >= kWorkbookSheets) return std::nullopt;
        WorkbookSheetValues sheet;
        if (!in.text(kWorkbookSheetNameBytes, sheet.name)) return std::nullopt;
        values.append(std::move(sheet));
        break;
      }
      case char(WorkbookValueKind::Number):
      case char(WorkbookValueKind::Text): {
        if (values.isEmpty()) return std::nullopt;
        WorkbookValue v;
        v.kind = WorkbookValueKind(tag[0]);
        quint32 row = 0;
        quint16 column = 0;
        if (!in.number(row) || !in.number(column)) return std::nullopt;
        if (row < 1 || row > quint32(kWorkbookRows) || column < 1 || column > kWorkbookColumns)
          return std::nullopt;
        v.row = int(row);
        v.column = column;
        if (v.kind == WorkbookValueKind::Number) {
          quint64 bits = 0;
          if (!in.number(bits)) return std::nullopt;
          v.number = std::bit_cast<double>(bits);
        } else if (!in.text(kWorkbookTextBytes, v.text)) {
          return std::nullopt;
        }
        QList<WorkbookValue>& cells = values.last().cells;
        // Each cell once, in the order the reader writes them.
        if (!cells.isEmpty() && (cells.last().row > v.row ||
                                 (cells.last().row == v.row && cells.last().column >= v.column)))
          return std::nullopt;
        cells.append(std::move(v));
        ++cellCount;
        break;
      }
      case 'E': {
        quint32 sheets = 0;
        quint32 cells = 0;
        if (!in.number(sheets) || !in.number(cells) || !in.atEnd()) return std::nullopt;
        if (sheets != quint64(values.size()) || cells != cellCount) return std::nullopt;
        return values;
      }
      default:
        return std::nullopt;
    }
  }
}

QByteArray workbookRequest(const QByteArray& localPath) {
  return QByteArray::number(localPath.size()) + '\n' + localPath;
}

QByteArray workbookAnswer(const std::optional<QByteArray>& stream) {
  if (!stream) return QByteArrayLiteral("FAIL\n");
  return "OK " + QByteArray::number(stream->size()) + '\n' + *stream;
}

WorkbookAnswer parseWorkbookAnswer(QByteArrayView bytes) {
  using Kind = WorkbookAnswer::Kind;
  // The longest first line: "OK " and the digits of the largest stream taken.
  constexpr qsizetype kLongestHead = 3 + 9;
  const qsizetype end = bytes.indexOf('\n');
  const QByteArrayView head = end < 0 ? bytes : bytes.first(end);
  const QByteArrayView fail("FAIL");
  const QByteArrayView ok("OK ");
  if (end < 0) {
    // Still a beginning of either form?
    const bool begins = (head.size() <= fail.size() && fail.startsWith(head)) ||
                        (head.size() <= ok.size() && ok.startsWith(head)) ||
                        (head.startsWith(ok) && head.size() <= kLongestHead &&
                         std::all_of(head.begin() + ok.size(), head.end(),
                                     [](char c) { return c >= '0' && c <= '9'; }));
    return {begins ? Kind::Incomplete : Kind::Malformed, {}};
  }
  if (head == fail) return {end + 1 == bytes.size() ? Kind::Failed : Kind::Malformed, {}};
  const QByteArrayView digits = head.startsWith(ok) ? head.sliced(ok.size()) : QByteArrayView();
  if (digits.isEmpty() || digits.size() > kLongestHead - ok.size() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      (digits.size() > 1 && digits.front() == '0'))
    return {Kind::Malformed, {}};
  const qsizetype length = digits.toByteArray().toLongLong();
  if (length > kWorkbookStreamBytes) return {Kind::Malformed, {}};
  const qsizetype have = bytes.size() - (end + 1);
  if (have < length) return {Kind::Incomplete, {}};
  if (have > length) return {Kind::Malformed, {}};
  return {Kind::Read, bytes.sliced(end + 1)};
}

}  // namespace vendolin
