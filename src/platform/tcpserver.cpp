#include "platform/tcpserver.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vendolin {
namespace {

// The epoll key of the listening socket; connections are keyed by their numbers.
constexpr TcpServer::Id kListening = ~TcpServer::Id(0);
// Events taken from the set at a time: more ready wait for the next pass of the event loop.
constexpr int kEventsAtOnce = 64;
// Connections accepted at a time, for the same reason.
constexpr int kAcceptsAtOnce = 64;
// Out of descriptors, accepting rests this long (or until a connection goes) before it tries
// again.
constexpr int kAcceptRestMs = 250;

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
  };

 public:
  Loop(Handlers handlers, qint64 maxUnsent)
      : handlers_(std::move(handlers)),
        maxUnsent_(maxUnsent),
        epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll_ < 0) return;
    restTimer_.setSingleShot(true);
    QObject::connect(&restTimer_, &QTimer::timeout, &restTimer_, [this] { resumeAccepting(); });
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
      // Unsent bytes that would never be flushed: the connection goes.
      if (!watch(c.fd, id, EPOLLIN | EPOLLRDHUP | EPOLLOUT, EPOLL_CTL_MOD)) {
        remove(id);
        return Sent::Gone;
      }
      c.watchingWrites = true;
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
  void ready() {
    const std::weak_ptr<int> alive = alive_;
    ++dispatching_;
    epoll_event events[kEventsAtOnce];
    const int n = ::epoll_wait(epoll_, events, kEventsAtOnce, 0);
    for (int i = 0; i < n; ++i) {
      const Id key = events[i].data.u64;
      if (key == kListening) {
        acceptWaiting();
      } else {
        if (events[i].events & EPOLLOUT) flush(key);
        if (alive.expired()) return;
        if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readFrom(key);
      }
      if (alive.expired()) return;
    }
    --dispatching_;
  }

  void acceptWaiting() {
    const std::weak_ptr<int> alive = alive_;
    for (int i = 0; i < kAcceptsAtOnce && listening_ >= 0; ++i) {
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
          handlers_.accepted
              ? handlers_.accepted(QHostAddress(reinterpret_cast<const sockaddr*>(&peer)))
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
      connections_[*id].fd = fd;
      if (handlers_.opened) handlers_.opened(*id);
      if (alive.expired()) return;
    }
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

  void flush(Id id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    const qint64 taken = sendSome(c.fd, c.unsent.constData(), c.unsent.size());
    if (taken < 0) {
      closedByPeer(id);
      return;
    }
    c.unsent.remove(0, taken);
    if (c.unsent.isEmpty()) {
      c.unsent = QByteArray();  // its memory goes too
      c.watchingWrites = false;
      // A write watch left armed would wake the loop for ever: the connection goes.
      if (!watch(c.fd, id, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_MOD)) closedByPeer(id);
    }
  }

  void readFrom(Id id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    const int fd = it->second.fd;
    char dropped[4096];
    if (handlers_.received && arrival_.size() < kMaxArrival) arrival_.resize(kMaxArrival);
    char* into = handlers_.received ? arrival_.data() : dropped;
    const qint64 room = handlers_.received ? kMaxArrival : qint64(sizeof dropped);
    qint64 taken = 0;
    while (taken < kMaxArrival) {
      const ssize_t n = ::recv(fd, into, std::size_t(room), MSG_DONTWAIT);
      if (n > 0) {
        taken += n;
        if (handlers_.received) {
          // The handler may run events, and another arrival be read meanwhile: it reads from
          // a buffer of its own, given back once it is done.
          QByteArray buffer = std::exchange(arrival_, QByteArray());
          const std::weak_ptr<int> alive = alive_;
          handlers_.received(id, QByteArrayView(into, n));
          if (!alive.expired() && arrival_.isEmpty()) arrival_ = std::move(buffer);
          return;  // the rest, if any, is the next arrival
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      closedByPeer(id);
      return;
    }
  }

  void closedByPeer(Id id) {
    remove(id);
    if (handlers_.closed) handlers_.closed(id);
  }

  Handlers handlers_;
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
