#include "platform/clock.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>

#include "common/timetext.h"

namespace vendolin {

void Clock::runEventsUntil(qint64 endMs) {
  while (monotonicMs() < endMs) waitForEvents(endMs);
}

double Clock::secondsSinceMidnight() const { return vendolin::secondsSinceMidnight(now().time()); }

LocalOffsets::LocalOffsets(OffsetAt offsetAt, int recheckSeconds)
    : ask_(std::move(offsetAt)), recheckSeconds_(std::max(recheckSeconds, 1)) {}

int LocalOffsets::offsetAt(qint64 utcSeconds) {
  if (utcSeconds >= from_ && utcSeconds < until_) return offset_;
  offset_ = ask_(utcSeconds);
  from_ = utcSeconds;
  until_ = utcSeconds + recheckSeconds_;
  // A change of the offset within the span (summer time begins or ends): the span ends at the
  // first second of the new offset, found by halving.
  if (ask_(until_ - 1) != offset_) {
    qint64 same = utcSeconds;  // holds offset_
    qint64 other = until_ - 1;  // does not
    while (other - same > 1) {
      const qint64 middle = same + (other - same) / 2;
      (ask_(middle) == offset_ ? same : other) = middle;
    }
    until_ = other;
  }
  return offset_;
}

int systemUtcOffset(qint64 utcSeconds) {
  // tzset reads the zone again (TZ, or /etc/localtime when it changed); localtime_r alone
  // does not.
  ::tzset();
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff);
}

namespace {

qint64 steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

SystemClock::SystemClock(int zoneRecheckSeconds)
    : startNs_(steadyNs()), offsets_(systemUtcOffset, zoneRecheckSeconds) {}

QDateTime SystemClock::now() const {
  // Qt's local time looks at /etc/localtime again at every reading; the offset, kept until it
  // can change, gives the same date and time without touching the file system.
  const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
  int offset = 0;
  {
    const std::lock_guard<std::mutex> lock(offsetsLock_);
    offset = offsets_.offsetAt(utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000);
  }
  return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, offset);
}

qint64 SystemClock::monotonicMs() const { return (steadyNs() - startNs_) / 1000000; }

void SystemClock::sleepMs(int milliseconds) {
  if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void SystemClock::waitForEvents(qint64 endMs) {
  const qint64 left = endMs - monotonicMs();
  if (left <= 0) return;
  if (!QCoreApplication::instance()) {
    sleepMs(static_cast<int>(std::min<qint64>(left, INT_MAX)));
    return;
  }
  // The timer only wakes the wait at its end: the event loop sleeps until it or another event
  // comes, and runs what came.
  QTimer end;
  end.setSingleShot(true);
  end.setTimerType(Qt::PreciseTimer);
  end.start(static_cast<int>(std::min<qint64>(left, INT_MAX)));
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void SystemClock::shortSpin() {
  // Reading the clock keeps the delay from being optimised away.
  const qint64 end = steadyNs() + 20000;
  while (steadyNs() < end) {
  }
}

}  // namespace vendolin
