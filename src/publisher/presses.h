#pragma once

#include <QLocale>
#include <QString>

#include <optional>

#include "publisher/previews.h"

namespace vendolin::publisher {

// The buttons of a row that publish a manual line (`Send` publishes the performance line).
// `LONGG` and `SHORT` are hidden on every row.
enum class PressButton { buyy, selll, exit, compra, vendi, Flat, LONGG, SHORT, Mex };

// What an executed press orders on JTrader: the buy of the ticket driver, or the buy or sell
// macro of the macro player.
enum class PressOrder { None, JTraderBuy, MacroBuy, MacroSell };

// The side of a row's last priced press ("B" or "S" beside the price); its exit closes that
// side.
enum class PricedSide { None, Buy, Sell };

// What one press of a button does with its row's texts.
struct ManualPress {
  // An order button: it takes the platform and executes while execution is ticked.
  bool isOrder = false;
  // What the press leaves in the window's `contratti` ("1", "-1", or the contracts box as
  // typed); none: it leaves it as it was.
  std::optional<QString> contratti;
  // The button's text, the end of the manual line.
  QString text;
  // The new text of the row's target box (the priced presses).
  std::optional<QString> target;
  PressOrder order = PressOrder::None;
};

// The press of `button` on a row:
//   "B" priced  "BUY " contracts " contratti at: " price "  stop at: " price − stop;
//               target price + stop; the JTrader buy of the contracts
//   "S" priced  "Sell " ... price + stop; target price − stop; the sell macro
//   "E"         "Exit at: " target; the sell macro of the contracts, the buy macro once the
//               row's last priced press was a sell (the exit closes that short)
//   "B" status  "BUY 1 : Posizione attuale LONG", 1; the buy macro
//   "S" status  "SELL -1 : Posizione attuale SHORT", 1; the sell macro
//   "F", "L", "S" hidden  "Posizione Attuale FLAT", "... LONG", "... SHORT", -1; no order
//   "M"         the message as typed, `contratti` unchanged; no order
// Prices and the stop count by their numeric values and are written as number texts of
// `locale`; the contracts and the price are written as typed.
ManualPress manualPress(PressButton button, const InvioRowTexts& row, PricedSide lastPriced,
                        const QLocale& locale = QLocale());

// The row's last priced side after a press of `button`.
PricedSide pricedSideAfter(PressButton button, PricedSide before);

// The list's line for an order of row `row` that was not executed, after the time of day, with
// the reason when there is one.
QString orderNotPlacedLine(const QString& time, int row, const QString& reason);

}  // namespace vendolin::publisher
