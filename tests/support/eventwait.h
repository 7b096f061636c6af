#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace vendolin::test {

// Lets the program's events run (its timers, its transfers, the drivers) until `done` holds;
// false when it did not within the time given.
inline bool runEventsUntil(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// Lets the program's events run for `milliseconds`.
inline void runEventsFor(int milliseconds) {
  runEventsUntil([] { return false; }, milliseconds);
}

// Counts a timer's timeouts from now on. Its count goes up once the timer's earlier handlers
// (a window's tick) have run, so what a tick does reads the count of the ticks before it.
class TimeoutCount {
 public:
  explicit TimeoutCount(QTimer* timer)
      : connection_(QObject::connect(timer, &QTimer::timeout, [this] { ++count_; })) {}
  ~TimeoutCount() { QObject::disconnect(connection_); }
  TimeoutCount(const TimeoutCount&) = delete;
  TimeoutCount& operator=(const TimeoutCount&) = delete;
  int count() const { return count_; }

 private:
  int count_ = 0;
  QMetaObject::Connection connection_;
};

// A timer of the test's own that ticks every `intervalMs` while it lives: how often it ticked
// and the longest time between two ticks (or since the last), which grows while the thread's
// events are held somewhere.
class Ticker {
 public:
  explicit Ticker(int intervalMs = 20) {
    since_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longestMs_ = std::max(longestMs_, since_.restart());
      ++ticks_;
    });
    timer_.start(intervalMs);
  }
  int ticks() const { return ticks_; }
  qint64 longestGapMs() const { return std::max(longestMs_, since_.elapsed()); }

 private:
  QTimer timer_;
  QElapsedTimer since_;
  qint64 longestMs_ = 0;
  int ticks_ = 0;
};

}  // namespace vendolin::test
