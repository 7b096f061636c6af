// The provider window's polling tick, its channel rules and the feed-driven rules.
#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include "common/colours.h"
#include "common/cp1252.h"
#include "common/textrecord.h"
#include "common/textvalue.h"
#include "common/timetext.h"
#include "common/urltext.h"
#include "drivers/pausatempo.h"
#include "platform/services.h"
#include "provider/manualcontrols.h"
#include "provider/web_keria.h"
#include "ui/controls.h"
#include "ui/shownafter.h"

namespace vendolin::provider {

using ui::committedText;
using ui::setBackColour;
using ui::typing;

namespace {

constexpr auto kReceivedHistory = "c:\\vendolin_keria\\vendolin_segnali_ricevuti.txt";

// What the history calls each step of an order.
QString stepName(MinipadOperation op) {
  switch (op) {
    case MinipadOperation::Buy:
    case MinipadOperation::Sell:
      return QStringLiteral("inserimento ordine");
    case MinipadOperation::TradeOut:
      return QStringLiteral("trade out");
    case MinipadOperation::CancelAll:
      return QStringLiteral("cancelall");
    case MinipadOperation::Reverse:
      return QStringLiteral("reverse");
  }
  return {};
}

// The inputs with the record's entry, profit target and stop (without its leading blanks).
OrderInputs withSignalPrices(OrderInputs inputs, const ProviderRecord& record) {
  inputs.prezzoingresso = OrderValue(record.entry());
  inputs.profitto = OrderValue(record.profitTarget());
  QString stop = record.stop();
  while (stop.startsWith(u' ')) stop.remove(0, 1);
  inputs.stoploss = OrderValue(stop);
  return inputs;
}

}  // namespace

// The boxes as work reads them: what the user typed counts once the typing has ended (Enter, or
// leaving the box), never half typed.
double Web_keria::value(const QLineEdit* box) { return textValue(committedText(box)); }

double Web_keria::shownCell(const QLineEdit* box) {
  const QString text = committedText(box);
  return shownValue(text).value_or(textValue(text));
}

bool Web_keria::pumpEvents() {
  QPointer<Web_keria> self(this);
  QCoreApplication::processEvents();
  return !self.isNull();
}

void Web_keria::pause(double seconds) {
  PausaTempo wait(services_, PauseSeconds::Whole);
  wait(roundHalfEven(seconds));
}

void Web_keria::resumePolling() {
  if (!pollingSuspended_) Timer1->start();
}

Web_keria::HistoryValues Web_keria::historyValues(int n) const {
  // Last and Open PL as the price check and the breakeven read them.
  return {numberText(lastPrice(n)), numberText(value(Text2[n])), numberText(shownCell(Text7[n]))};
}

void Web_keria::writeHistory(Services& services, const QString& event,
                             const HistoryValues& values) {
  const QDateTime now = services.clock->now();
  const QString line = rigastorico(systemDateText(now.date()), timeText(now.time()), event,
                                   values.last, values.position, values.openProfit);
  appendRecord({Field::text(line)},
               services.paths.forWriting(QString::fromLatin1(kExecutedHistory)));
}

void Web_keria::scrivi(const QString& event, int n) {
  writeHistory(services_, event, historyValues(n));
}

OrderInputs Web_keria::takeOrder(int n, OrderInputs values) {
  values.tol = tol;
  values.simbolotoll = committedText(simbolotol[n]) + u'(' + committedText(account) + u')';
  values.simbolotoll2 = committedText(simbolotol[n]);
  orderInputs_ = values;
  orderInputs_.jump = 0;
  return values;
}

// An order on its way: its own copy of the inputs, its steps and the next one to run. What it
// needs to go on should the window close before its last step (a step queued behind another
// process's run) is its own: the services, the pad runner and the pace it last read.
struct Web_keria::RunningOrder {
  RunningOrder(Services& s, PadRunner r) : services(s), runner(std::move(r)) {}
  Services& services;
  PadRunner runner;
  QPointer<Web_keria> window;
  OrderInputs inputs;
  QList<PadStep> steps;
  qsizetype next = 0;
  OrderResult result;
  OrderDone done;
};

void Web_keria::runOrder(const OrderInputs& order, QList<PadStep> steps, OrderDone done) {
  auto running = std::make_shared<RunningOrder>(services_, padRunner_);
  running->window = this;
  running->inputs = order;
  running->steps = std::move(steps);
  running->done = std::move(done);
  runNextStep(running);
}

void Web_keria::runNextStep(const std::shared_ptr<RunningOrder>& running) {
  if (running->next == running->steps.size()) {
    if (running->done) running->done(running->result);
    return;
  }
  const PadStep step = running->steps[running->next];
  if (step.pauseBeforeMs > 0) running->services.clock->sleepMs(step.pauseBeforeMs);
  if (step.eventsBefore) QCoreApplication::processEvents();
  // Every operation but the reverse takes its pace from the speed box as it reads now (as it
  // last read, once the window has closed).
  if (Web_keria* w = running->window.data()) {
    if (step.op != PadOperation::Reverse) w->speed1 = value(w->speed2);
    *w->padSpeed_ = w->speed1;
  }
  // Run now, or after the driver run going on when asked for inside one: either way the
  // order goes on from here once its driver has told how it went.
  running->runner(step.op, running->inputs, [running, step](const DriverOutcome& outcome) {
    if (!outcome.done) {
      running->result.done = false;
      running->result.failed = step.op;
      running->result.failedTouched = !outcome.onPlatform.isEmpty();
      running->result.why = outcome.reasons;
      if (running->done) running->done(running->result);
      return;
    }
    running->result.went.append(step.op);
    ++running->next;
    runNextStep(running);
  });
}

void Web_keria::placeOrder(int n, const OrderInputs& order, QList<PadStep> steps,
                           const QString& history) {
  QPointer<Web_keria> self(this);
  // The history line is written when the order has run, also once the window has closed: with
  // the channel's cells as they were when the order was placed then.
  Services& services = services_;
  const HistoryValues placed = historyValues(n);
  runOrder(order, std::move(steps), [self, &services, placed, n, history](const OrderResult& r) {
    QString event = history;
    if (!r.done) {
      QStringList went;
      for (PadOperation op : r.went) went.append(stepName(op));
      // The driver has told the user already; the history says what did not happen and why,
      // and what was done on the pad.
      event = notPlacedText(history, {went, stepName(*r.failed), r.failedTouched, r.why});
    }
    if (self)
      self->scrivi(event, n);
    else
      writeHistory(services, event, placed);
  });
}

void Web_keria::Timer1_Timer() {
  const Dialogs::AutomaticWork automatic(*services_.dialogs);
  QPointer<Web_keria> self(this);
  Timer1->stop();
  // A tick that comes due while one waits (polling switched on again meanwhile) does not run
  // inside it: the running tick goes through its channels and switches polling on at its end.
  if (tickRunning_) return;
  tickRunning_ = true;
  const int refreshes = refreshes_;
  const bool strategyRunner = piattaforma->currentText() == u"Strategy Runner";
  speed3->setVisible(strategyRunner);
  speed2->setVisible(strategyRunner);
  if (strategyRunner) speed1 = value(speed2);
  tol = piattaforma->currentText();
  // The channels' files come together at the tick's start; a channel whose turn comes after
  // anything waited (a question, an order run, a box) is downloaded again before it is read.
  TurnFetches fetches(*services_.transfer, *services_.clock,
                      [this](int first) { return channelFiles(first); });
  for (simb = 1; simb <= numerosimboli && simb <= kChannels; ++simb) {
    channelStep(simb, services_.clock->now(), fetches);
    if (!self) return;
    shown_.show();  // whatever the channel's step held, whichever way it ended
  }
  tickRunning_ = false;
  // When polling restarted from its first tick while this one waited, the next tick is that
  // first tick: it shows the records it finds again without executing them.
  if (refreshes_ == refreshes) ++flag;
  // Polling goes on, unless the data-feed alarm suspended it while the tick was waiting.
  resumePolling();
}

std::optional<QString> Web_keria::channelAddress(int n) const {
  const QString host = services_.settings.value(QString::fromLatin1(setting::kProviderHost));
  if (host.trimmed().isEmpty()) return std::nullopt;
  // The boxes' characters are names in the address and the file, never a "?", "#" or "/" that
  // would change which file is asked for or where it lands.
  return host + QStringLiteral("/VUQ/vuq") + encodeQueryValue(twoDigits(committedText(room[n]))) +
         QStringLiteral("/C_") + encodeQueryValue(twoDigits(committedText(Canale[n]))) +
         QStringLiteral(".txt");
}

QList<TurnFetches::Row> Web_keria::channelFiles(int first) {
  QList<TurnFetches::Row> rows;
  for (int n = std::max(first, 1); n <= numerosimboli && n <= kChannels; ++n) {
    if (!Check1[n]->isChecked()) continue;
    const std::optional<QString> address = channelAddress(n);
    if (!address) continue;
    // Each channel its own copy: two channels may have the same number in two rooms.
    rows.append({n, {*address, channelFiles_.filePath(QStringLiteral("%1.txt").arg(n))}});
  }
  return rows;
}

std::optional<ProviderRecord> Web_keria::recordAtTurn(int n, TurnFetches& fetches) {
  // A channel ticked, or whose boxes changed, since its file was fetched (in an earlier
  // channel's question or order) is read at the next tick. Only a complete answer is a record:
  // an error page never becomes a signal.
  const std::optional<TurnFetches::Fetched> fetch = fetches.atTurn(n);
  if (!fetch || !Check1[n]->isChecked() || channelAddress(n) != fetch->url || !fetch->result.ok)
    return std::nullopt;
  QFile file(fetch->localPath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return ProviderRecord::fromFile(fromCp1252(file.readAll()));
}

void Web_keria::channelStep(int n, const QDateTime& now, TurnFetches& fetches) {
  QPointer<Web_keria> self(this);
  channel.clear();
  QString roomDigits;
  // The minute of the day is taken once per channel; the first tick counts it as 0.
  int minute = 0;
  if (flag != 0) {
    minute = now.time().hour() * 60 + now.time().minute();
    Text16[n]->setText(numberText(minute - value(Text14[n])));
    endOfDayRule(n, minute, now.date());
    if (!self) return;
  }
  // A channel the user is typing is padded once the typing has ended.
  if (!typing(Canale[n]) && Canale[n]->text().size() == 1)
    Canale[n]->setText(u'0' + Canale[n]->text());
  if (!Check1[n]->isChecked()) return closingStep(n);

  channel = twoDigits(committedText(Canale[n]));
  roomDigits = twoDigits(committedText(room[n]));
  const QString host = services_.settings.value(QString::fromLatin1(setting::kProviderHost));
  if (host.trimmed().isEmpty()) {
    // Nothing can be received without the provider's address: said once, not on every tick.
    providerHostMissing_.failed(missingSettingText(
        services_, QStringLiteral("Indirizzo del provider dei segnali"), setting::kProviderHost));
    return closingStep(n);
  }
  providerHostMissing_.cleared();
  if (!pumpEvents()) return;
  // The record as the provider holds it now; read again, before it is judged, when the
  // validity rule's order waited meanwhile.
  std::optional<ProviderRecord> record;
  for (bool validityRan = false;;) {
    record = recordAtTurn(n, fetches);
    if (!record) return closingStep(n);
    codicesegnale[n] = record->code();
    if (!(*record == ultimoletto[n])) {
      // A new record whose order goes at once is shown after its start.
      if (entersAtOnce(n, *record)) shown_.hold();
      shown_([place = ui::ListPlace(List1), line = boardLine(roomDigits, *record)]() mutable {
        place.add(line);
      });
    }
    ultimoletto[n] = *record;
    tempolimite = record->validityMinutes();

    if (value(Text2[n]) != 0) {  // an open position: nothing more for this channel
      positionSeen_[n] = true;
      return;
    }
    if (validityRan) break;
    validityRule(n, minute);
    if (!self) return;
    validityRan = true;
    if (!fetches.stale()) break;
  }
  if (record->text() == segnaleprecedente[n]->text()) return closingStep(n);
  // Also a record seen before (while the channel held a position) waits for its order's start.
  if (entersAtOnce(n, *record)) shown_.hold();
  if (!newRecord(n, *record)) return;
  rulesAfterNewRecord(n, *record);
}

void Web_keria::closingStep(int n) {
  if (!pumpEvents()) return;
  if (value(Text2[n]) == 0) Check3[n]->setChecked(false);
  pumpEvents();
}

bool Web_keria::newRecord(int n, const ProviderRecord& record) {
  shown_([this, n, display = record.display()] {
    setBackColour(Text13[n], colour::kLightGreen);
    Text10[n]->setText(display);
    Text10[n]->setCursorPosition(0);  // the display shows the record from its start
    setBackColour(Text10[n], colour::kLightGreen);
  });
  appendRecord({Field::text(rigacanale(timeText(services_.clock->now().time()), committedText(Canale[n]),
                                       record.text()))},
               services_.paths.forWriting(QString::fromLatin1(kReceivedHistory)));
  if (!pumpEvents()) return false;
  segnaleprecedente[n]->setText(record.text());
  Text14[n]->setText(QString::number(record.signalMinute()));
  validityAge_[n].reset();
  positionSeen_[n] = false;
  codicesegnale[n] = record.code();
  ingressosegnale[n] = record.entry();
  profittosegnale[n] = record.profitTarget();
  stopsegnale[n] = record.stop();
  orderInputs_ = withSignalPrices(orderInputs_, record);
  return true;
}

bool Web_keria::confirmed() {
  scelta = QStringLiteral("6");
  if (conferma->isChecked()) {
    shown_.show();  // the user sees what is asked
    scelta = QString::number(services_.dialogs->askYesNo(QStringLiteral("Eseguo l'ordine ?")));
  }
  return scelta == u"6";
}

bool Web_keria::dispatchGate(int n) const {
  return flag != 0 && Check2[n]->isChecked() && !committedText(simbolotol[n]).isEmpty() &&
         !committedText(account).isEmpty();
}

bool Web_keria::riskRefused(int n, const ProviderRecord& record) const {
  return flag != 0 && value(Text13[n]) <= signalRisk(record.stop());
}

bool Web_keria::entersAtOnce(int n, const ProviderRecord& record) const {
  if (record.text() == segnaleprecedente[n]->text() || value(Text2[n]) != 0) return false;
  if (riskRefused(n, record) || !dispatchGate(n) || conferma->isChecked() || value(delay[n]) > 0)
    return false;
  const QString code = record.code();
  if (code == u"T") return true;
  if (code != u"L" && code != u"S") return false;
  const std::optional<double> entry = shownValue(record.entry());
  return entry && entryReached(code == u"L", *entry, lastPrice(n));
}

void Web_keria::rulesAfterNewRecord(int n, const ProviderRecord& record) {
  QPointer<Web_keria> self(this);
  if (riskRefused(n, record)) {
    shown_.show();
    setBackColour(Text13[n], colour::kRed);
    return;
  }
  const double contratti = value(pezzi[n]);
  orderInputs_.contratti = OrderValue(contratti);
  if (Check4->isChecked() && flag != 0)
    services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kSignalSound)));
  const QString code = record.code();
  if (flag != 0 && (code == u"L" || code == u"S" || code == u"C"))
    shown_([this, n] { posprec[n]->setText(QStringLiteral("1")); });

  if (!dispatchGate(n)) return closingStep(n);
  const bool yes = confirmed();
  if (!self) return;
  if (!yes) return closingStep(n);

  // The order is decided: its inputs are the channel's and the record's from here on, whatever
  // a button or a feed-driven rule sets while it waits.
  OrderInputs values = withSignalPrices(orderInputs_, record);
  values.contratti = OrderValue(contratti);
  values.pezzidaeseguire = OrderValue(contratti);
  values.jump = 0;
  if (code == u"L" || code == u"S") {
    dispatchEntry(n, record, code == u"L", takeOrder(n, values));
  } else if (code == u"T") {
    const OrderInputs order = takeOrder(n, values);
    pauseShown(value(delay[n]));
    if (!self) return;
    placeOrder(n, order, {{PadOperation::TradeOut}},
               QStringLiteral("Trade_out: segnale di Trade Out ricevuto da Keria"));
    if (self) shown_.show();
  }
  if (self) closingStep(n);
}

