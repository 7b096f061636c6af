#include "platform/tcpserver.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "platform/openfiles.h"

namespace vendolin {
namespace {

// The epoll key of the listening socket; connections are keyed by their numbers.
constexpr TcpServer::Id kListening = ~TcpServer::Id(0);
// Events taken from the set at a time: more ready wait for the next pass of the event loop.
constexpr int kEventsAtOnce = 64;
// Connections accepted at a time, for the same reason.
constexpr int kAcceptsAtOnce = 64;
// Out of descriptors, or short of the reserve, accepting rests this long (or until a
// connection goes) before it tries again.
constexpr int kAcceptRestMs = 250;
// Counting the process's descriptors takes time in proportion to them: between counts the
// server moves the count by its own connections, and counts again near the reserve, or after
// this many accepts or an eighth of the count, whichever is more.
constexpr qint64 kAcceptsBetweenCounts = 64;
// A connection past its share of reading rests until it may be read this much again.
constexpr qint64 kReadAfterRest = TcpServer::kMaxArrival;

QAbstractSocket::SocketError socketError(int error) {
  switch (error) {
    case EADDRINUSE:
      return QAbstractSocket::AddressInUseError;
    case EACCES:
    case EPERM:
      return QAbstractSocket::SocketAccessError;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return QAbstractSocket::SocketResourceError;
    case EADDRNOTAVAIL:
      return QAbstractSocket::SocketAddressNotAvailableError;
    default:
      return QAbstractSocket::UnknownSocketError;
  }
}

// Hands bytes to the system without waiting: how many it took (it may take fewer when the
// client reads slowly), or -1 when the connection failed.
qint64 sendSome(int fd, const char* data, qint64 size) {
  qint64 taken = 0;
  while (taken < size) {
    const ssize_t n =
        ::send(fd, data + taken, std::size_t(size - taken), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      taken += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      return -1;
    }
  }
  return taken;
}

}  // namespace

class TcpServer::Loop {
  struct Connection {
    int fd = -1;
    QByteArray unsent;
    bool watchingWrites = false;
    // Whether the set holds it: not while its `received` runs, once an event came for it
    // meanwhile (each would be another event).
    bool inSet = true;
    bool busy = false;  // its `received` runs
    // While it rests past its share of reading: until when (the loop's clock, ms); only its
    // end and its writes are watched meanwhile.
    qint64 restUntil = -1;
    // Bytes it may be read now, and when that was reckoned.
    double share = double(kMaxArrival);
    qint64 shareAt = 0;
  };

 public:
  Loop(Handlers handlers, qint64 maxUnsent)
      : handlers_(std::make_shared<const Handlers>(std::move(handlers))),
        maxUnsent_(maxUnsent),
        epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    clock_.start();
    if (epoll_ < 0) return;
    restTimer_.setSingleShot(true);
    QObject::connect(&restTimer_, &QTimer::timeout, &restTimer_, [this] { resumeAccepting(); });
    readRestTimer_.setSingleShot(true);
    QObject::connect(&readRestTimer_, &QTimer::timeout, &readRestTimer_,
                     [this] { endReadRests(); });
    notifier_ = std::make_unique<QSocketNotifier>(epoll_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { ready(); });
  }

  ~Loop() {
    close();
    // Gone from inside a handler (its window closed in a nested event loop): the notifier
    // being dispatched goes once its dispatch is over.
    if (dispatching_ > 0 && notifier_) {
      notifier_->setEnabled(false);
      notifier_.release()->deleteLater();
    }
    notifier_.reset();
    if (epoll_ >= 0) ::close(epoll_);
  }

