#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vendolin {

// A TCP server for many clients at little cost. The listening socket and every accepted
// connection are watched on one epoll set, which the event loop watches as one descriptor: a
// connection that sends nothing costs the program nothing while it waits, however many there
// are, and a message to every client is one system call each. A connection that goes leaves
// nothing behind.
//
// Each accepted connection gets the number its `accepted` handler gives it (numbers are the
// caller's and must not be given twice); a handler that gives none has it closed at once.
// `opened` then tells that the connection is there to be sent to.
// Writes go to the system at once; what it cannot take yet waits in the connection and goes
// as the client reads, and a connection with more than `maxUnsent` bytes waiting is closed.
//
// The server never takes the last descriptors of the process: while accepting a connection
// would leave fewer than `kReservedDescriptors` free (for the windows, the display, the files
// and programs the rest of the process opens), accepting waits and the connections wait in
// the system's queue, each taken once descriptors are free again.
//
// What a client sends is read at `kReadPerSecond` at most, each connection on its own: a
// client that sends without pause costs the program little, and the others are read as
// before. Past its share the connection rests, unread, and the system holds the client back.
//
// Handlers run from the event loop; they may send, drop and close, run a nested event loop,
// and end the server (the handler that does goes on with what it holds). While a connection's
// `received` runs, that connection is not read again: its bytes come in order, one arrival
// after the other, and it is not told closed meanwhile.
class TcpServer {
 public:
  using Id = quint64;
  struct Handlers {
    // A connection came from `peer`: the number it keeps, or none to close it at once.
    std::function<std::optional<Id>(const QHostAddress& peer)> accepted;
    // The connection `accepted` numbered is open.
    std::function<void(Id id)> opened;
    // Bytes came on a connection, at most `kMaxArrival` at a time. When empty, what comes is
    // read and dropped.
    std::function<void(Id id, QByteArrayView bytes)> received;
    // The client closed the connection, or it failed: it is gone.
    std::function<void(Id id)> closed;
    // Accepting waits for descriptors (see above); told once each time it begins, until
    // descriptors are plentiful again.
    std::function<void()> waitingForDescriptors;
  };
  static constexpr qint64 kMaxArrival = 64 * 1024;
  // Descriptors left free for the rest of the process.
  static constexpr int kReservedDescriptors = 32;
  // Bytes read of one connection a second, at most; `kMaxArrival` at once.
  static constexpr qint64 kReadPerSecond = 64 * 1024;

  enum class Sent {
    Sent,      // handed to the system, or waiting for the client to read
    Gone,      // no such connection, or it failed: it is gone now
    Overfull,  // more than `maxUnsent` bytes waited: the connection was closed
  };

  TcpServer(Handlers handlers, qint64 maxUnsent);
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Listens on every address, IPv6 and IPv4, at `port` (0: a free port the system picks),
  // with `backlog` connections queued until they are accepted. False, with `error()` set,
  // when it cannot.
  bool listen(quint16 port, int backlog);
  bool isListening() const;
  quint16 port() const;
  QAbstractSocket::SocketError error() const { return error_; }
  // Stops listening and closes every connection; no handler is told.
  void close();

  Sent send(Id id, QByteArrayView bytes);
  // Sends to every connection, in ascending numbers, the bytes `bytesFor` gives for it: one
  // write each, nothing listed or allocated on the way. `notSent` hears of each connection
  // that was gone or overfull (and is gone now), once every connection had its turn.
  void sendToEvery(const std::function<QByteArrayView(Id id)>& bytesFor,
                   const std::function<void(Id id, Sent how)>& notSent);
  // Closes a connection; no handler is told.
  void drop(Id id);

  bool has(Id id) const;
  // The numbers of the connections, ascending.
  std::vector<Id> ids() const;
  std::size_t size() const;

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
  QAbstractSocket::SocketError error_ = QAbstractSocket::UnknownSocketError;
};

}  // namespace vendolin
