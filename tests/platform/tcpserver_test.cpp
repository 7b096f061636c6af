// The many-client TCP server between real sockets on the loopback addresses.
#include "platform/tcpserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/openfiles.h"
#include "support/nodescriptors.h"
#include "support/serverclient.h"

namespace vendolin {
namespace {

constexpr int kWaitMs = 10000;
using Client = test::ServerClient;
using Id = TcpServer::Id;

// Files this process holds open now.
int openFiles() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).count()) - 2; }

// A server that numbers its connections 1, 2, ... and refuses the numbers in `refused`; it
// greets each with "hi" and keeps what its handlers were told.
struct Scene {
  explicit Scene(bool receives = true, qint64 maxUnsent = 1024 * 1024) {
    TcpServer::Handlers h;
    h.accepted = [this](const QHostAddress& peer) -> std::optional<Id> {
      peers.push_back(peer);
      const Id number = ++offered;
      if (refused.contains(number)) return std::nullopt;
      return number;
    };
    h.opened = [this](Id id) { server->send(id, "hi"); };
    if (receives)
      h.received = [this](Id id, QByteArrayView bytes) {
        arrivals.push_back({id, bytes.toByteArray()});
      };
    h.closed = [this](Id id) {
      closed.push_back(id);
      if (onClosed) onClosed(id);
    };
    h.waitingForDescriptors = [this] { ++waits; };
    server = std::make_unique<TcpServer>(std::move(h), maxUnsent);
    EXPECT_TRUE(server->listen(0, 64));
  }

  std::unique_ptr<TcpServer> server;
  Id offered = 0;
  QList<Id> refused;
  std::vector<QHostAddress> peers;
  std::vector<std::pair<Id, QByteArray>> arrivals;
  std::vector<Id> closed;
  std::function<void(Id)> onClosed;
  int waits = 0;  // times accepting began to wait for descriptors
};

// A client's socket, connected to the server's port without waiting (and without a descriptor
// more when it was made beforehand).
int connectTo(int fd, quint16 port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

int clientSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// What a client has received so far, without waiting.
QByteArray receivedBy(int fd) {
  char buffer[64];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// Connections get their numbers, a refused one is closed at once, every open one gets what is
// sent to it, and one that goes is told and leaves nothing open.
TEST(TcpServerTest, NumberedConnectionsGetWhatIsSentAndGoWithoutATrace) {
  const int filesBefore = openFiles();
  {
    Scene s;
    s.refused = {2};
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i) {
      clients.push_back(std::make_unique<Client>(s.server->port()));
      ASSERT_TRUE(QTest::qWaitFor([&] { return s.offered == Id(i + 1); }, kWaitMs));
    }
    EXPECT_TRUE(clients[1]->waitUntilClosed());
    EXPECT_EQ(s.server->ids(), (std::vector<Id>{1, 3}));
    for (const Id id : s.server->ids()) EXPECT_EQ(s.server->send(id, "abc"), TcpServer::Sent::Sent);
    EXPECT_EQ(s.server->send(2, "abc"), TcpServer::Sent::Gone);
    for (const int i : {0, 2}) {
      ASSERT_TRUE(clients[i]->waitForBytes(5));
      EXPECT_EQ(clients[i]->received, QByteArray("hiabc"));
    }
    EXPECT_TRUE(clients[1]->received.isEmpty());

    clients[2]->send("text");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.arrivals.empty(); }, kWaitMs));
    EXPECT_EQ(s.arrivals.front(), (std::pair<Id, QByteArray>{3, "text"}));

    clients[0]->leave();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.closed.empty(); }, kWaitMs));
    EXPECT_EQ(s.closed, std::vector<Id>{1});
    EXPECT_EQ(s.server->send(1, "x"), TcpServer::Sent::Gone);
    s.server->drop(3);  // not told: the caller knows
    EXPECT_TRUE(clients[2]->waitUntilClosed());
    EXPECT_EQ(s.server->size(), 0u);
    EXPECT_EQ(s.closed, std::vector<Id>{1});
    clients.clear();
    s.server->close();
    EXPECT_FALSE(s.server->isListening());
  }
  EXPECT_EQ(openFiles(), filesBefore);
}

