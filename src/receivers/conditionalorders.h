#pragma once

#include <QLocale>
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

// What a copy does with an order that could not be placed: the call ends there, or the order
// is skipped and the call goes on.
enum class FailedStep { Skip, EndRun };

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
// The launcher's and the provider's copies work on a record of their own
// (`ConditionalOrderRecord`), empty at each call. The launcher takes the platform from the
// record and places through its macro lines, ending the call at an order that did not go; the
// provider takes its platform list and places on "Jtrader" only, going on after a failed order.
inline constexpr ConditionalOrderProfile kConditionalClient{
    &kOrderPlacementClient, ConditionalOrderProfile::Platform::Order};
inline constexpr ConditionalOrderProfile kConditionalWeb_keria{
    &kOrderPlacementWeb_keria, ConditionalOrderProfile::Platform::Box, FailedStep::Skip};

// An order a rule asked for, and how handing it over went.
struct PlacedOrder {
  ConditionalStep step;
  Placed placed = Placed::Failed;

  friend bool operator==(const PlacedOrder&, const PlacedOrder&) = default;
};

// `ordinicondizionati` of the profile's window: the rules on the order; each step sets the
// window's `contratti` (the step's quantity) and `tol`, calls the window's `macro` and places the
// step's order (orderplacement.h). `platformBox` is the text of the window's platform box.
// Once `window` has gone (a driver run lets window events go on), no further order is placed.
// Gives each order asked for, in turn, with how it went.
std::vector<PlacedOrder> ordinicondizionati(Services& services,
                                            const ConditionalOrderProfile& profile,
                                            ConditionalOrder& order, const QString& platformBox,
                                            OrderWindowValues& values, QObject* window = nullptr);

// The record `ordinecondizionato` of the launcher and the provider window: the same values as
// texts. Every number is read by its leading number: digits with a point as decimal separator,
// anything else (a comma, a letter, an "e") ends it; empty or non-numeric text is 0. The
// quantity of every order is the text of `quantitaordine` as it stands, which an order takes
// only when it is a number of lots (conditionalQuantityFault). The rules write
// `statoposizione`, `carico` (the text of `ultimoprezzo` at an entry, "0" at a stop-out) and
// `livellostop` (its number with a point, fractions kept, so it reads back as the same number).
struct ConditionalOrderRecord {
  QString condizione;
  QString prezzoallarme;
  QString ultimoprezzo;
  QString azione;
  QString statoposizione;
  QString carico;
  QString distanzastop;
  QString distanzatrailing;
  QString livellostop;
  QString quantitaordine;
  QString piattaformaordine;  // the launcher's only

  friend bool operator==(const ConditionalOrderRecord&, const ConditionalOrderRecord&) = default;
};

// The record's values as the rules take them.
ConditionalOrder conditionalOrder(const ConditionalOrderRecord& record);

// Why an order of the record cannot take `quantitaordine` as its quantity: a text that is no
// number more than 0 (digits with at most one point, nothing else) would make a line of no lots
// or of a word. None when it can.
std::optional<QString> conditionalQuantityFault(const QString& quantitaordine);

// What one call on a record did: the record as the rules left it, and each order asked for.
struct ConditionalOrderOutcome {
  ConditionalOrderRecord ordinecondizionato;
  std::vector<PlacedOrder> orders;
};

// `ordinicondizionati` on a record (the launcher's and the provider's copies): the rules on its
// values, and the fields the rules wrote put back into it. Each step sets the window's
// `contratti` to the text of `quantitaordine`; an order whose quantity is no number is not
// placed, and the user is told (it fails, as a line that did not start). An empty record, which
// is all either window ever has, meets no rule: nothing changes and no order is asked for.
ConditionalOrderOutcome ordinicondizionati(Services& services,
                                           const ConditionalOrderProfile& profile,
                                           ConditionalOrderRecord record,
                                           const QString& platformBox, OrderWindowValues& values,
                                           QObject* window = nullptr);

// `calcolarapporto` of the launcher and the provider window: the quote divided by the divisor,
// both read in the system's number format, and the quotient `rapporto` written in it, its
// fractions kept ("3,5" for 7 and 2 under it_IT). No value for a divisor of 0, a text that is no
// number there, or a quotient too large for a number.
std::optional<QString> calcolarapporto(const QString& quotazione, const QString& divisore,
                                       const QLocale& locale = QLocale());

}  // namespace vendolin::receivers
