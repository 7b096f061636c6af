#include "tsservers/signalserver.h"

#include <QAbstractSocket>
#include <QTcpServer>

#include <algorithm>
#include <limits>
#include <utility>

#include "common/cp1252.h"
#include "common/settings.h"
#include "common/textrecord.h"
#include "common/timetext.h"
#include "platform/services.h"
#include "tsservers/serverlines.h"

namespace vendolin::tsservers {

namespace {
// A client that lets more than this pile up unsent is dropped.
constexpr qint64 kMaxUnsent = 1024 * 1024;
// Connections the system queues until they are accepted.
constexpr int kListenBacklog = 1024;
// What one arrival reads at most; the rest comes as the next arrival.
constexpr qint64 kMaxArrival = 64 * 1024;
// Lines of client text listed: at most this many at once, and this many a second over time,
// for all clients together. A client that sends without pause could otherwise keep the window
// laying out its list, and the next message would wait for it.
constexpr double kListedAtOnce = 10;
constexpr double kListedPerSecond = 2;
}  // namespace

// The listening socket. Each accepted connection becomes an unbuffered socket: a write goes
// to the system at once, and only what the system does not take waits in the socket (and
// makes the event loop watch for room). A buffered socket would have the event loop start
// and stop watching it for every message, which costs more than the send itself once there
// are a thousand clients.
class SignalServer::Listener final : public QTcpServer {
 public:
  explicit Listener(SignalServer& owner) : owner_(owner) {
    // Clients that all connect at once (they reconnect together when a server window opens)
    // wait in the system's queue rather than stay half-connected.
    setListenBacklogSize(kListenBacklog);
  }

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QAbstractSocket(QAbstractSocket::TcpSocket, &owner_);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    owner_.accept(socket);
  }

 private:
  SignalServer& owner_;
};

SignalServer::SignalServer(Services& services, const SignalServerProfile& profile, QObject* parent)
    : QObject(parent),
      services_(services),
      profile_(profile),
      listener_(std::make_unique<Listener>(*this)) {}

SignalServer::~SignalServer() { close(); }

void SignalServer::close() {
  listener_->close();
  // Closing the window drops every connection.
  while (!clients_.empty()) drop(clients_.begin()->first);
}

bool SignalServer::isListening() const { return listener_->isListening(); }

quint16 SignalServer::serverPort() const { return listener_->serverPort(); }

bool SignalServer::listen() {
  problem_.clear();
  QStringList problems;
  allowed_ =
      parseAllowList(services_.settings.value(QString::fromLatin1(setting::kServerAllowedClients)));
  // Told in the connections list, where the refused peers show too: the load never waits.
  if (!allowed_.rejected.isEmpty())
    emit listLine(
        rejectedEntriesText(allowed_.rejected, !allowed_.anyone && allowed_.networks.isEmpty()));

  const QString portSetting = services_.settings.value(QString::fromLatin1(setting::kServerPort));
  const QString settingsFile = services_.settings.filePath();
  if (const std::optional<quint16> port = listeningPortOf(portSetting)) {
    if (!listener_->listen(QHostAddress::Any, *port))
      problems.append(
          listenFailureText(*port, listenFailureReason(listener_->serverError()), settingsFile));
  } else {
    problems.append(badPortText(portSetting, settingsFile));
  }

  if (!problems.isEmpty()) {
    problem_ = problems.join(QStringLiteral("\n\n"));
    services_.dialogs->message(problem_);
  }
  return listener_->isListening();
}

std::vector<quint32> SignalServer::clients() const {
  std::vector<quint32> numbers;
  numbers.reserve(clients_.size());
  for (const auto& [number, socket] : clients_) numbers.push_back(number);
  return numbers;
}