// What a client does not read waits and reaches it whole and in order once it reads; a client
// that lets more than the limit wait is closed.
TEST(TcpServerTest, UnreadBytesWaitUpToTheLimit) {
  constexpr qint64 kLimit = 256 * 1024;
  Scene s(true, kLimit);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(s.server->port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.server->size() == 1; }, kWaitMs));

  QByteArray sent = "hi";
  QByteArray chunk(1000, 'x');
  for (int i = 0; i < 100; ++i) {  // 100 kB: more than the system takes, less than the limit
    chunk[0] = char('A' + i % 26);
    ASSERT_EQ(s.server->send(1, chunk), TcpServer::Sent::Sent);
    sent += chunk;
  }
  QByteArray got;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) got.append(buffer, n);
        return got.size() >= sent.size();
      },
      kWaitMs));
  EXPECT_EQ(got, sent);

  // The system's own send buffer grows to some megabytes on the loopback before anything
  // waits in the connection.
  TcpServer::Sent last = TcpServer::Sent::Sent;
  for (int i = 0; i < 20000 && last == TcpServer::Sent::Sent; ++i) last = s.server->send(1, chunk);
  EXPECT_EQ(last, TcpServer::Sent::Overfull);
  EXPECT_EQ(s.server->size(), 0u);
  EXPECT_TRUE(s.closed.empty());  // the caller was told by the send
  ::close(fd);
}

// Clients come over IPv4 and IPv6 alike; a port another server holds cannot be listened on.
TEST(TcpServerTest, ListensOnEveryAddressAndTellsAPortInUse) {
  Scene s;
  QTcpSocket v4;
  QTcpSocket v6;
  v4.connectToHost(QHostAddress(QHostAddress::LocalHost), s.server->port());
  v6.connectToHost(QHostAddress(QHostAddress::LocalHostIPv6), s.server->port());
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.server->size() == 2; }, kWaitMs));
  ASSERT_EQ(s.peers.size(), 2u);
  QStringList peers;
  for (const QHostAddress& p : s.peers) {
    bool isV4 = false;
    const quint32 v4Address = p.toIPv4Address(&isV4);
    peers << (isV4 ? QHostAddress(v4Address).toString() : p.toString());
  }
  peers.sort();
  EXPECT_EQ(peers, QStringList({"127.0.0.1", "::1"}));

  TcpServer second({}, 1024);
  EXPECT_FALSE(second.listen(s.server->port(), 8));
  EXPECT_EQ(second.error(), QAbstractSocket::AddressInUseError);
  EXPECT_FALSE(second.isListening());
}

// A server that reads nothing still sees its clients go; one ended by its own handler is not
// touched again.
TEST(TcpServerTest, ClientsGoFromAServerThatReadsNothingOrEndsItself) {
  Scene s(false);
  Client talker(s.server->port());
  ASSERT_TRUE(talker.waitForBytes(2));
  talker.send(QByteArray(200000, 'z'));
  Client other(s.server->port());
  ASSERT_TRUE(other.waitForBytes(2));
  s.onClosed = [&](Id) { s.server.reset(); };
  talker.leave();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !s.server; }, kWaitMs));
  EXPECT_TRUE(s.arrivals.empty());
  EXPECT_TRUE(other.waitUntilClosed());
}

