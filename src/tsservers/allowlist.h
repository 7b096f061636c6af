#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

namespace vendolin::tsservers {

// The peers a signal server accepts, read from the setting `server/allowed_clients`: addresses
// ("192.168.1.7", "::1") and networks ("10.0.0.0/8", "fd00::/8", "192.168.1.0/255.255.255.0")
// separated by commas, semicolons or blanks, or "*" for any peer. An empty setting allows the
// loopback, the private networks (10/8, 172.16/12, 192.168/16, fc00::/7) and the link-local
// ones (169.254/16, fe80::/10): the computers of the user's own network.
struct AllowList {
  bool anyone = false;
  // Network address and prefix length of every entry (an address is a network of one).
  QList<std::pair<QHostAddress, int>> networks;
  // Entries that are no address, network or "*", as written; they allow nothing.
  QStringList rejected;

  bool allows(const QHostAddress& peer) const;
};

AllowList parseAllowList(QStringView text);

// An IPv4 peer as a dual-stack listener reports it ("::ffff:127.0.0.1") in its plain IPv4
// form ("127.0.0.1"); every other address unchanged.
QHostAddress plainAddress(const QHostAddress& address);

}  // namespace vendolin::tsservers
