#include "receivers/conditionalorders.h"

#include <QPointer>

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

void ordinicondizionati(Services& services, const ConditionalOrderProfile& profile,
                        ConditionalOrder& order, const QString& platformBox,
                        OrderWindowValues& values, QObject* window) {
  const OrderPlacement& placement = *profile.placement;
  const QPointer<QObject> alive(window);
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
    return placed != Placed::Failed || profile.failedOrder == FailedStep::Skip;
  });
}

}  // namespace vendolin::receivers
