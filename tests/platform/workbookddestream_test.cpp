#include "platform/workbookddestream.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace vendolin {
namespace {

// A stream written by hand, record by record.
struct Raw {
  QByteArray bytes = "VWB1";
  Raw& u8(char v) { return bytes.append(v), *this; }
  Raw& u16(quint16 v) {
    char b[2];
    qToBigEndian(v, b);
    return bytes.append(b, 2), *this;
  }
  Raw& u32(quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    return bytes.append(b, 4), *this;
  }
  Raw& sheet(const QByteArray& name) { return u8('S').u32(quint32(name.size())), bytes += name, *this; }
  Raw& number(quint32 row, quint16 column, double v) {
    u8('N').u32(row).u16(column);
    char b[8];
    qToBigEndian(std::bit_cast<quint64>(v), b);
    return bytes.append(b, 8), *this;
  }
  Raw& text(quint32 row, quint16 column, const QByteArray& t) {
    return u8('T').u32(row).u16(column).u32(quint32(t.size())), bytes += t, *this;
  }
  Raw& end(quint32 sheets, quint32 cells) { return u8('E').u32(sheets).u32(cells); }
};

WorkbookValues sample() {
  return {{"feed",
           {{3, 8, WorkbookValueKind::Number, 21350.5, {}},
            {3, 10, WorkbookValueKind::Text, 0, "09:30:00"},
            {3, 17, WorkbookValueKind::Number, -2, {}},
            {65536, 256, WorkbookValueKind::Text, 0, "àè€"}}},
          {"Foglio1", {}},
          {"", {{1, 1, WorkbookValueKind::Text, 0, ""}}}};
}

TEST(WorkbookStreamTest, WrittenValuesReadBack) {
  const QByteArray stream = writeWorkbookStream(sample());
  EXPECT_EQ(parseWorkbookStream(stream), sample());
  EXPECT_EQ(parseWorkbookStream(writeWorkbookStream({})), WorkbookValues{});
  // A cut anywhere, or anything after the end, is no stream.
  for (qsizetype n = 0; n < stream.size(); ++n)
    EXPECT_EQ(parseWorkbookStream(stream.left(n)), std::nullopt) << n;
  EXPECT_EQ(parseWorkbookStream(stream + 'E'), std::nullopt);
}

TEST(WorkbookStreamTest, MalformedOrOversizedStreamsDoNotRead) {
  const QByteArray name1024(1024, 'a');
  const QByteArray text256k(256 * 1024, 'x');
  struct Case {
    const char* what;
    std::function<Raw()> stream;
    bool reads;
  };
  const Case cases[] = {
      {"one cell", [] { return Raw().sheet("s").number(1, 1, 1).end(1, 1); }, true},
      {"wrong magic", [] { return Raw{"VWB2"}.end(0, 0); }, false},
      {"no end", [] { return Raw().sheet("s"); }, false},
      {"unknown record", [] { return Raw().u8('X').end(0, 0); }, false},
      {"sheet count too high", [] { return Raw().sheet("s").end(2, 0); }, false},
      {"sheet count too low", [] { return Raw().sheet("s").sheet("t").end(1, 0); }, false},
      {"cell count wrong", [] { return Raw().sheet("s").number(1, 1, 1).end(1, 2); }, false},
      {"cell before any sheet", [] { return Raw().number(1, 1, 1).sheet("s").end(1, 1); }, false},
      {"row 0", [] { return Raw().sheet("s").number(0, 1, 1).end(1, 1); }, false},
      {"row 65537", [] { return Raw().sheet("s").number(65537, 1, 1).end(1, 1); }, false},
      {"column 0", [] { return Raw().sheet("s").text(1, 0, "x").end(1, 1); }, false},
      {"column 257", [] { return Raw().sheet("s").text(1, 257, "x").end(1, 1); }, false},
      {"same cell twice",
       [] { return Raw().sheet("s").number(2, 2, 1).text(2, 2, "x").end(1, 2); }, false},
      {"cells out of order",
       [] { return Raw().sheet("s").number(2, 2, 1).number(1, 3, 1).end(1, 2); }, false},
      {"same cell on two sheets",
       [] { return Raw().sheet("s").number(2, 2, 1).sheet("t").number(2, 2, 1).end(2, 2); },
       true},
      {"longest name", [&] { return Raw().sheet(name1024).end(1, 0); }, true},
      {"name too long", [&] { return Raw().sheet(name1024 + 'a').end(1, 0); }, false},
      {"longest text", [&] { return Raw().sheet("s").text(1, 1, text256k).end(1, 1); }, true},
      {"text too long", [&] { return Raw().sheet("s").text(1, 1, text256k + 'x').end(1, 1); },
       false},
      {"length beyond the stream",
       [] { return Raw().sheet("s").u8('T').u32(1).u16(1).u32(0xFFFFFFFF).end(1, 1); }, false},
      {"most sheets",
       [] {
         Raw r;
         for (int i = 0; i < 4096; ++i) r.sheet("s");
         return r.end(4096, 0);
       },
       true},
      {"too many sheets",
       [] {
         Raw r;
         for (int i = 0; i < 4097; ++i) r.sheet("s");
         return r.end(4097, 0);
       },
       false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseWorkbookStream(c.stream().bytes).has_value(), c.reads) << c.what;

  // More than the program takes from a reader is refused before it is looked at.
  QByteArray huge = writeWorkbookStream({});
  huge.append(kWorkbookStreamBytes - huge.size() + 1, '\0');
  EXPECT_EQ(parseWorkbookStream(huge), std::nullopt);
}

}  // namespace
}  // namespace vendolin
