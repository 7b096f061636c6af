// The signal servers' transport between real sockets on 127.0.0.1.
#include "serving/signalserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/cp1252.h"
#include "common/timetext.h"
#include "platform/openfiles.h"
#include "support/fakeservices.h"
#include "support/paramnames.h"
#include "support/serverclient.h"
#include "support/tempdir.h"
#include "serving/serverlines.h"

namespace vendolin::serving {
namespace {

using test::TempDir;

constexpr int kWaitMs = 10000;

using Client = test::ServerClient;

// Files this process holds open now.
int openFiles() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).count()) - 2; }

// The server's own ends of its connections (sockets of this process at the server's port that
// do not listen), and for each whether small writes leave at once (no Nagle delay).
std::vector<bool> connectionsSendingAtOnce(quint16 port) {
  std::vector<bool> out;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    const int fd = name.toInt();
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) continue;
    quint16 at = 0;
    if (address.ss_family == AF_INET6)
      at = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    else if (address.ss_family == AF_INET)
      at = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    int listening = 1;
    socklen_t optionSize = sizeof listening;
    if (at != port || ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optionSize) != 0 ||
        listening)
      continue;
    int noDelay = 0;
    optionSize = sizeof noDelay;
    ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &optionSize);
    out.push_back(noDelay != 0);
  }
  return out;
}

// Connects a plain socket to the port on 127.0.0.1, waiting as its socket waits.
int connectToLoopback(int fd, quint16 port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

class SignalServerTest : public ::testing::Test {
 protected:
  SignalServerTest() : fake_(dir_.path()) { setSetting(setting::kServerPort, QStringLiteral("0")); }

  void setSetting(const char* key, const QString& value) {
    ASSERT_TRUE(fake_.services->settings.setValue(QString::fromLatin1(key), value));
  }

  // A server of the profile, listening; its list lines are kept in `listed`.
  std::unique_ptr<SignalServer> start(const SignalServerProfile& profile, bool listens = true) {
    auto server = std::make_unique<SignalServer>(*fake_.services, profile);
    QObject::connect(server.get(), &SignalServer::listLine,
                     [this](const QString& line) { listed.append(line); });
    EXPECT_EQ(server->listen(), listens);
    return server;
  }

  std::unique_ptr<Client> connectClient(SignalServer& server) {
    auto client = std::make_unique<Client>(server.serverPort());
    const quint32 expected = server.intMax() + 1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.intMax() == expected; }, kWaitMs));
    return client;
  }

  static bool waitForClients(const SignalServer& server, const std::vector<quint32>& numbers) {
    return QTest::qWaitFor([&] { return server.clients() == numbers; }, kWaitMs);
  }

  QString clientsLog() const { return fake_.services->paths.toLocal(kClientsLog); }

  TempDir dir_;
  test::FakeServices fake_;
  QStringList listed;
};

// --- The four profiles -------------------------------------------------------------------

struct ProfileCase {
  const SignalServerProfile* profile;
  QString firstLine;   // listed when client 1 is accepted
  QString secondLine;  // listed when client 2 is accepted
  QByteArray log;      // the accepted-clients log afterwards; empty when none is written
  bool listsText;      // "abc" sent by the client is listed
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.profile->window; }

