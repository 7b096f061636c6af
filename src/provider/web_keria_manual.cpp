// The provider window's row buttons, its provider history pages and its manual dispatch by
// platform.
#include <QPointer>

#include "common/textrecord.h"
#include "common/textvalue.h"
#include "common/timetext.h"
#include "drivers/driverqueue.h"
#include "drivers/jtrader.h"
#include "drivers/quicktrade.h"
#include "platform/services.h"
#include "provider/manualcontrols.h"
#include "provider/providerrecord.h"
#include "provider/web_keria.h"

namespace vendolin::provider {

namespace {

constexpr auto kExecutedSignals = "c:\\vendolin_keria\\vendolin_segnali_eseguiti.txt";

// Holds the polling timer off while a button runs, and switches it on again at the end only
// when it was running at the press and the data-feed alarm has not suspended polling
// meanwhile: a press never restarts polling that the alarm stopped.
class PollingHeld {
 public:
  explicit PollingHeld(Web_keria* window)
      : window_(window), wasActive_(window->Timer1->isActive()) {
    window->Timer1->stop();
  }
  ~PollingHeld() {
    if (window_ && wasActive_ && !window_->pollingSuspended()) window_->Timer1->start();
  }
  PollingHeld(const PollingHeld&) = delete;
  PollingHeld& operator=(const PollingHeld&) = delete;

