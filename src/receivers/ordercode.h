#pragma once

#include <QString>

#include "receivers/orderplacement.h"
#include "receivers/signalfile.h"

namespace vendolin {
class Services;
}

namespace vendolin::receivers {

// `auto` and its test: the order code of a window's local signal file (signalfile.h) placed on
// the window's platform. Every window that carries `auto` runs this one routine, with an
// `OrderCodeProfile` of its own.

struct OrderCodeProfile {
  const OrderPlacement* placement;
  const char* signalFile;  // the window's `percorso` followed by "ts.txt"
};

inline constexpr OrderCodeProfile kOrderCodeWeb{&kOrderPlacementWeb, "c:\\Vendolin\\ts.txt"};
inline constexpr OrderCodeProfile kOrderCodeTSClient{&kOrderPlacementTSClient,
                                                     "c:\\Vendolin\\ts.txt"};
// The launcher's `percorso` is its own folder: another file than the receivers'.
inline constexpr OrderCodeProfile kOrderCodeClient{&kOrderPlacementClient,
                                                   "c:\\vendolin_keria\\ts.txt"};

struct OrderCodeOutcome {
  QString code;    // as read; empty when there was no file
  QString record;  // the line the window writes where its copy writes it
  // An order was asked for by the code and handed over (or waits for another driver run).
  bool placed = false;
};

// `auto`: `tol` := the platform box's text; the signal file is read and deleted, so one file
// places its order once; then "SB" and "SS" place a buy or a sell (JTrader's driver on
// "Jtrader" where the window has it, else the `Buy` or `Sell` line), "DB" and "DS" start the
// `DBuy` or `DSell` line whatever the platform, each after the window's `macro`. The codes are
// compared exactly. A file that cannot be deleted places nothing (it would place again at the
// next call) and the user is told; an order that cannot be placed is told too. The record is
// made whatever the code was.
OrderCodeOutcome runOrderCode(Services& services, const OrderCodeProfile& profile,
                              const QString& platformBox, OrderWindowValues& values);

// The test of the signal file (`segnaleprova`, the launcher's "Test"): the system beep; the
// platform warning when the platform box shows the placeholder; then the file replaced by
// "SB1000". False when it could not be written (the user is told).
bool writeTestOrderCode(Services& services, const OrderCodeProfile& profile,
                        const QString& platformBox);

}  // namespace vendolin::receivers