class SignalServerProfileTest : public SignalServerTest,
                                public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(SignalServerProfileTest, AcceptsGreetsListsLogsAndNumbersAnew) {
  const ProfileCase& c = GetParam();
  auto server = start(*c.profile);
  EXPECT_EQ(server->intMax(), 0u);

  auto first = connectClient(*server);
  ASSERT_TRUE(first->waitForBytes(14));
  EXPECT_EQ(first->received, QByteArray("Connessione OK"));
  EXPECT_EQ(listed, QStringList{c.firstLine});
  // Each message leaves at once, not held back to be joined with the next.
  EXPECT_EQ(connectionsSendingAtOnce(server->serverPort()), (std::vector<bool>{true}));

  first->send("abc");
  if (c.listsText) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.size() == 2; }, kWaitMs));
    EXPECT_EQ(listed, (QStringList{c.firstLine, QStringLiteral("abc")}));
  } else {
    QTest::qWait(100);
    EXPECT_EQ(listed, QStringList{c.firstLine});
  }
  listed.clear();

  // Client 1 is disconnected by "Disconnetti Utente" and connects again: it is number 2, and
  // 1 stays unused.
  server->disconnettiUtente(QStringLiteral("1"));
  EXPECT_TRUE(first->waitUntilClosed());
  ASSERT_TRUE(waitForClients(*server, {}));
  auto second = connectClient(*server);
  ASSERT_TRUE(second->waitForBytes(14));
  EXPECT_EQ(second->received, QByteArray("Connessione OK"));
  EXPECT_EQ(server->intMax(), 2u);
  EXPECT_EQ(server->clients(), std::vector<quint32>{2});
  EXPECT_EQ(listed, QStringList{c.secondLine});

  if (c.log.isEmpty()) {
    EXPECT_FALSE(QFile::exists(clientsLog()));
  } else {
    EXPECT_EQ(TempDir::read(clientsLog()), c.log);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SignalServerProfileTest,
    ::testing::Values(ProfileCase{&kSignalServerTSServer, QStringLiteral("127.0.0.1 1   10.00.00"),
                                  QStringLiteral("127.0.0.1 2   10.00.00"),
                                  "\"127.0.0.1 1   10.00.00\"\r\n\"127.0.0.1 2   10.00.00\"\r\n",
                                  true},
                      ProfileCase{&kSignalServerExcel, QStringLiteral("127.0.0.1 1   10.00.00"),
                                  QStringLiteral("127.0.0.1 2   10.00.00"),
                                  "\"127.0.0.1 1   10.00.00\"\r\n\"127.0.0.1 2   10.00.00\"\r\n",
                                  false},
                      ProfileCase{&kSignalServerMSServer, QStringLiteral("127.0.0.1 1"),
                                  QStringLiteral("127.0.0.1 2"), QByteArray(), false},
                      ProfileCase{&kSignalServerPulsantiera, QStringLiteral("127.0.0.1 1"),
                                  QStringLiteral("127.0.0.1 2"), QByteArray(), false}),
    [](const ::testing::TestParamInfo<ProfileCase>& i) {
      return std::string(i.param.profile->window);
    });

// --- Sending -------------------------------------------------------------------------------

TEST_F(SignalServerTest, MessagesReachTheClientsLeftAsOneUnchangedByteStream) {
  auto server = start(kSignalServerTSServer);
  auto one = connectClient(*server);
  auto two = connectClient(*server);
  auto three = connectClient(*server);
  two->leave();
  ASSERT_TRUE(waitForClients(*server, {1, 3}));

  const QString first =
      QStringLiteral("03 A 2026/12/14 10.00.00   Posizione attuale   (10000)   -2 SHORT");
  const QString second = QStringLiteral("Prezzo 1.234,5 € è FLAT");
  EXPECT_EQ(server->sendToAll(first), 2);
  EXPECT_EQ(server->sendToAll(second), 2);

  const QByteArray expected = QByteArray("Connessione OK") + toCp1252(first) + toCp1252(second);
  EXPECT_TRUE(toCp1252(second).contains('\x80'));  // the euro sign as Windows writes it
  for (Client* c : {one.get(), three.get()}) {
    ASSERT_TRUE(c->waitForBytes(expected.size()));
    QTest::qWait(50);
    EXPECT_EQ(c->received, expected);
  }
  EXPECT_EQ(two->received, QByteArray("Connessione OK"));
}

TEST_F(SignalServerTest, AClientGoneBeforeTheServerNoticedIsSkipped) {
  auto server = start(kSignalServerMSServer);
  auto one = connectClient(*server);
  auto two = connectClient(*server);
  auto three = connectClient(*server);
  ASSERT_TRUE(three->waitForBytes(14));
  two->socket().abort();
  // No event has run since: the server still holds client 2.
  for (int i = 0; i < 3; ++i) server->sendToAll(QStringLiteral("01 LONG"));
  const QByteArray expected = QByteArray("Connessione OK") + "01 LONG01 LONG01 LONG";
  for (Client* c : {one.get(), three.get()}) {
    ASSERT_TRUE(c->waitForBytes(expected.size()));
    EXPECT_EQ(c->received, expected);
  }
  EXPECT_TRUE(waitForClients(*server, {1, 3}));
}

