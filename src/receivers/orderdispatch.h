#pragma once

#include <QCheckBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

#include "drivers/jtrader.h"
#include "macros/macrolines.h"
#include "receivers/channelrows.h"

namespace vendolin {
class Services;
}

namespace vendolin::receivers {

// The received-signals log: `Web` appends each new line it reads, `TSClient` each message it
// received cut short.
inline constexpr auto kReceivedSignalsLog = "c:\\vendolin\\vendolin_segnali_ricevuti.txt";

// The executed-signals log both receivers append to: one channel log line per order placed.
inline const QString kExecutedSignalsLog =
    QStringLiteral("c:\\vendolin\\vendolin_segnali_eseguiti.txt");

// The confirmation asked before an order when "Conferma ordine" is ticked.
inline const QString kConfirmOrderQuestion = QStringLiteral("Eseguo l'ordine ?");

// The dispatch of the receivers carries out one change of a row's position on the platform:
// `eseguo` for a change that came from the window's signal source, `eseguomanu` for one the
// user made with a row's "L", "S" or "F". The four procedures of the two windows are one
// dispatch with a profile per member.
enum class DispatchMember { WebEseguo, WebEseguomanu, TSClientEseguo, TSClientEseguomanu };

struct DispatchProfile {
  const char* member;  // as the windows name it: "TSClient.eseguo"
  ReceiverWindow window;
  // The row's delay is waited before the question, through the pause that takes fractions
  // of a second while window events go on.
  bool waitsRowDelay;
  // The window's silence timer (`Timer3`) is off from the start of the dispatch to every way
  // out of it.
  bool holdsSilenceTimer;
  // On "Strategy Runner" a change that exactly reverses the position is one press of the
  // order window's Reverse button, with no macro line and no log line.
  bool srunnerReversal;
  // "Strategy Runner" and "QuickTrade" go to the window drivers; else, like every platform
  // but "Jtrader", to the macro player.
  bool drivesSRunnerAndQuickTrade;
  JTraderWindow jtrader;  // the copy of the JTrader driver
  MacroVariant macros;    // the copy of the macro builders
};

const DispatchProfile& dispatchProfile(DispatchMember member);

// The values a dispatch is called with. The dispatch keeps its own copy from the call on, so
// a message, a tick or a click handled while it waits (its delay, its question, a driver run)
// never changes what it places.
struct DispatchOrder {
  int row = 0;            // the row of the order: `simb` of a signal, `simbo` of a button
  QString canale;         // the row's `Canale` text, written into the log line
  QString delay;          // the row's `delay` text, seconds read as boxes are
  QString tol;            // the platform, compared exactly
  QString simbolo;        // the row's symbol; empty chooses the builder without symbol
  QString simbolotoll;    // what the drivers and the macro lines take as symbol or title
  double contratti = 0;   // the quantity of the order
  double posizione = 0;   // the row's new position
  double variazione = 0;  // the change: negative sells, positive buys, 0 places nothing
  int chiudi = 0;
  int inverti = 0;
  int apri = 0;
  QString segnaleinterotrim;  // the signal text that ends the log line
  // The question is asked even with "Conferma ordine" unticked (a change the window cannot
  // tell the user already holds).
  bool alwaysAsk = false;
};

// How a dispatch ended.
enum class DispatchEnd {
  Closed,         // the window went away while the dispatch waited
  Declined,       // "No" to the question
  NoChange,       // a change of 0: nothing to place
  Reversed,       // the Reverse button was pressed (or asked for); the window's `inverti` is 0
  HandedOver,     // the driver went, or the macro line started; the log line is written
  Queued,         // the driver run waits for another run; its outcome is handled when it has run
  NotHandedOver,  // nothing was placed; the user has been told why
};

// The dispatch of one window, a child of that window. It keeps the window state every
// dispatch of the window shares: the last answer `scelta`, the macro lines (`percorso` set as
// the window's installation folder), the "Conferma ordine" box and the silence timer.
//
// What each dispatch does, in order: the silence timer held off (members that hold it); the
// row's delay (members that wait); the question, when "Conferma ordine" is ticked or the order
// always asks; with the box unticked the order goes. Then the Strategy Runner reversal (members that have it), or,
// for a change other than 0, the window's builder fills the macro lines and the order is
// handed over by `tol`: "Jtrader" (and on TSClient "Strategy Runner" and "QuickTrade") to the
// window's driver, through the driver queue; any other platform to the macro line
// of the side, started minimized without waiting. The log line is appended once the order was
// handed over: the driver went, or the macro line started. A hand-over that fails logs
// nothing; the driver has shown its one message, and a macro line that cannot start is told
// here. A log that cannot be written loses the line and never stops an order.
class OrderDispatcher : public QObject {
  Q_OBJECT

 public:
  OrderDispatcher(Services& services, ReceiverWindow window, QObject* parent);

  DispatchEnd eseguo(DispatchOrder order);
  // Whether `eseguo` of the order hands it over at once: no delay to wait, no question to ask.
  bool goesAtOnce(const DispatchOrder& order) const;
  // Whether it would also start a macro player: a platform that no window driver runs.
  bool startsMacroAtOnce(const DispatchOrder& order) const;
  DispatchEnd eseguomanu(DispatchOrder order);
  DispatchEnd dispatch(const DispatchProfile& profile, DispatchOrder order);
  // The signal-server client's `tradeout_srunner`: one press of the Trade-out button of the
  // Strategy Runner order window titled as the order's `simbolotoll`, through the program's
  // driver queue. No question, no macro line, no log line. HandedOver when it was pressed,
  // Queued while it waits for another run, NotHandedOver when not (the driver told why).
  DispatchEnd tradeout_srunner(const DispatchOrder& order);

  // The last answer to the question ("6" yes, "7" no); the window presets "6".
  QString scelta = QStringLiteral("6");
  // The window's macro lines `Buy`, `Sell`, `DBuy`, `DSell`, as the last build left them.
  const MacroValues& macroValues() const { return lines_; }
  // The lines as a build of the window's other order routines left them.
  void setMacroValues(const MacroValues& lines) { lines_ = lines; }

  void setConfirmation(QCheckBox* conferma) { conferma_ = conferma; }
  void setSilenceTimer(QTimer* timer) { silenceTimer_ = timer; }
  // Puts a line into the window's board: an order that automatic work asked for and that could
  // not be handed over is told there and in a notice, never in a box that holds the work.
  void setBoard(std::function<void(const QString&)> addLine) { board_ = std::move(addLine); }

 private:
  void holdSilence();
  void releaseSilence();
  DispatchEnd handOver(const DispatchProfile& profile, const DispatchOrder& order,
                       const MacroBuild& build);

  Services& services_;
  ReceiverWindow window_;
  MacroValues lines_;
  QPointer<QCheckBox> conferma_;
  QPointer<QTimer> silenceTimer_;
  int silenceHolds_ = 0;
  std::function<void(const QString&)> board_;
  void tellNotHandedOver(const QString& text);
};

}  // namespace vendolin::receivers