double Web_keria::lastPrice(int n) const {
  // The sheet shows prices in the system's number format ("1234,5"): read as the system shows
  // numbers, so a price comparison never drops the decimals nor takes a decimal point for
  // grouping; a cell that is no such number is read leniently.
  return shownCell(Text11[n]);
}

void Web_keria::refuseEntry(int n, const QString& history) {
  shown_.show();
  Text14[n]->setText(QStringLiteral("1440"));
  scrivi(history, n);
  posprec[n]->setText(QStringLiteral("1"));
  setBackColour(Text10[n], colour::kLightBlue);
}

bool Web_keria::enterOrder(int n, bool buy, const QString& history, const OrderInputs& order) {
  QPointer<Web_keria> self(this);
  pauseShown(value(delay[n]));
  if (!self) return false;
  placeOrder(n, order,
             {{PadOperation::CancelAll}, {buy ? PadOperation::Buy : PadOperation::Sell, 200}},
             history);
  if (!self) return false;
  shown_.show();
  return true;
}

void Web_keria::pauseShown(double seconds) {
  if (seconds > 0) shown_.show();  // the user sees what waits
  pause(seconds);
}

void Web_keria::dispatchEntry(int n, const ProviderRecord& record, bool buy,
                              const OrderInputs& order) {
  // A buy or a sell goes only to a channel still flat after the question.
  if (value(Text2[n]) != 0) return;
  const QString entryText = record.entry();
  const std::optional<double> entry = shownValue(entryText);
  const double last = lastPrice(n);
  if (!entry) {
    // No price to compare with the market: the order is refused rather than sent unchecked.
    refuseEntry(n, unreadableEntryText(entryText));
    return;
  }
  if (entryReached(buy, *entry, last)) {
    enterOrder(n, buy,
               buy ? QStringLiteral("Ordine Keria - Long : cancelall + inserimento ordine")
                   : QStringLiteral("Ordine Keria - Short: cancelall  + inserimento ordine"),
               order);
    return;
  }
  refuseEntry(n, priceRefusalText(last, buy, entryText));
}