// The text is built of the time of day read anew for each client: once while the second
// stays, again for the next client once it has moved on. The text of the highest number is
// given back, built with the time after the last client when that client is gone.
TEST_F(SignalServerTest, SendToEachBuildsWithTheTimeOfEachClient) {
  auto server = start(kSignalServerPulsantiera);
  QStringList builds;
  qint64 stepMs = 0;  // how far the clock moves while a text is built
  const auto build = [&](const QString& time) {
    builds.append(time);
    fake_.clock->advanceMs(stepMs);
    return QStringLiteral("00 SB ") + time;
  };

  EXPECT_EQ(server->sendToEach(build), std::nullopt);
  EXPECT_TRUE(builds.isEmpty());

  auto one = connectClient(*server);
  auto two = connectClient(*server);
  auto three = connectClient(*server);
  const QString first = timeText(fake_.clock->now().time());
  EXPECT_EQ(server->sendToEach(build), QStringLiteral("00 SB ") + first);
  EXPECT_EQ(builds, QStringList{first});
  const QByteArray once = toCp1252(QStringLiteral("00 SB ") + first);
  for (auto* c : {one.get(), two.get(), three.get()}) {
    ASSERT_TRUE(c->waitForBytes(14 + once.size()));
    EXPECT_EQ(c->received, QByteArray("Connessione OK") + once);
  }

  // A second passes while each text is built: each client has the time it was sent at.
  builds.clear();
  stepMs = 1000;
  const QTime at = fake_.clock->now().time();
  const QString t1 = timeText(at), t2 = timeText(at.addSecs(1)), t3 = timeText(at.addSecs(2));
  EXPECT_EQ(server->sendToEach(build), QStringLiteral("00 SB ") + t3);
  EXPECT_EQ(builds, QStringList({t1, t2, t3}));
  ASSERT_TRUE(three->waitForBytes(14 + once.size() + toCp1252("00 SB " + t3).size()));
  EXPECT_TRUE(one->received.endsWith(toCp1252(QStringLiteral("00 SB ") + t1)));
  EXPECT_TRUE(three->received.endsWith(toCp1252(QStringLiteral("00 SB ") + t3)));

  // The highest client gone: its text is built all the same, and sent to nobody.
  builds.clear();
  stepMs = 0;
  server->disconnettiUtente(QStringLiteral("3"));
  const QString now = timeText(fake_.clock->now().time());
  EXPECT_EQ(server->sendToEach(build), QStringLiteral("00 SB ") + now);
  EXPECT_EQ(builds, QStringList({now, now}));
}

TEST_F(SignalServerTest, AClientThatReadsNothingIsDroppedPastOneMebibyteUnsent) {
  auto server = start(kSignalServerTSServer);
  auto reader = connectClient(*server);

  // A peer that never reads, with a small receive window.
  const int stalled = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(stalled, 0);
  const int small = 4096;
  ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(connectToLoopback(stalled, server->serverPort()), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server->intMax() == 2; }, kWaitMs));

  const QString chunk(256 * 1024, u'x');
  qsizetype sent = 14;
  for (int i = 0; i < 200 && server->clients().size() == 2; ++i) {
    server->sendToAll(chunk);
    sent += chunk.size();
    // The reader keeps up, so only the stalled peer piles data up.
    ASSERT_TRUE(reader->waitForBytes(sent)) << "after " << i + 1 << " messages";
  }
  EXPECT_EQ(server->clients(), std::vector<quint32>{1});
  EXPECT_EQ(listed.last(), QStringLiteral("Utente 2 disconnesso: non riceve i dati (oltre 1 MiB in "
                                          "attesa)"));
  ::close(stalled);

  server->sendToAll(QStringLiteral("01 FLAT"));
  ASSERT_TRUE(reader->waitForBytes(sent + 7));
  EXPECT_TRUE(reader->received.endsWith("01 FLAT"));
}

// --- Client text ---------------------------------------------------------------------------

