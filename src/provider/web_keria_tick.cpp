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

namespace vendolin::provider {

using ui::setBackColour;

namespace {

constexpr auto kReceivedHistory = "c:\\vendolin_keria\\vendolin_segnali_ricevuti.txt";

}  // namespace

double Web_keria::value(const QLineEdit* box) { return textValue(box->text()); }

int Web_keria::currentMinute() const {
  const QTime t = services_.clock->now().time();
  return t.hour() * 60 + t.minute();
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

void Web_keria::scrivi(const QString& event, int n) {
  const QDateTime now = services_.clock->now();
  const QString line = rigastorico(systemDateText(now.date()), timeText(now.time()), event,
                                   numberText(value(Text11[n])), numberText(value(Text2[n])),
                                   numberText(value(Text7[n])));
  appendRecord({Field::text(line)},
               services_.paths.forWriting(QString::fromLatin1(kExecutedHistory)));
}

bool Web_keria::runPad(PadOperation op, int n) {
  // Every operation but the reverse takes its pace from the speed box as it reads now.
  if (op != PadOperation::Reverse) speed1 = value(speed2);
  orderInputs_.tol = tol;
  orderInputs_.simbolotoll = simbolotol[n]->text() + u'(' + account->text() + u')';
  orderInputs_.simbolotoll2 = simbolotol[n]->text();
  if (!padRunner_) return false;
  // The run works on a copy taken now: a feed-driven rule that runs while this one waits sets
  // its own channel's inputs without touching these.
  const OrderInputs inputs = orderInputs_;
  return padRunner_(op, inputs);
}

void Web_keria::Timer1_Timer() {
  QPointer<Web_keria> self(this);
  Timer1->stop();
  const bool strategyRunner = piattaforma->currentText() == u"Strategy Runner";
  speed3->setVisible(strategyRunner);
  speed2->setVisible(strategyRunner);
  if (strategyRunner) speed1 = value(speed2);
  tol = piattaforma->currentText();
  for (simb = 1; simb <= numerosimboli && simb <= kChannels; ++simb) {
    channelStep(simb);
    if (!self) return;
  }
  ++flag;
  // Polling goes on, unless the data-feed alarm stopped it while the tick was waiting:
  // automatic operation stays suspended until "Connetti Excel".
  if (!Check7->isChecked()) Timer1->start();
}

void Web_keria::channelStep(int n) {
  QPointer<Web_keria> self(this);
  channel.clear();
  QString roomDigits;
  // The minute of the day is taken once per channel; the first tick counts it as 0.
  int minute = 0;
  if (flag != 0) {
    minute = currentMinute();
    Text16[n]->setText(numberText(minute - value(Text14[n])));
    endOfDayRule(n, minute);
    if (!self) return;
  }
  if (Canale[n]->text().size() == 1) Canale[n]->setText(u'0' + Canale[n]->text());
  if (!Check1[n]->isChecked()) return closingStep(n);

  channel = twoDigits(Canale[n]->text());
  roomDigits = twoDigits(room[n]->text());
  const QString host = services_.settings.value(QString::fromLatin1(setting::kProviderHost));
  if (host.trimmed().isEmpty()) {
    // Nothing can be received without the provider's address: said once, not on every tick.
    if (!providerHostMissingShown_) {
      providerHostMissingShown_ = true;
      services_.dialogs->message(
          QStringLiteral("Indirizzo del provider dei segnali non impostato: indicarlo alla voce ") +
          QString::fromLatin1(setting::kProviderHost) + QStringLiteral(" del file ") +
          services_.settings.filePath());
    }
    return closingStep(n);
  }
  // The boxes' characters are names in the address and the file, never a "?", "#" or "/" that
  // would change which file is asked for or where it lands.
  const QString fileName =
      QStringLiteral("C_") + encodeQueryValue(channel) + QStringLiteral(".txt");
  const QString address =
      host + QStringLiteral("/VUQ/vuq") + encodeQueryValue(roomDigits) + u'/' + fileName;
  const QString local = channelFiles_.filePath(fileName);
  if (!pumpEvents()) return;
  // Only a complete answer is a record: an error page never becomes a signal.
  if (!services_.transfer->download(address, local).ok) return closingStep(n);
  QFile file(local);
  if (!file.open(QIODevice::ReadOnly)) return closingStep(n);
  const ProviderRecord record = ProviderRecord::fromFile(fromCp1252(file.readAll()));
  file.close();

  codicesegnale[n] = record.code();
  if (!(record == ultimoletto[n])) List1->addItem(boardLine(roomDigits, record));
  ultimoletto[n] = record;
  tempolimite = record.validityMinutes();

  if (value(Text2[n]) != 0) return;  // an open position: nothing more for this channel
  validityRule(n, minute);
  if (!self) return;
  if (record.text() == segnaleprecedente[n]->text()) return closingStep(n);
  if (!newRecord(n, record)) return;
  rulesAfterNewRecord(n, record);
}

void Web_keria::closingStep(int n) {
  if (!pumpEvents()) return;
  if (value(Text2[n]) == 0) Check3[n]->setChecked(false);
  pumpEvents();
}

bool Web_keria::newRecord(int n, const ProviderRecord& record) {
  setBackColour(Text13[n], colour::kLightGreen);
  Text10[n]->setText(record.display());
  Text10[n]->setCursorPosition(0);  // the display shows the record from its start
  setBackColour(Text10[n], colour::kLightGreen);
  appendRecord({Field::text(rigacanale(timeText(services_.clock->now().time()), Canale[n]->text(),
                                       record.text()))},
               services_.paths.forWriting(QString::fromLatin1(kReceivedHistory)));
  if (!pumpEvents()) return false;
  segnaleprecedente[n]->setText(record.text());
  Text14[n]->setText(QString::number(record.signalMinute()));
  validityAge_[n].reset();
  codicesegnale[n] = record.code();
  ingressosegnale[n] = record.entry();
  profittosegnale[n] = record.profitTarget();
  stopsegnale[n] = record.stop();
  orderInputs_.prezzoingresso = OrderValue(record.entry());
  orderInputs_.profitto = OrderValue(record.profitTarget());
  QString stop = record.stop();
  while (stop.startsWith(u' ')) stop.remove(0, 1);
  orderInputs_.stoploss = OrderValue(stop);
  return true;
}

bool Web_keria::confirmed() {
  scelta = QStringLiteral("6");
  if (conferma->isChecked())
    scelta = QString::number(services_.dialogs->askYesNo(QStringLiteral("Eseguo l'ordine ?")));
  return scelta == u"6";
}

void Web_keria::rulesAfterNewRecord(int n, const ProviderRecord& record) {
  QPointer<Web_keria> self(this);
  if (flag != 0 && value(Text13[n]) <= signalRisk(record.stop())) {
    setBackColour(Text13[n], colour::kRed);
    return;
  }
  const double contratti = value(pezzi[n]);
  orderInputs_.contratti = OrderValue(contratti);
  if (Check4->isChecked() && flag != 0)
    services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kSignalSound)));
  const QString code = record.code();
  if (flag != 0 && (code == u"L" || code == u"S" || code == u"C"))
    posprec[n]->setText(QStringLiteral("1"));

  const bool gate = flag != 0 && Check2[n]->isChecked() && !simbolotol[n]->text().isEmpty() &&
                    !account->text().isEmpty();
  if (!gate) return closingStep(n);
  const bool yes = confirmed();
  if (!self) return;
  if (!yes) return closingStep(n);
  orderInputs_.pezzidaeseguire = OrderValue(contratti);

  if (code == u"L" || code == u"S") {
    dispatchEntry(n, record, code == u"L");
  } else if (code == u"T") {
    pause(value(delay[n]));
    if (!self) return;
    scrivi(QStringLiteral("Trade_out: segnale di Trade Out ricevuto da Keria"), n);
    runPad(PadOperation::TradeOut, n);
  }
  if (self) closingStep(n);
}

