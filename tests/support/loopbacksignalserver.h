#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace vendolin::test {

// A signal server for the signal-server client's tests and benchmarks: a QTcpServer on
// 127.0.0.1, in the test's own thread, at a port the system chose. It greets every client it
// accepts with "Connessione OK" in one write, as the servers do, then writes what the test
// gives raw, nothing added: one text per write, several joined in one write, or a text in
// pieces over several writes (the test decides when each piece goes). Every write is handed to
// the system at once. It can drop its clients, stop, and listen again on the same port.
class LoopbackSignalServer : public QObject {
 public:
  static constexpr char kGreeting[] = "Connessione OK";

  LoopbackSignalServer();
  ~LoopbackSignalServer() override;

  // Listens on 127.0.0.1 at `port` (0: a free one the system chooses); false when it cannot.
  bool listen(quint16 port = 0);
  quint16 port() const { return port_; }
  bool listening() const { return server_.isListening(); }

  // One write of the bytes (a text: its Windows-1252 bytes) to every connected client.
  void send(const QByteArray& bytes);
  void send(const QString& text);

  // Clients connected now, and accepted since the server was made.
  int clients() const;
  int accepted() const { return accepted_; }
  // Lets events run until `count` clients have been accepted since the server was made;
  // false when they were not within the time.
  bool waitForAccepted(int count, int milliseconds = 5000);
  // What the clients sent, in arrival order.
  QByteArray received() const { return received_; }

  // Closes every client's connection at once, as a server that goes away does.
  void dropClients();
  // Stops listening and drops the clients; listen() starts it again.
  void stop();

 private:
  void accept();

  QTcpServer server_;
  QList<QPointer<QTcpSocket>> clients_;
  quint16 port_ = 0;
  int accepted_ = 0;
  QByteArray received_;
};

// A port on 127.0.0.1 that takes no connection: its listener's queue is held full, so the
// system drops a client's attempts and the client stays connecting until it gives up.
class StalledListener {
 public:
  StalledListener();
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;

  // 0 when the listener could not be set up.
  quint16 port() const { return port_; }

 private:
  int listener_ = -1;
  QList<int> fillers_;
  quint16 port_ = 0;
};

}  // namespace vendolin::test
