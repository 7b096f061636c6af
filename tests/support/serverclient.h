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

  explicit ServerClient(quint16 port) {
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received += socket_.readAll(); });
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
