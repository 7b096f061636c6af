#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

namespace vendolin::test {

// A client of a signal server on 127.0.0.1 that keeps every byte it receives.
class ServerClient {
 public:
  static constexpr int kWaitMs = 10000;

  // Connects from `from` when given (Linux routes all of 127.0.0.0/8 to the loopback, so a
  // client may come from 127.0.0.2), else from the address the system picks.
  explicit ServerClient(quint16 port, const QHostAddress& from = {}) {
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received += socket_.readAll(); });
    if (!from.isNull()) socket_.bind(from);
    socket_.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  }
  ServerClient(const ServerClient&) = delete;
  ServerClient& operator=(const ServerClient&) = delete;

  bool waitForBytes(qsizetype count) {
    return QTest::qWaitFor([&] { return received.size() >= count; }, kWaitMs);
  }
  bool waitUntilClosed() {
    return QTest::qWaitFor([&] { return socket_.state() == QAbstractSocket::UnconnectedState; },
                           kWaitMs);
  }
  void send(const QByteArray& bytes) {
    socket_.write(bytes);
    socket_.flush();
  }
  void leave() { socket_.disconnectFromHost(); }
  QTcpSocket& socket() { return socket_; }

  QByteArray received;

 private:
  QTcpSocket socket_;
};

}  // namespace vendolin::test
