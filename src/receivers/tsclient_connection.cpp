// The signal-server client's connection (the connect buttons, the watchdog, the silence timer)
// and the handling of the messages that arrive on it.
#include <QHostAddress>
#include <QPointer>

#include <algorithm>

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "common/timetext.h"
#include "drivers/driverqueue.h"
#include "drivers/quicktrade.h"
#include "platform/services.h"
#include "receivers/tsclient.h"
#include "ui/controls.h"
#include "ui/savedbox.h"
#include "ui/shownafter.h"

namespace vendolin::receivers {

namespace {

const QString kConnectCaption = QStringLiteral("Connect");
const QString kDisconnectCaption = QStringLiteral("Disconnect");
const QString kNoPlatformChosen = QStringLiteral("Scegli la Piattaforma di TOL");

}  // namespace

void TSClient::connectConnectionHandlers() {
  connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
  connect(cmdConnect, &QPushButton::clicked, this, [this] { cmdConnect_Click(); });
  connect(Command12, &QPushButton::clicked, this, [this] { Command12_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
  connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Timer(); });
  connect(Timer3, &QTimer::timeout, this, [this] { Timer3_Timer(); });
  // Told of every arrival, also of one that comes while a message is handled (which the
  // socket's readyRead, not told again while it runs, would leave untold).
  connect(tcpClient, &QTcpSocket::channelReadyRead, this, [this] { tcpClient_DataArrival(); });
  connect(tcpClient, &QTcpSocket::connected, connectLimit_, &QTimer::stop);
  // The server closed the connection: a rest it left without an end is its last message.
  connect(tcpClient, &QTcpSocket::disconnected, this, [this] { endStream(); });
  connect(streamQuiet_, &QTimer::timeout, this, [this] { streamQuiet(); });
  connect(connectLimit_, &QTimer::timeout, this, [this] {
    if (tcpClient->state() != QAbstractSocket::ConnectedState) closeConnection();
  });
}

// ---- The connect buttons ----

void TSClient::Command7_Click() { connectButton(Command7, true); }

void TSClient::cmdConnect_Click() { connectButton(cmdConnect, false); }

void TSClient::connectButton(QPushButton* button, bool listBox) {
  QPointer<TSClient> self(this);
  services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kTryConnectSound)));
  const QString caption = button->text();
  if (caption == kConnectCaption) {
    disconnectedByUser_ = false;
    Timer2->start();
  }
  if (caption == kDisconnectCaption) {
    disconnectedByUser_ = true;
    Timer2->stop();
    closeConnection();
    showConnection(false);
    services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kDisconnectSound)));
    txtOutput->setText(kConnectionLost);
    List1->addItem(kConnectionLost);
    messaggio = kConnectionLost;
    mailConnectionLoss();
    if (!self) return;
    if (listBox && !pumpEvents()) return;
  }
  if (piattaforma->currentText() == kNoPlatformChosen) {
    services_.dialogs->message(QStringLiteral("Selezionare una piattaforma di trading"));
    if (!self) return;
  }
  if (tcpClient->state() != QAbstractSocket::UnconnectedState) closeConnection();
  remoteHost = listBox ? chosenServer() : hiddenServer();
}

QString TSClient::chosenServer() const {
  // An entry is chosen while the box shows its name; a text typed over it (or the server's
  // address the watchdog shows) is the host itself.
  const int i = listaservers->currentIndex();
  if (i >= 0 && i <= kMaxServers && listaservers->itemText(i) == listaservers->currentText())
    return indirizziserver[i];
  return listaservers->currentText();
}

QString TSClient::hiddenServer() const {
  if (server->text() == u"vendolin")
    return services_.settings.value(QString::fromLatin1(setting::kClientDefaultServer)).trimmed();
  return server->text();
}

void TSClient::Command12_Click() { Timer2->stop(); }

void TSClient::Command2_Click() {
  disconnectedByUser_ = false;
  Timer2->start();
}

void TSClient::Command8_Click() {
  // Only a connection that is up takes text.
  if (tcpClient->state() != QAbstractSocket::ConnectedState) return;
  tcpClient->write(toCp1252(nomeutente));
  tcpClient->write("123456789123456789");
}

