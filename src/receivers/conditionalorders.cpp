#include "receivers/conditionalorders.h"

#include <QPointer>
#include <QRegularExpression>

#include <cmath>

#include "common/textvalue.h"
#include "platform/services.h"

namespace vendolin::receivers {
namespace {

bool isLong(const ConditionalOrder& o) { return o.statoposizione == u"LONG"; }
bool isShort(const ConditionalOrder& o) { return o.statoposizione == u"SHORT"; }
bool isFlat(const ConditionalOrder& o) { return !isLong(o) && !isShort(o); }

// The entry of rules 1 and 2: the side of `azioneordine` opens the position at the last price
// with its first stop.
ConditionalStep entry(ConditionalOrder& o, ConditionalRule rule) {
  ConditionalStep step{rule, o.pezziordine, std::nullopt};
  if (o.azioneordine == u"BUY") {
    o.statoposizione = QStringLiteral("LONG");
    o.prezzocarico = o.prezzoultimo;
    o.livellostop = o.prezzocarico - o.distanzastop;
    step.side = OrderSide::Buy;
  } else if (o.azioneordine == u"SELL") {
    o.statoposizione = QStringLiteral("SHORT");
    o.prezzocarico = o.prezzoultimo;
    o.livellostop = o.prezzocarico + o.distanzastop;
    step.side = OrderSide::Sell;
  }
  return step;
}

// The stop-out of rules 3 and 4: flat again, the stop left where it was.
ConditionalStep stopOut(ConditionalOrder& o, ConditionalRule rule, OrderSide side) {
  o.statoposizione = QStringLiteral("FLAT");
  o.prezzocarico = 0;
  return {rule, o.pezziordine, side};
}

}  // namespace

void applyConditionalRules(ConditionalOrder& o,
                           const std::function<bool(const ConditionalStep&)>& place) {
  const double p = o.prezzoultimo;
  if (o.condizioneordine == u">=" && p >= o.prezzoallarme && isFlat(o)) {
    if (!place(entry(o, ConditionalRule::EntryAtOrAbove))) return;
  }
  if (o.condizioneordine == u"<=" && p <= o.prezzoallarme && isFlat(o)) {
    if (!place(entry(o, ConditionalRule::EntryAtOrBelow))) return;
  }
  if (isLong(o) && p <= o.livellostop) {
    if (!place(stopOut(o, ConditionalRule::LongStop, OrderSide::Sell))) return;
  }
  if (isShort(o) && p >= o.livellostop) {
    if (!place(stopOut(o, ConditionalRule::ShortStop, OrderSide::Buy))) return;
  }
  if (isLong(o) && o.livellostop < p - o.distanzatrailing) o.livellostop = p - o.distanzatrailing;
  if (isShort(o) && o.livellostop > p + o.distanzatrailing) o.livellostop = p + o.distanzatrailing;
}

std::vector<ConditionalStep> applyConditionalRules(ConditionalOrder& order) {
  std::vector<ConditionalStep> steps;
  applyConditionalRules(order, [&steps](const ConditionalStep& s) {
    steps.push_back(s);
    return true;
  });
  return steps;
}

namespace {

// The rules on the order, each step placed on the window's values; the quantity of every step
// is `quantityText` where the window's copy takes it from its record, else the step's number.
std::vector<PlacedOrder> placeConditionalSteps(Services& services,
                                               const ConditionalOrderProfile& profile,
                                               ConditionalOrder& order,
                                               const QString& platformBox,
                                               OrderWindowValues& values, QObject* window,
                                               const std::optional<QString>& quantityText) {
  const OrderPlacement& placement = *profile.placement;
  const QPointer<QObject> alive(window);
  const std::optional<QString> quantityFault =
      quantityText ? conditionalQuantityFault(*quantityText) : std::nullopt;
  std::vector<PlacedOrder> orders;
  applyConditionalRules(order, [&](const ConditionalStep& step) {
    if (window && !alive) return false;
    values.contratti = quantityText ? OrderValue(*quantityText) : OrderValue(step.contratti);
    values.tol = profile.platform == ConditionalOrderProfile::Platform::Box
                     ? platformBox
                     : order.piattaformaordine;
    const MacroBuild build = buildOrderLines(placement, values);
    if (!step.side) return true;
    Placed placed = Placed::Failed;
    if (quantityFault) {
      services.dialogs->tell(QString::fromLatin1(kDriverNoticeKind),
                             *quantityFault + QStringLiteral("\nL'ordine non è stato eseguito."));
    } else {
      placed = placeOrder(services, placement, values, build,
                          *step.side == OrderSide::Buy ? OrderLine::Buy : OrderLine::Sell);
    }
    orders.push_back({step, placed});
    return placed != Placed::Failed || profile.failedOrder == FailedStep::Skip;
  });
  return orders;
}

}  // namespace

std::vector<PlacedOrder> ordinicondizionati(Services& services,
                                            const ConditionalOrderProfile& profile,
                                            ConditionalOrder& order, const QString& platformBox,
                                            OrderWindowValues& values, QObject* window) {
  return placeConditionalSteps(services, profile, order, platformBox, values, window,
                               std::nullopt);
}

ConditionalOrder conditionalOrder(const ConditionalOrderRecord& r) {
  // Digits with a point: an exponent is no part of the record's numbers.
  const auto value = [](const QString& text) { return textValue(text, Exponent::EndsTheNumber); };
  ConditionalOrder o;
  o.condizioneordine = r.condizione;
  o.prezzoallarme = value(r.prezzoallarme);
  o.prezzoultimo = value(r.ultimoprezzo);
  o.statoposizione = r.statoposizione;
  o.azioneordine = r.azione;
  o.pezziordine = value(r.quantitaordine);
  o.prezzocarico = value(r.carico);
  o.distanzastop = value(r.distanzastop);
  o.livellostop = value(r.livellostop);
  o.distanzatrailing = value(r.distanzatrailing);
  o.piattaformaordine = r.piattaformaordine;
  return o;
}

std::optional<QString> conditionalQuantityFault(const QString& quantitaordine) {
  static const QRegularExpression kLots(QStringLiteral(R"(^[0-9]+(\.[0-9]+)?$)"));
  if (kLots.match(quantitaordine).hasMatch() && textValue(quantitaordine) > 0) return std::nullopt;
  return QStringLiteral("La quantità dell'ordine condizionato (\"%1\") non è un numero di "
                        "contratti maggiore di 0.")
      .arg(quantitaordine);
}

ConditionalOrderOutcome ordinicondizionati(Services& services,
                                           const ConditionalOrderProfile& profile,
                                           ConditionalOrderRecord record,
                                           const QString& platformBox, OrderWindowValues& values,
                                           QObject* window) {
  ConditionalOrder order = conditionalOrder(record);
  const double stopBefore = order.livellostop;
  ConditionalOrderOutcome out;
  out.orders = placeConditionalSteps(services, profile, order, platformBox, values, window,
                                     record.quantitaordine);
  // Each entry or stop-out that asked for an order wrote the position and the entry price; an
  // entry wrote the stop too, which the trailing rules may have moved since.
  bool stopWritten = order.livellostop != stopBefore;
  for (const PlacedOrder& placed : out.orders) {
    const bool entry = placed.step.rule == ConditionalRule::EntryAtOrAbove ||
                       placed.step.rule == ConditionalRule::EntryAtOrBelow;
    record.carico = entry ? record.ultimoprezzo : QStringLiteral("0");
    record.statoposizione = order.statoposizione;
    stopWritten = stopWritten || entry;
  }
  if (stopWritten) record.livellostop = invariantNumberText(order.livellostop);
  out.ordinecondizionato = std::move(record);
  return out;
}

std::optional<QString> calcolarapporto(const QString& quotazione, const QString& divisore,
                                       const QLocale& locale) {
  const std::optional<double> quote = localeValue(quotazione, locale);
  const std::optional<double> divisor = localeValue(divisore, locale);
  if (!quote || !divisor || *divisor == 0) return std::nullopt;
  const double ratio = *quote / *divisor;
  if (!std::isfinite(ratio)) return std::nullopt;
  return numberText(ratio, locale);
}

}  // namespace vendolin::receivers
