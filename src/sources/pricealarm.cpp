#include "sources/pricealarm.h"

#include <cmath>

#include "common/cp1252.h"
#include "common/textvalue.h"

namespace vendolin::sources {

// ---- Price sources ----

std::optional<InstrumentFile> instrumentFile(const QString& source) {
  if (source == u"QuickTrade")
    return InstrumentFile{QStringLiteral("c:\\vendolin\\dde_quicktrade.txt"), 6};
  if (source == u"SellaExtreme")
    return InstrumentFile{QStringLiteral("c:\\vendolin\\dde_sellaextreme.txt"), 6};
  if (source == u"T3") return InstrumentFile{QStringLiteral("c:\\vendolin\\dde_T3.txt"), 20};
  return std::nullopt;
}

QString instrumentCode(const QByteArray& firstBytes, int characters) {
  return fromCp1252(firstBytes.left(characters));
}

std::optional<std::array<ActivationLink, 3>> activationLinks(const QString& source,
                                                             const QString& code) {
  const std::optional<PriceLinkTargets> targets = priceSourceLinks(source, code);
  if (!targets) return std::nullopt;
  const auto [price, bid, ask] = *targets;
  if (source == u"QuickTrade") {
    const PriceLinkTarget sheet{QString::fromLatin1(kQuickTradeSheetTopic),
                                QString::fromLatin1(kQuickTradeSheetItem)};
    return std::array<ActivationLink, 3>{
        {{sheet, LinkMode::Automatic}, {}, {ask, LinkMode::Automatic}}};
  }
  return std::array<ActivationLink, 3>{
      {{price, LinkMode::Automatic}, {bid, LinkMode::None}, {ask, LinkMode::None}}};
}

QString priceLinkFailureText(const QString& source, const PriceLinkTarget& target) {
  if (target.topic.startsWith(QStringLiteral("Excel|"), Qt::CaseInsensitive))
    return QStringLiteral(
               "Attenzione: impossibile leggere il prezzo di %1 dalla cartella di lavoro (%2, "
               "cella %3): gli allarmi non scatteranno. Salvare la cartella di lavoro in formato "
               ".xls con il foglio indicato e premere di nuovo \"Attiva   DDE\".")
        .arg(source, target.topic, target.item);
  return QStringLiteral(
             "Attenzione: %1 non risponde al collegamento DDE del prezzo (%2, %3): gli allarmi "
             "non scatteranno. Su questo sistema il prezzo arriva solo da una cartella di lavoro: "
             "scegliere QuickTrade e premere \"Attiva   DDE\".")
      .arg(source, target.topic, target.item);
}

// ---- Numbers ----

std::optional<double> priceValue(QStringView text, const QLocale& locale) {
  const QString point = locale.decimalPoint();
  if (point == u"." || text.contains(u'.')) return leadingValue(text);
  return leadingValue(text.toString().replace(point, QStringLiteral(".")));
}

namespace {

// A computed number as the boxes show it; none when it is not finite.
std::optional<QString> finiteText(double value, const QLocale& locale) {
  if (!std::isfinite(value)) return std::nullopt;
  return numberText(value, locale);
}

}  // namespace

std::optional<QString> scaledPrice(const QString& Text103, const QString& fattore,
                                   const QLocale& locale) {
  const std::optional<double> raw = priceValue(Text103, locale);
  const std::optional<double> factor = localeValue(fattore, locale);
  if (!raw || !factor || *factor == 0) return std::nullopt;
  return finiteText(*raw / *factor, locale);
}

// ---- The engine ----

namespace {

const QString kLong = QStringLiteral("LONG");
const QString kShort = QStringLiteral("SHORT");
const QString kFlat = QStringLiteral("FLAT");

// The boxes the engine writes, with the run's writes: each written box is set in `boxes` too,
// so a later step reads what an earlier one wrote.
class EngineRun {
 public:
  EngineRun(const AlarmBoxes& boxes, const QLocale& locale) : b(boxes), locale_(locale) {}

  // The value of a box; a text that is no number reads 0.
  double value(const QString& text) const { return priceValue(text, locale_).value_or(0.0); }
  std::optional<double> level(const QString& text) const { return priceValue(text, locale_); }
  std::optional<QString> text(double v) const { return finiteText(v, locale_); }

  void enter(const QString& position, double stopSide, const char* order) {
    b.Text1000 = position;
    b.Text1001 = b.Text103_1;
    b.heldEntry = value(b.Text1001);
    if (const std::optional<QString> stop = text(value(b.Text1001) + stopSide * value(b.Text1002)))
      b.Text4 = *stop;
    orders.append(QString::fromLatin1(order));
  }

  void exit(const char* order) {
    b.Text1000 = kFlat;
    b.Text1001 = QStringLiteral("0");
    b.heldEntry.reset();
    b.Combo101.clear();
    b.Combo102.clear();
    b.Text104.clear();
    b.Text4 = QStringLiteral("0");
    orders.append(QString::fromLatin1(order));
  }

  // What changed of the boxes the engine writes.
  AlarmBoxWrites writes(const AlarmBoxes& before) const {
    AlarmBoxWrites w;
    auto changed = [&](QString AlarmBoxes::*box, std::optional<QString> AlarmBoxWrites::*out) {
      if (b.*box != before.*box) w.*out = b.*box;
    };
    changed(&AlarmBoxes::Text104, &AlarmBoxWrites::Text104);
    changed(&AlarmBoxes::Combo101, &AlarmBoxWrites::Combo101);
    changed(&AlarmBoxes::Combo102, &AlarmBoxWrites::Combo102);
    changed(&AlarmBoxes::Text1000, &AlarmBoxWrites::Text1000);
    changed(&AlarmBoxes::Text1001, &AlarmBoxWrites::Text1001);
    changed(&AlarmBoxes::Text4, &AlarmBoxWrites::Text4);
    return w;
  }