double Web_keria::lastPrice(int n) const {
  // The sheet shows prices in the system's number format ("1234,5"): read as the system reads
  // numbers, so a price comparison never drops the decimals; a cell that is no such number is
  // read leniently.
  return localeValue(Text11[n]->text()).value_or(value(Text11[n]));
}

void Web_keria::refuseEntry(int n, const QString& history) {
  Text14[n]->setText(QStringLiteral("1440"));
  scrivi(history, n);
  posprec[n]->setText(QStringLiteral("1"));
  setBackColour(Text10[n], colour::kLightBlue);
}

bool Web_keria::enterOrder(int n, bool buy, const QString& history) {
  QPointer<Web_keria> self(this);
  pause(value(delay[n]));
  if (!self) return false;
  scrivi(history, n);
  runPad(PadOperation::CancelAll, n);
  if (!self) return false;
  services_.clock->sleepMs(200);
  runPad(buy ? PadOperation::Buy : PadOperation::Sell, n);
  return !self.isNull();
}

void Web_keria::dispatchEntry(int n, const ProviderRecord& record, bool buy) {
  // A buy or a sell goes only to a channel still flat after the question.
  if (value(Text2[n]) != 0) return;
  const QString entryText = record.entry();
  const std::optional<double> entry = localeValue(entryText);
  const double last = lastPrice(n);
  if (!entry) {
    // No price to compare with the market: the order is refused rather than sent unchecked.
    refuseEntry(n, unreadableEntryText(entryText));
    return;
  }
  if (entryReached(buy, *entry, last)) {
    enterOrder(n, buy,
               buy ? QStringLiteral("Ordine Keria - Long : cancelall + inserimento ordine")
                   : QStringLiteral("Ordine Keria - Short: cancelall  + inserimento ordine"));
    return;
  }
  refuseEntry(n, priceRefusalText(last, buy, entryText));
}

