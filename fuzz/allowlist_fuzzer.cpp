// The signal server's settings: the allowed-clients list, the listening port and the client
// number typed into "Disconnetti Utente". Whatever they hold, the reading ends, keeps every
// entry of the first thousand (as a network or as a rejected entry the user is told of) and
// counts the others as unread, the line telling them stays short, takes an entry exactly when
// the C library's strict reading does and as the same network, which its canonical text gives
// back, and never widens what an empty list allows: a list of refused entries allows nobody.
// And whatever bytes a client sends, the connections list shows at most 200 printable
// characters of them, with no blank at either end.

#include <QHostAddress>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "fuzzing.h"
#include "serving/allowlist.h"
#include "serving/serverlines.h"

namespace vendolin::fuzz {
namespace {

// What the C library's strict reading (inet_pton: four plain decimal numbers, or standard
// IPv6 text) makes of an entry "address" or "address/prefix", the prefix plain decimal digits
// up to the family's width; none when it is no address or network.
std::optional<std::pair<QHostAddress, int>> referenceNetwork(const QString& entry) {
  const qsizetype slash = entry.indexOf(u'/');
  const QByteArray address = entry.first(slash < 0 ? entry.size() : slash).toUtf8();
  if (address.contains('\0')) return std::nullopt;
  QHostAddress parsed;
  if (address.contains(':')) {
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.constData(), &v6) != 1) return std::nullopt;
    parsed = QHostAddress(reinterpret_cast<const quint8*>(&v6));
  } else {
    in_addr v4{};
    if (inet_pton(AF_INET, address.constData(), &v4) != 1) return std::nullopt;
    parsed = QHostAddress(ntohl(v4.s_addr));
  }
  const int widest = parsed.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
  int prefix = widest;
  if (slash >= 0) {
    static const QRegularExpression plainNumber(QStringLiteral("^(0|[1-9][0-9]{0,2})$"));
    const QString written = entry.sliced(slash + 1);
    if (!plainNumber.match(written).hasMatch() || written.toInt() > widest) return std::nullopt;
    prefix = written.toInt();
  }
  return std::pair{parsed, prefix};
}

QString networkText(const std::pair<QHostAddress, int>& network) {
  return network.first.toString() + u'/' + QString::number(network.second);
}

