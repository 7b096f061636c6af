#include "serving/allowlist.h"

#include <array>
#include <optional>

namespace vendolin::serving {

namespace {

using Network = std::pair<QHostAddress, int>;

// The loopback, private and link-local networks: what an empty setting allows.
const QList<Network>& ownNetworks() {
  static const QList<Network> networks = [] {
    QList<Network> list;
    for (const char* net : {"127.0.0.0/8", "::1/128", "10.0.0.0/8", "172.16.0.0/12",
                            "192.168.0.0/16", "fc00::/7", "169.254.0.0/16", "fe80::/10"})
      list.append(QHostAddress::parseSubnet(QString::fromLatin1(net)));
    return list;
  }();
  return networks;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A decimal number of at most `maxDigits` digits with no leading zero ("0" itself is one).
std::optional<int> plainDecimal(QStringView text, int maxDigits) {
  if (text.isEmpty() || text.size() > maxDigits) return std::nullopt;
  if (text.size() > 1 && text.front() == u'0') return std::nullopt;
  int value = 0;
  for (const QChar c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

std::optional<int> hexDigit(QChar c) {
  if (isDigit(c)) return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return std::nullopt;
}

// The 16-bit groups of one side of an IPv6 address's "::" (or of the whole address): groups of
// one to four hex digits separated by single colons; the last may be a dotted-decimal IPv4
// address (two groups) where `v4Last`. An empty side has no group.
std::optional<QList<quint16>> ipv6Groups(QStringView side, bool v4Last) {
  QList<quint16> groups;
  if (side.isEmpty()) return groups;
  const QList<QStringView> fields = side.split(u':');
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const QStringView field = fields[i];
    if (v4Last && i == fields.size() - 1 && field.contains(u'.')) {
      const std::optional<quint32> v4 = plainIPv4(field);
      if (!v4) return std::nullopt;
      groups.append(quint16(*v4 >> 16));
      groups.append(quint16(*v4 & 0xffff));
      continue;
    }
    if (field.isEmpty() || field.size() > 4) return std::nullopt;
    quint16 group = 0;
    for (const QChar c : field) {
      const std::optional<int> digit = hexDigit(c);
      if (!digit) return std::nullopt;
      group = quint16(group * 16 + *digit);
    }
    groups.append(group);
  }
  return groups;
}

// The address with every bit past the prefix cleared.
QHostAddress networkAddress(const QHostAddress& address, int prefix) {
  if (address.protocol() == QAbstractSocket::IPv4Protocol) {
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    return QHostAddress(address.toIPv4Address() & mask);
  }
  Q_IPV6ADDR bytes = address.toIPv6Address();
  for (int bit = prefix; bit < 128; ++bit) bytes[bit / 8] &= quint8(~(0x80u >> (bit % 8)));
  return QHostAddress(bytes);
}

// One entry as a network: an address (a network of one) or an address, "/" and a prefix
// length; no value when it is neither.
std::optional<Network> networkOf(QStringView entry) {
  const qsizetype slash = entry.indexOf(u'/');
  const QStringView written = slash < 0 ? entry : entry.first(slash);
  const std::optional<QHostAddress> address = plainHostAddress(written);
  if (!address) return std::nullopt;
  const int widest = address->protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
  int prefix = widest;
  if (slash >= 0) {
    const std::optional<int> given = plainDecimal(entry.sliced(slash + 1), 3);
    if (!given || *given > widest) return std::nullopt;
    prefix = *given;
  }
  // IPv4 peers are judged in their plain form, so an IPv4-mapped address or network
  // ("::ffff:10.0.0.0/104") is the IPv4 one it maps.
  if (address->protocol() == QAbstractSocket::IPv6Protocol && prefix >= 96 &&
      *address != QHostAddress(QHostAddress::AnyIPv6)) {
    const QHostAddress plain = plainAddress(*address);
    if (plain.protocol() == QAbstractSocket::IPv4Protocol)
      return Network{networkAddress(plain, prefix - 96), prefix - 96};
  }
  return Network{networkAddress(*address, prefix), prefix};
}

}  // namespace

std::optional<quint32> plainIPv4(QStringView text) {
  const QList<QStringView> parts = text.split(u'.');
  if (parts.size() != 4) return std::nullopt;
  quint32 address = 0;
  for (const QStringView part : parts) {
    const std::optional<int> value = plainDecimal(part, 3);
    if (!value || *value > 255) return std::nullopt;
    address = address << 8 | quint32(*value);
  }
  return address;
}

std::optional<QHostAddress> plainHostAddress(QStringView text) {
  if (!text.contains(u':')) {
    const std::optional<quint32> v4 = plainIPv4(text);
    if (!v4) return std::nullopt;
    return QHostAddress(*v4);
  }
  const qsizetype gap = text.indexOf(u"::");
  std::optional<QList<quint16>> head, tail;
  if (gap < 0) {
    head = ipv6Groups(text, true);
    tail = QList<quint16>();
    if (!head || head->size() != 8) return std::nullopt;
  } else {
    // One "::" at most, standing for at least one group of zeros.
    if (text.indexOf(u"::", gap + 1) >= 0) return std::nullopt;
    head = ipv6Groups(text.first(gap), false);
    tail = ipv6Groups(text.sliced(gap + 2), true);
    if (!head || !tail || head->size() + tail->size() > 7) return std::nullopt;
  }
  std::array<quint16, 8> groups{};
  for (qsizetype i = 0; i < head->size(); ++i) groups[size_t(i)] = (*head)[i];
  for (qsizetype i = 0; i < tail->size(); ++i)
    groups[size_t(8 - tail->size() + i)] = (*tail)[i];
  Q_IPV6ADDR bytes;
  for (size_t i = 0; i < 8; ++i) {
    bytes[2 * i] = quint8(groups[i] >> 8);
    bytes[2 * i + 1] = quint8(groups[i] & 0xff);
  }
  return QHostAddress(bytes);
}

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
  AllowList list;
  if (text.trimmed().isEmpty()) {
    list.networks = ownNetworks();
    return list;
  }
  // Commas, semicolons and the ASCII blanks (tab, line feed, vertical tab, form feed, carriage
  // return, space).
  const auto separator = [](QChar c) {
    return c == u',' || c == u';' || c == u' ' || (c >= u'\t' && c <= u'\r');
  };
  qsizetype entries = 0;
  for (qsizetype at = 0; at < text.size();) {
    if (separator(text[at])) {
      ++at;
      continue;
    }
    qsizetype end = at;
    while (end < text.size() && !separator(text[end])) ++end;
    const QStringView entry = text.sliced(at, end - at);
    at = end;
    if (++entries > kMaxAllowListEntries) {
      ++list.unread;
    } else if (entry == u"*") {
      list.anyone = true;
    } else if (const auto network = networkOf(entry)) {
      list.networks.append(*network);
    } else {
      list.rejected.append(entry.toString());
    }
  }
  // Separators alone are no list: not understood, so nobody rather than the default.
  if (entries == 0) list.rejected.append(text.trimmed().toString());
  return list;
}

}  // namespace vendolin::serving
