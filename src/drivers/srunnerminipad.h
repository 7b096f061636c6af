#pragma once

#include <QString>

#include "drivers/drivercontext.h"
#include "drivers/driverqueue.h"
#include "drivers/orderinputs.h"

namespace vendolin {

class Services;

// The Strategy Runner minipad driver of the provider window: one small trading pad per channel,
// operated by clicks at the offsets of the pad's coordinate file and by keys.
//
// The provider window calls it as
//
//   const bool placed = runMinipad(services, MinipadOperation::Buy, inputs,
//                                  textValue(speed2->text()));
//
// with the order inputs it has just set: `simbolotoll` (the pad title, the channel's symbol
// followed by "(", the account and ")"), `simbolotoll2` (the symbol alone, for trade-out and
// reverse), `pezzidaeseguire`, `prezzoingresso`, `profitto`, `stoploss` and `jump` (1: a test
// run: buy and sell leave out the final send click, trade-out and cancel-all the clicks on
// their buttons, the cursor staying on each; every other step runs). The run works on its own
// copy of the inputs, so the caller's `jump` and values stay as they were; what the run typed,
// and its `jump` back at 0, are in the outcome (runMinipadOutcome).
enum class MinipadOperation {
  Buy,        // buy_srunner: a priced buy with quantity, entry, target and stop
  Sell,       // sell_srunner: the same on the sell side
  TradeOut,   // tradeout_srunner: the trade-out button of the bare pad, then of the account pad
  CancelAll,  // cancelall_srunner: the cancel-all button
  Reverse,    // reverse_srunner: one click above the sell button of the bare pad
};

// The pad's coordinate file: 16 (x, y) pairs from the pad's client-area origin.
inline constexpr char kMinipadCoordinateFile[] =
    "c:\\vendolin_keria\\srunner\\coordinate_minipad.txt";

// The pace of a run from the execution speed (`speed1`, the leading number of the window's
// speed box): the step pause is 1000 / speed milliseconds and the pause after the side button
// 100 ms more, each rounded to whole milliseconds with halves to the even neighbour (speed 10:
// 100 and 200 ms; 16: 62 and 162 ms). The box offers speeds 1 to 20: a faster speed is taken
// as 20 and a slower positive one as 1, and a speed that is no positive number (an empty or
// non-numeric box reads 0) as the box's own default of 10, so that no pause ever vanishes
// (the pad would miss clicks and keys), turns negative or becomes endless.
struct MinipadPace {
  int step = 0;       // R
  int afterSide = 0;  // 100 + R
};
MinipadPace minipadPace(double speed1);
inline constexpr double kDefaultMinipadSpeed = 10;

// The tail of the provider window's "Attenzione Finestra …" message for a Strategy Runner
// window it did not find ("  non trovata " + `what` + "!!! Tale finestra va aperta …").
QString minipadNotFoundTail(const char* what = "");

// The pad title that buy and sell look for: `simbolotoll` up to and with its first ")"
// ("ES (M)(12345)" gives "ES (M)"); a text without ")" is used whole.
QString minipadTitle(const QString& simbolotoll);

// The steps of one operation on a driver run. A click or key that cannot land (the pad's
// program's own drop-down lists and dialogs count as the pad) ends the run there, as every
// driver run: what pairs 3 to 5 and 7 to 10 select is the user's, and a value typed after a
// click that did not land would go elsewhere. The run names each place it clicks (the pair of
// the coordinate file and its role) and the send button as its final step. False when it
// stopped short of its work: the coordinate file refused (with a message naming it), a pad
// window not found (with the operation's message), or, in a trade-out, the second window not
// found after the first one's button was clicked. Nothing is clicked or typed before the
// coordinate file has given every number the operation reads.
bool minipadOperation(DriverContext& context, MinipadOperation operation, double speed1);

// Runs one operation through the driver queue (DriverQueue::of(services)) on a copy
// of `inputs`, and returns whether it did all it was asked: true when the pad was found and
// every step went through (with `jump` = 1, every step but the clicks a test run leaves out).
// A run asked for while another one is running (from a handler inside it) waits until that one
// has ended and returns false here; `done`, when given, is told the outcome of the run
// whenever it has run, queued or not.
bool runMinipad(Services& services, MinipadOperation operation, const OrderInputs& inputs,
                double speed1, DriverDone done = {});

// The same, with the whole outcome (the inputs as the run left them: the texts it typed and
// `jump` at 0 after all but reverse); no value while the run waits for another.
std::optional<DriverOutcome> runMinipadOutcome(Services& services, MinipadOperation operation,
                                               const OrderInputs& inputs, double speed1,
                                               DriverDone done = {});

}  // namespace vendolin
