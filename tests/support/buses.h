#pragma once

#include <QList>
#include <QProcess>
#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"

namespace vendolin::test {

// A D-Bus daemon of the test's own, on a socket in a folder of its own, with a configuration of
// its own: every connection of the user is let in and may send anything, and no service is
// started on demand. Ended when destroyed.
class BusDaemon {
 public:
  BusDaemon();
  ~BusDaemon();
  BusDaemon(const BusDaemon&) = delete;
  BusDaemon& operator=(const BusDaemon&) = delete;

  // The address the daemon prints (with its guid); empty when it did not start.
  const QString& address() const { return address_; }

  // Stops it answering (SIGSTOP), as a bus that is busy or hung: a client connects and then
  // waits.
  void stall();

  // The process numbers of the clients connected to the bus now, asked of the bus itself.
  QList<qint64> clientProcesses() const;

 private:
  TempDir dir_;
  QProcess daemon_;
  QString address_;
};

// A unix socket that stands in for a bus at the opening of a client's authentication. Each
// connection it takes is read up to the client's first line end; then it answers `answer` in
// two writes a little apart (nothing when `answer` is empty) and never says anything more,
// however long the client waits.
class BusStandIn {
 public:
  enum class Manner {
    Answers,       // as above
    NeverAccepts,  // listens and takes no connection: the system queues them, and they wait
    Refuses,       // not listening: a connection is refused
    Closes,        // takes a connection and closes it at once
  };
  // On a socket file of its own folder, or on a name of the abstract namespace.
  explicit BusStandIn(Manner manner, const std::string& answer = {}, bool abstract = false);
  ~BusStandIn();
  BusStandIn(const BusStandIn&) = delete;
  BusStandIn& operator=(const BusStandIn&) = delete;

  // Its D-Bus address ("unix:path=..." or "unix:abstract=...", the name %-escaped).
  const std::string& address() const { return address_; }
  // What the clients sent up to their first line end, one element a connection so far.
  std::vector<std::string> received() const;

 private:
  void serve(const std::string& answer);

  TempDir dir_;
  Manner manner_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};  // a pipe whose closing ends the serving thread
  std::string address_;
  mutable std::mutex lock_;
  std::vector<std::string> received_;
  std::vector<int> kept_;  // the connections taken, open until the end
  std::thread server_;
};

}  // namespace vendolin::test