// The processor time this process has used, in milliseconds.
double processorMs() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// Out of descriptors, a connection waiting to be accepted does not keep the server busy:
// accepting rests, and the connection is taken once descriptors are free again.
TEST(TcpServerTest, OutOfDescriptorsAcceptingRestsAndThenGoesOn) {
  if (test::kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  Scene s;
  // The client's socket first: connecting it later needs no descriptor.
  const int client = clientSocket();
  ASSERT_GE(client, 0);
  test::DescriptorsUsedUp usedUp;
  const int connected = connectTo(client, s.server->port());
  EXPECT_TRUE(connected == 0 || errno == EINPROGRESS);

  const double before = processorMs();
  QTest::qWait(600);
  const double used = processorMs() - before;
  EXPECT_EQ(s.offered, Id(0));
  EXPECT_LT(used, 300) << "the event loop spun on the waiting connection";

  usedUp.release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return s.offered == Id(1); }, kWaitMs));
  char greeting[2] = {};
  EXPECT_TRUE(QTest::qWaitFor([&] { return ::recv(client, greeting, 2, MSG_DONTWAIT) == 2; },
                              kWaitMs));
  EXPECT_EQ(QByteArray(greeting, 2), "hi");
  ::close(client);
}

// Near the limit of open files, the server accepts only while the reserve stays free: the
// other clients wait, connected and unanswered, and are taken one by one as descriptors free
// up; the wait is told once.
TEST(TcpServerTest, AcceptingLeavesTheReservedDescriptorsFree) {
  Scene s;
  std::vector<int> clients;
  for (int i = 0; i < 6; ++i) clients.push_back(clientSocket());
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Room for three connections beside the reserve.
  rlimit low = saved;
  low.rlim_cur = rlim_t(openDescriptors() + TcpServer::kReservedDescriptors + 3);
  ASSERT_LE(low.rlim_cur, saved.rlim_cur);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  for (const int fd : clients) {
    const int connected = connectTo(fd, s.server->port());
    EXPECT_TRUE(connected == 0 || errno == EINPROGRESS);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return s.offered == Id(3); }, kWaitMs));
  QTest::qWait(600);  // accepting tries again meanwhile
  EXPECT_EQ(s.offered, Id(3));
  EXPECT_EQ(s.waits, 1);
  EXPECT_GE(qint64(low.rlim_cur) - openDescriptors(), TcpServer::kReservedDescriptors);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    if (i < 3) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return receivedBy(clients[i]) == "hi"; }, kWaitMs));
    } else {
      char byte = 0;
      EXPECT_EQ(::recv(clients[i], &byte, 1, MSG_DONTWAIT), -1);  // open, and nothing yet
      EXPECT_EQ(errno, EAGAIN);
    }
  }

  s.server->drop(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return receivedBy(clients[3]) == "hi"; }, kWaitMs));
  EXPECT_EQ(s.offered, Id(4));
  EXPECT_EQ(s.waits, 1);

  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const int i : {4, 5}) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return receivedBy(clients[i]) == "hi"; }, kWaitMs)) << i;
  }
  EXPECT_EQ(s.server->ids(), (std::vector<Id>{2, 3, 4, 5, 6}));
  for (const int fd : clients) ::close(fd);
}

// A client that sends without pause is read at kReadPerSecond at most, whether its bytes are
// handed on or dropped, and the system holds it back meanwhile; another client's text comes
// at once all the same.
TEST(TcpServerTest, AClientSendingWithoutPauseIsReadAtABoundedRate) {
  for (const bool receives : {true, false}) {
    SCOPED_TRACE(receives ? "handed on" : "dropped");
    Scene s(receives);
    const int flooder = clientSocket();
    connectTo(flooder, s.server->port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return receivedBy(flooder) == "hi"; }, kWaitMs));
    Client other(s.server->port());
    ASSERT_TRUE(other.waitForBytes(2));

    const QByteArray junk(64 * 1024, 'j');
    qint64 sent = 0;
    QElapsedTimer t;
    t.start();
    QElapsedTimer otherWait;
    bool otherAsked = false;
    bool otherHeard = false;
    while (t.elapsed() < 1500) {
      const ssize_t n = ::send(flooder, junk.constData(), std::size_t(junk.size()), MSG_NOSIGNAL);
      if (n > 0) {
        sent += n;
      } else {
        QTest::qWait(5);
      }
      if (receives && !otherAsked && t.elapsed() > 700) {
        other.send("ping");
        otherWait.start();
        otherAsked = true;
      }
      if (otherAsked && !otherHeard &&
          std::any_of(s.arrivals.begin(), s.arrivals.end(),
                      [](const auto& a) { return a.first == 2 && a.second == "ping"; })) {
        otherHeard = true;
        EXPECT_LT(otherWait.elapsed(), 300) << "the other client waited";
      }
    }
    const qint64 seconds = 2;  // the run's length, rounded up
    const qint64 readAtMost = TcpServer::kMaxArrival + seconds * TcpServer::kReadPerSecond;
    if (receives) {
      EXPECT_TRUE(otherHeard);
      qint64 read = 0;
      for (const auto& [id, bytes] : s.arrivals)
        if (id == 1) read += bytes.size();
      EXPECT_GT(read, 0);
      EXPECT_LE(read, readAtMost);
    }
    // What the system holds for the client (some megabytes on the loopback) and no more.
    EXPECT_LT(sent, readAtMost + 32 * 1024 * 1024);
    EXPECT_EQ(s.server->size(), 2u);
    ::close(flooder);
  }
}

