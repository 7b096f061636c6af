#include "support/loopbacksignalserver.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/cp1252.h"
#include "support/eventwait.h"

namespace vendolin::test {

LoopbackSignalServer::LoopbackSignalServer() {
  connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
}

LoopbackSignalServer::~LoopbackSignalServer() { stop(); }

bool LoopbackSignalServer::listen(quint16 port) {
  if (!server_.listen(QHostAddress::LocalHost, port)) return false;
  port_ = server_.serverPort();
  return true;
}

void LoopbackSignalServer::accept() {
  while (QTcpSocket* client = server_.nextPendingConnection()) {
    ++accepted_;
    client->setParent(this);
    client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(client, &QTcpSocket::readyRead, this,
            [this, client] { received_ += client->readAll(); });
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    clients_.append(client);
    client->write(kGreeting);
    client->flush();
  }
}

void LoopbackSignalServer::send(const QByteArray& bytes) {
  for (const QPointer<QTcpSocket>& client : clients_) {
    if (!client || client->state() != QAbstractSocket::ConnectedState) continue;
    client->write(bytes);
    client->flush();
  }
}

void LoopbackSignalServer::send(const QString& text) { send(toCp1252(text)); }

int LoopbackSignalServer::clients() const {
  int n = 0;
  for (const QPointer<QTcpSocket>& client : clients_)
    n += client && client->state() == QAbstractSocket::ConnectedState ? 1 : 0;
  return n;
}

bool LoopbackSignalServer::waitForAccepted(int count, int milliseconds) {
  return runEventsUntil([&] { return accepted_ >= count; }, milliseconds);
}

void LoopbackSignalServer::dropClients() {
  for (const QPointer<QTcpSocket>& client : clients_) {
    if (client) client->abort();
  }
  clients_.clear();
}

void LoopbackSignalServer::stop() {
  server_.close();
  dropClients();
}

StalledListener::StalledListener() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  // A backlog of 0 lets one connection wait; the fillers take that place and the next one's,
  // and nothing ever accepts them.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      ::listen(listener_, 0) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
    return;
  for (int i = 0; i < 2; ++i) {
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (filler < 0) return;
    fillers_.append(filler);
    ::connect(filler, reinterpret_cast<sockaddr*>(&at), sizeof at);
  }
  // The fillers' handshakes are done, or their attempts are on the wire, well within this.
  ::usleep(100'000);
  port_ = ntohs(at.sin_port);
}

StalledListener::~StalledListener() {
  for (const int fd : fillers_) ::close(fd);
  if (listener_ >= 0) ::close(listener_);
}

}  // namespace vendolin::test
