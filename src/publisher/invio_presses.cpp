// The presses of the manual publishing window: the manual lines of the row buttons, the
// performance line of "Send", the upload of the room files and the execution on JTrader.
#include <QFileInfo>
#include <QPointer>

#include "common/textrecord.h"
#include "common/timetext.h"
#include "drivers/jtrader.h"
#include "drivers/pausatempo.h"
#include "drivers/windowornotice.h"
#include "platform/dialogs.h"
#include "platform/inet.h"
#include "platform/services.h"
#include "publisher/invio.h"
#include "serving/currentlines.h"
#include "serving/roomfiles.h"
#include "serving/roomupload.h"

namespace vendolin::publisher {

using serving::RoomFile;
using serving::RoomUploadOutcome;
using serving::RoomWriteOutcome;

namespace {

QString notPlacedText(int row, const QString& reason) {
  return QStringLiteral("Attenzione: l'ordine della riga %1 non è stato eseguito: %2.")
      .arg(row)
      .arg(reason);
}

// How long an executed press waits, the busy picture shown, before the next can run.
constexpr int kPauseAfterOrderSeconds = 8;
// The performance file of a channel in its room folder: the channel and this.
constexpr auto kPerformanceFileEnd = "_perf.txt";

}  // namespace

QString Invio::timeNow() const { return timeText(services_.clock->now().time()); }

void Invio::setBusy(bool busy) {
  busy_ += busy ? 1 : -1;
  Image2->setVisible(busy_ > 0);
  Image1->setVisible(busy_ <= 0);
}

void Invio::runInTurn(std::function<void()> job) {
  waiting_.push_back(std::move(job));
  if (running_) return;
  const QPointer<Invio> self(this);
  running_ = true;
  while (!waiting_.empty()) {
    const std::function<void()> next = std::move(waiting_.front());
    waiting_.pop_front();
    next();
    if (!self) return;
  }
  running_ = false;
}

void Invio::press(PressButton button, int n) {
  const QDateTime now = services_.clock->now();
  Click c;
  c.row = n;
  c.room = VUQbox[n]->text();
  c.texts = rowTexts(n);
  c.press = manualPress(button, c.texts, lastPriced_[n]);
  lastPriced_[n] = pricedSideAfter(button, lastPriced_[n]);
  // Every press takes today's date, so a line published after midnight carries its own day.
  c.data = dateText(now.date());
  c.tol = piattaforma->currentText();
  c.line = serving::rigamanuale(c.texts.canale, c.data, timeText(now.time()), c.texts.key,
                                  c.press.text);
  // The priced presses write the new target at once; its preview follows.
  if (c.press.target) target[n]->setText(*c.press.target);
  runInTurn([this, c] { publishPress(c); });
}

void Invio::publishPress(const Click& c) {
  const ManualPress& p = c.press;
  data = c.data;
  vuq = VUQbox[c.row];
  simbolo = c.texts.key;
  if (p.isOrder) {
    tol = c.tol;
    scelta = QString::number(kAnswerYes);
  }
  if (p.contratti) contratti = *p.contratti;
  List1->addItem(c.line);

  // A room or channel that could name a place outside the room folders is refused before
  // anything is written; the order still goes as asked.
  // A current line that must wait for its file is sent to the vendor's site once written.
  const QPointer<QListWidget> list(List1);
  const RoomWriteOutcome written = serving::publishRoomFiles(
      services_, c.room, c.texts.canale, serving::manualRoomLines(c.line),
      [this] { return QList<serving::LateSite>{{serving::vendorRoomSite(services_), Inet1}}; },
      [list](const QString& line) {
        if (list) list->addItem(line);
      });
  List1->addItems(serving::roomWriteLines(services_.paths, timeNow(), c.row, written));
  if (written.fault.isEmpty()) {
    file2 = written.names.channelFile;
    file3 = written.paths[0];
    file4 = written.names.currentLine;
    file6 = written.names.allChannels;
    Services& services = services_;
    const bool executes = p.order != PressOrder::None && esegui->isChecked();
    if (sendRoomFiles(written.vuq, file2) == Sent::Gone) {
      // The window closed during the upload, which went on: the line is kept, and an order the
      // press was to place is told as not placed.
      serving::appendManualHistory(services.paths, c.line);
      if (executes)
        services.dialogs->notice(
            QString::fromLatin1(kDriverNoticeKind),
            notPlacedText(c.row, QStringLiteral("la finestra è stata chiusa")));
      return;
    }
    if (!serving::appendManualHistory(services_.paths, c.line))
      List1->addItem(
          serving::unwrittenLine(services_.paths, timeNow(),
                                   QString::fromLatin1(serving::kManualHistoryPath)));
  }
  if (p.order != PressOrder::None && esegui->isChecked()) executeOrder(c);
}

bool Invio::executeOrder(const Click& c) {
  const QPointer<Invio> self(this);
  if (conferma->isChecked()) {
    scelta = QString::number(services_.dialogs->askYesNo(QStringLiteral("Eseguo l'ordine ?")));
    if (!self) return false;
    if (scelta != QString::number(kAnswerYes)) return true;
  }
  // Unticked, the order goes without a question, as in the other windows that place orders.
  // The press's own values, whatever a preview changed meanwhile.
  tol = c.tol;
  simbolo = c.texts.key;
  simbolotoll = simbolo;
  contratti = c.press.contratti.value_or(contratti);
  const int row = c.row;
  // A start that waited for its turn may fail after the window has closed: a notice then.
  Services& services = services_;
  const auto notPlaced = [&services, self, row](const QString& reason) {
    tellInWindowOrNotice(services, self, notPlacedText(row, reason),
                         [&services](const QString& text) { services.dialogs->message(text); });
    if (!self) return;
    self->List1->addItem(orderNotPlacedLine(self->timeNow(), row, reason));
  };
  if (c.press.order == PressOrder::JTraderBuy) {
    if (simbolo.isEmpty()) {
      notPlaced(QStringLiteral("manca il tasto di JTrader (colonna Key)"));
    } else {
      // The driver tells the user itself why an order did not go; the list keeps it.
      buy_jtrader([self, row](const DriverOutcome& outcome) {
        if (self && !outcome.done)
          self->List1->addItem(
              orderNotPlacedLine(self->timeNow(), row, outcome.reasons.join(QStringLiteral("; "))));
      });
    }
  } else {
    const MacroBuild build = simbolo.isEmpty() ? macrosenzasimbolo() : macro();
    // A start that waits for the desktop's turn tells when it has gone.
    const std::optional<MacroStart> start = startMacroInTurn(
        services_, build, c.press.order == PressOrder::MacroBuy ? MacroLine::Buy : MacroLine::Sell,
        [notPlaced](const MacroStart& later) {
          if (!later.started) notPlaced(later.problem);
        });
    if (start && !start->started) notPlaced(start->problem);
  }
  if (!self) return false;
  // The pause follows whatever became of the order.
  PausaTempo(kPauseAfterOrderSeconds);
  return !self.isNull();
}

void Invio::Send_Click(int n) {
  const QDateTime now = services_.clock->now();
  Click c;
  c.row = n;
  c.room = VUQbox[n]->text();
  c.texts = rowTexts(n);
  c.data = dateText(now.date());
  c.line = rigaperformance(c.texts, c.data, timeText(now.time()));
  runInTurn([this, c] { publishPerformance(c); });
}

void Invio::publishPerformance(const Click& c) {
  data = c.data;
  vuq = VUQbox[c.row];
  simbolo = c.texts.key;
  List1->addItem(c.line);
  const QString fault = serving::roomChannelFault(c.room, c.texts.canale);
  if (!fault.isEmpty()) {
    List1->addItem(serving::rowNotPublishedLine(timeNow(), c.row, fault));
    return;
  }
  const QString folder = serving::roomFolderName(c.room);
  // The performance file, then the channel file, each appended and then uploaded.
  for (const QString& name : {c.texts.canale + QLatin1String(kPerformanceFileEnd),
                              serving::roomFileNames(c.texts.canale).channelFile}) {
    file2 = name;
    file3 = serving::roomLocalPath(folder, name);
    if (!appendRecord(serving::roomRecord(c.line), services_.paths.forWriting(file3)))
      List1->addItem(serving::unwrittenLine(services_.paths, timeNow(), file3));
    if (sendRoomFiles(folder, file2) == Sent::Gone) return;
  }
}

Invio::Sent Invio::sendRoomFiles(const QString& roomFolder, const QString& channelFile) {
  // The current-line and all-channels files the last press named go with it, from this room's
  // folder, once the folder has them: a room never carries another room's line.
  QList<RoomFile> files;
  if (!channelFile.isEmpty()) files.append({roomFolder, channelFile});
  for (const QString& name : {file4, file6}) {
    if (name.isEmpty() || files.contains(RoomFile{roomFolder, name})) continue;
    if (QFileInfo(services_.paths.toLocal(serving::roomLocalPath(roomFolder, name))).isFile())
      files.append({roomFolder, name});
  }
  const QPointer<Invio> self(this);
  setBusy(true);
  const RoomUploadOutcome sent =
      serving::uploadRoomFiles(services_, Inet1, serving::vendorRoomSite(services_), files,
                               serving::MissingRoomFile::Report);
  if (sent.gone || !self) return Sent::Gone;
  setBusy(false);
  List1->addItems(sent.failures);
  return sent.failures.isEmpty() ? Sent::All : Sent::NotAll;
}

bool Invio::upload() {
  const QString room = vuq ? vuq->text() : QString();
  const QString fault = serving::roomFault(room);
  if (!fault.isEmpty()) {
    int row = 0;
    for (int n = 1; n <= kInvioRows; ++n)
      if (VUQbox[n] == vuq) row = n;
    List1->addItem(serving::rowNotPublishedLine(timeNow(), row, fault));
    return false;
  }
  return sendRoomFiles(serving::roomFolderName(room), file2) == Sent::All;
}

void Invio::eseguiupload() { upload(); }

MacroBuild Invio::macroLines(MacroBuilder builder) {
  macroValues.tol = tol;
  macroValues.percorso = percorso;
  macroValues.contratti = MacroQuantity::fromText(contratti);
  macroValues.simbolotoll = simbolotoll;
  return buildMacroLines(MacroVariant::Invio, builder, macroValues);
}

MacroBuild Invio::macro() { return macroLines(MacroBuilder::Macro); }

MacroBuild Invio::macrosenzasimbolo() { return macroLines(MacroBuilder::SenzaSimbolo); }

OrderInputs Invio::orderInputs() const {
  OrderInputs inputs;
  inputs.tol = tol;
  inputs.simbolotoll = simbolotoll;
  inputs.contratti = OrderValue(contratti);
  return inputs;
}

bool Invio::buy_jtrader(DriverDone done) {
  simbolotoll = simbolo;
  return runJTrader(services_, jtraderProfile(JTraderWindow::Invio), JTraderOrder::Buy,
                    orderInputs(), std::move(done));
}

bool Invio::sell_jtrader(DriverDone done) {
  simbolotoll = simbolo;
  return runJTrader(services_, jtraderProfile(JTraderWindow::Invio), JTraderOrder::Sell,
                    orderInputs(), std::move(done));
}

bool Invio::PausaTempo(double seconds) {
  const QPointer<Invio> self(this);
  return vendolin::PausaTempo(services_, PauseSeconds::Whole, [self](bool busy) {
    if (self) self->setBusy(busy);
  })(seconds);
}

}  // namespace vendolin::publisher
