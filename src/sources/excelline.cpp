#include "sources/excelline.h"

#include <cmath>

#include "common/textvalue.h"
#include "common/timetext.h"

namespace vendolin::sources {
namespace {

// The largest position a client reads whole: it takes at most 15 digits.
constexpr double kLargestPosition = 999999999999999.0;

QString positionWord(double position) {
  if (position == 1) return QStringLiteral("LONG");
  if (position == -1) return QStringLiteral("SHORT");
  if (position == 0) return QStringLiteral("FLAT");
  return QString();
}

}  // namespace

double excelPositionValue(QStringView text, const QLocale& locale) {
  const std::optional<double> shown = shownValue(text, locale);
  const double value = shown && std::isfinite(*shown) ? *shown : textValue(text);
  // "-0" is flat like "0", and is written so.
  return value == 0 ? 0.0 : value;
}

ExcelPositionLine excelPositionLine(int row, const QString& cellText, const QDate& date,
                                    const QTime& time, const QLocale& locale) {
  ExcelPositionLine line;
  line.position = excelPositionValue(cellText, locale);
  line.text = QStringLiteral("%1 A %2 %3 Posizione attuale (")
                  .arg(row + 1, 2, 10, QLatin1Char('0'))
                  .arg(systemDateText(date, locale), timeText(time)) +
              cellText + QStringLiteral(") ") + numberText(line.position, locale) + u' ' +
              positionWord(line.position);
  if (line.position != std::trunc(line.position)) {
    line.problem = QStringLiteral("la posizione non è un numero intero di contratti");
  } else if (std::abs(line.position) > kLargestPosition) {
    line.problem =
        QStringLiteral("la posizione ha più cifre di quante i client ne leggano (al massimo 15)");
  } else {
    line.sendable = true;
  }
  return line;
}

QString listedLine(const ExcelPositionLine& line) {
  if (line.sendable) return line.text;
  return line.text + QStringLiteral("- NON INVIATA: ") + line.problem;
}

QString withoutCellLineEnd(const QString& text) {
  if (text.endsWith(QStringLiteral("\r\n"))) return text.chopped(2);
  if (text.endsWith(u'\n') || text.endsWith(u'\r')) return text.chopped(1);
  return text;
}

}  // namespace vendolin::sources
