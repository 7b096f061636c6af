#pragma once

#include <QLocale>
#include <QString>

#include <functional>

#include "drivers/jtrader.h"
#include "macros/macrolines.h"

namespace vendolin {
class Services;
}

namespace vendolin::tsservers {

// How the TradeStation windows execute an order of a row: the publisher's tick for a change of
// a watched strategy, the manual "B" and "S" of both windows. The window's builder fills its
// macro lines, then the order goes by `tol` (compared exactly): "Jtrader" to the window's
// JTrader driver, "Strategy Runner" to the Strategy Runner order window driver where the caller
// drives it, every other platform to the macro line of its side, started minimized without
// waiting. Driver runs go through the driver queue, each on its own copy of the
// order's values.

// The sound of an executed change, with "Allarmi sonori" ticked.
inline constexpr auto kBuySound = "c:\\vendolin\\buy.wav";
// Asked before an order while "Conferma ordine" is ticked.
inline const QString kOrderQuestion = QStringLiteral("Eseguo l'ordine ?");

struct PositionOrderProfile {
  const char* window;     // as the program names it
  JTraderWindow jtrader;  // the copy of the JTrader driver
  MacroVariant macros;    // the copy of the macro builders
  // "Strategy Runner" goes to the order window driver (`kSRunnerWindowVendolin3`); else to its
  // macro line, like every platform but "Jtrader".
  bool drivesSRunner;
};

// The publisher's tick.
inline constexpr PositionOrderProfile kPositionOrderVendolin3Tick{
    "Vendolin3", JTraderWindow::Vendolin3, MacroVariant::Vendolin3, true};
// The manual buttons of each window.
inline constexpr PositionOrderProfile kPositionOrderVendolin3Manual{
    "Vendolin3", JTraderWindow::Vendolin3, MacroVariant::Vendolin3, false};
inline constexpr PositionOrderProfile kPositionOrderTSServerManual{
    "TSServer", JTraderWindow::TSServer, MacroVariant::TSServer, false};

// The values of one order, taken when it is asked for.
struct PositionOrder {
  bool buy = true;
  QString tol;
  QString simbolotoll;  // JTrader's function key, the Strategy Runner window, the macro symbol
  // `macro`, or `macrosenzasimbolo` (the caller's choice: the tick's on `simbolotoll`, the
  // buttons' on the row's TradeStation symbol).
  MacroBuilder builder = MacroBuilder::Macro;
  double contratti = 0;  // the quantity
  double posizione = 0;  // the row's new position (GlobalFX close-and-open lines)
  bool chiudi = false;
  bool inverti = false;
  bool apri = false;
};

// The window's builder on its lines (`lines` keeps `percorso` and what earlier builds left):
// the lines of `tol`'s row are rewritten, and each is reported.
MacroBuild buildPositionLines(const PositionOrderProfile& profile, const PositionOrder& order,
                              MacroValues& lines);

// How an order's hand-over ended: whether it went, and why not (Italian, for the window's list).
struct OrderHandOver {
  bool went = false;
  QString reason;
  // It did something on the platform (a click, a key) before it stopped: not complete.
  bool unfinished = false;
};
using OrderHandedOver = std::function<void(const OrderHandOver&)>;

// Whether `handOverPositionOrder` starts the macro player for `tol` (no driver runs it).
bool startsMacroPlayer(const PositionOrderProfile& profile, const QString& tol);

// Hands the order over on its platform, with `build` the lines built for it. `done` is told
// how it went once that is known: during the call, or, for a driver run that waits for another
// run of the program, when it has run (after this call, maybe after the window). A driver shows
// its own message of a window not found; the reason is told to `done` too. True when the
// outcome was told during the call.
bool handOverPositionOrder(Services& services, const PositionOrderProfile& profile,
                           const PositionOrder& order, const MacroBuild& build,
                           OrderHandedOver done);

// The executed line `rigaeseguito` of the executed log:
//   buy:  "Eseguito 2026/12/14 10.30.05    Trend  BUY 1"   (four blanks after the time)
//   sell: "Eseguito 2026/12/14 10.30.05  Trend  SELL -2"   (two blanks)
// the change written as the system writes numbers; without line breaks or double quotes.
QString rigaeseguito(const QString& data, const QString& time, const QString& sistem,
                     double variazione, const QLocale& locale = QLocale());

// The line of the executed log for an order that did something on the platform and stopped:
//   "NON COMPLETATO 2026/12/14 10.30.05    Trend  BUY 1: " and why (where it stopped, what it
// had done), as `rigaeseguito` lays it out; without line breaks or double quotes.
QString unfinishedOrderLine(const QString& data, const QString& time, const QString& sistem,
                            double variazione, const QString& reason,
                            const QLocale& locale = QLocale());

// The lines the TradeStation windows add to their signal list about an order, each after the
// time of day. An order of row `row` that was not executed, and why.
QString orderNotExecutedLine(const QString& time, int row, const QString& reason);
// A change of the first scan after the table was opened: the position the strategy already
// held, which is not executed.
QString openingPositionLine(const QString& time, int row);

}  // namespace vendolin::tsservers