 private:
  QPointer<Web_keria> window_;
  bool wasActive_;
};

// What the executed-signals log calls an order of the manual dispatch.
QString sideName(bool buy) {
  return buy ? QStringLiteral("ordine di acquisto") : QStringLiteral("ordine di vendita");
}

}  // namespace

void Web_keria::connectManualControls() {
  for (int n = 1; n <= kChannels; ++n) {
    connect(Command13[n], &QPushButton::clicked, this, [this, n] { Command13_Click(n); });
    connect(Command3[n], &QPushButton::clicked, this, [this, n] { Command3_Click(n); });
    connect(Command5[n], &QPushButton::clicked, this, [this, n] { Command5_Click(n); });
    connect(Command9[n], &QPushButton::clicked, this, [this, n] { Command9_Click(n); });
    connect(Command23[n], &QPushButton::clicked, this, [this, n] { Command23_Click(n); });
    connect(Command27[n], &QPushButton::clicked, this, [this, n] { Command27_Click(n); });
  }
  // Only rows 1 to 5 have a page; the "H" of rows 6 to 8 does nothing.
  for (int n = 1; n <= 5; ++n)
    connect(historyPage[n], &QPushButton::clicked, this, [this, n] { historyPage_Click(n); });
  for (int n = 1; n <= kRows; ++n)
    connect(Command6[n], &QPushButton::clicked, this, [this, n] { Command6_Click(n); });
}

// "E": the row's last received signal executed again on its pad, without the confirmation.
void Web_keria::Command13_Click(int n) {
  QPointer<Web_keria> self(this);
  const PollingHeld held(this);
  const QString code = codicesegnale[n];
  const QString entryText = ingressosegnale[n];
  // The row's order, taken at the press: a press on another row while this one waits has its
  // own.
  OrderInputs values = orderInputs_;
  values.pezzidaeseguire = OrderValue(value(pezzi[n]));
  values.prezzoingresso = OrderValue(entryText);
  values.profitto = OrderValue(profittosegnale[n]);
  values.stoploss = OrderValue(stopsegnale[n]);
  values.jump = 0;
  const OrderInputs order = takeOrder(n, values);

  // Prices read as the polling tick reads them: as the system shows numbers.
  const double last = lastPrice(n);
  const ManualExecution plan = manualExecution(code, value(Text2[n]), shownValue(entryText), last);
  auto enter = [&](const QString& history) { return enterOrder(n, plan.buy, history, order); };

  switch (plan.step) {
    case ManualExecution::Step::Enter:
      if (!enter(plan.buy
                     ? QStringLiteral("Ordine Keria - Long : cancelall + inserimento ordine")
                     : QStringLiteral("Ordine Keria - Short: cancelall  + inserimento ordine")))
        return;
      break;
    case ManualExecution::Step::Ask: {
      const int answer = services_.dialogs->askYesNo(
          QStringLiteral("Prezzo di mercato oltre il prezzo Stop - Eseguo l'ordine comunque ?"));
      if (!self) return;
      if (answer == kAnswerYes) {
        if (!enter(plan.buy
                       ? QStringLiteral(
                             "Ordine Keria Manuale (E) - Long : cancelall + inserimento ordine")
                       : QStringLiteral("Ordine Keria Manuale (E) - Short: cancelall + "
                                        "inserimento ordine")))
          return;
        Text14[n]->setText(QStringLiteral("1440"));
      } else {
        refuseEntry(n, priceRefusalText(last, plan.buy, entryText));
      }
      break;
    }
    case ManualExecution::Step::Unreadable:
      // No price to compare with the market: refused as the polling tick refuses it.
      refuseEntry(n, unreadableEntryText(entryText));
      break;
    case ManualExecution::Step::TradeOut:
      pause(value(delay[n]));
      if (!self) return;
      placeOrder(n, order, {{PadOperation::TradeOut}, {PadOperation::CancelAll}},
                 QStringLiteral("Trade Out: Fine giornata"));
      break;
    case ManualExecution::Step::Cancel:
      pause(value(delay[n]));
      if (!self) return;
      placeOrder(n, order, {{PadOperation::CancelAll}}, QStringLiteral("Annulla segnale"));
      break;
    case ManualExecution::Step::Nothing:
      break;
  }
}

// "B" and "S": a buy or a sell on the row's pad with sample prices, every step but the send.
void Web_keria::testOrder(int n, bool buy) {
  QPointer<Web_keria> self(this);
  const PollingHeld held(this);
  OrderInputs values = orderInputs_;
  values.pezzidaeseguire = OrderValue(value(pezzi[n]));
  if (buy) {
    values.prezzoingresso = OrderValue(QStringLiteral("9600,50"));
    values.profitto = OrderValue(QStringLiteral("10.500"));
    values.stoploss = OrderValue(QStringLiteral("12,500"));
  } else {
    values.prezzoingresso = OrderValue(QStringLiteral("8500,50").replace(u',', u'.'));
    values.profitto = OrderValue(QStringLiteral("3.5000"));
    values.stoploss = OrderValue(QStringLiteral("2.500"));
  }
  testOnPad(buy ? PadOperation::Buy : PadOperation::Sell, n, values);
}

void Web_keria::Command3_Click(int n) { testOrder(n, true); }
void Web_keria::Command5_Click(int n) { testOrder(n, false); }

// One pad operation as a test run on the row's own copy of the inputs (the pad driver leaves
// out the click that would act), after the row's delay. Nothing goes to any history; a pad
// the driver cannot reach is its own message.
void Web_keria::testOnPad(PadOperation op, int n, OrderInputs values) {
  QPointer<Web_keria> self(this);
  values.jump = 1;
  const OrderInputs order = takeOrder(n, values);
  if (op == PadOperation::Buy || op == PadOperation::Sell) {
    pause(value(delay[n]));
    if (!self) return;
  }
  runOrder(order, {{op}});
}

// "C" and "T": cancel-all and trade-out run as tests, so that a button meant to check the pad
// never cancels the user's orders or closes a position.
void Web_keria::Command9_Click(int n) {
  const PollingHeld held(this);
  testOnPad(PadOperation::CancelAll, n, orderInputs_);
}

void Web_keria::Command23_Click(int n) {
  const PollingHeld held(this);
  testOnPad(PadOperation::TradeOut, n, orderInputs_);
}

// "A": the row's pad brought to the front.
void Web_keria::Command27_Click(int n) {
  orderInputs_.simbolotoll = simbolotol[n]->text() + u'(' + account->text() + u')';
  orderInputs_.simbolotoll2 = simbolotol[n]->text();
  const QString title = raisedPadTitle(orderInputs_.simbolotoll, orderInputs_.simbolotoll2);
  // Through the driver queue, so that it never acts in the middle of another run.
  DriverQueue::of(services_).run(orderInputs_, [title](DriverContext& c) {
    const WindowHandle pad = c.findWindow(title);
    if (pad == kNoWindow) {
      c.windowNotFound(title, minipadNotFoundTail());
      return false;
    }
    c.processEvents();
    c.raise(pad);
    c.showNormal(pad);
    c.processEvents();
    c.pause(100);
    return true;
  });
}

// "H": the provider's page with the row's signal history, in the default browser.
void Web_keria::historyPage_Click(int n) {
  const QString path = historyPagePath(n);
  if (path.isEmpty()) return;
  // An unreachable page is the browser's to report; no browser at all is told here.
  openOrTell(services_,
             services_.settings.value(QString::fromLatin1(setting::kProviderHost)) + path,
             QStringLiteral("C:\\"));
}

// "F" (hidden): the row's live signal taken as a previous position, closed to flat.
void Web_keria::Command6_Click(int n) {
  QPointer<Web_keria> self(this);
  simbo = n;
  services_.sound->beep();
  scelta = QStringLiteral("6");
  orderInputs_.contratti = OrderValue(pezzi[n]->text());
  orderInputs_.variazione = 0 - value(posprec[n]);
  posprec[n]->setText(QStringLiteral("0"));
  simbolo = simbolotol[n]->text() + u'(' + account->text() + u')';
  orderInputs_.simbolotoll = simbolo;
  List1->addItem(QStringLiteral("Manuale. Ch:") + Canale[n]->text() +
                 QStringLiteral(" Posizione attuale FLAT"));
  if (!Check4->isChecked()) return;
  services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kSignalSound)));
  if (self) eseguomanu();
}

