#include "receivers/orderdispatch.h"

#include <cmath>
#include <memory>
#include <optional>

#include "common/channelline.h"
#include "common/textrecord.h"
#include "common/textvalue.h"
#include "common/timetext.h"
#include "drivers/pausatempo.h"
#include "drivers/quicktrade.h"
#include "drivers/srunnerwindow.h"
#include "drivers/windowornotice.h"
#include "platform/failurenotice.h"
#include "platform/services.h"

namespace vendolin::receivers {
namespace {

// What the drivers read of an order.
OrderInputs driverInputs(const DispatchOrder& order) {
  OrderInputs inputs;
  inputs.tol = order.tol;
  inputs.simbolotoll = order.simbolotoll;
  inputs.contratti = OrderValue(order.contratti);
  inputs.variazione = order.variazione;
  return inputs;
}

// How a driver run ended, from what its `done` noted in `went`: nothing yet while the run waits
// for another (it tells after the call).
using Went = std::shared_ptr<std::optional<bool>>;
// The board's words for an order whose driver run did not go.
QString notHandedOverText(const QString& canale, const QStringList& reasons) {
  const QString why = reasons.join(QStringLiteral("; "));
  return QStringLiteral("L'ordine del canale %1 non è stato eseguito: %2")
      .arg(canale, why.isEmpty() ? QStringLiteral("l'operazione sulla piattaforma non è arrivata "
                                                  "alla fine")
                                 : why);
}

DispatchEnd runEnd(const Went& went) {
  if (!went->has_value()) return DispatchEnd::Queued;
  return **went ? DispatchEnd::HandedOver : DispatchEnd::NotHandedOver;
}

}  // namespace

const DispatchProfile& dispatchProfile(DispatchMember member) {
  static constexpr DispatchProfile kWebEseguo{
      .member = "Web.eseguo",
      .window = ReceiverWindow::Web,
      .waitsRowDelay = false,
      .holdsSilenceTimer = false,
      .srunnerReversal = false,
      .drivesSRunnerAndQuickTrade = false,
      .jtrader = JTraderWindow::Web,
      .macros = MacroVariant::Web,
  };
  static constexpr DispatchProfile kWebEseguomanu = [] {
    DispatchProfile p = kWebEseguo;
    p.member = "Web.eseguomanu";
    return p;
  }();
  static constexpr DispatchProfile kTSClientEseguo{
      .member = "TSClient.eseguo",
      .window = ReceiverWindow::TSClient,
      .waitsRowDelay = true,
      .holdsSilenceTimer = true,
      .srunnerReversal = true,
      .drivesSRunnerAndQuickTrade = true,
      .jtrader = JTraderWindow::TSClient,
      .macros = MacroVariant::TSClient,
  };
  static constexpr DispatchProfile kTSClientEseguomanu = [] {
    DispatchProfile p = kTSClientEseguo;
    p.member = "TSClient.eseguomanu";
    p.waitsRowDelay = false;
    p.holdsSilenceTimer = false;
    return p;
  }();
  switch (member) {
    case DispatchMember::WebEseguo:
      return kWebEseguo;
    case DispatchMember::WebEseguomanu:
      return kWebEseguomanu;
    case DispatchMember::TSClientEseguo:
      return kTSClientEseguo;
    case DispatchMember::TSClientEseguomanu:
      return kTSClientEseguomanu;
  }
  return kWebEseguo;
}

OrderDispatcher::OrderDispatcher(Services& services, ReceiverWindow window, QObject* parent)
    : QObject(parent), services_(services), window_(window) {
  lines_.percorso =
      macroFolder(dispatchProfile(window == ReceiverWindow::Web ? DispatchMember::WebEseguo
                                                                : DispatchMember::TSClientEseguo)
                      .macros);
  // The player every macro line starts is found now, so an order's start waits on nothing.
  services_.shell->keepReady(macroPlayer(lines_.percorso));
}

DispatchEnd OrderDispatcher::eseguo(DispatchOrder order) {
  return dispatch(dispatchProfile(window_ == ReceiverWindow::Web ? DispatchMember::WebEseguo
                                                                 : DispatchMember::TSClientEseguo),
                  std::move(order));
}

bool OrderDispatcher::goesAtOnce(const DispatchOrder& order) const {
  const DispatchProfile& profile = dispatchProfile(
      window_ == ReceiverWindow::Web ? DispatchMember::WebEseguo : DispatchMember::TSClientEseguo);
  if (profile.waitsRowDelay && textValue(order.delay) > 0) return false;
  return !order.alwaysAsk && !(conferma_ && conferma_->isChecked());
}

bool OrderDispatcher::startsMacroAtOnce(const DispatchOrder& order) const {
  if (!goesAtOnce(order) || order.tol == u"Jtrader") return false;
  const DispatchProfile& profile = dispatchProfile(
      window_ == ReceiverWindow::Web ? DispatchMember::WebEseguo : DispatchMember::TSClientEseguo);
  return !profile.drivesSRunnerAndQuickTrade ||
         (order.tol != u"Strategy Runner" && order.tol != u"QuickTrade");
}

DispatchEnd OrderDispatcher::eseguomanu(DispatchOrder order) {
  return dispatch(
      dispatchProfile(window_ == ReceiverWindow::Web ? DispatchMember::WebEseguomanu
                                                     : DispatchMember::TSClientEseguomanu),
      std::move(order));
}

// A dispatch asked for while another waits holds the timer too: it runs again only when the
// last one has ended.
void OrderDispatcher::holdSilence() {
  if (silenceHolds_++ == 0 && silenceTimer_) silenceTimer_->stop();
}

void OrderDispatcher::releaseSilence() {
  if (--silenceHolds_ == 0 && silenceTimer_) silenceTimer_->start();
}

DispatchEnd OrderDispatcher::dispatch(const DispatchProfile& profile, DispatchOrder order) {
  QPointer<OrderDispatcher> self(this);
  // The silence timer is switched on again on every way out, unless the window has gone.
  struct SilenceHold {
    QPointer<OrderDispatcher> dispatcher;
    explicit SilenceHold(OrderDispatcher* d) : dispatcher(d) {
      if (dispatcher) dispatcher->holdSilence();
    }
    ~SilenceHold() {
      if (dispatcher) dispatcher->releaseSilence();
    }
    SilenceHold(const SilenceHold&) = delete;
    SilenceHold& operator=(const SilenceHold&) = delete;
  } hold(profile.holdsSilenceTimer ? this : nullptr);

  if (profile.waitsRowDelay) {
    PausaTempo wait(services_, PauseSeconds::Fractions);
    wait(textValue(order.delay));
    if (!self) return DispatchEnd::Closed;
  }
  // Unticked, the order goes: an earlier "No" answered that order alone.
  if (order.alwaysAsk || (conferma_ && conferma_->isChecked())) {
    const int answer = services_.dialogs->askYesNo(kConfirmOrderQuestion);
    if (!self) return DispatchEnd::Closed;
    scelta = QString::number(answer);
    if (answer != kAnswerYes) return DispatchEnd::Declined;
  }

  // A change of 0 places nothing, a reversal included: flat to flat reads as an exact
  // reversal, and Reverse would turn a position the platform holds.
  if (order.variazione == 0) return DispatchEnd::NoChange;
  if (profile.srunnerReversal && order.tol == u"Strategy Runner" && order.inverti == 1) {
    runSRunnerWindow(services_, kSRunnerWindowTSClient, SRunnerWindowOperation::Reverse,
                     driverInputs(order));
    return DispatchEnd::Reversed;
  }
  if (!std::isfinite(order.variazione) || !std::isfinite(order.contratti)) {
    tellNotHandedOver(
        QStringLiteral("Attenzione: la quantità dell'ordine del canale %1 non è un numero "
                       "valido.\nL'ordine non è stato eseguito.")
            .arg(order.canale));
    return DispatchEnd::NotHandedOver;
  }

  MacroValues values = lines_;
  values.tol = order.tol;
  values.contratti = MacroQuantity(order.contratti);
  values.posizione = MacroQuantity(order.posizione);
  values.simbolotoll = order.simbolotoll;
  values.chiudi = order.chiudi;
  values.inverti = order.inverti;
  values.apri = order.apri;
  const MacroBuild build = buildMacroLines(
      profile.macros, order.simbolo.isEmpty() ? MacroBuilder::SenzaSimbolo : MacroBuilder::Macro,
      values);
  lines_ = values;
  if (build.beep) services_.sound->beep();

  return handOver(profile, order, build);
}

DispatchEnd OrderDispatcher::handOver(const DispatchProfile& profile, const DispatchOrder& order,
                                      const MacroBuild& build) {
  const bool buy = order.variazione > 0;
  Services& services = services_;
  // The log line, written when the order has been handed over, whenever that is: a driver run
  // that waits for another ends after this dispatch, maybe after its window. An order that did
  // something on the platform and stopped is logged as not complete, with where it stopped and
  // what it had done.
  auto logLine = [&services, canale = order.canale,
                  signal = order.segnaleinterotrim](const QStringList& unfinished = {}) {
    const QString text = unfinished.isEmpty() ? signal
                                              : signal + QStringLiteral(" - NON COMPLETATO: ") +
                                                    reasonsInOneField(unfinished);
    appendRigacanale(services.paths.forWriting(kExecutedSignalsLog), services.clock->now().time(),
                     canale, text);
  };
  // Whether the run went, once the driver has told.
  const Went went = std::make_shared<std::optional<bool>>();
  // Under automatic work the driver's notice holds nothing; the board keeps what did not go.
  const bool automatic = services_.dialogs->inAutomaticWork();
  const DriverDone done = [went, logLine, automatic, self = QPointer<OrderDispatcher>(this),
                           canale = order.canale](const DriverOutcome& outcome) {
    *went = outcome.done;
    if (outcome.done) return logLine();
    if (!outcome.onPlatform.isEmpty()) logLine(outcome.reasons);
    if (!automatic || !self || !self->board_) return;
    self->board_(failureLine(timeText(self->services_.clock->now().time()),
                             notHandedOverText(canale, outcome.reasons)));
  };
  const OrderInputs inputs = driverInputs(order);
  if (order.tol == u"Jtrader") {
    runJTrader(services_, jtraderProfile(profile.jtrader),
               buy ? JTraderOrder::Buy : JTraderOrder::Sell, inputs, done);
  } else if (profile.drivesSRunnerAndQuickTrade && order.tol == u"Strategy Runner") {
    runSRunnerWindow(services_, kSRunnerWindowTSClient,
                     buy ? SRunnerWindowOperation::Buy : SRunnerWindowOperation::Sell, inputs,
                     done);
  } else if (profile.drivesSRunnerAndQuickTrade && order.tol == u"QuickTrade") {
    runQuickTrade(services_, quickTradeProfile(QuickTradeWindow::TSClient),
                  buy ? QuickTradeOrder::Buy : QuickTradeOrder::Sell, inputs, done);
  } else {
    const auto notStarted = [](const MacroStart& start) {
      return start.problem + QStringLiteral("\nL'ordine non è stato eseguito.");
    };
    // A start that waits for the desktop's turn logs, or tells, when it has gone; once the
    // window has closed, a failure is a notice.
    const std::optional<MacroStart> start = startMacroInTurn(
        services_, build, buy ? MacroLine::Buy : MacroLine::Sell,
        [went, logLine, notStarted, &services,
         self = QPointer<OrderDispatcher>(this)](const MacroStart& later) {
          *went = later.started;
          if (later.started) return logLine();
          tellInWindowOrNotice(services, self, notStarted(later),
                               [self](const QString& text) { self->tellNotHandedOver(text); });
        });
    if (!start) return runEnd(went);
    if (!start->started) {
      tellNotHandedOver(notStarted(*start));
      return DispatchEnd::NotHandedOver;
    }
    logLine();
    return DispatchEnd::HandedOver;
  }
  return runEnd(went);
}

void OrderDispatcher::tellNotHandedOver(const QString& text) {
  tellFailure(services_, QString::fromLatin1(kDriverNoticeKind), text, board_);
}

DispatchEnd OrderDispatcher::tradeout_srunner(const DispatchOrder& order) {
  const Went went = std::make_shared<std::optional<bool>>();
  runSRunnerWindow(services_, kSRunnerWindowTSClient, SRunnerWindowOperation::TradeOut,
                   driverInputs(order),
                   [went](const DriverOutcome& outcome) { *went = outcome.done; });
  return runEnd(went);
}

}  // namespace vendolin::receivers