void Web_keria::endOfDayRule(int n, int minute) {
  // Once fired, the rule waits for a new end time instead of trading out again on every tick
  // of the minute 23:59.
  if (endOfDayDone_[n] && Text12[n]->text() == u"2359") return;
  endOfDayDone_[n] = false;
  const std::optional<int> end = endMinute(Text12[n]->text());
  if (!end || minute < *end) return;
  QPointer<Web_keria> self(this);
  scrivi(QStringLiteral("Trade Out: termine fascia oraria"), n);
  runPad(PadOperation::TradeOut, n);
  if (!self) return;
  runPad(PadOperation::CancelAll, n);
  if (!self) return;
  Text12[n]->setText(QStringLiteral("2359"));
  setBackColour(Text12[n], colour::kRed);
  endOfDayDone_[n] = true;
}

void Web_keria::validityRule(int n, int minute) {
  if (value(Text14[n]) == 1440) {
    validityAge_[n].reset();
    return;
  }
  const double age = minute - value(Text14[n]);
  // The signal expires on the tick of its last minute, or on the first tick after it when no
  // tick fell on that minute (a long wait of the window); a signal already past its validity
  // when it was first seen is left as it is.
  const bool expired = age == tempolimite ||
                       (validityAge_[n] && *validityAge_[n] < tempolimite && age >= tempolimite);
  validityAge_[n] = age;
  if (!expired) return;
  Text14[n]->setText(QStringLiteral("1440"));
  validityAge_[n].reset();
  if (!Check2[n]->isChecked()) return;
  scrivi(QStringLiteral("Time limit 15 minuti da arrivo segnale"), n);
  posprec[n]->setText(QStringLiteral("0"));
  setBackColour(Text10[n], colour::kLightRed);
  runPad(PadOperation::CancelAll, n);
}

void Web_keria::Text2_Change(int n) {
  const QString text = Text2[n]->text();
  const double position = value(Text2[n]);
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
  QPointer<Web_keria> self(this);
  scelta = QStringLiteral("6");
  const double position = value(Text2[n]);
  if (flag != 0 && position != 0) {
    const double perContract = value(Text7[n]) / std::abs(position);
    if (Check3[n]->isChecked() && value(Text9[n]) >= perContract) {
      Check3[n]->setChecked(false);
      if (Check2[n]->isChecked() && confirmed() && self) {
        scrivi(QStringLiteral("Trailing Stop: Tradeout + cancelall"), n);
        runPad(PadOperation::TradeOut, n);
        if (!self) return;
        services_.clock->sleepMs(500);
        if (!pumpEvents()) return;
        runPad(PadOperation::CancelAll, n);
        if (!pumpEvents()) return;
      }
    }
    if (value(Text8[n]) <= perContract && value(Text2[n]) != 0) Check3[n]->setChecked(true);
  }
  const std::optional<double> profit = localeValue(Text7[n]->text());
  setBackColour(Text7[n], !profit || *profit == 0 ? colour::kWindowBackground
                          : *profit > 0           ? colour::kLightGreen
                                                  : colour::kSalmon);
}

}  // namespace vendolin::provider
