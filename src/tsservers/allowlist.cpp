#include "tsservers/allowlist.h"

#include <QRegularExpression>

#include <optional>

namespace vendolin::tsservers {

namespace {

// The loopback, private and link-local networks: what an empty setting allows.
const QList<std::pair<QHostAddress, int>>& ownNetworks() {
  static const QList<std::pair<QHostAddress, int>> networks = [] {
    QList<std::pair<QHostAddress, int>> list;
    for (const char* net : {"127.0.0.0/8", "::1/128", "10.0.0.0/8", "172.16.0.0/12",
                            "192.168.0.0/16", "fc00::/7", "169.254.0.0/16", "fe80::/10"})
      list.append(QHostAddress::parseSubnet(QString::fromLatin1(net)));
    return list;
  }();
  return networks;
}

// One entry as a network; no value when it is none.
std::optional<std::pair<QHostAddress, int>> networkOf(const QString& entry) {
  // Addresses are written in printable ASCII; anything else (a NUL among them, which Qt's
  // address reading stops at) makes the entry no address.
  for (const QChar c : entry) {
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7f) return std::nullopt;
  }
  if (entry.contains(u'/')) {
    const std::pair<QHostAddress, int> net = QHostAddress::parseSubnet(entry);
    const int widest = net.first.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    if (net.first.isNull() || net.second < 0 || net.second > widest) return std::nullopt;
    // IPv4 peers are judged in their plain form, so a network of IPv4-mapped addresses
    // ("::ffff:10.0.0.0/104") is the IPv4 network it maps.
    if (net.first.protocol() == QAbstractSocket::IPv6Protocol && net.second >= 96 &&
        net.first != QHostAddress(QHostAddress::AnyIPv6)) {
      const QHostAddress plain = plainAddress(net.first);
      if (plain.protocol() == QAbstractSocket::IPv4Protocol)
        return std::pair{plain, net.second - 96};
    }
    return net;
  }
  const QHostAddress address(entry);
  if (address.isNull()) return std::nullopt;
  const QHostAddress plain = plainAddress(address);
  return std::pair{plain, plain.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
}

}  // namespace

QHostAddress plainAddress(const QHostAddress& address) {
  bool isIPv4 = false;
  const quint32 v4 = address.toIPv4Address(&isIPv4);
  if (isIPv4 && address.protocol() == QAbstractSocket::IPv6Protocol) return QHostAddress(v4);
  return address;
}

bool AllowList::allows(const QHostAddress& peer) const {
  if (anyone) return true;
  const QHostAddress plain = plainAddress(peer);
  for (const auto& [network, prefix] : networks) {
    if (plain.isInSubnet(network, prefix)) return true;
  }
  return false;
}

AllowList parseAllowList(QStringView text) {
  static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
  const QStringList entries = text.toString().split(separators, Qt::SkipEmptyParts);
  AllowList list;
  if (entries.isEmpty()) {
    list.networks = ownNetworks();
    return list;
  }
  for (const QString& entry : entries) {
    if (entry == u'*') {
      list.anyone = true;
    } else if (const auto network = networkOf(entry)) {
      list.networks.append(*network);
    } else {
      list.rejected.append(entry);
    }
  }
  return list;
}

}  // namespace vendolin::tsservers
