#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

namespace vendolin::serving {

// The peers a signal server accepts, read from the setting `server/allowed_clients`: addresses
// ("192.168.1.7", "::1") and networks ("10.0.0.0/8", "fd00::/8") separated by commas,
// semicolons or blanks, or "*" for any peer. An address is plain dotted-decimal IPv4 (four
// numbers up to 255, no leading zeros: "127.000.000.010" and "192.168.1" are no addresses) or
// IPv6 in its standard text form; a network is one of them, "/" and a prefix length. An empty
// setting allows the loopback, the private networks (10/8, 172.16/12, 192.168/16, fc00::/7) and
// the link-local ones (169.254/16, fe80::/10): the computers of the user's own network. A
// setting that is not empty never falls back to that: an entry that is not understood allows
// nobody, and the other entries still hold. Only the first kMaxAllowListEntries entries are
// read (each peer is checked against them); those past them allow nobody.
inline constexpr qsizetype kMaxAllowListEntries = 1000;

struct AllowList {
  bool anyone = false;
  // Network address (bits past the prefix cleared) and prefix length of every entry (an
  // address is a network of one).
  QList<std::pair<QHostAddress, int>> networks;
  // Entries that are no address, network or "*", as written; they allow nothing.
  QStringList rejected;
  // Entries past the first kMaxAllowListEntries, not read.
  qsizetype unread = 0;

  bool allows(const QHostAddress& peer) const;
};

AllowList parseAllowList(QStringView text);

// A plain dotted-decimal IPv4 address as a number; none for any other text.
std::optional<quint32> plainIPv4(QStringView text);
// A plain IPv4 address, or an IPv6 address in its standard text form (groups of one to four
// hex digits, one "::" at most, the last 32 bits optionally as plain IPv4; no zone); none for
// any other text.
std::optional<QHostAddress> plainHostAddress(QStringView text);

// An IPv4 peer as a dual-stack listener reports it ("::ffff:127.0.0.1") in its plain IPv4
// form ("127.0.0.1"); every other address unchanged.
QHostAddress plainAddress(const QHostAddress& address);

}  // namespace vendolin::serving