void allowList(const QString& text) {
  using serving::AllowList;
  const AllowList list = serving::parseAllowList(text);
  if (text.trimmed().isEmpty()) {
    // An empty setting: the user's own networks, never the world.
    FUZZ_REQUIRE(!list.anyone && list.rejected.isEmpty(), "an empty list allows only its own");
    FUZZ_REQUIRE(list.allows(QHostAddress::LocalHost) && list.allows(QHostAddress::LocalHostIPv6),
                 "an empty list allows the loopback");
    FUZZ_REQUIRE(!list.allows(QHostAddress(QStringLiteral("8.8.8.8"))) &&
                     !list.allows(QHostAddress(QStringLiteral("2001:4860::8888"))),
                 "an empty list refuses a peer outside the user's networks", shown(text));
    return;
  }
  static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
  const QStringList all = text.split(separators, Qt::SkipEmptyParts);
  const QStringList entries = all.first(std::min(all.size(), serving::kMaxAllowListEntries));
  FUZZ_REQUIRE(list.unread == all.size() - entries.size(),
               "the entries past the first thousand are unread", shown(text));
  FUZZ_REQUIRE(serving::rejectedEntriesText(list.rejected, list.unread, true).size() < 1500,
               "the line of rejected entries stays short", shown(text));
  const qsizetype stars = entries.count(QStringLiteral("*"));
  FUZZ_REQUIRE(list.anyone == (stars > 0), "\"*\" and only \"*\" allows anyone", shown(text));
  // A setting that is not empty never falls back to the default networks.
  if (entries.isEmpty())
    FUZZ_REQUIRE(list.rejected.size() == 1 && list.networks.isEmpty(),
                 "separators alone are told and allow nobody", shown(text));
  else
    FUZZ_REQUIRE(list.networks.size() + list.rejected.size() + stars == entries.size(),
                 "every entry is a network or a rejected entry",
                 QStringLiteral("%1 entries, %2 networks, %3 rejected")
                     .arg(entries.size())
                     .arg(list.networks.size())
                     .arg(list.rejected.size()));
  qsizetype next = 0;
  for (const QString& entry : entries) {
    if (entry == u'*') continue;
    const auto reference = referenceNetwork(entry);
    const bool accepted = !list.rejected.contains(entry);
    FUZZ_REQUIRE(accepted == reference.has_value(),
                 "an entry is accepted exactly when it is a plain address or network",
                 shown(entry));
    if (!accepted) continue;
    const std::pair<QHostAddress, int> network = list.networks[next++];
    // The entry's own address, bits past its prefix cleared (an IPv4-mapped network is the
    // IPv4 network it maps).
    const bool mapped = network.first.protocol() == QAbstractSocket::IPv4Protocol &&
                        reference->first.protocol() == QAbstractSocket::IPv6Protocol;
    const int prefix = mapped ? reference->second - 96 : reference->second;
    FUZZ_REQUIRE(network.second == prefix, "a network keeps the prefix written", shown(entry));
    FUZZ_REQUIRE(network.first.isInSubnet(
                     mapped ? serving::plainAddress(reference->first) : reference->first,
                     prefix) &&
                     (mapped ? serving::plainAddress(reference->first) : reference->first)
                         .isInSubnet(network.first, prefix),
                 "a network is the address written", shown(entry) + u' ' + networkText(network));
    // Its canonical text reads back as the same network.
    const AllowList again = serving::parseAllowList(networkText(network));
    FUZZ_REQUIRE(again.rejected.isEmpty() && again.networks.size() == 1 &&
                     again.networks.first() == network,
                 "a network's canonical text reads back as that network", networkText(network));
    // The unspecified address "::" is no peer's; every other network address is one.
    if (network.first != QHostAddress(QHostAddress::AnyIPv6))
      FUZZ_REQUIRE(list.allows(network.first), "a network allows its own address",
                   networkText(network));
    // An IPv4 peer reaches a dual-stack listener in its mapped form: the same answer.
    bool isIPv4 = false;
    const quint32 v4 = network.first.toIPv4Address(&isIPv4);
    if (isIPv4 && network.first.protocol() == QAbstractSocket::IPv4Protocol) {
      const QHostAddress mappedPeer(QStringLiteral("::ffff:") + QHostAddress(v4).toString());
      FUZZ_REQUIRE(list.allows(mappedPeer) == list.allows(network.first),
                   "a mapped IPv4 peer is judged as its plain address", mappedPeer.toString());
    }
  }
  // A refused entry allows nobody, whatever the system's lenient reading takes it for.
  if (list.networks.isEmpty() && !list.anyone) {
    FUZZ_REQUIRE(!list.allows(QHostAddress::LocalHost) && !list.allows(QHostAddress::LocalHostIPv6),
                 "a list of rejected entries allows nobody", shown(text));
    for (const QString& rejected : list.rejected) {
      const QHostAddress lenient(rejected.section(u'/', 0, 0));
      if (!lenient.isNull())
        FUZZ_REQUIRE(!list.allows(lenient), "a rejected entry allows nobody", shown(rejected));
    }
  }
}

void listeningPort(const QString& text) {
  const std::optional<quint16> port = serving::listeningPortOf(text);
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
  if (const std::optional<quint32> number = serving::clientNumberOf(text))
    FUZZ_REQUIRE(*number >= 1, "client numbers start at 1", shown(text));
}

}  // namespace
}  // namespace vendolin::fuzz

namespace vendolin::fuzz {
namespace {

void clientText(const QByteArray& arrival) {
  const QString listed = serving::listedClientText(arrival);
  FUZZ_REQUIRE(listed.size() <= serving::kMaxListedClientText, "at most 200 characters listed",
               shown(listed));
  FUZZ_REQUIRE(std::all_of(listed.cbegin(), listed.cend(), [](QChar c) { return c.isPrint(); }),
               "only printable characters listed", shown(listed));
  FUZZ_REQUIRE(listed == listed.trimmed(), "no blank at either end", shown(listed));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  const QString text = typedText(inputBytes(data, size));
  allowList(text);
  listeningPort(text);
  clientNumber(text);
  clientText(inputBytes(data, size));
  return 0;
}