void Web_keria::endOfDayRule(int n, int minute, const QDate& today) {
  // The rule fires once a day for an end time: the "2359" it leaves keeps it from trading out
  // again on every tick of the minute 23:59, and on the next day the end time it replaced
  // holds again. An end time the user sets meanwhile is a new one.
  if (endOfDay_[n] && committedText(Text12[n]) == u"2359") {
    if (endOfDay_[n]->day == today) return;
    Text12[n]->setText(endOfDay_[n]->endTime);
    setBackColour(Text12[n], colour::kWindowBackground);
  }
  endOfDay_[n].reset();
  const std::optional<int> end = endMinute(committedText(Text12[n]));
  if (!end || minute < *end) return;
  QPointer<Web_keria> self(this);
  endOfDay_[n] = EndOfDay{committedText(Text12[n]), today};
  placeOrder(n, takeOrder(n, orderInputs_), {{PadOperation::TradeOut}, {PadOperation::CancelAll}},
             QStringLiteral("Trade Out: termine fascia oraria"));
  if (!self) return;
  Text12[n]->setText(QStringLiteral("2359"));
  setBackColour(Text12[n], colour::kRed);
}

void Web_keria::validityRule(int n, int minute) {
  if (value(Text14[n]) == 1440) {
    validityAge_[n].reset();
    return;
  }
  const double age = minute - value(Text14[n]);
  // The signal expires on the tick of its last minute, or on the first tick after it when no
  // tick fell on that minute (a long wait of the window); a signal already past its validity
  // when it was first seen, or one whose order opened a position meanwhile, is left as it is.
  const bool expired = age == tempolimite || (validityAge_[n] && *validityAge_[n] < tempolimite &&
                                              age >= tempolimite && !positionSeen_[n]);
  validityAge_[n] = age;
  if (!expired) return;
  Text14[n]->setText(QStringLiteral("1440"));
  validityAge_[n].reset();
  if (!Check2[n]->isChecked()) return;
  // The cancel-all goes at once; the marker and the display's colour follow it.
  QPointer<Web_keria> self(this);
  placeOrder(n, takeOrder(n, orderInputs_), {{PadOperation::CancelAll}},
             QStringLiteral("Time limit 15 minuti da arrivo segnale"));
  if (!self) return;
  posprec[n]->setText(QStringLiteral("0"));
  setBackColour(Text10[n], colour::kLightRed);
}