TEST_F(SignalServerTest, TSServerListsAtMostTwoHundredPrintableCharactersOfAnArrival) {
  auto server = start(kSignalServerTSServer);
  auto client = connectClient(*server);
  listed.clear();
  QByteArray text(5000, 'a');
  text[0] = '\xe8';  // "è" as Windows writes it
  text[4] = '\x1b';  // a control character is no text
  client->send(text);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !listed.isEmpty(); }, kWaitMs));
  QTest::qWait(100);
  EXPECT_TRUE(listed.first().startsWith(QStringLiteral("èaaa aaa")));
  for (const QString& line : listed) EXPECT_LE(line.size(), 200);
  EXPECT_EQ(server->clients(), std::vector<quint32>{1});
}

// Text comes faster than it is listed: ten lines at once, then two a second for all clients
// together (on the program's monotonic clock); what comes beyond is read and dropped, and the
// list says so once each time it begins.
TEST_F(SignalServerTest, ClientTextIsListedAtABoundedRate) {
  auto server = start(kSignalServerTSServer);
  auto one = connectClient(*server);
  auto two = connectClient(*server);
  listed.clear();
  const QString heldBack = clientTextHeldBackLine(2);
  auto sendAndWait = [&](Client& client, const QByteArray& text) {
    const qsizetype before = listed.size();
    client.send(text);
    // Each arrival is listed, or dropped without a word: a moment is time enough to read it.
    static_cast<void>(QTest::qWaitFor([&] { return listed.size() > before; }, 300));
    return listed.size() - before;
  };
  for (int i = 0; i < 10; ++i) sendAndWait(i % 2 ? *one : *two, QByteArray::number(i));
  ASSERT_TRUE(QTest::qWaitFor([&] { return listed.size() == 10; }, kWaitMs)) << listed.size();
  EXPECT_EQ(sendAndWait(*one, "more"), 1);
  EXPECT_EQ(listed.last(), heldBack);
  EXPECT_EQ(sendAndWait(*two, "and more"), 0);
  fake_.clock->advanceMs(1000);  // two more lines' worth
  EXPECT_EQ(sendAndWait(*one, "a"), 1);
  EXPECT_EQ(sendAndWait(*two, "b"), 1);
  EXPECT_EQ(sendAndWait(*one, "c"), 1);
  EXPECT_EQ(listed.mid(11), QStringList({"a", "b", heldBack}));
  EXPECT_EQ(server->clients(), (std::vector<quint32>{1, 2}));
}

// --- Disconnetti Utente --------------------------------------------------------------------

struct DisconnectCase {
  const char* name;
  const char* utente;
  bool removesClient1;
};

void PrintTo(const DisconnectCase& c, std::ostream* os) { *os << '"' << c.utente << '"'; }

class DisconnectTest : public SignalServerTest,
                       public ::testing::WithParamInterface<DisconnectCase> {};

