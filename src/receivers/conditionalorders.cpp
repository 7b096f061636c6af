#include "receivers/conditionalorders.h"

#include <QPointer>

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

std::vector<PlacedOrder> ordinicondizionati(Services& services,
                                            const ConditionalOrderProfile& profile,
                                            ConditionalOrder& order, const QString& platformBox,
                                            OrderWindowValues& values, QObject* window) {
  const OrderPlacement& placement = *profile.placement;
  const QPointer<QObject> alive(window);
  std::vector<PlacedOrder> orders;
  applyConditionalRules(order, [&](const ConditionalStep& step) {
    if (window && !alive) return false;
    values.contratti = step.contratti;
    values.tol = profile.platform == ConditionalOrderProfile::Platform::Box
                     ? platformBox
                     : order.piattaformaordine;
    const MacroBuild build = buildOrderLines(placement, values);
    if (!step.side) return true;
    const Placed placed =
        placeOrder(services, placement, values, build,
                   *step.side == OrderSide::Buy ? OrderLine::Buy : OrderLine::Sell);
    orders.push_back({step, placed});
    return placed != Placed::Failed || profile.failedOrder == FailedStep::Skip;
  });
  return orders;
}

ConditionalOrder conditionalOrder(const ConditionalOrderRecord& r) {
  ConditionalOrder o;
  o.condizioneordine = r.condizione;
  o.prezzoallarme = textValue(r.prezzoallarme);
  o.prezzoultimo = textValue(r.ultimoprezzo);
  o.statoposizione = r.statoposizione;
  o.azioneordine = r.azione;
  o.pezziordine = textValue(r.quantitaordine);
  o.prezzocarico = textValue(r.carico);
  o.distanzastop = textValue(r.distanzastop);
  o.livellostop = textValue(r.livellostop);
  o.distanzatrailing = textValue(r.distanzatrailing);
  o.piattaformaordine = r.piattaformaordine;
  return o;
}

ConditionalOrderOutcome ordinicondizionati(Services& services,
                                           const ConditionalOrderProfile& profile,
                                           ConditionalOrderRecord record,
                                           const QString& platformBox, OrderWindowValues& values,
                                           QObject* window) {
  ConditionalOrder order = conditionalOrder(record);
  const double stopBefore = order.livellostop;
  ConditionalOrderOutcome out;
  out.orders = ordinicondizionati(services, profile, order, platformBox, values, window);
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