bool TSClient::Command9_Click() {
  OrderInputs inputs;
  inputs.tol = values.tol;
  inputs.simbolotoll = values.simbolotoll;
  inputs.contratti = OrderValue(values.contratti);
  inputs.variazione = values.variazione;
  return runQuickTrade(services_, quickTradeProfile(QuickTradeWindow::TSClient),
                       QuickTradeOrder::Buy, inputs);
}

void TSClient::connetti() {
  disconnectedByUser_ = false;
  remoteHost = listaservers->currentText();
  showConnection(true);
  if (!connectingOrConnected()) {
    Timer2->stop();
    connectToServer();
    Timer2->start();
  }
}

void TSClient::closeConnection() {
  connectLimit_->stop();
  takeArrivals();
  tcpClient->abort();
  endStream();
}

void TSClient::endStream() {
  takeArrivals();
  // What the stream held is the connection's last piece; the next connection begins anew. It
  // is handled, after what came before it, once the handler that closed the connection has
  // gone on.
  if (std::optional<StreamPiece> rest = stream_.end();
      rest && rest->kind != StreamPiece::Kind::Dropped)
    waiting_.push_back(std::move(*rest));
  if (!waiting_.empty()) streamQuiet_->start(0);
}

void TSClient::mailConnectionLoss() {
  if (inviamail->isChecked()) spedisciemail();
}

// ---- The watchdog and the silence timer ----

void TSClient::Timer2_Timer() {
  // A tick that comes due during this one's events does nothing.
  if (watchdogRunning_) return;
  const Dialogs::AutomaticWork automatic(*services_.dialogs);
  QPointer<TSClient> self(this);
  const bool armed = Timer2->isActive();
  watchdogRunning_ = true;
  struct Running {
    QPointer<TSClient> window;
    ~Running() {
      if (window) window->watchdogRunning_ = false;
    }
  } running{self};

  if (tcpClient->state() == QAbstractSocket::ConnectedState) {
    listaservers->setEditText(tcpClient->peerAddress().toString());
    showConnection(true);
  } else {
    showConnection(false);
    services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kDisconnectSound)));
    const QString line = timedBoardLine(services_.clock->now().time(), kConnectionLost);
    txtOutput->setText(line);
    List1->addItem(line);
    messaggio = kConnectionLost;
    // One mail per loss: the ticks after the first find the same text last.
    if (messaggio != messprec) mailConnectionLoss();
    if (!self) return;
    messprec = messaggio;
    if (!pumpEvents()) return;
  }
  // One attempt at a time.
  if (connectingOrConnected()) return;
  closeConnection();
  if (!pumpEvents()) return;
  // Switched off meanwhile ("stop", "Disconnect", another platform): no new attempt.
  if (armed && !Timer2->isActive()) return;
  connectToServer();
  pumpEvents();
}

void TSClient::Timer3_Timer() {
  const Dialogs::AutomaticWork automatic(*services_.dialogs);
  QPointer<TSClient> self(this);
  const QString now = timeText(services_.clock->now().time());
  if (!disconnectedByUser_ && silenceReached(oraarrivosegnale, now, gapreconnect->text())) {
    closeConnection();
    if (!pumpEvents()) return;
    if (!disconnectedByUser_) connectToServer();
    if (!pumpEvents()) return;
  }
  if (piattaforma->currentText() == u"Jtrader") raiseJTraderWindow();
}

void TSClient::raiseJTraderWindow() {
  // Through the driver queue, so it never comes between a driver's clicks and keys.
  // A missing window is not told, nor a window manager that does not oblige: the next tick
  // tries again.
  DriverQueue::of(services_).run(OrderInputs(), [](DriverContext& c) {
    const WindowHandle window = c.findWindow(QString::fromLatin1(kJTraderMainWindow));
    c.processEvents();
    if (window == kNoWindow) return true;
    Desktop& desktop = c.desktop();
    desktop.raise(window);
    desktop.showNormal(window);
    return true;
  });
}

