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
#include "provider/web_keria.h"

namespace vendolin::provider {

namespace {

constexpr auto kExecutedSignals = "c:\\vendolin_keria\\vendolin_segnali_eseguiti.txt";

// Holds the polling timer off while a button runs, and switches it on again at the end only
// when it was running at the press: a press never restarts polling that the data-feed alarm
// stopped, nor starts a tick while the tick it interrupted is still running.
class PollingHeld {
 public:
  explicit PollingHeld(QTimer* timer) : timer_(timer), wasActive_(timer->isActive()) {
    timer->stop();
  }
  ~PollingHeld() {
    if (timer_ && wasActive_) timer_->start();
  }
  PollingHeld(const PollingHeld&) = delete;
  PollingHeld& operator=(const PollingHeld&) = delete;

 private:
  QPointer<QTimer> timer_;
  bool wasActive_;
};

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
  const PollingHeld held(Timer1);
  orderInputs_.pezzidaeseguire = OrderValue(value(pezzi[n]));
  const QString code = codicesegnale[n];
  const QString entryText = ingressosegnale[n];
  orderInputs_.prezzoingresso = OrderValue(entryText);
  orderInputs_.profitto = OrderValue(profittosegnale[n]);
  orderInputs_.stoploss = OrderValue(stopsegnale[n]);

  // Prices read as the polling tick reads them: the system's number format first.
  const double last = lastPrice(n);
  const ManualExecution plan = manualExecution(code, value(Text2[n]), localeValue(entryText), last);
  auto enter = [&](const QString& history) { return enterOrder(n, plan.buy, history); };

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
      runPad(PadOperation::TradeOut, n);
      if (!self) return;
      runPad(PadOperation::CancelAll, n);
      if (!self) return;
      scrivi(QStringLiteral("Trade Out: Fine giornata"), n);
      break;
    case ManualExecution::Step::Cancel:
      pause(value(delay[n]));
      if (!self) return;
      scrivi(QStringLiteral("Annulla segnale"), n);
      runPad(PadOperation::CancelAll, n);
      if (!self) return;
      break;
    case ManualExecution::Step::Nothing:
      break;
  }
  orderInputs_.jump = 0;
}

// "B" and "S": a buy or a sell on the row's pad with sample prices, every step but the send.
void Web_keria::testOrder(int n, bool buy) {
  QPointer<Web_keria> self(this);
  const PollingHeld held(Timer1);
  orderInputs_.pezzidaeseguire = OrderValue(value(pezzi[n]));
  if (buy) {
    orderInputs_.prezzoingresso = OrderValue(QStringLiteral("9600,50"));
    orderInputs_.profitto = OrderValue(QStringLiteral("10.500"));
    orderInputs_.stoploss = OrderValue(QStringLiteral("12,500"));
  } else {
    orderInputs_.prezzoingresso = OrderValue(QStringLiteral("8500,50").replace(u',', u'.'));
    orderInputs_.profitto = OrderValue(QStringLiteral("3.5000"));
    orderInputs_.stoploss = OrderValue(QStringLiteral("2.500"));
  }
  pause(value(delay[n]));
  if (!self) return;
  testOnPad(buy ? PadOperation::Buy : PadOperation::Sell, n);
}

void Web_keria::Command3_Click(int n) { testOrder(n, true); }
void Web_keria::Command5_Click(int n) { testOrder(n, false); }

// One pad operation as a test run: the pad driver leaves out the click that would act.
void Web_keria::testOnPad(PadOperation op, int n) {
  QPointer<Web_keria> self(this);
  orderInputs_.jump = 1;
  runPad(op, n);
  if (self) orderInputs_.jump = 0;
}

// "C" and "T": cancel-all and trade-out run as tests, so that a button meant to check the pad
// never cancels the user's orders or closes a position.
void Web_keria::Command9_Click(int n) {
  const PollingHeld held(Timer1);
  testOnPad(PadOperation::CancelAll, n);
}

void Web_keria::Command23_Click(int n) {
  const PollingHeld held(Timer1);
  testOnPad(PadOperation::TradeOut, n);
}

// "A": the row's pad brought to the front.
void Web_keria::Command27_Click(int n) {
  orderInputs_.simbolotoll = simbolotol[n]->text() + u'(' + account->text() + u')';
  orderInputs_.simbolotoll2 = simbolotol[n]->text();
  const QString title = raisedPadTitle(orderInputs_.simbolotoll, orderInputs_.simbolotoll2);
  // Through the program's driver queue, so that it never acts in the middle of another run.
  DriverQueue::of(services_).run(orderInputs_, FailedStep::Skip, [title](DriverContext& c) {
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
  // A log that cannot be written loses the line; the order still goes to the platform.
  appendRecord({Field::text(rigacanale(timeText(services_.clock->now().time()), Canale[n]->text(),
                                       segnaleinterotrim))},
               services_.paths.forWriting(QString::fromLatin1(kExecutedSignals)));
  orderInputs_.tol = tol;
  if (tol == u"Jtrader") {
    runJTrader(services_, jtraderProfile(JTraderWindow::Web_keria),
               buy ? JTraderOrder::Buy : JTraderOrder::Sell, orderInputs_);
  } else if (tol == u"Strategy Runner") {
    runPad(buy ? PadOperation::Buy : PadOperation::Sell, n);
  } else if (tol == u"QuickTrade") {
    // The driver keeps the quantity it typed in `pezzidaeseguire`.
    runQuickTrade(services_, quickTradeProfile(QuickTradeWindow::Web_keria),
                  buy ? QuickTradeOrder::Buy : QuickTradeOrder::Sell, orderInputs_,
                  [self](const DriverOutcome& outcome) {
                    if (self) self->orderInputs_.pezzidaeseguire = outcome.inputs.pezzidaeseguire;
                  });
  }
}

}  // namespace vendolin::provider
