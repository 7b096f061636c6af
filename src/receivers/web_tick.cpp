// The trading-room receiver's polling tick.
#include <QFile>
#include <QPointer>

#include "common/channelline.h"
#include "common/cp1252.h"
#include "platform/services.h"
#include "receivers/roomline.h"
#include "receivers/web.h"
#include "ui/controls.h"
#include "ui/shownafter.h"

namespace vendolin::receivers {

// The boxes as the tick reads them: what the user typed counts once the typing has ended (Enter,
// or leaving the box), never half typed.
using ui::committedText;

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
  // The rows' files come together at the tick's start; a row whose turn comes after anything
  // waited (a question, an order run, a box) is downloaded again before it is read.
  std::optional<TurnFetches> fetches;
  if (rowsToRead())
    fetches.emplace(*services_.transfer, *services_.clock,
                    [this](int first) { return rowFiles(first); });
  for (values.simb = 1; values.simb <= values.numerosimboli && values.simb <= kChannelRows;
       ++values.simb) {
    const RowPoll poll = pollRow(values.simb, fetches ? &*fetches : nullptr);
    if (poll == RowPoll::Closed || !self) return;
  }
  // The first tick follows the "L" that started polling: the user is at the desk.
  firstTick_ = false;
  tickRunning_ = false;
  Timer1->start();
}

bool Web::rowsToRead() {
  bool anyTicked = false;
  for (int n = 1; n <= values.numerosimboli && n <= kChannelRows; ++n) {
    // Every row's one-character channel gets its "0", ticked or not.
    // A channel the user is typing is padded once the typing has ended.
    if (!ui::typing(rows.Canale[n]) && rows.Canale[n]->text().size() == 1)
      rows.Canale[n]->setText(u'0' + rows.Canale[n]->text());
    if (rows.Check1[n]->isChecked()) anyTicked = true;
  }
  if (!anyTicked) return false;
  const QString web = services_.settings.value(QString::fromLatin1(setting::kVendorWebAddress));
  if (web.trimmed().isEmpty()) {
    // Nothing can be received without the vendor's address: said once, not at every tick.
    webAddressMissing_.failed(missingSettingText(
        services_, QStringLiteral("Indirizzo web del fornitore"), setting::kVendorWebAddress));
    return false;
  }
  webAddressMissing_.cleared();
  return true;
}

QList<TurnFetches::Row> Web::rowFiles(int first) const {
  QList<TurnFetches::Row> files;
  const QString web = services_.settings.value(QString::fromLatin1(setting::kVendorWebAddress));
  if (web.trimmed().isEmpty()) return files;
  for (int n = std::max(first, 1); n <= values.numerosimboli && n <= kChannelRows; ++n) {
    if (!rows.Check1[n]->isChecked()) continue;
    const RoomLineFile file = roomLineFile(web, committedText(rows.room[n]), committedText(rows.Canale[n]));
    // Each row its own copy: two rows may follow the same channel of two rooms.
    const QString local =
        channelFiles_.filePath(QStringLiteral("%1_").arg(n, 2, 10, QChar(u'0')) + file.fileName);
    files.append({n, {file.address, local}});
  }
  return files;
}

