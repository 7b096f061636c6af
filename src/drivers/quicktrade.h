#pragma once

#include <QString>

#include "drivers/driverqueue.h"
#include "drivers/orderinputs.h"

namespace vendolin {

class Services;

// The QuickTrade driver: one buy or one sell entered in the order window
// "Quick Trade - QuickTrade_Vendolin.rdx". It types `simbolotoll` into the symbol field and the
// size of `variazione` into the quantity field and clicks the places the user set up. The six
// points come from "quicktrade\coordinate_buy.txt" or "quicktrade\coordinate_sell.txt" of the
// window's installation folder, read afresh at every order: twelve numbers, point k being
// numbers 2k-1 and 2k, an offset from the client origin whose y is used 24 pixels higher.
//   1 symbol field   2 after the symbol   3 quantity field   4 clicked four times
//   5 clicked once (buy) or twice (sell)  6 clicked three times, the last action

struct QuickTradeProfile {
  QString window;  // the owning window, as the program names it
  // The installation folder holding "quicktrade\" (a Windows path ending in "\").
  QString installationFolder;
  // What follows the title in the message when the window is not open.
  QString notFoundTail;
  // The quantity typed is kept in `pezzidaeseguire` for the caller.
  bool keepsQuantity = false;
};

enum class QuickTradeWindow { Web_keria, TSClient };
const QuickTradeProfile& quickTradeProfile(QuickTradeWindow window);

enum class QuickTradeOrder { Buy, Sell };

// The coordinate file of the order (a Windows path).
QString quickTradeCoordinateFile(const QuickTradeProfile& profile, QuickTradeOrder order);

// `buy_quicktrade` / `sell_quicktrade` of the profile's window, run through the program's driver
// queue on a copy of `inputs` (`done` receives the inputs as the run left them, `pezzidaeseguire`
// included). True when the order went through every step; a click or key that cannot land ends
// it there (point 6, the order's last action, is its final step). A coordinate file that cannot
// give the twelve numbers refuses the order with a message and no input event; a missing window
// shows "Attenzione Finestra " + title + the profile's tail. Asked for while another driver run
// is going on, it waits for that run and returns false at once; `done` tells every run's outcome.
bool runQuickTrade(Services& services, const QuickTradeProfile& profile, QuickTradeOrder order,
                   const OrderInputs& inputs, DriverDone done = {});

}  // namespace vendolin
