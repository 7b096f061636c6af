#pragma once

#include <QString>

#include "drivers/driverqueue.h"
#include "drivers/orderinputs.h"

namespace vendolin {

class Services;

// The JTrader driver: one buy or one sell entered the way a person would at JTrader's keyboard.
// It closes an order ticket left open, clicks "Window 1" to give it the keyboard, presses the
// function key JTrader has for the instrument (`simbolotoll`, "F1" to "F24"), which opens the
// ticket "Trade (1)", types the quantity into it and clicks the ticket's buttons: a buy clicks
// (170, buy Y), a sell (344, sell Y) and then (170, sell Y + 20).

// Fixed pauses in milliseconds a window's copy adds at points of the order (0: none).
struct JTraderPauses {
  int beforeStart = 0;
  int afterFindingTicket = 0;  // the open ticket looked up, before any close request
  int afterClosingTicket = 0;  // only when an open ticket was asked to close
  int afterFindingWindow = 0;  // "Window 1" looked up
  int afterRaisingWindow = 0;
  int afterShowingWindow = 0;
  int afterWindowOrigin = 0;  // the click at (160, 20) of "Window 1"
  int afterWindowCursor = 0;
  int afterRaisingTicket = 0;
  int afterTicketOrigin = 0;     // the buy click
  int afterFirstSellCursor = 0;  // the first sell click
  int afterSecondSellClick = 0;
};

// What one window's copy of the driver does differently from the others.
struct JTraderProfile {
  QString window;  // the owning window, as the program names it
  // The ticket's button heights read afresh from this file (a Windows path) at every order:
  // buy Y then sell Y. Empty: the built-in 375 and 355.
  QString coordinateFile;
  // The quantity typed: `contratti` as it stands, or the size of `variazione` without its sign.
  enum class Quantity { Contratti, SizeOfChange } quantity = Quantity::Contratti;
  // "{DEL}" pressed in the ticket's quantity field before the quantity.
  bool deleteBeforeQuantity = true;
  // How often "Window 1" is looked up, raised and shown before its click.
  int windowPasses = 1;
  JTraderPauses buyPauses;
  JTraderPauses sellPauses;
};

// The windows that carry the driver, each with its profile.
enum class JTraderWindow {
  Web_keria,
  TSClient,
  Web,
  Vendolin3,
  TSServer,
  Invio,
  Form1,
  MSServer,
  Excel
};
const JTraderProfile& jtraderProfile(JTraderWindow window);

enum class JTraderOrder { Buy, Sell };

// `buy_jtrader` / `sell_jtrader` of the profile's window, run through the program's driver
// queue on a copy of `inputs`. True when the order went through every step. The order is
// refused, with a message and no input event, when `simbolotoll` is not a function key "F1" to
// "F24" or the coordinate file cannot give both heights; a click or key that cannot land ends
// it there (the ticket's last click, which sends the order, is its final step); it stops with
// the window-not-found
// message when "Window 1" is missing or no ticket appears after the function key (it is waited
// for as DriverContext::waitForWindow says), so nothing is typed into a ticket that is not
// there. Asked for while another driver run is going on, it
// waits for that run and returns false at once; `done` tells every run's outcome.
bool runJTrader(Services& services, const JTraderProfile& profile, JTraderOrder order,
                const OrderInputs& inputs, DriverDone done = {});

}  // namespace vendolin
