#include "platform/clock.h"

#include <QThread>

#include <chrono>

#include "common/timetext.h"

namespace vendolin {

double Clock::secondsSinceMidnight() const { return vendolin::secondsSinceMidnight(now().time()); }

namespace {
qint64 steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

SystemClock::SystemClock() : startNs_(steadyNs()) {}

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

qint64 SystemClock::monotonicMs() const { return (steadyNs() - startNs_) / 1000000; }

void SystemClock::sleepMs(int milliseconds) {
  if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void SystemClock::shortSpin() {
  // Reading the clock keeps the delay from being optimised away.
  const qint64 end = steadyNs() + 20000;
  while (steadyNs() < end) {
  }
}

}  // namespace vendolin
