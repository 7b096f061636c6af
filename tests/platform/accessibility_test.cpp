// Finding the accessibility bus without the desktop's session bus: the sockets a D-Bus address
// names, the probe that hears a bus answer within a bound, and the root window's `AT_SPI_BUS`.
#include <QByteArray>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/accessibility.h"
#include "platform/busaddress.h"
#include "support/buses.h"
#include "support/xserver.h"

namespace vendolin {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

BusSocket path(const std::string& name) { return {false, name}; }
BusSocket abstractName(const std::string& name) { return {true, name}; }

TEST(AccessibilityBusAddressTest, TheSocketsAClientTriesInItsOrder) {
  const std::string longest(kMaxBusSocketName, 'x');
  struct Case {
    const char* what;
    std::string address;
    std::vector<BusSocket> sockets;
  };
  const Case cases[] = {
      {"as the launcher publishes it", "unix:path=/run/user/1000/at-spi/bus_0,guid=0123abcd",
       {path("/run/user/1000/at-spi/bus_0")}},
      {"abstract", "unix:abstract=/tmp/dbus-AbC,guid=1", {abstractName("/tmp/dbus-AbC")}},
      {"the guid first", "unix:guid=1,path=/a", {path("/a")}},
      {"escapes decoded", "unix:path=/tmp/a%20b%3bc%2C%25%3D", {path("/tmp/a b;c,%=")}},
      {"an escape of a byte that may stand as it is", "unix:path=%2fx", {path("/x")}},
      {"every byte that may stand unescaped", "unix:path=az-AZ_09/.\\*", {path("az-AZ_09/.\\*")}},
      {"several, in order", "unix:path=/a;unix:abstract=b;unix:path=/c",
       {path("/a"), abstractName("b"), path("/c")}},
      {"a trailing ';' and ','", "unix:path=/a,;", {path("/a")}},
      {"a key twice: the first", "unix:path=/a,path=/b", {path("/a")}},
      {"the longest name", "unix:path=" + longest, {path(longest)}},
      // The list stops where the client's way cannot be told.
      {"another transport after", "unix:path=/a;tcp:host=localhost,port=1", {path("/a")}},
      {"another transport first", "tcp:host=localhost,port=1;unix:path=/a", {}},
      {"no transport", "disabled:", {}},
      {"an unknown transport", "unixexec:path=/bin/true;unix:path=/a", {}},
      {"the transport in capitals", "UNIX:path=/a", {}},
      {"both keys", "unix:path=/a,abstract=b;unix:path=/c", {}},
      {"neither key", "unix:guid=1;unix:path=/c", {}},
      {"a key to listen on", "unix:path=/a;unix:tmpdir=/tmp;unix:path=/c", {path("/a")}},
      {"runtime", "unix:runtime=yes,path=/a", {}},
      {"a name too long", "unix:path=/a;unix:path=" + longest + "x;unix:path=/c", {path("/a")}},
      {"a NUL byte", "unix:path=/a%00b", {}},
      // Addresses libdbus refuses as a whole.
      {"empty", "", {}},
      {"no colon", "unix", {}},
      {"an empty entry", "unix:path=/a;;unix:path=/b", {}},
      {"a leading ';'", ";unix:path=/a", {}},
      {"a pair without '='", "unix:path=/a,guid", {}},
      {"an empty key", "unix:path=/a,=1", {}},
      {"an empty value", "unix:path=", {}},
      {"an empty pair", "unix:path=/a,,guid=1", {}},
      {"a '%' cut short", "unix:path=/a%2", {}},
      {"a '%' without hex", "unix:path=/a%zz", {}},
      {"a byte that has to be escaped", "unix:path=/a b", {}},
      {"one in a later entry", "unix:path=/a;tcp:host=a b", {}},
      {"a colon in a value", "unix:path=/a:b", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(busSocketsToTry(c.address), c.sockets) << c.address;
  }
}

// The bytes a client opens the authentication with, as libdbus sends them.
std::string opening() {
  std::string hex;
  for (const char digit : std::to_string(::geteuid())) {
    static constexpr char kHex[] = "0123456789abcdef";
    hex += kHex[static_cast<unsigned char>(digit) >> 4];
    hex += kHex[static_cast<unsigned char>(digit) & 0xf];
  }
  return std::string("\0AUTH EXTERNAL ", 15) + hex + "\r\n";
}

constexpr milliseconds kBound{300};

TEST(AccessibilityBusProbeTest, ABusAnswersOnlyWhenTheSocketTheClientKeepsSaysOk) {
  using Manner = test::BusStandIn::Manner;
  const std::string ok = "OK 0123456789abcdef0123456789abcdef\r\n";
  struct Peer {
    Manner manner;
    std::string answer;
    bool abstract = false;
  };
  struct Case {
    const char* what;
    std::vector<Peer> peers;  // their addresses joined by ';'
    std::string before;       // entries before and after theirs
    std::string after;
    bool answers;
    bool waitsTheBound;
  };
  const Case cases[] = {
      {"answers OK", {{Manner::Answers, ok}}, "", "", true, false},
      {"an abstract socket answers OK", {{Manner::Answers, ok, true}}, "", "", true, false},
      {"the guid after the path", {{Manner::Answers, ok}}, "", ",guid=0123", true, false},
      {"rejects", {{Manner::Answers, "REJECTED EXTERNAL\r\n"}}, "", "", false, false},
      {"says OK without the blank", {{Manner::Answers, "OK\r\n"}}, "", "", false, false},
      {"closes at once", {{Manner::Closes, ""}}, "", "", false, false},
      {"refuses", {{Manner::Refuses, ""}}, "", "", false, false},
      {"never takes the connection", {{Manner::NeverAccepts, ""}}, "", "", false, true},
      {"takes it and never answers", {{Manner::Answers, ""}}, "", "", false, true},
      {"no socket file", {}, "unix:path=/nonexistent/vendolin-bus", "", false, false},
      {"refuses, then the next answers",
       {{Manner::Refuses, ""}, {Manner::Answers, ok}}, "", "", true, false},
      {"no socket file, then the next answers",
       {{Manner::Answers, ok}}, "unix:path=/nonexistent/vendolin-bus;", "", true, false},
      // The client keeps the first socket that takes its connection, whatever comes after.
      {"takes it and never answers, then the next answers",
       {{Manner::Answers, ""}, {Manner::Answers, ok}}, "", "", false, true},
      {"answers, then another transport", {{Manner::Answers, ok}}, "", ";tcp:host=a,port=1",
       true, false},
      {"another transport first", {{Manner::Answers, ok}}, "tcp:host=a,port=1;", "", false,
       false},
      {"no address", {}, "", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<test::BusStandIn>> peers;
    std::string address = c.before;
    for (const Peer& p : c.peers) {
      peers.push_back(std::make_unique<test::BusStandIn>(p.manner, p.answer, p.abstract));
      ASSERT_FALSE(peers.back()->address().empty());
      address += (peers.size() > 1 ? ";" : "") + peers.back()->address();
    }
    address += c.after;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(busAnswers(address, Clock::now() + kBound), c.answers) << address;
    if (c.waitsTheBound)
      EXPECT_GE(t.elapsed(), kBound.count() - 20);
    else
      EXPECT_LT(t.elapsed(), kBound.count() / 2);
    EXPECT_LT(t.elapsed(), kBound.count() + 200);
    for (const auto& peer : peers)
      for (const std::string& got : peer->received()) EXPECT_EQ(got, opening());
  }
}

// A real dbus-daemon answers the probe; stopped, it costs the probe its bound.
TEST(AccessibilityBusProbeTest, ABusDaemonAnswersUntilItIsStopped) {
  test::BusDaemon bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
  const std::string address = bus.address().toStdString();
  EXPECT_TRUE(busAnswers(address, Clock::now() + kBound));
  bus.stall();
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(busAnswers(address, Clock::now() + kBound));
  EXPECT_GE(t.elapsed(), kBound.count() - 20);
  EXPECT_LT(t.elapsed(), kBound.count() + 200);
}

// Whatever AT_SPI_BUS_ADDRESS named, the process's environment is as it was afterwards (the
// programs it starts get it so); a named bus is heard first, unless the process takes none, and
// one that cannot be taken is told. (The test runs offscreen: no root window is read and Qt
// makes no bridge.)
TEST(AccessibilityBridgeTest, ANamedBusIsProbedAndTheEnvironmentLeftAsItWas) {
  using Manner = test::BusStandIn::Manner;
  const test::BusStandIn answering(Manner::Answers, "OK 0123456789abcdef0123456789abcdef\r\n");
  const test::BusStandIn refusing(Manner::Refuses);
  struct Case {
    const char* what;
    std::optional<std::string> named;
    AccessibilityBus bus;
    std::string told;  // on the error output, after "vendolin: il bus dell'accessibilità "
    int probes;        // connections the answering bus takes
  };
  const std::string lost =
      ": le finestre di questo processo restano senza accessibilità per i lettori di schermo.\n";
  const Case cases[] = {
      {"none named", std::nullopt, AccessibilityBus::Desktop, "", 0},
      {"named empty", std::string(), AccessibilityBus::Desktop, "", 0},
      {"named, answering", answering.address(), AccessibilityBus::Desktop, "", 1},
      {"named, refusing", refusing.address(), AccessibilityBus::Desktop,
       "indicato in AT_SPI_BUS_ADDRESS (" + refusing.address() + ") non ha risposto entro 1000 ms" +
           lost,
       0},
      {"named, of another transport", "tcp:host=localhost,port=1", AccessibilityBus::Desktop,
       "indicato in AT_SPI_BUS_ADDRESS (tcp:host=localhost,port=1) non è un socket locale che si "
       "possa provare" +
           lost,
       0},
      {"named, but the process takes none", answering.address(), AccessibilityBus::None, "", 0},
  };
  int probed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.named)
      qputenv("AT_SPI_BUS_ADDRESS", QByteArray::fromStdString(*c.named));
    else
      qunsetenv("AT_SPI_BUS_ADDRESS");
    testing::internal::CaptureStderr();
    makeAccessibilityBridgeOffTheSessionBus(c.bus);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS"), c.named.has_value());
    EXPECT_EQ(qgetenv("AT_SPI_BUS_ADDRESS").toStdString(), c.named.value_or(""));
    EXPECT_EQ(errors, c.told.empty() ? "" : "vendolin: il bus dell'accessibilità " + c.told);
    probed += c.probes;
    EXPECT_EQ(answering.received().size(), static_cast<std::size_t>(probed));
  }
  qunsetenv("AT_SPI_BUS_ADDRESS");
}

TEST(AccessibilityBusOfDisplayTest, TheRootWindowsPropertyOfTypeString) {
  QString why;
  const std::unique_ptr<test::XServer> server = test::XServer::start(false, &why);
  ASSERT_TRUE(server) << why.toStdString();
  const std::string display = server->display().toStdString();
  const auto read = [&display] {
    return accessibilityBusOfDisplay(display, Clock::now() + milliseconds(5000));
  };
  const auto setRoot = [&server](const QByteArray& format, const QByteArray& value) {
    return server->run({"xprop", "-root", "-f", "AT_SPI_BUS", format, "-set", "AT_SPI_BUS", value});
  };
  EXPECT_EQ(read(), std::nullopt);  // no launcher ran
  const QByteArray published = "unix:path=/run/user/1000/at-spi/bus_0,guid=0123abcd";
  ASSERT_TRUE(setRoot("8s", published));
  EXPECT_EQ(read(), published.toStdString());
  ASSERT_TRUE(setRoot("8u", published));  // UTF8_STRING, which the launcher never writes
  EXPECT_EQ(read(), std::nullopt);
  ASSERT_TRUE(server->run({"xprop", "-root", "-remove", "AT_SPI_BUS"}));
  EXPECT_EQ(read(), std::nullopt);
  EXPECT_EQ(accessibilityBusOfDisplay(":4093", Clock::now() + milliseconds(5000)), std::nullopt);
}

// A display that does not answer costs the reading its bound, and no more.
TEST(AccessibilityBusOfDisplayTest, AServerThatDoesNotAnswerCostsTheBound) {
  QString why;
  const std::unique_ptr<test::XServer> server = test::XServer::start(false, &why);
  ASSERT_TRUE(server) << why.toStdString();
  ASSERT_TRUE(server->run({"xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS",
                           "unix:path=/a"}));
  ::kill(server->serverPid(), SIGSTOP);
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(accessibilityBusOfDisplay(server->display().toStdString(), Clock::now() + kBound),
            std::nullopt);
  EXPECT_GE(t.elapsed(), kBound.count() - 20);
  EXPECT_LT(t.elapsed(), kBound.count() + 200);
  ::kill(server->serverPid(), SIGCONT);
  // The reading left behind ends once the server answers again; a new one reads the value.
  EXPECT_EQ(accessibilityBusOfDisplay(server->display().toStdString(),
                                      Clock::now() + milliseconds(5000)),
            "unix:path=/a");
}

}  // namespace
}  // namespace vendolin