void SignalServer::accept(QAbstractSocket* socket) {
  const QString address = plainAddress(socket->peerAddress()).toString();
  const QString hostName = socket->peerName();
  const bool refused = !allowed_.allows(socket->peerAddress());
  if (refused || intMax_ == std::numeric_limits<quint32>::max()) {
    socket->abort();
    socket->deleteLater();
    emit listLine(refused ? refusedLine(address) : numbersExhaustedLine(address));
    return;
  }

  const quint32 number = ++intMax_;
  clients_[number] = socket;
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  // An unbuffered socket tells the client's leaving as an arrival that cannot be read.
  connect(socket, &QAbstractSocket::readyRead, this, [this, number] { readArrival(number); });
  connect(socket, &QAbstractSocket::disconnected, this, [this, number] { drop(number); });

  emit listLine(profile_.listsFullLine ? connectionLine(address, hostName, number, timeNow())
                                       : shortConnectionLine(address, hostName, number));
  writeTo(number, toCp1252(kGreeting));
  // The log is never read back: a client is kept even when its record cannot be written.
  if (profile_.logsClients)
    appendRecord({Field::text(connectionLine(address, hostName, number, timeNow()))},
                 services_.paths.forWriting(kClientsLog));
}

void SignalServer::readArrival(quint32 number) {
  const auto it = clients_.find(number);
  if (it == clients_.end()) return;
  QAbstractSocket* socket = it->second;
  QByteArray listed;
  char chunk[4096];
  qint64 taken = 0;
  while (taken < kMaxArrival) {
    const qint64 got = socket->read(chunk, sizeof chunk);
    if (got <= 0) break;
    taken += got;
    if (profile_.listsClientText && listed.size() < kMaxListedClientText)
      listed.append(chunk, std::min(got, kMaxListedClientText - listed.size()));
  }
  // Done before the line is shown: the window's slot may let events run, and with them the
  // socket may go.
  if (socket->state() != QAbstractSocket::ConnectedState) drop(number);
  const QString text = listedClientText(listed);
  if (text.isEmpty()) return;
  if (takeListingTurn()) {
    listingHeldBack_ = false;
    emit listLine(text);
  } else if (!std::exchange(listingHeldBack_, true)) {
    emit listLine(clientTextHeldBackLine(kListedPerSecond));
  }
}

bool SignalServer::takeListingTurn() {
  const qint64 now = services_.clock->monotonicMs();
  const double earned =
      listingTurnsAt_ < 0 ? kListedAtOnce : double(now - listingTurnsAt_) * kListedPerSecond / 1000;
  listingTurns_ = std::min(kListedAtOnce, listingTurns_ + earned);
  listingTurnsAt_ = now;
  if (listingTurns_ < 1) return false;
  listingTurns_ -= 1;
  return true;
}

int SignalServer::sendToAll(const QString& text) {
  const QByteArray bytes = toCp1252(text);
  int sent = 0;
  for (const quint32 number : clients()) sent += writeTo(number, bytes) ? 1 : 0;
  return sent;
}

std::optional<QString> SignalServer::sendToEach(const std::function<QString()>& build) {
  if (intMax_ == 0) return std::nullopt;
  const quint32 highest = intMax_;
  QString text;
  quint32 lastBuiltFor = 0;
  for (const quint32 number : clients()) {
    text = build();
    lastBuiltFor = number;
    writeTo(number, toCp1252(text));
  }
  if (lastBuiltFor != highest) text = build();
  return text;
}

bool SignalServer::writeTo(quint32 number, const QByteArray& bytes) {
  const auto it = clients_.find(number);
  if (it == clients_.end()) return false;
  QAbstractSocket* socket = it->second;
  if (socket->state() != QAbstractSocket::ConnectedState) return false;
  // Only a connection that is gone fails a write (what the system cannot take yet waits in
  // the socket): the client has left.
  if (socket->write(bytes) != bytes.size()) {
    drop(number);
    return false;
  }
  if (socket->bytesToWrite() > kMaxUnsent) {
    drop(number);
    emit listLine(unsentDataDroppedLine(number));
    return false;
  }
  return true;
}

void SignalServer::drop(quint32 number) {
  const auto it = clients_.find(number);
  if (it == clients_.end()) return;
  QAbstractSocket* socket = it->second;
  clients_.erase(it);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void SignalServer::disconnettiUtente(const QString& utente) {
  if (const std::optional<quint32> number = clientNumberOf(utente)) drop(*number);
  services_.dialogs->message(disconnectMessage(utente));
}

QString SignalServer::timeNow() const { return timeText(services_.clock->now().time()); }

}  // namespace vendolin::tsservers
