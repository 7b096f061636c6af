// The signal server's settings: the allowed-clients list, the listening port and the client
// number typed into "Disconnetti Utente". Whatever they hold, the reading ends, keeps every
// entry (as a network or as a rejected entry the user is told of), and never widens what an
// empty list allows.

#include <QHostAddress>
#include <QRegularExpression>

#include <cmath>

#include "fuzzing.h"
#include "tsservers/allowlist.h"
#include "tsservers/serverlines.h"

namespace vendolin::fuzz {
namespace {

void allowList(const QString& text) {
  using tsservers::AllowList;
  const AllowList list = tsservers::parseAllowList(text);
  static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
  const QStringList entries = text.split(separators, Qt::SkipEmptyParts);
  if (entries.isEmpty()) {
    // An empty setting: the user's own networks, never the world.
    FUZZ_REQUIRE(!list.anyone && list.rejected.isEmpty(), "an empty list allows only its own");
    FUZZ_REQUIRE(list.allows(QHostAddress::LocalHost) && list.allows(QHostAddress::LocalHostIPv6),
                 "an empty list allows the loopback");
    FUZZ_REQUIRE(!list.allows(QHostAddress(QStringLiteral("8.8.8.8"))) &&
                     !list.allows(QHostAddress(QStringLiteral("2001:4860::8888"))),
                 "an empty list refuses a peer outside the user's networks", shown(text));
    return;
  }
  const qsizetype stars = entries.count(QStringLiteral("*"));
  FUZZ_REQUIRE(list.anyone == (stars > 0), "\"*\" and only \"*\" allows anyone", shown(text));
  FUZZ_REQUIRE(list.networks.size() + list.rejected.size() + stars == entries.size(),
               "every entry is a network or a rejected entry",
               QStringLiteral("%1 entries, %2 networks, %3 rejected")
                   .arg(entries.size())
                   .arg(list.networks.size())
                   .arg(list.rejected.size()));
  for (const QString& rejected : list.rejected)
    FUZZ_REQUIRE(entries.contains(rejected), "a rejected entry is told as written",
                 shown(rejected));
  for (const auto& [network, prefix] : list.networks) {
    FUZZ_REQUIRE(!network.isNull() && prefix >= 0 &&
                     prefix <= (network.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128),
                 "a network is an address and a prefix its family can have",
                 network.toString() + u'/' + QString::number(prefix));
    // The unspecified address "::" is no peer's; every other network address is one.
    if (network != QHostAddress(QHostAddress::AnyIPv6))
      FUZZ_REQUIRE(list.allows(network), "a network allows its own address",
                   network.toString() + u'/' + QString::number(prefix));
    // An IPv4 peer reaches a dual-stack listener in its mapped form: the same answer.
    bool isIPv4 = false;
    const quint32 v4 = network.toIPv4Address(&isIPv4);
    if (isIPv4 && network.protocol() == QAbstractSocket::IPv4Protocol) {
      const QHostAddress mapped(QStringLiteral("::ffff:") + QHostAddress(v4).toString());
      FUZZ_REQUIRE(list.allows(mapped) == list.allows(network),
                   "a mapped IPv4 peer is judged as its plain address", mapped.toString());
    }
  }
  if (list.networks.isEmpty() && !list.anyone)
    FUZZ_REQUIRE(!list.allows(QHostAddress::LocalHost),
                 "a list of rejected entries allows nobody", shown(text));
}

void listeningPort(const QString& text) {
  const std::optional<quint16> port = tsservers::listeningPortOf(text);
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    FUZZ_REQUIRE(port == quint16(1001), "an empty port setting is 1001");
    return;
  }
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  if (!port) {
    const bool plain = digits.match(trimmed).hasMatch();
    FUZZ_REQUIRE(!plain || trimmed.toULongLong() > 65535 || trimmed.size() > 18,
                 "a port number of plain digits up to 65535 is accepted", shown(text));
    return;
  }
  FUZZ_REQUIRE(digits.match(trimmed).hasMatch(), "only plain digits make a port", shown(text));
  FUZZ_REQUIRE(trimmed.toUInt() == *port, "the port is the number written", shown(text));
}

void clientNumber(const QString& text) {
  if (const std::optional<quint32> number = tsservers::clientNumberOf(text))
    FUZZ_REQUIRE(*number >= 1, "client numbers start at 1", shown(text));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  const QString text = typedText(inputBytes(data, size));
  allowList(text);
  listeningPort(text);
  clientNumber(text);
  return 0;
}