TEST_P(DisconnectTest, TellsTheNumberBoxTextAndKeepsTheListener) {
  const DisconnectCase& c = GetParam();
  auto server = start(kSignalServerTSServer);
  auto one = connectClient(*server);
  auto two = connectClient(*server);

  server->disconnettiUtente(QString::fromLatin1(c.utente));
  EXPECT_EQ(fake_.dialogs->texts(),
            QStringList{QStringLiteral("utente %1disconnesso").arg(QString::fromLatin1(c.utente))});
  if (c.removesClient1) {
    EXPECT_TRUE(one->waitUntilClosed());
  }
  const std::vector<quint32> left =
      c.removesClient1 ? std::vector<quint32>{2} : std::vector<quint32>{1, 2};
  EXPECT_EQ(server->clients(), left);

  EXPECT_TRUE(server->isListening());
  auto three = connectClient(*server);
  ASSERT_TRUE(three->waitForBytes(14));
  EXPECT_EQ(server->intMax(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisconnectTest,
    ::testing::Values(DisconnectCase{"Client1", "1", true}, DisconnectCase{"Listener", "0", false},
                      DisconnectCase{"NoNumber", "x", false}, DisconnectCase{"Unknown", "7", false},
                      DisconnectCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<DisconnectCase>& i) { return std::string(i.param.name); });

// --- Allowed peers -------------------------------------------------------------------------

struct PeerCase {
  const char* name;
  const char* setting;
  bool accepted;  // a client from 127.0.0.1
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << '"' << c.setting << '"'; }

class AllowedPeerTest : public SignalServerTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(AllowedPeerTest, ARefusedPeerIsClosedUngreetedUnnumberedAndListed) {
  const PeerCase& c = GetParam();
  setSetting(setting::kServerAllowedClients, QString::fromLatin1(c.setting));
  auto server = start(kSignalServerTSServer);
  Client client(server->serverPort());
  if (c.accepted) {
    ASSERT_TRUE(client.waitForBytes(14));
    EXPECT_EQ(server->intMax(), 1u);
    EXPECT_EQ(listed, QStringList{QStringLiteral("127.0.0.1 1   10.00.00")});
  } else {
    ASSERT_TRUE(client.waitUntilClosed());
    EXPECT_EQ(client.received, QByteArray());
    EXPECT_EQ(server->intMax(), 0u);
    EXPECT_TRUE(server->clients().empty());
    EXPECT_EQ(listed, QStringList{QStringLiteral(
                          "Connessione rifiutata: 127.0.0.1 non è tra i client ammessi "
                          "(server/allowed_clients)")});
    EXPECT_FALSE(QFile::exists(clientsLog()));
  }
  EXPECT_TRUE(fake_.dialogs->texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, AllowedPeerTest,
                         ::testing::Values(PeerCase{"Empty", "", true},
                                           PeerCase{"Anyone", "*", true},
                                           PeerCase{"Loopback", "127.0.0.1", true},
                                           PeerCase{"LoopbackNetwork", "127.0.0.0/8", true},
                                           PeerCase{"OtherNetwork", "10.0.0.0/8", false},
                                           PeerCase{"IPv6Loopback", "::1", false}),
                         [](const ::testing::TestParamInfo<PeerCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(SignalServerTest, InvalidAllowListEntriesAreListedOnceAndTheValidOnesHold) {
  setSetting(setting::kServerAllowedClients, QStringLiteral("pippo, 127.0.0.1"));
  auto server = start(kSignalServerTSServer);
  // In the connections list, never in a box the load would wait on.
  EXPECT_TRUE(fake_.dialogs->texts().isEmpty());
  EXPECT_TRUE(server->problem().isEmpty());
  ASSERT_EQ(listed.size(), 1);
  EXPECT_TRUE(listed.first().contains(QStringLiteral("\"pippo\""))) << listed.first().toStdString();
  EXPECT_FALSE(listed.first().contains(QStringLiteral("Nessun client")));
  auto client = connectClient(*server);
  EXPECT_TRUE(client->waitForBytes(14));
  EXPECT_EQ(listed.size(), 2);
}

// A TSServer's signal server over a data root whose settings.ini holds `file`, the lines it
// lists kept in `listed`.
struct ServerOfFile {
  explicit ServerOfFile(const char* file)
      : fake((dir.write(QStringLiteral("settings.ini"), file), dir.path())),
        server(*fake.services, kSignalServerTSServer) {
    QObject::connect(&server, &SignalServer::listLine,
                     [this](const QString& line) { listed.append(line); });
  }
  TempDir dir;
  test::FakeServices fake;
  SignalServer server;
  QStringList listed;
};

// The list as the README writes it, typed into settings.ini by hand: the peers it names are
// accepted and a peer of the loopback's own network that it does not name is refused.
TEST(SignalServerAllowListTest, TheListOfSettingsIniAdmitsTheNamedPeersOnly) {
  ServerOfFile run("[server]\nlistening_port=0\nallowed_clients=127.0.0.1, 127.0.0.5\n");
  SignalServer& server = run.server;
  const QStringList& listed = run.listed;
  ASSERT_TRUE(server.listen());
  EXPECT_TRUE(listed.isEmpty()) << listed.join(u'\n').toStdString();

  Client one(server.serverPort(), QHostAddress(QStringLiteral("127.0.0.1")));
  ASSERT_TRUE(one.waitForBytes(14));
  Client five(server.serverPort(), QHostAddress(QStringLiteral("127.0.0.5")));
  ASSERT_TRUE(five.waitForBytes(14));
  Client two(server.serverPort(), QHostAddress(QStringLiteral("127.0.0.2")));
  ASSERT_TRUE(two.waitUntilClosed());
  EXPECT_EQ(two.received, QByteArray());
  EXPECT_EQ(server.clients(), (std::vector<quint32>{1, 2}));
  EXPECT_EQ(listed.last(), QStringLiteral("Connessione rifiutata: 127.0.0.2 non è tra i client "
                                          "ammessi (server/allowed_clients)"));
}

// settings.ini saved as an editor saves it (a new file renamed over the old one).
void saveSettingsAsAnEditorDoes(const TempDir& dir, const QByteArray& bytes) {
  dir.write(QStringLiteral("settings.ini.new"), bytes);
  ASSERT_EQ(::rename(QFile::encodeName(dir.file(QStringLiteral("settings.ini.new"))).constData(),
                     QFile::encodeName(dir.file(QStringLiteral("settings.ini"))).constData()),
            0);
}

// The list is applied as it stands: a new connection is judged by the list read at its accept,
// and once settings.ini drops an address, its open connection is closed within seconds, listed,
// and gets no later line; an address added is admitted at its next connection.
TEST(SignalServerAllowListTest, AChangedListIsAppliedToNewAndOpenConnections) {
  ServerOfFile run("[server]\nlistening_port=0\nallowed_clients=127.0.0.1, 127.0.0.2\n");
  SignalServer& server = run.server;
  const QStringList& listed = run.listed;
  ASSERT_TRUE(server.listen());
  Client one(server.serverPort(), QHostAddress(QStringLiteral("127.0.0.1")));
  ASSERT_TRUE(one.waitForBytes(14));
  Client two(server.serverPort(), QHostAddress(QStringLiteral("127.0.0.2")));
  ASSERT_TRUE(two.waitForBytes(14));
  EXPECT_EQ(server.sendToAll(QStringLiteral("01 LONG")), 2);
  ASSERT_TRUE(two.waitForBytes(14 + 7));

  saveSettingsAsAnEditorDoes(run.dir, "[server]\nlistening_port=0\nallowed_clients=127.0.0.1, 127.0.0.3\n");
  QElapsedTimer applied;
  applied.start();
  ASSERT_TRUE(two.waitUntilClosed());
  EXPECT_LT(applied.elapsed(), 5000);
  EXPECT_TRUE(listed.contains(noLongerAllowedLine(QStringLiteral("127.0.0.2"), 2)))
      << listed.join(u'\n').toStdString();
  EXPECT_EQ(server.clients(), std::vector<quint32>{1});
  EXPECT_EQ(server.sendToAll(QStringLiteral("01 FLAT")), 1);
  ASSERT_TRUE(one.waitForBytes(14 + 7 + 7));
  EXPECT_EQ(two.received, QByteArray("Connessione OK01 LONG"));

  Client again(server.serverPort(), QHostAddress(QStringLiteral("127.0.0.2")));
  ASSERT_TRUE(again.waitUntilClosed());
  EXPECT_EQ(again.received, QByteArray());
  Client three(server.serverPort(), QHostAddress(QStringLiteral("127.0.0.3")));
  ASSERT_TRUE(three.waitForBytes(14));

  // A list of one address of another network: loopback itself is refused from then on.
  saveSettingsAsAnEditorDoes(run.dir, "[server]\nlistening_port=0\nallowed_clients=10.9.9.9\n");
  ASSERT_TRUE(one.waitUntilClosed());
  ASSERT_TRUE(three.waitUntilClosed());
  EXPECT_TRUE(server.clients().empty());
  Client local(server.serverPort(), QHostAddress(QStringLiteral("127.0.0.1")));
  ASSERT_TRUE(local.waitUntilClosed());
  EXPECT_EQ(local.received, QByteArray());
}

// The allow-list as users of Windows type INI files.
struct AllowFormCase {
  const char* name;
  const char* file;
  bool read;  // a form Windows reads: the list holds; else told, and nobody is admitted
};

class SignalServerAllowFormTest : public ::testing::TestWithParam<AllowFormCase> {};

// A form Windows reads is read; any other is told (naming the setting it seems meant for) and
// widens nothing: nobody is admitted, never the whole local network of an empty setting.
TEST_P(SignalServerAllowFormTest, AKnownFormIsReadAndAnUnknownOneWidensNothing) {
  ServerOfFile run(GetParam().file);
  SignalServer& server = run.server;
  test::FakeServices& fake = run.fake;
  ASSERT_TRUE(server.listen());

  Client named(server.serverPort(), QHostAddress(QStringLiteral("127.0.0.1")));
  Client other(server.serverPort(), QHostAddress(QStringLiteral("127.0.0.2")));
  ASSERT_TRUE(other.waitUntilClosed());
  EXPECT_EQ(other.received, QByteArray());
  if (GetParam().read) {
    EXPECT_TRUE(named.waitForBytes(14));
    EXPECT_EQ(fake.dialogs->notices(), QStringList());
    return;
  }
  ASSERT_TRUE(named.waitUntilClosed());
  EXPECT_EQ(named.received, QByteArray());
  EXPECT_EQ(server.clients(), std::vector<quint32>{});
  ASSERT_EQ(fake.dialogs->notices().size(), 1);
  EXPECT_TRUE(fake.dialogs->notices()[0].startsWith(QStringLiteral("settings.ini: ")));
  EXPECT_TRUE(fake.dialogs->notices()[0].endsWith(QStringLiteral("\"server/allowed_clients\"?")))
      << fake.dialogs->notices()[0].toStdString();
  EXPECT_TRUE(run.listed.contains(unreadAllowListText(fake.services->settings.filePath())))
      << run.listed.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SignalServerAllowFormTest,
    ::testing::Values(
        AllowFormCase{"GroupInCapitals", "[Server]\nlistening_port=0\nallowed_clients=127.0.0.1\n",
                      true},
        AllowFormCase{"NameInCapitals", "[server]\nlistening_port=0\nAllowed_Clients=127.0.0.1\n",
                      true},
        AllowFormCase{"AHyphenForAnUnderscore",
                      "[server]\nlistening_port=0\nallowed-clients=127.0.0.1\n", false},
        AllowFormCase{"AColonForAnEqualsSign",
                      "[server]\nlistening_port=0\nallowed_clients: 127.0.0.1\n", false},
        AllowFormCase{"OutsideItsGroup", "allowed_clients=127.0.0.1\n[server]\nlistening_port=0\n",
                      false}),
    test::ByName());

// Peers outside the list knocking without pause make one line at once and one a minute with
// their count; the allowed client is served meanwhile.
TEST_F(SignalServerTest, ARefusedPeerIsListedOnceAMinuteWithItsCount) {
  setSetting(setting::kServerAllowedClients, QStringLiteral("127.0.0.1"));
  auto server = start(kSignalServerTSServer);
  const QHostAddress refused(QStringLiteral("127.0.0.2"));
  for (int i = 0; i < 30; ++i) {
    Client knocker(server->serverPort(), refused);
    ASSERT_TRUE(knocker.waitUntilClosed());
  }
  auto allowed = connectClient(*server);
  ASSERT_TRUE(allowed->waitForBytes(14));
  EXPECT_EQ(listed, (QStringList{refusedLine(QStringLiteral("127.0.0.2")),
                                 QStringLiteral("127.0.0.1 1   10.00.00")}));
  fake_.clock->advanceMs(RefusedPeers::kMinuteMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return listed.size() == 3; }, kWaitMs));
  EXPECT_EQ(listed.last(), refusedAgainLine(QStringLiteral("127.0.0.2"), 29));
}

// The list of a window keeps the newest thousand lines, each one line high.
TEST_F(SignalServerTest, TheConnectionsListKeepsTheNewestThousandLines) {
  SignalServer server(*fake_.services, kSignalServerMSServer);
  QListWidget list;
  showConnectionsList(server, &list);
  EXPECT_TRUE(list.uniformItemSizes());
  for (int i = 1; i <= 2500; ++i) emit server.listLine(QString::number(i));
  ASSERT_EQ(list.count(), kConnectionsListLines);
  EXPECT_EQ(list.item(0)->text(), QStringLiteral("1501"));
  EXPECT_EQ(list.item(kConnectionsListLines - 1)->text(), QStringLiteral("2500"));
}

// Near the limit of open files new clients wait unanswered, and the list says so once.
TEST_F(SignalServerTest, NewClientsWaitForDescriptorsAndTheListSaysSoOnce) {
  auto server = start(kSignalServerPulsantiera);
  std::vector<int> sockets;
  for (int i = 0; i < 3; ++i) sockets.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = rlim_t(openDescriptors() + TcpServer::kReservedDescriptors + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  for (const int fd : sockets) EXPECT_EQ(connectToLoopback(fd, server->serverPort()), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return server->intMax() == 1; }, kWaitMs));
  QTest::qWait(600);
  EXPECT_EQ(server->intMax(), 1u);
  EXPECT_EQ(listed, (QStringList{QStringLiteral("127.0.0.1 1"),
                                 waitingForDescriptorsLine(TcpServer::kReservedDescriptors)}));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return server->intMax() == 3; }, kWaitMs));
  for (const int fd : sockets) ::close(fd);
}

