// The trading-room receiver's polling tick.
#include <QFile>
#include <QPointer>

#include "common/channelline.h"
#include "common/cp1252.h"
#include "platform/services.h"
#include "receivers/roomline.h"
#include "receivers/web.h"

namespace vendolin::receivers {

void Web::Timer1_Timer() {
  const Dialogs::AutomaticWork automatic(*services_.dialogs);
  QPointer<Web> self(this);
  Timer1->stop();
  // A tick that comes due while one runs (an "L" pressed during the tick's events switched
  // polling on again) does nothing: the running tick goes on and switches polling on at its end.
  if (tickRunning_) return;
  tickRunning_ = true;
  piattaforma_Change();
  values.tol = piattaforma->currentText();
  for (values.simb = 1; values.simb <= values.numerosimboli && values.simb <= kChannelRows;
       ++values.simb) {
    const RowPoll poll = pollRow(values.simb);
    if (poll == RowPoll::Closed || !self) return;
    // A site that cannot be reached holds the window once per tick, not once per row.
    if (poll == RowPoll::SiteUnreachable) break;
  }
  tickRunning_ = false;
  Timer1->start();
}

Web::RowPoll Web::pollRow(int n) {
  values.channel.clear();
  values.inverti = 0;
  values.chiudi = 0;
  values.apri = 0;
  if (rows.Canale[n]->text().size() == 1) rows.Canale[n]->setText(u'0' + rows.Canale[n]->text());
  if (!rows.Check1[n]->isChecked()) return RowPoll::Skipped;

  values.channel = twoDigits(rows.Canale[n]->text());
  const QString room = twoDigits(rows.room[n]->text());
  const QString web = services_.settings.value(QString::fromLatin1(setting::kVendorWebAddress));
  if (web.trimmed().isEmpty()) {
    // Nothing can be received without the vendor's address: said once, not at every tick.
    webAddressMissing_.failed(missingSettingText(
        services_, QStringLiteral("Indirizzo web del fornitore"), setting::kVendorWebAddress));
    return RowPoll::SiteUnreachable;
  }
  webAddressMissing_.cleared();
  const RoomLineFile file = roomLineFile(web, rows.room[n]->text(), rows.Canale[n]->text());
  const QString local = channelFiles_.filePath(file.fileName);
  if (!pumpEvents()) return RowPoll::Closed;
  // Only a complete answer is a line: an error page never becomes a position.
  const TransferResult fetched = services_.transfer->download(file.address, local);
  if (!fetched.ok)
    return fetched.siteUnreachable ? RowPoll::SiteUnreachable : RowPoll::Skipped;
  QFile f(local);
  if (!f.open(QIODevice::ReadOnly)) return RowPoll::Skipped;
  const std::optional<QString> line = roomLine(fromCp1252(f.readAll()));
  f.close();
  if (!line) return RowPoll::Skipped;

  values.segnaleinterotrim = *line;
  // The rows start flat whatever the user holds: the first line a row reads after the window
  // opened (its polling starts with the first "L") may carry the position the room held
  // before, which is asked, even with "Conferma ordine" unticked, when it differs from the
  // row's. Every later change follows "Conferma ordine".
  const bool firstRead = !lineRead_[n];
  lineRead_[n] = true;
  if (rows.segnaleprecedente[n]->text() != *line) {
    services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kNewLineSound)));
    rows.segnaleprecedente[n]->setText(*line);
    List1->addItem(roomBoardLine(room, *line));
    appendRigacanale(services_.paths.forWriting(QString::fromLatin1(kReceivedSignalsLog)),
                     services_.clock->now().time(), rows.Canale[n]->text(), *line);
  }
  // A line that carries no position moves no row.
  const std::optional<double> direction = positionDirection(*line);
  if (!direction) return RowPoll::Read;
  const RowMove move =
      moveRow(PositionRoad::TradingRoomPoll, rows.pezzi[n]->text(), rows.posprec[n]->text(),
              *direction);
  values.take(move);
  if (values.variazione == 0 || !move.posprec) return RowPoll::Read;

  rows.posprec[n]->setText(*move.posprec);
  values.simbolo = rows.simbolotol[n]->text();
  values.simbolotoll = values.simbolo;
  // "Solo Apertura Posizioni ?" holds back the changes to flat. "No" to the first read's
  // question leaves the row at the room's position.
  const bool execute = esegui->isChecked() && !(chiusura->isChecked() && *direction == 0);
  if (execute && !eseguo(n, firstRead)) return RowPoll::Closed;
  // The row's SMS, whether or not the change was executed.
  if (inviasms->isChecked() && rows.sendsms[n]->isChecked()) {
    const QPointer<Web> self(this);
    Mex = *line;  // the row's line, whatever ran during the dispatch
    SMS();
    if (!self) return RowPoll::Closed;
  }
  return RowPoll::Read;
}

bool Web::eseguo(int n, bool alwaysAsk) {
  QPointer<Web> self(this);
  DispatchOrder order = values.order(n, rows.Canale[n]->text());
  order.alwaysAsk = alwaysAsk;
  const DispatchEnd end = dispatcher->eseguo(order);
  if (!self) return false;
  if (end == DispatchEnd::Reversed) values.inverti = 0;
  return true;
}

}  // namespace vendolin::receivers