// ---- The messages ----

void TSClient::tcpClient_DataArrival() {
  // Handled at once. A handler may wait (its delay, its question, a driver run) while events
  // go on: what arrives meanwhile waits for it, and the handling loop takes it after.
  takeArrivals();
  handleWaitingMessages();
}

void TSClient::takeArrivals() {
  // A socket that was never opened, or was closed, holds nothing (and would warn of a read).
  if (!tcpClient->isOpen()) return;
  const QByteArray bytes = tcpClient->readAll();
  if (bytes.isEmpty()) return;
  // The quiet before these bytes first hands on what it ended, and tells the stream of the
  // pause before them; a run of pieces cut short in these bytes is told once.
  if (std::optional<StreamPiece> rest = stream_.quiet(streamQuietSoFar());
      rest && rest->kind != StreamPiece::Kind::Dropped)
    waiting_.push_back(std::move(*rest));
  for (StreamPiece& piece : joinIncompleteRuns(stream_.feed(bytes))) {
    if (piece.kind != StreamPiece::Kind::Dropped) waiting_.push_back(std::move(piece));
  }
  sinceArrival_.start();
  scheduleStreamQuiet();
}

int TSClient::streamQuietSoFar() const {
  if (!sinceArrival_.isValid()) return 0;
  return static_cast<int>(std::min<qint64>(sinceArrival_.elapsed(), kStreamCutMs * 2));
}

void TSClient::scheduleStreamQuiet() {
  // A rest waits as long as its kind may: a form's rest or a channel's digits a moment, a text
  // in no form a second and a half, a rest cut inside its line until a piece sent again could
  // come.
  const std::optional<int> wait = stream_.restWait();
  if (!wait) {
    streamQuiet_->stop();
    return;
  }
  streamQuiet_->start(std::max(0, *wait - streamQuietSoFar()));
}

void TSClient::streamQuiet() {
  if (std::optional<StreamPiece> rest = stream_.quiet(streamQuietSoFar())) {
    if (rest->kind != StreamPiece::Kind::Dropped) waiting_.push_back(std::move(*rest));
  }
  scheduleStreamQuiet();
  handleWaitingMessages();
}

void TSClient::handleWaitingMessages() {
  // A message that arrives while one is handled (its delay, its question, a driver run) waits
  // for it and then runs on its own values.
  if (handlingMessages_) return;
  const Dialogs::AutomaticWork automatic(*services_.dialogs);
  QPointer<TSClient> self(this);
  handlingMessages_ = true;
  while (true) {
    takeArrivals();
    if (waiting_.empty()) break;
    const StreamPiece piece = std::move(waiting_.front());
    waiting_.pop_front();
    if (piece.kind == StreamPiece::Kind::Overflow)
      List1->addItem(droppedRunLine(services_.clock->now().time()));
    else if (piece.kind == StreamPiece::Kind::Incomplete)
      tellIncomplete(piece);
    else
      handleMessage(piece.text());
    if (!self) return;
  }
  handlingMessages_ = false;
}

void TSClient::messageSounds(const QString& message) {
  services_.sound->beep();
  const QChar letter = message.size() >= 2 ? message[message.size() - 2] : QChar();
  if ((letter == u'N' || letter == u'R' || letter == u'A') && esegui->isChecked())
    services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kPositionSound)));
  if (letter == u'O')
    services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kConnectSound)));
}

void TSClient::tellIncomplete(const StreamPiece& rest) {
  // Cut short by a pause or by the end of the connection: what it says is not known, so it
  // moves no row and places nothing. The user sees it, and the received-signals log keeps it;
  // a run of them in one arrival is one line, with its length.
  const QTime now = services_.clock->now().time();
  const QString line = rest.pieces > 1 ? incompleteRunLine(now, rest.pieces, rest.bytes.size())
                                       : incompleteMessageLine(now, rest.text());
  List1->addItem(line);
  appendRecord({Field::text(ui::savedBoxText(line))},
               services_.paths.forWriting(QString::fromLatin1(kReceivedSignalsLog)));
}

