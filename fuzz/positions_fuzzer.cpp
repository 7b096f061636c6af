// The position a receiver reads from a received line (a trading-room line or a signal server's
// message), and the position arithmetic that follows it on a row's boxes.

#include <QRegularExpression>

#include <cmath>

#include "common/cp1252.h"
#include "common/textvalue.h"
#include "fuzzing.h"
#include "receivers/positions.h"

namespace vendolin::fuzz {
namespace {

using receivers::calcolavariazione;
using receivers::positionDirection;
using receivers::positionText;

QString number(double v) { return QString::number(v, 'g', 17); }

void readLine(const QString& line) {
  const std::optional<double> d = positionDirection(line);
  if (!d) return;
  FUZZ_REQUIRE(std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 1e15,
               "a position is a whole number of at most 15 digits", shown(line));
  const QChar letter = line.size() >= 2 ? line[line.size() - 2] : QChar();
  if (letter == u'N' || letter == u'R' || letter == u'A') {
    FUZZ_REQUIRE(*d == (letter == u'N'   ? 1
                        : letter == u'R' ? -1
                                         : 0),
                 "the letters N, R and A are long, short and flat", shown(line));
    return;
  }
  // Else the line ends with the number, in plain digits after a blank or at the start, and one
  // blank.
  FUZZ_REQUIRE(line.endsWith(u' '), "a number position ends with a blank", shown(line));
  const QString token = line.chopped(1).section(u' ', -1);
  static const QRegularExpression kWhole(QStringLiteral("^-?[0-9]{1,15}$"));
  FUZZ_REQUIRE(kWhole.match(token).hasMatch() && textValue(token) == *d,
               "the number that ends the line is the position", shown(line) + u' ' + number(*d));
}

// The download test's value: the letters as their numbers, any other character as itself, and
// the same reading of the letters as the received lines'.
void readLetterValue(const QString& line) {
  const QString value = receivers::positionLetterValue(line);
  if (line.size() < 2) {
    FUZZ_REQUIRE(value.isEmpty(), "a line too short has no value", shown(line));
    return;
  }
  const QChar letter = line[line.size() - 2];
  if (letter == u'N' || letter == u'R' || letter == u'A') {
    FUZZ_REQUIRE(std::optional<double>(textValue(value)) == positionDirection(line),
                 "the letters read as the received lines read them", shown(line));
  } else {
    FUZZ_REQUIRE(value == QString(letter), "any other character is the value itself", shown(line));
  }
}

// A position line as the servers write it reads back as the position they wrote.
void writtenLineReadsBack(FuzzedDataProvider& in) {
  const QString head = typedText(in.ConsumeBytesAsString(in.ConsumeIntegralInRange(0, 60)));
  const double whole =
      static_cast<double>(in.ConsumeIntegralInRange<int64_t>(-999999999999999, 999999999999999));
  const QString spreadsheet = head + u' ' + positionText(whole) + u' ';
  FUZZ_REQUIRE(positionDirection(spreadsheet) == whole, "a whole position ending a line reads back",
               shown(spreadsheet));
  static const char* const kWords[] = {"FLAT", "LONG", "SHORT"};
  const int word = in.ConsumeIntegralInRange(0, 2);
  const QString server = head + QString::fromLatin1(kWords[word]);
  FUZZ_REQUIRE(positionDirection(server) == double(word == 0   ? 0
                                                   : word == 1 ? 1
                                                               : -1),
               "a position word ending a line reads back", shown(server));
}

// The change worked out on any boxes: a row's new position, written, reads back.
void arithmeticOnBoxes(FuzzedDataProvider& in, double direction) {
  const QString pezzi = boxText(in, 40);
  const QString posprec = boxText(in, 40);
  const receivers::Variazione v = calcolavariazione(pezzi, posprec, direction);
  FUZZ_REQUIRE(v.chiudi >= 0 && v.chiudi <= 1 && v.inverti >= 0 && v.inverti <= 1 && v.apri >= 0 &&
                   v.apri <= 1,
               "the flags are 0 or 1", shown(pezzi) + u' ' + shown(posprec));
  const double p = v.posizione;
  if (!std::isfinite(p) || std::fabs(p) > 1e300 || (p != 0 && std::fabs(p) < 1e-300)) return;
  FUZZ_REQUIRE(std::fabs(textValue(positionText(p)) - p) <= 1e-14 * std::fabs(p),
               "a row's position reads back from its box", number(p));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  const QByteArray bytes = inputBytes(data, size);
  // A trading-room file and a server's message arrive as Windows-1252 bytes.
  const QString line = vendolin::fromCp1252(bytes);
  readLine(line);
  readLine(typedText(bytes));
  readLetterValue(line);
  FuzzedDataProvider in(data, size);
  writtenLineReadsBack(in);
  arithmeticOnBoxes(in, vendolin::receivers::positionDirection(line).value_or(1));
  return 0;
}