// --- Slots freed ---------------------------------------------------------------------------

TEST_F(SignalServerTest, TwoHundredClientsComeAndGoLeavingNoSocketAndNumbersRunOn) {
  auto server = start(kSignalServerMSServer);
  const int filesBefore = openFiles();
  {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 200; ++i) clients.push_back(std::make_unique<Client>(server->serverPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->intMax() == 200; }, 30000))
        << server->intMax() << " accepted";
    EXPECT_EQ(server->clients().size(), 200u);
    for (auto& c : clients) c->leave();
    ASSERT_TRUE(waitForClients(*server, {}));
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(connectionsSendingAtOnce(server->serverPort()).empty());
  EXPECT_EQ(openFiles(), filesBefore);

  auto next = connectClient(*server);
  EXPECT_EQ(server->clients(), std::vector<quint32>{201});
  EXPECT_EQ(listed.last(), QStringLiteral("127.0.0.1 201"));
}

// --- Listening -----------------------------------------------------------------------------

TEST_F(SignalServerTest, ATakenPortIsToldOnceAndTheWindowGoesOn) {
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
  setSetting(setting::kServerPort, QString::number(other.serverPort()));

  auto server = start(kSignalServerTSServer, false);
  ASSERT_EQ(fake_.dialogs->texts().size(), 1);
  const QString text = fake_.dialogs->texts().first();
  EXPECT_TRUE(
      text.contains(QStringLiteral("porta %1 (la porta è già usata").arg(other.serverPort())))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("server/listening_port"))) << text.toStdString();
  EXPECT_TRUE(text.contains(fake_.services->settings.filePath())) << text.toStdString();
  EXPECT_EQ(server->problem(), text);

  // Sends and the disconnect button go on, with nobody to reach.
  EXPECT_EQ(server->sendToAll(QStringLiteral("01 LONG")), 0);
  EXPECT_EQ(server->sendToEach([](const QString&) { return QStringLiteral("x"); }),
            std::nullopt);
  server->disconnettiUtente(QStringLiteral("1"));
  EXPECT_EQ(fake_.dialogs->texts().size(), 2);
  EXPECT_EQ(fake_.dialogs->texts().last(), QStringLiteral("utente 1disconnesso"));
}

TEST_F(SignalServerTest, APortSettingThatIsNoPortIsTold) {
  setSetting(setting::kServerPort, QStringLiteral("porta"));
  auto server = start(kSignalServerPulsantiera, false);
  ASSERT_EQ(fake_.dialogs->texts().size(), 1);
  EXPECT_TRUE(fake_.dialogs->texts().first().contains(
      QStringLiteral("il valore \"porta\" dell'impostazione server/listening_port")))
      << fake_.dialogs->texts().first().toStdString();
}

}  // namespace
}  // namespace vendolin::serving