void TSClient::handleMessage(const QString& message) {
  QPointer<TSClient> self(this);
  const QTime now = services_.clock->now().time();
  oraarrivosegnale = timeText(now);
  messprec = message;
  const bool testChannel = message.startsWith(u"15");
  if (!testChannel && inviamail->isChecked()) messaggio = message;
  values.segnaleinterotrim = message;
  values.tol = piattaforma->currentText();
  // The message's sounds come once its macro player has started, when the order goes to one
  // at once; else before anything can wait, and on every way out.
  struct Sounds {
    TSClient* window;
    const QString& message;
    QPointer<TSClient> self;
    bool played = false;
    void operator()() {
      if (played || !self) return;
      played = true;
      window->messageSounds(message);
    }
    ~Sounds() { (*this)(); }
  } sounds{this, message, self};

  // What the window shows of the message: its box, its line on the board (or the test
  // channel's list) and its row's position. An order that goes at once is started first and
  // these follow it; the line takes its place on the board before whatever the start told
  // there. One that waits (its delay, its question) shows them first, so the user sees what
  // is asked.
  const std::optional<int> row =
      message.startsWith(u"Co") ? std::nullopt : messageRow(message);  // the greeting moves nothing
  const std::optional<double> direction = positionDirection(message);
  const bool moves = row && direction;
  const int n = moves ? *row : 0;
  QString posprec;
  double shownPosition = 0;
  ui::ListPlace board(List1);
  ui::ListPlace testList(List2);
  ui::HeldShowing shown;
  shown.hold();
  shown([&] {
    txtOutput->setText(message);
    switch (messageBoard(message)) {
      case MessageBoard::BoardWithTime:
        board.add(timedBoardLine(now, message));
        break;
      case MessageBoard::Board:
        board.add(message);
        break;
      case MessageBoard::TestChannel:
        testList.add(message);
        break;
    }
    if (!moves) return;
    rows.posprec[n]->setText(posprec);
    posiz[n]->setText(posprec);
    if (shownPosition > 0)
      ui::setBackColour(rows.posprec[n], colour::kGreen);
    else if (shownPosition < 0)
      ui::setBackColour(rows.posprec[n], colour::kRed);
  });
  const auto show = [&] { shown.show(); };
  // A message that names no row or carries no position moves nothing.
  if (!moves) return show();

  values.simb = n;
  const RowMove move = moveRow(PositionRoad::SignalServerMessage, rows.pezzi[n]->text(),
                               rows.posprec[n]->text(), *direction);
  values.take(move);
  posprec = move.posprec.value_or(rows.posprec[n]->text());
  shownPosition = values.posizione;

  // "No chiusura posizioni ": the row is flat, nothing is executed.
  if (chiusura->isChecked() && *direction == 0) return show();
  // The row's symbol, before the trade-out too: it names the row's order window.
  values.simbolo = rows.simbolotol[n]->text();
  values.simbolotoll = values.simbolo;
  // A flat line on Strategy Runner is the order window's Trade-out, also on a flat row.
  if (values.tol == u"Strategy Runner" && *direction == 0 && rows.Check1[n]->isChecked()) {
    sounds();
    dispatcher->tradeout_srunner(values.order(n, rows.Canale[n]->text()));
    if (self) show();
    return;
  }
  if (values.variazione == 0) return show();
  if (rows.Check1[n]->isChecked()) {
    DispatchOrder order = values.order(n, rows.Canale[n]->text());
    order.delay = rows.delay[n]->text();
    if (!dispatcher->goesAtOnce(order)) show();
    if (!dispatcher->startsMacroAtOnce(order)) sounds();
    const DispatchEnd end = dispatcher->eseguo(std::move(order));
    if (!self) return;
    if (end == DispatchEnd::Reversed) values.inverti = 0;
  }
  show();
  sounds();
  // The message's own mail: `messaggio` may hold another text by now (a loss, a press).
  if (rows.Check1[n]->isChecked() && inviamail->isChecked() && !testChannel) spedisciemail(message);
}

}  // namespace vendolin::receivers