void Web_keria::Text2_Change(int n) {
  const QString text = Text2[n]->text();
  const double position = value(Text2[n]);
  if (position != 0) positionSeen_[n] = true;
  if (text != posvecchia[n]->text() && position != 0) {
    posvecchia[n]->setText(text);
    Text15[n]->setText(orario[n]->text());
  }
  if (position == 0) {
    posvecchia[n]->setText(text);
    Text15[n]->setText(QStringLiteral("0"));
  }
  setBackColour(Text2[n], position > 0   ? colour::kLightGreen
                          : position < 0 ? colour::kSalmon
                                         : colour::kWindowBackground);
}

void Web_keria::Text7_Change(int n) {
  // The open profit comes from the feed.
  const Dialogs::AutomaticWork automatic(*services_.dialogs);
  QPointer<Web_keria> self(this);
  scelta = QStringLiteral("6");
  const double position = value(Text2[n]);
  if (flag != 0 && position != 0) {
    // The open profit as the sheet shows it: its decimals count.
    const double perContract = shownCell(Text7[n]) / std::abs(position);
    if (Check3[n]->isChecked() && value(Text9[n]) >= perContract) {
      Check3[n]->setChecked(false);
      if (Check2[n]->isChecked() && confirmed() && self) {
        placeOrder(n, takeOrder(n, orderInputs_),
                   {{PadOperation::TradeOut}, {PadOperation::CancelAll, 500, true}},
                   QStringLiteral("Trailing Stop: Tradeout + cancelall"));
        if (!pumpEvents()) return;
      }
    }
    if (value(Text8[n]) <= perContract && value(Text2[n]) != 0) Check3[n]->setChecked(true);
  }
  const std::optional<double> profit = shownValue(Text7[n]->text());
  setBackColour(Text7[n], !profit || *profit == 0 ? colour::kWindowBackground
                          : *profit > 0           ? colour::kLightGreen
                                                  : colour::kSalmon);
}

}  // namespace vendolin::provider
