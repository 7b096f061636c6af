#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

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

}  // namespace vendolin::test
