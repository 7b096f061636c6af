// The position publisher's change steps: each change of a watched strategy listed, logged,
// published to the trading room, sent by SMS and executed on the chosen platform.
#include <QPointer>

#include <cmath>

#include "common/textvalue.h"
#include "common/timetext.h"
#include "drivers/pausatempo.h"
#include "drivers/windowornotice.h"
#include "platform/services.h"
#include "tsservers/vendolin3.h"
#include "ui/shownafter.h"

namespace vendolin::tsservers {

void Vendolin3::Timer3_Timer() { tick_->run(); }

void Vendolin3::scanStarts() { tol = piattaforma->currentText(); }

void Vendolin3::changeSteps(const PositionChange& change) {
  // `Timer3` is off from here to the end of the tick. Every step that lets events run may see
  // the window closed.
  const QPointer<Vendolin3> self(this);
  const int r = change.row;
  tol = piattaforma->currentText();
  scelta = QStringLiteral("6");
  // The row's Exe box lets its changes ask, execute and go by SMS.
  const bool rowActs = rows.sendsms[r]->isChecked();
  // An order that goes at once (executed without a question, no Delay before it, nothing to
  // publish or send by SMS first) is started before the window shows the change: its beep,
  // its lines in their places on the list (before whatever the start told there) and its
  // sound follow the start of a macro player; a driver's run is sounded before it. A change
  // whose order waits, or that is not executed, is shown first.
  const bool atOnce = !change.firstScan && esegui->isChecked() && rowActs &&
                      !conferma->isChecked() && !viaftp->isChecked() && !inviasms->isChecked() &&
                      !(change.variazione > 0 && textValue(rows.delay[r]->text()) > 0);
  const QString listedSignal = rigalistasegnale(change, tick_->timeNow());
  const QString listedPosition = rigalistaposizione(change, tick_->timeNow());
  ui::HeldShowing shown;
  if (atOnce) shown.hold();
  // The sounds are held with the lines only for a macro player's start.
  const bool soundsAfter = atOnce && startsMacroPlayer(kPositionOrderVendolin3Tick, tol);
  const auto beep = [this] { services_.sound->beep(); };
  const auto sound = [this] {
    if (esegui->isChecked() && sounds->isChecked())
      services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kBuySound)));
  };
  if (soundsAfter)
    shown(beep);
  else
    beep();
  ui::ListPlace place(List1);
  shown([&] {
    place.add(listedSignal);
    place.add(listedPosition);
  });
  const QString signalLine = rigasegnale(change, tick_->timeNow());
  const QString positionLine = rigaposizione(change, tick_->timeNow());
  tick_->logReceived(signalLine);
  if (!self) return;  // a log that cannot be written is told in a box
  tick_->logReceived(positionLine);
  if (!self) return;

  if (atOnce) {
    if (soundsAfter)
      shown(sound);
    else
      sound();
    contratti = std::fabs(change.variazione);
    executeChange(change, [&] { shown.show(); });
    return;
  }

  if (viaftp->isChecked()) {
    publishRoomLines(r, change.room, change.channel, serving::positionRoomLines(signalLine, positionLine));
    if (!self) return;
  }
  // The first scan after the table was opened reads the positions the strategies already
  // hold: the room gets them, but they are no new orders to execute or to announce.
  if (change.firstScan) {
    if (esegui->isChecked() && rowActs) List1->addItem(openingPositionLine(timeNow(), r));
    return;
  }
  if (inviasms->isChecked() && rowActs) {
    Mex = signalLine + QStringLiteral("  ") + positionLine;
    SMS();
    if (!self) return;
  }

  if (!esegui->isChecked()) return;
  sound();
  if (conferma->isChecked() && rowActs) {
    const int answer = services_.dialogs->askYesNo(kOrderQuestion);
    if (!self) return;
    scelta = QString::number(answer);
  }
  contratti = std::fabs(change.variazione);
  if (!rowActs || scelta != u"6") return;
  executeChange(change);
}

void Vendolin3::executeChange(const PositionChange& change, const std::function<void()>& handedOver) {
  const QPointer<Vendolin3> self(this);
  PositionOrder order;
  order.buy = change.variazione > 0;
  order.tol = tol;
  order.simbolotoll = change.simbolotoll;
  order.builder = change.simbolotoll.isEmpty() ? MacroBuilder::SenzaSimbolo : MacroBuilder::Macro;
  order.contratti = contratti;
  order.posizione = change.posizione;
  order.chiudi = change.chiudi;
  order.inverti = change.inverti;
  order.apri = change.apri;
  // The lines are the build's own copy: a press during the waits below changes the window's
  // lines, not this order's.
  const MacroBuild build = buildPositionLines(kPositionOrderVendolin3Tick, order, macroLines);

  PausaTempo pausa(services_, PauseSeconds::Whole);
  if (order.buy) {
    pausa(textValue(rows.delay[change.row]->text()));
    if (!self) return;
  }
  // The executed line is written once the order was handed over (a driver run that waits for
  // another writes it when it has run, also after the window has gone); a failure is listed.
  Services& services = services_;
  handOverPositionOrder(
      services_, kPositionOrderVendolin3Tick, order, build,
      [self, &services, row = change.row, data = change.data, sistem = change.sistem,
       variazione = change.variazione](const OrderHandOver& handed) {
        const QString time = timeText(services.clock->now().time());
        const auto logExecuted = [&](const QString& line) {
          if (self)
            self->tick_->logExecuted(line);
          else
            PositionTick::appendLine(services.paths, QString::fromLatin1(kExecutedLog), line);
        };
        if (handed.went) {
          logExecuted(rigaeseguito(data, time, sistem, variazione));
        } else {
          // An order that did something on the platform and stopped is logged as not complete.
          if (handed.unfinished)
            logExecuted(unfinishedOrderLine(data, time, sistem, variazione, handed.reason));
          tellInWindowOrNotice(services, self, orderNotExecutedLine(time, row, handed.reason),
                               [self](const QString& text) { self->List1->addItem(text); });
        }
      });
  if (!self) return;
  if (handedOver) handedOver();
  pausa(textValue(ritardo->text()));
}

void Vendolin3::pubblicaposizioni() {
  ++timerr;
  // Back to 0 at 13: the listing and publishing of every 30th call never comes.
  if (timerr == 13) timerr = 0;
}

}  // namespace vendolin::tsservers
