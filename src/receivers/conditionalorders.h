#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "drivers/drivercontext.h"
#include "receivers/orderplacement.h"

namespace vendolin {
class Services;
}

namespace vendolin::receivers {

// A conditional order at a price level: it opens a position when the last price reaches the
// activation price, closes it when the price reaches its stop, and trails the stop behind the
// price. Every window that carries `ordinicondizionati` runs this one engine; what differs is
// the window's `ConditionalOrderProfile`.

// The ten values of a conditional order (the launcher's and provider's record names in
// brackets). Numbers are numbers: a window that holds them as texts reads each by its leading
// number, empty or non-numeric being 0.
struct ConditionalOrder {
  QString condizioneordine;  // [condizione] ">=" or "<=": the activation test
  double prezzoallarme = 0;  // the activation price
  double prezzoultimo = 0;   // [ultimoprezzo] the instrument's last price
  // "LONG", "SHORT" or "FLAT"; any text but "LONG" and "SHORT" is flat.
  QString statoposizione;
  QString azioneordine;         // [azione] "BUY" or "SELL": the side of the entry
  double pezziordine = 0;       // [quantitaordine] the quantity of the entry and of the stop-out
  double prezzocarico = 0;      // [carico] the entry price; 0 after a stop-out
  double distanzastop = 0;      // the first stop's distance from the entry price
  double livellostop = 0;       // the stop of the open position
  double distanzatrailing = 0;  // the distance the trailing keeps between price and stop
  // The platform of every order, where the window takes it from the order (the launcher).
  QString piattaformaordine;

  friend bool operator==(const ConditionalOrder&, const ConditionalOrder&) = default;
};

// The six rules, applied once each in this order.
enum class ConditionalRule {
  EntryAtOrAbove = 1,  // ">=", price at or above the activation price, flat
  EntryAtOrBelow,      // "<=", price at or below the activation price, flat
  LongStop,            // long, price at or below the stop: sell
  ShortStop,           // short, price at or above the stop: buy
  LongTrailing,        // long, stop below price minus the trailing distance: raised to it
  ShortTrailing,       // short, stop above price plus the trailing distance: lowered to it
};

enum class OrderSide { Buy, Sell };

// What an entry or stop rule that fired asks of the window: `contratti` and `tol` set, the lines
// built, and the order of `side` placed. An entry whose `azioneordine` is neither "BUY" nor
// "SELL" has no side: the window sets and builds, and places nothing.
struct ConditionalStep {
  ConditionalRule rule = ConditionalRule::EntryAtOrAbove;
  double contratti = 0;
  std::optional<OrderSide> side;

  friend bool operator==(const ConditionalStep&, const ConditionalStep&) = default;
};

// Applies the six rules to the order, each seeing the values as the rules before it left them,
// so one call may open a position, close it again and move its stop. The texts are compared
// exactly (letter case counts). Each entry or stop rule that fires changes its values and then
// calls `place`; when `place` returns false the call ends there, the values set so far staying
// as they are.
void applyConditionalRules(ConditionalOrder& order,
                           const std::function<bool(const ConditionalStep&)>& place);

// The same, every step going on; the steps in the order they came.
std::vector<ConditionalStep> applyConditionalRules(ConditionalOrder& order);

// What one window's copy of `ordinicondizionati` does differently.
struct ConditionalOrderProfile {
  const OrderPlacement* placement;
  // `tol` is the text of the window's platform box, or the order's `piattaformaordine`.
  enum class Platform { Box, Order } platform = Platform::Box;
  // An order that could not be placed ends the call (the later rules do not run), or is
  // skipped and the call goes on.
  FailedStep failedOrder = FailedStep::EndRun;
};

// The receivers' copies: the ten values are window members kept between calls.
inline constexpr ConditionalOrderProfile kConditionalWeb{&kOrderPlacementWeb};
inline constexpr ConditionalOrderProfile kConditionalTSClient{&kOrderPlacementTSClient};
// The launcher's and the provider's copies work on an order of their own, empty at each call.
inline constexpr ConditionalOrderProfile kConditionalClient{
    &kOrderPlacementClient, ConditionalOrderProfile::Platform::Order};
inline constexpr ConditionalOrderProfile kConditionalWeb_keria{
    &kOrderPlacementWeb_keria, ConditionalOrderProfile::Platform::Box, FailedStep::Skip};

// `ordinicondizionati` of the profile's window: the rules on the order; each step sets the
// window's `contratti` (the step's quantity) and `tol`, calls the window's `macro` and places the
// step's order (orderplacement.h). `platformBox` is the text of the window's platform box.
// Once `window` has gone (a driver run lets window events go on), no further order is placed.
void ordinicondizionati(Services& services, const ConditionalOrderProfile& profile,
                        ConditionalOrder& order, const QString& platformBox,
                        OrderWindowValues& values, QObject* window = nullptr);

}  // namespace vendolin::receivers
