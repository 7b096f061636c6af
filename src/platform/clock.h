#pragma once

#include <QDateTime>

namespace vendolin {

// The system clock: time of day and date, a monotonic clock for waits, and the blocking sleep.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  // Milliseconds on a clock that never goes back and ignores midnight and clock changes.
  virtual qint64 monotonicMs() const = 0;
  // Blocks the thread; no window events run meanwhile.
  virtual void sleepMs(int milliseconds) = 0;
  // A very short busy delay of some microseconds: no sleep, no window events.
  virtual void shortSpin() = 0;

  // Seconds since midnight, with the fraction.
  double secondsSinceMidnight() const;
};

class SystemClock final : public Clock {
 public:
  SystemClock();
  QDateTime now() const override;
  qint64 monotonicMs() const override;
  void sleepMs(int milliseconds) override;
  void shortSpin() override;

 private:
  qint64 startNs_;
};

}  // namespace vendolin