// A handler that runs a nested event loop is not called again for its connection meanwhile:
// what the client sends next, and its leaving, are told in order once it is done.
TEST(TcpServerTest, AConnectionIsNotReadWhileItsHandlerRuns) {
  QStringList told;
  std::unique_ptr<Client> client;
  TcpServer::Handlers h;
  h.accepted = [](const QHostAddress&) -> std::optional<Id> { return 1; };
  h.received = [&](Id, QByteArrayView bytes) {
    const QString text = QString::fromLatin1(bytes.toByteArray());
    told << QStringLiteral("begin ") + text;
    if (text == u"one") {
      QTimer::singleShot(50, [&] {
        client->send("two");
        client->leave();
      });
      QTest::qWait(500);
    }
    told << QStringLiteral("end ") + text;
  };
  h.closed = [&](Id) { told << QStringLiteral("closed"); };
  TcpServer server(std::move(h), 1024);
  ASSERT_TRUE(server.listen(0, 8));
  client = std::make_unique<Client>(server.port());
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.size() == 1; }, kWaitMs));
  client->send("one");
  ASSERT_TRUE(QTest::qWaitFor([&] { return told.contains(QStringLiteral("closed")); }, kWaitMs))
      << told.join(u", ").toStdString();
  EXPECT_EQ(told, QStringList({"begin one", "end one", "begin two", "end two", "closed"}));
}

// A handler may end the server and go on with what it captured (the sanitized build tells a
// read of freed memory).
TEST(TcpServerTest, AHandlerThatEndsTheServerGoesOnWithWhatItCaptured) {
  enum class Ends { Accepted, Opened, Received, Closed };
  for (const Ends ends : {Ends::Accepted, Ends::Opened, Ends::Received, Ends::Closed}) {
    SCOPED_TRACE(int(ends));
    std::unique_ptr<TcpServer> server;
    QByteArray heard;
    const QByteArray note(1000, 'n');
    const auto end = [&server, &heard, note] {
      server.reset();
      heard = note;  // what the handler holds, after the server is gone
    };
    TcpServer::Handlers h;
    h.accepted = [end, ends](const QHostAddress&) -> std::optional<Id> {
      if (ends == Ends::Accepted) end();
      return 1;
    };
    h.opened = [end, ends](Id) {
      if (ends == Ends::Opened) end();
    };
    h.received = [end, ends](Id, QByteArrayView) {
      if (ends == Ends::Received) end();
    };
    h.closed = [end, ends](Id) {
      if (ends == Ends::Closed) end();
    };
    server = std::make_unique<TcpServer>(std::move(h), 1024);
    ASSERT_TRUE(server->listen(0, 8));
    Client client(server->port());
    if (ends == Ends::Received || ends == Ends::Closed) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return server->size() == 1; }, kWaitMs));
      if (ends == Ends::Received) client.send("x");
      if (ends == Ends::Closed) client.leave();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server; }, kWaitMs));
    EXPECT_EQ(heard, note);
    EXPECT_TRUE(client.waitUntilClosed());
  }
}

}  // namespace
}  // namespace vendolin