Web::RowPoll Web::pollRow(int n, TurnFetches* fetches) {
  values.channel.clear();
  values.inverti = 0;
  values.chiudi = 0;
  values.apri = 0;
  if (!rows.Check1[n]->isChecked()) return RowPoll::Skipped;

  values.channel = twoDigits(committedText(rows.Canale[n]));
  const QString room = twoDigits(committedText(rows.room[n]));
  if (!pumpEvents()) return RowPoll::Closed;
  // The row's line as the room holds it now. A row ticked, or its room or channel changed,
  // since its file was fetched (in an earlier row's question or order) is read at the next
  // tick.
  if (!fetches) return RowPoll::Skipped;
  const std::optional<TurnFetches::Fetched> fetch = fetches->atTurn(n);
  const QString web = services_.settings.value(QString::fromLatin1(setting::kVendorWebAddress));
  if (!fetch || !rows.Check1[n]->isChecked() ||
      roomLineFile(web, committedText(rows.room[n]), committedText(rows.Canale[n])).address !=
          fetch->url)
    return RowPoll::Skipped;
  // Only a complete answer is a line: an error page never becomes a position.
  if (!fetch->result.ok) return RowPoll::Skipped;
  QFile f(fetch->localPath);
  if (!f.open(QIODevice::ReadOnly)) return RowPoll::Skipped;
  const std::optional<QString> line = roomLine(fromCp1252(f.readAll()));
  f.close();
  if (!line) return RowPoll::Skipped;

  values.segnaleinterotrim = *line;
  // The rows start flat whatever the user holds: a line read at the tick that follows the "L"
  // which started polling may carry the position the room held before, which is asked, even
  // with "Conferma ordine" unticked, when it differs from the row's. A row read first at a
  // later tick (its file missing or slow then) follows "Conferma ordine", as every later
  // change: the user may have left the desk, and a question would hold every row.
  const bool firstRead = firstTick_;
  // A new line is heard and logged at once; its line on the board and the row's position are
  // shown after an order that goes at once has been started (in their places on the board),
  // and before one that waits for its question.
  const bool newLine = rows.segnaleprecedente[n]->text() != *line;
  ui::ListPlace board(List1);
  ui::HeldShowing shown;
  shown.hold();
  if (newLine) {
    services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kNewLineSound)));
    rows.segnaleprecedente[n]->setText(*line);
    appendRigacanale(services_.paths.forWriting(QString::fromLatin1(kReceivedSignalsLog)),
                     services_.clock->now().time(), committedText(rows.Canale[n]), *line);
    shown([&] { board.add(roomBoardLine(room, *line)); });
  }
  // A line that carries no position moves no row.
  const std::optional<double> direction = positionDirection(*line);
  if (!direction) {
    shown.show();
    return RowPoll::Read;
  }
  const RowMove move = moveRow(PositionRoad::TradingRoomPoll, committedText(rows.pezzi[n]),
                               committedText(rows.posprec[n]), *direction);
  values.take(move);
  if (values.variazione == 0 || !move.posprec) {
    shown.show();
    return RowPoll::Read;
  }

  values.simbolo = committedText(rows.simbolotol[n]);
  values.simbolotoll = values.simbolo;
  // "Solo Apertura Posizioni ?" holds back the changes to flat. "No" to the first read's
  // question leaves the row at the room's position.
  const bool execute = esegui->isChecked() && !(chiusura->isChecked() && *direction == 0);
  shown([&] { rows.posprec[n]->setText(*move.posprec); });
  if (!execute || !goesAtOnce(n, firstRead)) shown.show();
  if (execute && !eseguo(n, firstRead)) return RowPoll::Closed;
  shown.show();
  // The row's SMS, whether or not the change was executed.
  if (inviasms->isChecked() && rows.sendsms[n]->isChecked()) {
    const QPointer<Web> self(this);
    Mex = *line;  // the row's line, whatever ran during the dispatch
    SMS();
    if (!self) return RowPoll::Closed;
  }
  return RowPoll::Read;
}

DispatchOrder Web::rowOrder(int n, bool alwaysAsk) const {
  DispatchOrder order = values.order(n, committedText(rows.Canale[n]));
  order.alwaysAsk = alwaysAsk;
  return order;
}

bool Web::goesAtOnce(int n, bool alwaysAsk) const {
  return dispatcher->goesAtOnce(rowOrder(n, alwaysAsk));
}

bool Web::eseguo(int n, bool alwaysAsk) {
  QPointer<Web> self(this);
  const DispatchOrder order = rowOrder(n, alwaysAsk);
  const DispatchEnd end = dispatcher->eseguo(order);
  if (!self) return false;
  if (end == DispatchEnd::Reversed) values.inverti = 0;
  return true;
}

}  // namespace vendolin::receivers
