// The position scans of the TradeStation windows over rows of the table "OpenPositions" as
// TradeStation (or a damaged database) may leave them: any strategy, symbol, price and
// position text, several ticks in a row at any time of day, reads that fail among them.

#include <QRegularExpression>

#include <cmath>

#include "common/textvalue.h"
#include "fuzzing.h"
#include "tsservers/positionwatch.h"
#include "ui/savedbox.h"

namespace vendolin::fuzz {
namespace {

using tsservers::PositionChange;
using tsservers::PositionRow;
using tsservers::PositionSide;
using tsservers::PositionText;
using tsservers::RowMemory;

// A text that is mostly one of a few known ones, so that rows and records meet.
QString textFrom(FuzzedDataProvider& in, std::initializer_list<const char*> known, size_t most) {
  const uint8_t pick = in.ConsumeIntegral<uint8_t>();
  if (pick < 200) return QString::fromUtf8(known.begin()[pick % known.size()]);
  return typedText(in.ConsumeRandomLengthString(most));
}

// A position text: "Long 12" style, or any text.
QString positionText(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return QStringLiteral("Long %1").arg(in.ConsumeIntegralInRange<uint32_t>(0, 999999999));
    case 1:
      return QStringLiteral("Short %1").arg(in.ConsumeIntegralInRange<uint32_t>(0, 999999999));
    default:
      return typedText(in.ConsumeRandomLengthString(24));
  }
}

bool whole(double value) { return std::isfinite(value) && std::floor(value) == value; }

// The number of units a position text holds: after "Long " or "Short " (five or six
// characters, whatever the last ones are), blanks, then one to nine digits not followed by
// another.
double expectedUnits(const QString& text, qsizetype after) {
  static const QRegularExpression count(QStringLiteral("^[ \\t\\n]*([0-9]{1,9})(?![0-9])"));
  // A surrogate pair cut in two becomes a replacement character: neither blank nor digit.
  const QRegularExpressionMatch m = count.match(QString::fromUtf8(text.mid(after).toUtf8()));
  return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

void readText(const QString& text) {
  const PositionText read = tsservers::readPositionText(text);
  const PositionSide side = text.startsWith(u"Lon")   ? PositionSide::Long
                            : text.startsWith(u"Sho") ? PositionSide::Short
                                                      : PositionSide::None;
  FUZZ_REQUIRE(read.side == side, "the side is the word's first three letters", shown(text));
  FUZZ_REQUIRE(whole(read.units) && read.units >= 0 && read.units <= 999999999,
               "the units are a whole number of at most nine digits", shown(text));
  const double units = side == PositionSide::Long    ? expectedUnits(text, 5)
                      : side == PositionSide::Short ? expectedUnits(text, 6)
                                                    : 0;
  FUZZ_REQUIRE(read.units == units,
               "the units are the whole number after the word (\"Long 12\" is 12)", shown(text));
}

// A line breaks its log record with a line break of any kind (those a saved box drops) or a
// double quote.
bool breaksARecord(const QString& line) {
  return line.contains(u'\r') || line.contains(u'\n') || line.contains(u'"') ||
         ui::savedBoxText(line) != line;
}

void checkLines(const PositionChange& c, const QLocale& locale) {
  const QString time = QStringLiteral("9.05.03");
  for (const QString& line :
       {tsservers::rigasegnale(c, time, locale), tsservers::rigaposizione(c, time, locale),
        tsservers::rigalistasegnale(c, time, locale),
        tsservers::rigalistaposizione(c, time, locale)})
    FUZZ_REQUIRE(!breaksARecord(line),
                 "a line holds no line break or double quote that would split its log record",
                 shown(line));
}

void scanTicks(FuzzedDataProvider& in) {
  const QLocale locale =
      in.ConsumeBool() ? QLocale(QLocale::Italian, QLocale::Italy) : QLocale::c();
  PositionRow row;
  row.canale = typedText(in.ConsumeRandomLengthString(4));
  row.text1 = typedText(in.ConsumeRandomLengthString(4));
  row.Text1a = textFrom(in, {"ES", "NQ", "SIMBOLO", ""}, 8);
  row.sistema = textFrom(in, {"Trend", "Tr", "Swing", ""}, 12);
  const bool wholePezzi = in.ConsumeBool();
  row.pezzi = wholePezzi ? QString::number(in.ConsumeIntegralInRange<int>(0, 1000))
                         : typedText(in.ConsumeRandomLengthString(12));
  row.ora = textFrom(in, {"22.30", "9.30", "930", "00.00", ""}, 6);
  RowMemory memory;

  const int ticks = in.ConsumeIntegralInRange<int>(1, 6);
  for (int t = 0; t < ticks && in.remaining_bytes() > 0; ++t) {
    QList<AlertsRecord> records;
    const int count = in.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < count; ++i) {
      AlertsRecord r;
      r.system = textFrom(in, {"Trend", "TrendFollow", "trend", "Swing"}, 16);
      r.symbol = textFrom(in, {"ES", "es", "NQ"}, 8);
      r.price = typedText(in.ConsumeRandomLengthString(16));
      r.position = positionText(in);
      readText(r.position);
      records.append(r);
    }
    const bool failed = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    const QTime now(in.ConsumeIntegralInRange<int>(0, 23), in.ConsumeIntegralInRange<int>(0, 59),
                    in.ConsumeIntegralInRange<int>(0, 59));

    // Now and then the user points the row at another strategy or symbol.
    if (t > 0 && in.ConsumeIntegralInRange<int>(0, 3) == 0) {
      row.sistema = textFrom(in, {"Trend", "Tr", "Swing", ""}, 12);
      row.Text1a = textFrom(in, {"ES", "NQ", "SIMBOLO", ""}, 8);
    }

    const QString canale = row.canale;
    const PositionRow before = row;
    const RowMemory memoryBefore = memory;
    const std::optional<PositionChange> change =
        tsservers::scanRow(row, memory, failed ? nullptr : &records, now, locale);
    // A row whose strategy or symbol is not the one its memory set a position aside for takes,
    // within its end time, the position of the record it finds.
    if (!failed && tsservers::rowInUse(before) && tsservers::withinEndTime(before.ora, now) &&
        (memoryBefore.sistema != before.sistema || memoryBefore.simbolo != before.Text1a)) {
      for (const AlertsRecord& r : records) {
        if (!r.system.startsWith(before.sistema) || r.symbol != before.Text1a) continue;
        const double position =
            textValue(before.pezzi) * tsservers::readPositionText(r.position).signedUnits();
        if (std::isfinite(position) && std::fabs(position) < 1e15)
          FUZZ_REQUIRE(textValue(row.posizioneprecedente) ==
                           textValue(invariantNumberText(position)),
                       "a row pointed at another strategy takes its position",
                       shown(before.sistema + u' ' + before.Text1a + u' ' + r.position));
        break;
      }
    }
    FUZZ_REQUIRE(row.canale == (canale.size() == 1 ? u'0' + canale : canale),
                 "a one-character channel gets its leading 0, any other stays",
                 shown(row.canale));
    if (failed && tsservers::rowInUse(before)) {
      PositionRow padded = before;
      padded.canale = tsservers::paddedTwoDigits(before.canale);
      padded.text1 = tsservers::paddedTwoDigits(before.text1);
      FUZZ_REQUIRE(!change && row == padded, "a failed read changes nothing but the padding");
    }
    const double remembered = textValue(row.posizioneprecedente);
    FUZZ_REQUIRE(std::isfinite(remembered), "the remembered position is a finite number",
                 shown(row.posizioneprecedente));
    if (change) {
      FUZZ_REQUIRE(std::isfinite(change->posizione) && std::isfinite(change->variazione) &&
                       change->variazione != 0,
                   "a change moves a finite position by a finite amount");
      if (wholePezzi)
        FUZZ_REQUIRE(whole(change->posizione) && whole(change->variazione),
                     "whole contracts give whole positions and changes");
      FUZZ_REQUIRE(change->segnale == (change->variazione > 0 ? u"BUY" : u"SELL"),
                   "a change buys up and sells down");
      FUZZ_REQUIRE(remembered == change->posizione, "the row remembers its new position",
                   shown(row.posizioneprecedente));
      checkLines(*change, locale);
    }
    // The same table at the same time again: the row remembers what it saw.
    PositionRow again = row;
    RowMemory memoryAgain = memory;
    FUZZ_REQUIRE(!tsservers::scanRow(again, memoryAgain, failed ? nullptr : &records, now, locale),
                 "the same table a second time changes nothing");
  }
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  vendolin::fuzz::scanTicks(in);
  return 0;
}