  int listen(quint16 port, int backlog) {
    close();
    if (epoll_ < 0) return EMFILE;
    bool dual = true;
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      dual = false;
      fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    }
    if (fd < 0) return errno;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int bound = 0;
    if (dual) {
      const int zero = 0;
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
      sockaddr_in6 any{};
      any.sin6_family = AF_INET6;
      any.sin6_addr = in6addr_any;
      any.sin6_port = htons(port);
      bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    } else {
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_addr.s_addr = htonl(INADDR_ANY);
      any.sin_port = htons(port);
      bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    }
    if (bound != 0 || ::listen(fd, backlog) != 0 || !watch(fd, kListening, EPOLLIN, EPOLL_CTL_ADD)) {
      const int error = errno;
      ::close(fd);
      return error;
    }
    listening_ = fd;
    return 0;
  }

  bool isListening() const { return listening_ >= 0; }

  quint16 port() const {
    if (listening_ < 0) return 0;
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    if (address.ss_family == AF_INET6)
      return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  }

  void close() {
    if (listening_ >= 0) {
      ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listening_, nullptr);
      ::close(listening_);
      listening_ = -1;
      acceptResting_ = false;
    }
    while (!connections_.empty()) remove(connections_.begin()->first);
  }

  Sent send(Id id, QByteArrayView bytes) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return Sent::Gone;
    return sendOn(it, bytes);
  }

  // The connection's own send; it may remove the connection (and only it).
  Sent sendOn(std::map<Id, Connection>::iterator it, QByteArrayView bytes) {
    const Id id = it->first;
    Connection& c = it->second;
    qint64 taken = 0;
    if (c.unsent.isEmpty()) {
      taken = sendSome(c.fd, bytes.data(), bytes.size());
      if (taken < 0) {
        remove(id);
        return Sent::Gone;
      }
      if (taken == bytes.size()) return Sent::Sent;
    }
    // What the system does not take now goes once the client has read.
    c.unsent.append(bytes.data() + taken, bytes.size() - taken);
    if (c.unsent.size() > maxUnsent_) {
      remove(id);
      return Sent::Overfull;
    }
    if (!c.watchingWrites) {
      c.watchingWrites = true;
      // Unsent bytes that would never be flushed: the connection goes.
      if (!rewatch(id, c)) {
        remove(id);
        return Sent::Gone;
      }
    }
    return Sent::Sent;
  }

  void sendToEvery(const std::function<QByteArrayView(Id id)>& bytesFor,
                   const std::function<void(Id id, Sent how)>& notSent) {
    // A send removes only its own connection, so the next one is taken before it.
    std::vector<std::pair<Id, Sent>> failed;
    for (auto it = connections_.begin(); it != connections_.end();) {
      const auto current = it++;
      const Id id = current->first;
      const Sent how = sendOn(current, bytesFor(id));
      if (how != Sent::Sent) failed.emplace_back(id, how);
    }
    if (notSent)
      for (const auto& [id, how] : failed) notSent(id, how);
  }

  void remove(Id id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    ::close(it->second.fd);
    connections_.erase(it);
    resumeAccepting();
  }

  bool has(Id id) const { return connections_.count(id) != 0; }

  std::vector<Id> ids() const {
    std::vector<Id> out;
    out.reserve(connections_.size());
    for (const auto& [id, c] : connections_) out.push_back(id);
    return out;
  }

  std::size_t size() const { return connections_.size(); }

 private:
  bool watch(int fd, Id key, uint32_t events, int op) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = key;
    return ::epoll_ctl(epoll_, op, fd, &ev) == 0;
  }

  // The set holds ready descriptors. Handlers may drop connections or run events (and this
  // again), so each event finds its connection anew by its number.
  // A handler may even end the server: then nothing of it is touched again.
  // The handlers live as long as a dispatch that may call them: one that ends the server goes
  // on with what it captured.
  void ready() {
    const std::weak_ptr<int> alive = alive_;
    const std::shared_ptr<const Handlers> handlers = handlers_;
    ++dispatching_;
    epoll_event events[kEventsAtOnce];
    const int n = ::epoll_wait(epoll_, events, kEventsAtOnce, 0);
    for (int i = 0; i < n; ++i) {
      const Id key = events[i].data.u64;
      if (key == kListening) {
        acceptWaiting(*handlers);
      } else if (const auto it = connections_.find(key); it != connections_.end()) {
        const uint32_t what = events[i].events;
        if (it->second.busy) {
          // Its handler runs (in a nested event loop): it is watched again once that is over.
          ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
          it->second.inSet = false;
          continue;
        }
        if (what & EPOLLOUT) flush(*handlers, key);
        if (alive.expired()) return;
        const auto still = connections_.find(key);
        if (still == connections_.end()) continue;
        if (still->second.restUntil >= 0) {
          // A client that leaves while it rests is gone; what it sent past its share with it.
          if (what & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) closedByPeer(*handlers, key);
        } else if (what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
          readFrom(*handlers, key);
        }
      }
      if (alive.expired()) return;
    }
    --dispatching_;
  }

  void acceptWaiting(const Handlers& handlers) {
    const std::weak_ptr<int> alive = alive_;
    for (int i = 0; i < kAcceptsAtOnce && listening_ >= 0; ++i) {
      if (!roomForAConnection()) {
        restAccepting();
        if (!std::exchange(waitingTold_, true) && handlers.waitingForDescriptors) {
          handlers.waitingForDescriptors();
        }
        return;
      }
      sockaddr_storage peer{};
      socklen_t size = sizeof peer;
      const int fd = ::accept4(listening_, reinterpret_cast<sockaddr*>(&peer), &size,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          restAccepting();
        return;  // none waiting
      }
      const std::optional<Id> id =
          handlers.accepted
              ? handlers.accepted(QHostAddress(reinterpret_cast<const sockaddr*>(&peer)))
              : std::nullopt;
      if (alive.expired()) {
        ::close(fd);
        return;
      }
      if (!id || *id == kListening || has(*id) || listening_ < 0) {
        ::close(fd);
        continue;
      }
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      if (!watch(fd, *id, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_ADD)) {
        ::close(fd);
        continue;
      }
      Connection& c = connections_[*id];
      c.fd = fd;
      c.shareAt = clock_.elapsed();
      if (handlers.opened) handlers.opened(*id);
      if (alive.expired()) return;
    }
  }

  // Whether a connection may be accepted and still leave the reserve free.
  bool roomForAConnection() {
    const quint64 limit = openFilesLimit();
    const qint64 sinceCount = qint64(connections_.size()) - connectionsAtCount_;
    qint64 open = counted_ + sinceCount;
    const bool nearLimit = counted_ < 0 || quint64(open + 1 + 2 * kReservedDescriptors) > limit;
    if (nearLimit || ++acceptsSinceCount_ >= std::max(kAcceptsBetweenCounts, counted_ / 8)) {
      counted_ = openDescriptors();
      connectionsAtCount_ = qint64(connections_.size());
      acceptsSinceCount_ = 0;
      if (counted_ < 0) return false;  // not even one descriptor to count them with
      open = counted_;
    }
    const quint64 afterAccept = quint64(open) + 1;
    if (afterAccept + kReservedDescriptors > limit) return false;
    // Plenty again: the next wait is told again.
    if (afterAccept + 2 * kReservedDescriptors <= limit) waitingTold_ = false;
    return true;
  }

  // The listening socket stays ready while the system is out of descriptors: it leaves the
  // set until a connection goes or a moment has passed, so the loop does not spin on it.
  void restAccepting() {
    if (acceptResting_ || listening_ < 0 || !watch(listening_, kListening, 0, EPOLL_CTL_MOD))
      return;
    acceptResting_ = true;
    restTimer_.start(kAcceptRestMs);
  }

  void resumeAccepting() {
    if (!acceptResting_ || listening_ < 0) return;
    acceptResting_ = !watch(listening_, kListening, EPOLLIN, EPOLL_CTL_MOD);
  }

  void flush(const Handlers& handlers, Id id) {
    const auto it = connections_.find(id);
    if (it == connections_.end() || !it->second.watchingWrites) return;
    Connection& c = it->second;
    const qint64 taken = sendSome(c.fd, c.unsent.constData(), c.unsent.size());
    if (taken < 0) {
      closedByPeer(handlers, id);
      return;
    }
    c.unsent.remove(0, taken);
    if (c.unsent.isEmpty()) {
      c.unsent = QByteArray();  // its memory goes too
      c.watchingWrites = false;
      // A write watch left armed would wake the loop for ever: the connection goes.
      if (!rewatch(id, c)) closedByPeer(handlers, id);
    }
  }

  // Sets what the set watches of a connection as it stands: its bytes and its end, or only
  // its end while it rests; its writes while bytes wait; nothing while its handler runs and
  // an event came meanwhile. False when the set refuses (the connection cannot go on).
  bool rewatch(Id id, Connection& c) {
    if (c.busy && !c.inSet) return true;
    const uint32_t events = (c.restUntil >= 0 ? EPOLLRDHUP : EPOLLIN | EPOLLRDHUP) |
                            (c.watchingWrites ? EPOLLOUT : 0u);
    if (!watch(c.fd, id, events, c.inSet ? EPOLL_CTL_MOD : EPOLL_CTL_ADD)) return false;
    c.inSet = true;
    return true;
  }

  // What a connection may be read now: its share earned since it was last read, at most
  // kMaxArrival.
  qint64 shareOf(Connection& c) {
    const qint64 now = clock_.elapsed();
    c.share = std::min(double(kMaxArrival),
                       c.share + double(now - c.shareAt) * double(kReadPerSecond) / 1000);
    c.shareAt = now;
    return qint64(c.share);
  }

  // A connection read to the end of its share rests, unread, until it has earned
  // kReadAfterRest. False when it cannot be watched so (it cannot go on).
  bool restReading(Id id, Connection& c) {
    const qint64 wait =
        qint64((double(kReadAfterRest) - c.share) * 1000 / double(kReadPerSecond)) + 1;
    c.restUntil = clock_.elapsed() + wait;
    readRests_.insert({c.restUntil, id});
    const qint64 first = readRests_.begin()->first - clock_.elapsed();
    if (!readRestTimer_.isActive() || readRestTimer_.remainingTime() > first)
      readRestTimer_.start(int(std::max<qint64>(first, 0)));
    return rewatch(id, c);
  }

  void endReadRests() {
    const std::weak_ptr<int> alive = alive_;
    const std::shared_ptr<const Handlers> handlers = handlers_;
    const qint64 now = clock_.elapsed();
    while (!readRests_.empty() && readRests_.begin()->first <= now) {
      const auto [until, id] = *readRests_.begin();
      readRests_.erase(readRests_.begin());
      const auto it = connections_.find(id);
      if (it == connections_.end() || it->second.restUntil != until) continue;
      it->second.restUntil = -1;
      if (!rewatch(id, it->second)) {
        closedByPeer(*handlers, id);
        if (alive.expired()) return;
      }
    }
    if (!readRests_.empty())
      readRestTimer_.start(int(std::max<qint64>(readRests_.begin()->first - now, 0)));
  }

  // Reads what came on a connection, up to its share: one arrival for `received`, or as much
  // as the share allows when it is read and dropped.
  void readFrom(const Handlers& handlers, Id id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    const qint64 share = shareOf(c);
    if (share < 1) {
      if (!restReading(id, c)) closedByPeer(handlers, id);
      return;
    }
    char dropped[4096];
    if (handlers.received && arrival_.size() < kMaxArrival) arrival_.resize(kMaxArrival);
    char* into = handlers.received ? arrival_.data() : dropped;
    const qint64 room = handlers.received ? kMaxArrival : qint64(sizeof dropped);
    qint64 taken = 0;
    while (taken < share) {
      const ssize_t n =
          ::recv(c.fd, into, std::size_t(std::min(room, share - taken)), MSG_DONTWAIT);
      if (n > 0) {
        taken += n;
        c.share -= double(n);
        if (handlers.received) {
          received(handlers, id, QByteArrayView(into, n));
          return;  // the rest, if any, is the next arrival
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      closedByPeer(handlers, id);
      return;
    }
    if (!restReading(id, c)) closedByPeer(handlers, id);
  }

  // Hands an arrival to `received`. The handler may run events, and another connection's
  // arrival be read meanwhile: it reads from a buffer of its own, given back once it is done.
  // Its own connection is not read until it is done.
  void received(const Handlers& handlers, Id id, QByteArrayView bytes) {
    QByteArray buffer = std::exchange(arrival_, QByteArray());
    const std::weak_ptr<int> alive = alive_;
    if (const auto it = connections_.find(id); it != connections_.end()) it->second.busy = true;
    handlers.received(id, bytes);
    if (alive.expired()) return;
    if (arrival_.isEmpty()) arrival_ = std::move(buffer);
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;  // dropped by its handler
    Connection& c = it->second;
    c.busy = false;
    const bool watched = c.share < 1 ? restReading(id, c) : c.inSet || rewatch(id, c);
    if (!watched) closedByPeer(handlers, id);
  }

  void closedByPeer(const Handlers& handlers, Id id) {
    remove(id);
    if (handlers.closed) handlers.closed(id);
  }

  std::shared_ptr<const Handlers> handlers_;
  const qint64 maxUnsent_;
  int epoll_ = -1;
  int listening_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::map<Id, Connection> connections_;
  QByteArray arrival_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  int dispatching_ = 0;
  bool acceptResting_ = false;
  QTimer restTimer_;  // ends a rest of accepting; goes with the loop
  // The descriptors counted last, and the connections then; accepts since.
  qint64 counted_ = -1;
  qint64 connectionsAtCount_ = 0;
  qint64 acceptsSinceCount_ = 0;
  bool waitingTold_ = false;
  QElapsedTimer clock_;
  // The connections resting from reading, by the end of their rest.
  std::set<std::pair<qint64, Id>> readRests_;
  QTimer readRestTimer_;
};

TcpServer::TcpServer(Handlers handlers, qint64 maxUnsent)
    : loop_(std::make_unique<Loop>(std::move(handlers), maxUnsent)) {}

TcpServer::~TcpServer() = default;

bool TcpServer::listen(quint16 port, int backlog) {
  const int error = loop_->listen(port, backlog);
  error_ = error == 0 ? QAbstractSocket::UnknownSocketError : socketError(error);
  return error == 0;
}

bool TcpServer::isListening() const { return loop_->isListening(); }

quint16 TcpServer::port() const { return loop_->port(); }

void TcpServer::close() { loop_->close(); }

TcpServer::Sent TcpServer::send(Id id, QByteArrayView bytes) { return loop_->send(id, bytes); }

void TcpServer::sendToEvery(const std::function<QByteArrayView(Id id)>& bytesFor,
                            const std::function<void(Id id, Sent how)>& notSent) {
  loop_->sendToEvery(bytesFor, notSent);
}

void TcpServer::drop(Id id) { loop_->remove(id); }

bool TcpServer::has(Id id) const { return loop_->has(id); }

std::vector<TcpServer::Id> TcpServer::ids() const { return loop_->ids(); }

std::size_t TcpServer::size() const { return loop_->size(); }

}  // namespace vendolin
