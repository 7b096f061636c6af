#include "serving/signalserver.h"

#include <QListWidget>

#include <algorithm>
#include <limits>
#include <utility>

#include "common/cp1252.h"
#include "common/settings.h"
#include "common/textrecord.h"
#include "common/timetext.h"
#include "platform/services.h"

namespace vendolin::serving {

namespace {
// A client that lets more than this pile up unsent is dropped.
constexpr qint64 kMaxUnsent = 1024 * 1024;
// Connections the system queues until they are accepted: clients that all connect at once
// (they reconnect together when a server window opens) wait there rather than be refused.
constexpr int kListenBacklog = 1024;
// Lines of client text listed: at most this many at once, and this many a second over time,
// for all clients together. A client that sends without pause could otherwise keep the window
// laying out its list, and the next message would wait for it.
constexpr double kListedAtOnce = 10;
constexpr double kListedPerSecond = 2;
// How often the counts of refused peers are looked at while there are any.
constexpr int kRefusalsLookMs = 1000;
}  // namespace

SignalServer::SignalServer(Services& services, const SignalServerProfile& profile, QObject* parent)
    : QObject(parent), services_(services), profile_(profile) {
  TcpServer::Handlers handlers;
  handlers.accepted = [this](const QHostAddress& peer) { return accept(peer); };
  handlers.opened = [this](TcpServer::Id id) { greet(quint32(id)); };
  handlers.closed = [this](TcpServer::Id id) { peers_.erase(quint32(id)); };
  // Elsewhere what clients send is read and dropped by the server itself.
  if (profile_.listsClientText)
    handlers.received = [this](TcpServer::Id, QByteArrayView bytes) { listArrival(bytes); };
  handlers.waitingForDescriptors = [this] {
    emit listLine(waitingForDescriptorsLine(TcpServer::kReservedDescriptors));
  };
  server_ = std::make_unique<TcpServer>(std::move(handlers), kMaxUnsent);
  refusalsTimer_.setInterval(kRefusalsLookMs);
  connect(&refusalsTimer_, &QTimer::timeout, this, &SignalServer::listRefusalsDue);
}

SignalServer::~SignalServer() = default;

// Closing the window drops every connection.
void SignalServer::close() {
  settingsWatch_.reset();
  server_->close();
  peers_.clear();
}

bool SignalServer::isListening() const { return server_->isListening(); }

quint16 SignalServer::serverPort() const { return server_->port(); }

void SignalServer::readAllowList() {
  const QString allowKey = QString::fromLatin1(setting::kServerAllowedClients);
  const QString allowSetting = services_.settings.value(allowKey);
  // An allow-list the user may have written in a form that was not read allows nobody, never
  // the whole local network of an empty one.
  const bool unread =
      allowSetting.trimmed().isEmpty() && services_.settings.mayBeMisread(allowKey);
  const std::pair<QString, bool> read{allowSetting, unread};
  if (allowRead_ == read) return;
  allowRead_ = read;
  // Told in the connections list, where the refused peers show too: nothing waits.
  if (unread) {
    allowed_ = AllowList{};
    emit listLine(unreadAllowListText(services_.settings.filePath()));
    return;
  }
  allowed_ = parseAllowList(allowSetting);
  if (!allowed_.rejected.isEmpty() || allowed_.unread > 0)
    emit listLine(rejectedEntriesText(allowed_.rejected, allowed_.unread,
                                      !allowed_.anyone && allowed_.networks.isEmpty()));
}

void SignalServer::applyAllowList() {
  readAllowList();
  // A copy: dropping a client changes the map.
  const std::map<quint32, QHostAddress> peers = peers_;
  for (const auto& [number, address] : peers) {
    if (!server_->has(number)) {  // dropped meanwhile (a button, a client too slow)
      peers_.erase(number);
      continue;
    }
    if (allowed_.allows(address)) continue;
    server_->drop(number);
    peers_.erase(number);
    emit listLine(noLongerAllowedLine(plainAddress(address).toString(), number));
  }
}

bool SignalServer::listen() {
  problem_.clear();
  QStringList problems;
  const QString settingsFile = services_.settings.filePath();
  allowRead_.reset();
  readAllowList();

  const QString portSetting = services_.settings.value(QString::fromLatin1(setting::kServerPort));
  if (const std::optional<quint16> port = listeningPortOf(portSetting)) {
    if (!server_->listen(*port, kListenBacklog))
      problems.append(
          listenFailureText(*port, listenFailureReason(server_->error()), settingsFile));
  } else {
    problems.append(badPortText(portSetting, settingsFile));
  }

  if (!problems.isEmpty()) {
    problem_ = problems.join(QStringLiteral("\n\n"));
    services_.dialogs->message(problem_);
  }
  if (server_->isListening() && !settingsWatch_)
    settingsWatch_ = std::make_unique<FileWatch>(settingsFile, kSettingsQuietMs,
                                                 [this] { applyAllowList(); });
  return server_->isListening();
}

std::vector<quint32> SignalServer::clients() const {
  std::vector<quint32> numbers;
  numbers.reserve(server_->size());
  for (const TcpServer::Id id : server_->ids()) numbers.push_back(quint32(id));
  return numbers;
}

std::optional<TcpServer::Id> SignalServer::accept(const QHostAddress& peer) {
  const QString address = plainAddress(peer).toString();
  // Judged by the list as it stands now.
  readAllowList();
  if (!allowed_.allows(peer)) {
    // Closed at once by the server; nothing of it is kept but its count.
    const std::optional<QString> line = refusedPeers_.refused(address, services_.clock->monotonicMs());
    if (!refusalsTimer_.isActive()) refusalsTimer_.start();
    if (line) emit listLine(*line);
    return std::nullopt;
  }
  if (intMax_ == std::numeric_limits<quint32>::max()) {
    emit listLine(numbersExhaustedLine(address));
    return std::nullopt;
  }
  acceptedAddress_ = address;
  peers_[++intMax_] = peer;
  return intMax_;
}

void SignalServer::listRefusalsDue() {
  for (const QString& line : refusedPeers_.due(services_.clock->monotonicMs())) emit listLine(line);
  if (!refusedPeers_.counting()) refusalsTimer_.stop();
}

void SignalServer::greet(quint32 number) {
  // An accepted connection has no host name of its own (none is looked up).
  const QString address = std::exchange(acceptedAddress_, QString());
  const QString hostName;
  emit listLine(profile_.listsFullLine ? connectionLine(address, hostName, number, timeNow())
                                       : shortConnectionLine(address, hostName, number));
  writeTo(number, toCp1252(kGreeting));
  // The log is never read back: a client is kept even when its record cannot be written.
  if (profile_.logsClients)
    appendRecord({Field::text(connectionLine(address, hostName, number, timeNow()))},
                 services_.paths.forWriting(kClientsLog));
}

void SignalServer::listArrival(QByteArrayView bytes) {
  const QString text = listedClientText(bytes);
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
  const int before = int(server_->size());
  int failed = 0;
  server_->sendToEvery([&bytes](TcpServer::Id) { return QByteArrayView(bytes); },
                       [&](TcpServer::Id id, TcpServer::Sent how) {
                         ++failed;
                         notSent(quint32(id), how);
                       });
  return before - failed;
}

std::optional<QString> SignalServer::sendToEach(
    const std::function<QString(const QString& time)>& build) {
  if (intMax_ == 0) return std::nullopt;
  Clock& clock = *services_.clock;
  // The time of day as the lines write it changes with the second: the text is built anew
  // when the monotonic clock has passed the next second of the time of day.
  QString text;
  QByteArray bytes;
  qint64 nextSecondMs = 0;
  bool built = false;
  const auto buildNow = [&] {
    const QDateTime now = clock.now();
    nextSecondMs = clock.monotonicMs() + (1000 - now.time().msec());
    text = build(timeText(now.time()));
    bytes = toCp1252(text);
    built = true;
  };
  bool highestSent = false;
  server_->sendToEvery(
      [&](TcpServer::Id id) {
        if (!built || clock.monotonicMs() >= nextSecondMs) buildNow();
        highestSent = id == intMax_;
        return QByteArrayView(bytes);
      },
      [&](TcpServer::Id id, TcpServer::Sent how) { notSent(quint32(id), how); });
  if (!highestSent) buildNow();
  return text;
}

void SignalServer::notSent(quint32 number, TcpServer::Sent how) {
  // Only a connection that is gone fails a send: the client has left, and the server has
  // forgotten it.
  if (how == TcpServer::Sent::Overfull) emit listLine(unsentDataDroppedLine(number));
}

bool SignalServer::writeTo(quint32 number, const QByteArray& bytes) {
  const TcpServer::Sent how = server_->send(number, bytes);
  if (how == TcpServer::Sent::Sent) return true;
  notSent(number, how);
  return false;
}

void SignalServer::disconnettiUtente(const QString& utente) {
  if (const std::optional<quint32> number = clientNumberOf(utente)) {
    server_->drop(*number);
    peers_.erase(*number);
  }
  services_.dialogs->message(disconnectMessage(utente));
}

QString SignalServer::timeNow() const { return timeText(services_.clock->now().time()); }

void showConnectionsList(SignalServer& server, QListWidget* list) {
  // Lines of one height need not each be measured when one is added.
  list->setUniformItemSizes(true);
  QObject::connect(&server, &SignalServer::listLine, list, [list](const QString& line) {
    list->addItem(line);
    while (list->count() > kConnectionsListLines) delete list->takeItem(0);
  });
}

}  // namespace vendolin::serving