void Web_keria::eseguomanu() { dispatchByPlatform(simbo); }
void Web_keria::eseguo() { dispatchByPlatform(simb); }

// The change `variazione` executed on the window's platform `tol`, after the confirmation when
// it is asked for; the row gives the channel of the executed-signals log.
void Web_keria::dispatchByPlatform(int n) {
  QPointer<Web_keria> self(this);
  if (conferma->isChecked()) {
    scelta = QString::number(services_.dialogs->askYesNo(QStringLiteral("Eseguo l'ordine ?")));
    if (!self) return;
  }
  if (scelta != u"6") return;
  const double change = orderInputs_.variazione;
  if (change == 0) return;
  const bool buy = change > 0;
  // The executed-signals line is written once the driver has told how the order went: the
  // signal's text when it went, what did not go and why when it did not. A log that cannot be
  // written loses the line.
  const QString canale = Canale[n]->text();
  const QString signal = segnaleinterotrim;
  // The line is written also once the window has closed (an order queued behind another
  // process's run): the services outlive the window.
  auto log = [&services = services_, canale,
              signal](const std::optional<UnfinishedOrder>& stopped) {
    const QString text = stopped ? notPlacedText(signal, *stopped) : signal;
    appendRecord({Field::text(rigacanale(timeText(services.clock->now().time()), canale, text))},
                 services.paths.forWriting(QString::fromLatin1(kExecutedSignals)));
  };
  // The order is one driver run: what did not go is that run, and whether it had done
  // something on the platform.
  auto unfinished = [buy](bool touched, const QStringList& why) {
    return std::optional<UnfinishedOrder>(UnfinishedOrder{{}, sideName(buy), touched, why});
  };
  auto logOutcome = [log, unfinished](const DriverOutcome& outcome) {
    log(outcome.done ? std::nullopt : unfinished(!outcome.onPlatform.isEmpty(), outcome.reasons));
  };
  if (tol == u"Jtrader") {
    OrderInputs order = orderInputs_;
    order.tol = tol;
    runJTrader(services_, jtraderProfile(JTraderWindow::Web_keria),
               buy ? JTraderOrder::Buy : JTraderOrder::Sell, order, logOutcome);
  } else if (tol == u"Strategy Runner") {
    runOrder(takeOrder(n, orderInputs_), {{buy ? PadOperation::Buy : PadOperation::Sell}},
             [log, unfinished](const OrderResult& r) {
               log(r.done ? std::nullopt : unfinished(r.failedTouched, r.why));
             });
  } else if (tol == u"QuickTrade") {
    OrderInputs order = orderInputs_;
    order.tol = tol;
    // The driver keeps the quantity it typed in `pezzidaeseguire`.
    runQuickTrade(services_, quickTradeProfile(QuickTradeWindow::Web_keria),
                  buy ? QuickTradeOrder::Buy : QuickTradeOrder::Sell, order,
                  [self, logOutcome](const DriverOutcome& outcome) {
                    if (self) self->orderInputs_.pezzidaeseguire = outcome.inputs.pezzidaeseguire;
                    logOutcome(outcome);
                  });
  } else {
    // No driver of this window serves the platform: nothing is executed, and the user is told.
    const QString why =
        QStringLiteral("la piattaforma %1 non è eseguita da questa finestra").arg(tol);
    log(unfinished(false, {why}));
    services_.dialogs->message(QStringLiteral("Attenzione: ") + why +
                               QStringLiteral(". L'ordine non è stato eseguito."));
  }
}

}  // namespace vendolin::provider
