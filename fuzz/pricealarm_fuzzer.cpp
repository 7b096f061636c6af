// The button panel's price column: the price-alarm engine over any box texts, price after
// price, with signal files and "Azzera" setting the position between them; the scaling of any raw
// price by any factor; the distance boxes; and the instrument code any file gives, with the links
// it makes.

#include <cmath>

#include "common/cp1252.h"
#include "common/textvalue.h"
#include "fuzzing.h"
#include "sources/pricealarm.h"

namespace vendolin::fuzz {
namespace {

using sources::AlarmBoxes;
using sources::AlarmBoxWrites;
using sources::AlarmRun;

// The longest number text the program writes ("-1,23456789012346E+308").
constexpr qsizetype kNumberTextMax = 24;

bool isFiniteNumberText(const QString& text, const QLocale& locale) {
  const std::optional<double> v = sources::priceValue(text, locale);
  return v && std::isfinite(*v) && text.size() <= kNumberTextMax;
}

// A box text: one of the words the engine compares with, or any text.
QString oneOf(FuzzedDataProvider& in, std::initializer_list<const char*> words) {
  const auto pick = in.ConsumeIntegralInRange<size_t>(0, words.size());
  if (pick < words.size()) return QString::fromLatin1(*(words.begin() + pick));
  return typedText(QByteArray::fromStdString(in.ConsumeRandomLengthString(24)));
}
QString anyText(FuzzedDataProvider& in) {
  return typedText(QByteArray::fromStdString(in.ConsumeRandomLengthString(24)));
}

// A target exit closes a long the engine entered only at a target above its entry, and such a
// short only at one below it; so no position closes at its target on the price that opened it.
// A position whose entry the engine does not know (set by a signal file, or after "Azzera")
// closes at its target as typed. Told apart from a stop exit by the same run without a target.
void targetsLieBeyondTheEntry(const AlarmBoxes& before, const AlarmRun& run, const QLocale& locale,
                              const QString& detail) {
  AlarmBoxes noTarget = before;
  noTarget.Text1005.clear();
  const AlarmRun without = sources::runPriceAlarm(noTarget, locale);
  if (without == run) return;  // the target played no part
  FUZZ_REQUIRE(without.orders.isEmpty() && run.orders.size() == 1,
               "a target closes an open position, never one opened on the same price", detail);
  const double P = *sources::priceValue(before.Text103_1, locale);
  const std::optional<double> entry = before.heldEntry;
  const std::optional<double> target = sources::priceValue(before.Text1005, locale);
  FUZZ_REQUIRE(target.has_value(), "only a number is a target", detail);
  if (before.Text1000 == u"LONG") {
    FUZZ_REQUIRE(run.orders[0] == QString::fromLatin1(sources::kLongAtTarget) &&
                     (!entry || *target > *entry) && P >= *target,
                 "a long closes at a target above the entry it was entered at, or as typed",
                 detail);
  } else {
    FUZZ_REQUIRE(before.Text1000 == u"SHORT" &&
                     run.orders[0] == QString::fromLatin1(sources::kShortAtTarget) &&
                     (!entry || *target < *entry) && P <= *target,
                 "a short closes at a target below the entry it was entered at, or as typed",
                 detail);
  }
}

// One run: only changed boxes are written, the target never; a stop written is a finite number;
// the entry written is the price as it stands; at most an entry and then an exit are sent; an
// exit leaves the position flat and disarmed, an entry alone a position of its side at the price.
void oneRun(const AlarmBoxes& before, const QLocale& locale) {
  const AlarmRun run = sources::runPriceAlarm(before, locale);
  const QString detail = shown(before.Text103_1 + u'|' + before.Text1000 + u'|' + before.Text4);
  if (!sources::priceValue(before.Text103_1, locale)) {
    FUZZ_REQUIRE((run == AlarmRun{{}, {}, before.heldEntry}),
                 "a price that is no number runs nothing", detail);
    return;
  }
  const AlarmBoxWrites& w = run.writes;
  FUZZ_REQUIRE(!w.Text1005, "the engine never writes the target", detail);
  targetsLieBeyondTheEntry(before, run, locale, detail);
  FUZZ_REQUIRE((!w.Text104 || *w.Text104 != before.Text104) &&
                   (!w.Combo101 || *w.Combo101 != before.Combo101) &&
                   (!w.Combo102 || *w.Combo102 != before.Combo102) &&
                   (!w.Text1000 || *w.Text1000 != before.Text1000) &&
                   (!w.Text1001 || *w.Text1001 != before.Text1001) &&
                   (!w.Text4 || *w.Text4 != before.Text4),
               "only boxes whose text changes are written", detail);
  if (w.Text4)
    FUZZ_REQUIRE(isFiniteNumberText(*w.Text4, locale), "a stop is a finite number",
                 detail + u' ' + shown(*w.Text4));
  if (w.Text1001)
    FUZZ_REQUIRE(*w.Text1001 == before.Text103_1 || *w.Text1001 == u"0",
                 "the entry is the price as it stands, or 0", detail);

  const AlarmBoxes after = written(before, w);
  const QStringList entries{QString::fromLatin1(sources::kEntryBuy),
                            QString::fromLatin1(sources::kEntrySell)};
  const QStringList exits{
      QString::fromLatin1(sources::kLongStopped), QString::fromLatin1(sources::kShortStopped),
      QString::fromLatin1(sources::kLongAtTarget), QString::fromLatin1(sources::kShortAtTarget)};
  FUZZ_REQUIRE(run.orders.size() <= 2, "at most an entry and an exit", detail);
  if (run.orders.size() == 2)
    FUZZ_REQUIRE(entries.contains(run.orders[0]) && exits.contains(run.orders[1]),
                 "an entry, then an exit", detail);
  // The engine knows the entry of the position it entered until an exit, and only that.
  const std::optional<double> held = run.orders.isEmpty() ? before.heldEntry
                                     : after.Text1000 == u"FLAT"
                                         ? std::nullopt
                                         : sources::priceValue(before.Text103_1, locale);
  FUZZ_REQUIRE(run.heldEntry == held, "the entry held is the engine's own entry", detail);
  if (run.orders.isEmpty()) {
    FUZZ_REQUIRE(after.Text1000 == before.Text1000 && after.Text1001 == before.Text1001 &&
                     after.Combo101 == before.Combo101 && after.Text104 == before.Text104,
                 "no order, no change of position or alarm", detail);
    return;
  }
  if (after.Text1000 == u"FLAT" && (run.orders.size() == 2 || before.Text1000 != u"FLAT")) {
    FUZZ_REQUIRE(after.Text1001 == u"0" && after.Text4 == u"0" && after.Combo101.isEmpty() &&
                     after.Combo102.isEmpty() && after.Text104.isEmpty(),
                 "an exit leaves flat, disarmed, without entry or stop", detail);
    return;
  }
  FUZZ_REQUIRE(before.Text1000 == u"FLAT" && run.orders.size() == 1, "an entry comes when flat",
               detail);
  const bool buy = run.orders[0] == u" SB";
  FUZZ_REQUIRE(after.Text1000 == (buy ? u"LONG" : u"SHORT") &&
                   after.Combo102 == (buy ? u"BUY" : u"SELL") && after.Text1001 == before.Text103_1,
               "an entry takes its side at the price", detail);
}

void engine(FuzzedDataProvider& in, const QLocale& locale) {
  AlarmBoxes b;
  b.Combo101 = oneOf(in, {">=", "<="});
  b.Text104 = anyText(in);
  b.Combo102 = oneOf(in, {"BUY", "SELL"});
  b.Text1000 = oneOf(in, {"LONG", "SHORT", "FLAT"});
  b.Text1001 = anyText(in);
  b.Text1005 = anyText(in);
  b.Text4 = anyText(in);
  b.Text1002 = anyText(in);
  b.Text1003 = anyText(in);
  b.heldEntry = in.ConsumeBool() ? std::optional<double>(in.ConsumeFloatingPointInRange(-1e6, 1e6))
                                 : std::nullopt;
  // Price after price, each run on the boxes as the last one left them; between them a signal
  // file may set the position or the target, or "Azzera" set the boxes back: the engine no
  // longer knows the position's entry.
  for (int step = 0; step < 8 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0:
        b.Text1000 = oneOf(in, {"LONG", "SHORT", "FLAT"});
        b.heldEntry.reset();
        break;
      case 1:
        b.Text1005 = anyText(in);
        break;
      case 2:
        b = written(b, sources::azzera());
        b.heldEntry.reset();
        break;
      default: {
        b.Text103_1 = anyText(in);
        oneRun(b, locale);
        const AlarmRun run = sources::runPriceAlarm(b, locale);
        b = written(b, run.writes);
        b.heldEntry = run.heldEntry;
      }
    }
  }
}

void scalingAndDistances(FuzzedDataProvider& in, const QLocale& locale) {
  const QString raw = anyText(in);
  const QString factor = anyText(in);
  if (const std::optional<QString> scaled = sources::scaledPrice(raw, factor, locale)) {
    FUZZ_REQUIRE(isFiniteNumberText(*scaled, locale), "a scaled price is a finite number",
                 shown(raw + u'/' + factor + u'=' + *scaled));
    const std::optional<double> f = localeValue(factor, locale);
    FUZZ_REQUIRE(f && *f != 0 && sources::priceValue(raw, locale),
                 "only a number and a factor other than 0 scale", shown(raw + u'/' + factor));
  }
  const QString entry = anyText(in);
  const QString distance = anyText(in);
  const QString position = oneOf(in, {"LONG", "SHORT", "FLAT"});
  const AlarmBoxWrites target = sources::targetDistance(position, entry, distance, locale);
  const AlarmBoxWrites stop = sources::stopLossDistance(position, entry, distance, locale);
  FUZZ_REQUIRE(target == AlarmBoxWrites{.Text1005 = target.Text1005} &&
                   stop == AlarmBoxWrites{.Text4 = stop.Text4},
               "each distance writes its own box alone");
  for (const std::optional<QString>& box : {target.Text1005, stop.Text4})
    if (box)
      FUZZ_REQUIRE(isFiniteNumberText(*box, locale), "a distance gives a finite number",
                   shown(*box));
  // A distance of more than 0 puts the target on the side of the position's profit and the
  // stop on the other: below a long's entry the stop, above it the target; a short the other
  // way round.
  // (The entry as the boxes write numbers, to 15 digits: the sums are written so too.)
  const double d = sources::priceValue(distance, locale).value_or(0.0);
  const std::optional<double> e = sources::priceValue(
      numberText(sources::priceValue(entry, locale).value_or(0.0), locale), locale);
  if (target.Text1005 && stop.Text4 && d > 0 && e) {
    const double t = *sources::priceValue(*target.Text1005, locale);
    const double s = *sources::priceValue(*stop.Text4, locale);
    const bool isShort = position == u"SHORT";
    const bool isLong = position == u"LONG";
    FUZZ_REQUIRE(isShort ? t <= *e : t >= *e, "a target lies on the side of the profit",
                 shown(position + u' ' + entry + u' ' + distance + u' ' + *target.Text1005));
    FUZZ_REQUIRE(isLong ? s <= *e : s >= *e, "a stop lies on the side of the loss",
                 shown(position + u' ' + entry + u' ' + distance + u' ' + *stop.Text4));
  }
}

// Any instrument file: the code is its first characters, and the links name it.
void instrumentFile(const QByteArray& bytes) {
  for (const char* source : {"QuickTrade", "SellaExtreme", "T3"}) {
    const auto file = sources::instrumentFile(QString::fromLatin1(source));
    FUZZ_REQUIRE(file.has_value(), "the three sources have their files");
    const QString code = sources::instrumentCode(bytes, file->characters);
    FUZZ_REQUIRE(code == fromCp1252(bytes.left(file->characters)),
                 "the code is the file's first characters", shown(code));
    const auto links = sources::activationLinks(QString::fromLatin1(source), code);
    FUZZ_REQUIRE(links.has_value(), "the three sources have their links");
    for (const sources::ActivationLink& link : *links)
      if (link.target && !link.target->topic.startsWith(QStringLiteral("Excel|")))
        FUZZ_REQUIRE(link.target->item.startsWith(code), "a platform's item names the code",
                     shown(code));
  }
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  instrumentFile(inputBytes(data, size).left(32));
  FuzzedDataProvider in(data, size);
  const QLocale locale = in.ConsumeBool() ? QLocale(QStringLiteral("it_IT")) : QLocale::c();
  scalingAndDistances(in, locale);
  engine(in, locale);
  return 0;
}
