#pragma once

#include <QString>

#include "drivers/drivercontext.h"
#include "drivers/driverqueue.h"
#include "drivers/orderinputs.h"

namespace vendolin {

class Services;

// The Strategy Runner order window driver. It drives the Strategy Runner window whose whole
// title is `simbolotoll`: a buy or a sell clicks the quantity field, clears it, types the
// quantity and clicks the Buy or the Sell button; trade-out, reverse and cancel-all each click
// one button. The points come from the user's coordinate file, read afresh on every call:
// twelve numbers, six (x, y) offsets from the window's client origin, in this order: quantity
// field, Buy, Sell, Trade-out, Reverse, Cancel-all. No price, stop or target is placed and
// nothing is read back from the platform.
//
// Several windows carry this driver; they differ only as their profiles say.

inline const QString kSRunnerWindowCoordinateFile =
    QStringLiteral("c:\\vendolin\\srunner\\coordinate.txt");

enum class SRunnerWindowOperation { Buy, Sell, TradeOut, Reverse, CancelAll };

// The points of the coordinate file, counted from 1 as its pairs.
enum class SRunnerWindowPoint {
  Quantity = 1,
  BuyButton = 2,
  SellButton = 3,
  TradeOutButton = 4,
  ReverseButton = 5,
  CancelAllButton = 6,
};

// Where the quantity typed by a buy or a sell comes from.
enum class SRunnerWindowQuantity {
  ChangeSize,  // the size of `variazione`, without its sign
  Contratti,   // `contratti`, as the caller set it
};

// What one window's copy of the driver does differently.
struct SRunnerWindowProfile {
  const char* window;        // the window that owns the copy
  int coordinateCount;       // numbers read from the coordinate file
  int yOffset;               // added to every y of the file
  bool oneButtonOperations;  // trade-out, reverse and cancel-all exist
  bool cancelAllFirst;       // a buy or a sell first cancels the window's pending orders
  bool tellsMissingWindow;   // a window not found is shown to the user ("... non trovata !!!")
  // The window is only raised, and shown in its normal state only when it is minimized: one
  // the user has maximized is not resized under their eyes. Else it is always shown normal.
  bool showsOnlyMinimized;
  SRunnerWindowQuantity quantity;
  int clearPasses;   // "{DEL}" and "{BACKSPACE}" pairs that clear the quantity field
  int clearWaitMs;   // the wait after each pair
  int typedWaitMs;   // the wait after the quantity is typed
  int sellSettleMs;  // a sell's extra waits: after showing, and before clicking Sell
};

// The signal-server client: all five operations on the twelve numbers as read.
inline constexpr SRunnerWindowProfile kSRunnerWindowTSClient{
    .window = "TSClient",
    .coordinateCount = 12,
    .yOffset = 0,
    .oneButtonOperations = true,
    .cancelAllFirst = true,
    .tellsMissingWindow = true,
    .showsOnlyMinimized = false,
    .quantity = SRunnerWindowQuantity::ChangeSize,
    .clearPasses = 8,
    .clearWaitMs = 20,
    .typedWaitMs = 20,
    .sellSettleMs = 100,
};

// The position publisher: buy and sell on the first six numbers, every point 24 pixels higher.
inline constexpr SRunnerWindowProfile kSRunnerWindowVendolin3{
    .window = "Vendolin3",
    .coordinateCount = 6,
    .yOffset = -24,
    .oneButtonOperations = false,
    .cancelAllFirst = false,
    .tellsMissingWindow = false,
    .showsOnlyMinimized = true,
    .quantity = SRunnerWindowQuantity::Contratti,
    .clearPasses = 5,
    .clearWaitMs = 200,
    .typedWaitMs = 100,
    .sellSettleMs = 0,
};

// The Excel position server: the publisher's copy, clearing faster.
inline constexpr SRunnerWindowProfile kSRunnerWindowExcel = [] {
  SRunnerWindowProfile p = kSRunnerWindowVendolin3;
  p.window = "Excel";
  p.clearPasses = 8;
  p.clearWaitMs = 20;
  return p;
}();

// Whether the profile's window has the operation.
bool hasOperation(const SRunnerWindowProfile& profile, SRunnerWindowOperation operation);

// The operation's steps on one driver run; a click or key that cannot land ends it there, as
// every driver run (the Buy or Sell button, or the one button, is its final step). False when
// it stopped short of its work: an operation the window does not have, a coordinate file that
// cannot give its numbers (the user is told which and why, before any window is looked for), or
// a window not found.
bool srunnerWindowSteps(DriverContext& context, const SRunnerWindowProfile& profile,
                        SRunnerWindowOperation operation);

// Runs the operation on the driver queue with a copy of the inputs, and returns
// whether it did all it was asked. Asked for from an event handled inside another driver run,
// it waits for that run to end: it then returns false at once, and `done` tells its outcome
// when it has run. `done` is called for every run.
bool runSRunnerWindow(Services& services, const SRunnerWindowProfile& profile,
                      SRunnerWindowOperation operation, const OrderInputs& inputs,
                      DriverDone done = {});

}  // namespace vendolin