  AlarmBoxes b;
  QStringList orders;

 private:
  const QLocale& locale_;
};

}  // namespace

AlarmBoxes written(AlarmBoxes b, const AlarmBoxWrites& w) {
  if (w.Text104) b.Text104 = *w.Text104;
  if (w.Combo101) b.Combo101 = *w.Combo101;
  if (w.Combo102) b.Combo102 = *w.Combo102;
  if (w.Text1000) b.Text1000 = *w.Text1000;
  if (w.Text1001) b.Text1001 = *w.Text1001;
  if (w.Text1005) b.Text1005 = *w.Text1005;
  if (w.Text4) b.Text4 = *w.Text4;
  return b;
}

AlarmRun runPriceAlarm(const AlarmBoxes& boxes, const QLocale& locale) {
  const std::optional<double> price = priceValue(boxes.Text103_1, locale);
  if (!price) return {{}, {}, boxes.heldEntry};
  const double P = *price;
  EngineRun run(boxes, locale);
  AlarmBoxes& b = run.b;

  // 1. Trailing stop: the stop follows the price at the stop-loss distance less the trailing
  // value, never away from it.
  {
    const double S = run.value(b.Text4);
    const double T = run.value(b.Text1003);
    const std::optional<double> SL = localeValue(b.Text1002, locale);
    // X: P - SL (long) or P + SL (short), through its number text as the box would hold it.
    auto trail = [&](double side) -> std::optional<double> {
      const std::optional<QString> x = run.text(P + side * *SL);
      if (!x) return std::nullopt;
      return run.value(*x) - side * T;
    };
    std::optional<double> stop;
    if (SL && b.Text1000 == kLong && P - S > T) stop = trail(-1).value_or(S);
    if (SL && b.Text1000 == kShort && S - P > T) stop = trail(+1).value_or(S);
    const bool tighter = stop && (b.Text1000 == kLong ? *stop > S : *stop < S);
    if (tighter) b.Text4 = run.text(*stop).value_or(b.Text4);
  }

  // 2, 3. The level alarm, on a rise or on a fall, while flat.
  {
    const std::optional<double> A = run.level(b.Text104);
    const bool rise = b.Combo101 == u">=" && A && P >= *A;
    const bool fall = b.Combo101 == u"<=" && A && P <= *A;
    if ((rise || fall) && b.Text1000 == kFlat) {
      if (b.Combo102 == u"BUY")
        run.enter(kLong, -1, kEntryBuy);
      else if (b.Combo102 == u"SELL")
        run.enter(kShort, +1, kEntrySell);
    }
  }

  // 4, 5. The stop; 6, 7. the target. A stop or target that is no number is none.
  if (const std::optional<double> S = run.level(b.Text4); S && b.Text1000 == kLong && P <= *S)
    run.exit(kLongStopped);
  if (const std::optional<double> S = run.level(b.Text4); S && b.Text1000 == kShort && P >= *S)
    run.exit(kShortStopped);
  // A target lies beyond the entry of the position the engine entered, on the position's side:
  // one at or below its long's entry (a target typed while flat, a short's target) or at or
  // above its short's is none, so no position closes on the price that opened it. A position
  // whose entry the engine does not know (set by a signal file, or after "Azzera", while the
  // entry box keeps an earlier price) takes its target as typed.
  auto beyondEntry = [&](double target, double side) {
    return !b.heldEntry || (target - *b.heldEntry) * side > 0;
  };
  if (const std::optional<double> TP = run.level(b.Text1005);
      TP && b.Text1000 == kLong && beyondEntry(*TP, +1) && P >= *TP)
    run.exit(kLongAtTarget);
  if (const std::optional<double> TP = run.level(b.Text1005);
      TP && b.Text1000 == kShort && beyondEntry(*TP, -1) && P <= *TP)
    run.exit(kShortAtTarget);

  return {run.writes(boxes), run.orders, b.heldEntry};
}

AlarmBoxWrites targetDistance(const QString& Text1000, const QString& Text1001,
                              const QString& Text1004, const QLocale& locale) {
  AlarmBoxWrites w;
  const double entry = priceValue(Text1001, locale).value_or(0.0);
  const double distance = priceValue(Text1004, locale).value_or(0.0);
  w.Text1005 = finiteText(Text1000 == kShort ? entry - distance : entry + distance, locale);
  return w;
}

AlarmBoxWrites stopLossDistance(const QString& Text1000, const QString& Text1001,
                                const QString& Text1002, const QLocale& locale) {
  AlarmBoxWrites w;
  const double entry = priceValue(Text1001, locale).value_or(0.0);
  const double distance = priceValue(Text1002, locale).value_or(0.0);
  w.Text4 = finiteText(Text1000 == kLong ? entry - distance : entry + distance, locale);
  return w;
}

AlarmBoxWrites azzera() {
  AlarmBoxWrites w;
  w.Text104 = QString();
  w.Combo101 = QString();
  w.Combo102 = QString();
  w.Text1000 = kFlat;
  w.Text4 = QStringLiteral("0");
  return w;
}

}  // namespace vendolin::sources
