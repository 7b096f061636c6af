// The Excel position server's reading of a position cell and the line it sends: whatever a
// cell holds, the line carries the date in digits and the cell's text as it is, a line goes
// out only for a whole
// position that the clients read back as that position, and the line end a spreadsheet adds
// is all the load drops.

#include <QLocale>

#include <algorithm>
#include <cmath>

#include "fuzzing.h"
#include "receivers/positions.h"
#include "sources/excelline.h"

namespace vendolin::fuzz {
namespace {

using sources::ExcelPositionLine;

const QLocale kLocales[] = {QLocale::c(), QLocale(QStringLiteral("it_IT")),
                            QLocale(QStringLiteral("en_US")), QLocale(QStringLiteral("de_CH")),
                            QLocale(QStringLiteral("fr_FR"))};

void lineOfCell(int row, const QString& cell, const QLocale& locale) {
  const QDate day(2026, 12, 14);
  const QTime time(9, 5, 7);
  const ExcelPositionLine line = sources::excelPositionLine(row, cell, day, time, locale);
  FUZZ_REQUIRE(std::isfinite(line.position), "a position is a finite number", shown(cell));
  FUZZ_REQUIRE(line.position == sources::excelPositionValue(cell, locale),
               "the line carries the cell's position", shown(cell));
  const QString start = QStringLiteral("%1 A ").arg(row + 1, 2, 10, QLatin1Char('0'));
  const QString middle =
      QStringLiteral(" 9.05.07 Posizione attuale (") + cell + QStringLiteral(") ");
  FUZZ_REQUIRE(line.text.startsWith(start) && line.text.contains(middle),
               "the line holds the row, the time and the cell's text as it is", shown(line.text));
  const QString date = line.text.mid(start.size(), line.text.indexOf(middle) - start.size());
  FUZZ_REQUIRE(date.contains(QStringLiteral("2026")) &&
                   std::none_of(date.begin(), date.end(), [](QChar c) { return c.isLetter(); }),
               "the date is in digits, with its four-digit year", shown(line.text));

  if (!line.sendable) {
    FUZZ_REQUIRE(!line.problem.isEmpty() && sources::listedLine(line).startsWith(line.text) &&
                     sources::listedLine(line).contains(QStringLiteral("NON INVIATA: ")),
                 "a line not sent is listed with its reason", shown(line.text));
    FUZZ_REQUIRE(
        line.position != std::trunc(line.position) || std::fabs(line.position) > 999999999999999.0,
        "only a position the clients cannot read whole is held back", shown(cell));
    return;
  }
  FUZZ_REQUIRE(line.problem.isEmpty() && sources::listedLine(line) == line.text,
               "a line sent is listed as it is");
  FUZZ_REQUIRE(receivers::positionDirection(line.text) == line.position,
               "a client reads the position the line was sent for", shown(line.text));
  const bool worded = line.position == 1 || line.position == -1 || line.position == 0;
  FUZZ_REQUIRE(worded == !line.text.endsWith(u' '),
               "1, -1 and 0 end with their word, other positions with the number and a blank",
               shown(line.text));
}

void lineEndOfCell(const QString& text) {
  const QString trimmed = sources::withoutCellLineEnd(text);
  const QString dropped = text.mid(trimmed.size());
  FUZZ_REQUIRE(text.startsWith(trimmed) && (dropped.isEmpty() || dropped == u"\r\n" ||
                                            dropped == u"\n" || dropped == u"\r"),
               "only a line end is dropped", shown(text));
  FUZZ_REQUIRE(!dropped.isEmpty() || !(text.endsWith(u'\n') || text.endsWith(u'\r')),
               "a line end is always dropped", shown(text));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  FuzzedDataProvider in(data, size);
  const QLocale& locale = kLocales[in.ConsumeIntegralInRange<size_t>(0, std::size(kLocales) - 1)];
  const int row = in.ConsumeIntegralInRange(0, vendolin::sources::kExcelRows - 1);
  const QString cell = typedText(in.ConsumeRemainingBytesAsString());
  lineOfCell(row, cell, locale);
  lineEndOfCell(cell);
  return 0;
}
