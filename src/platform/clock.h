#pragma once

#include <QDateTime>

#include <functional>
#include <mutex>

namespace vendolin {

// The system clock: time of day and date, a monotonic clock for waits, the blocking sleep and
// the wait that lets the program's events run. The monotonic clock, the sleep and the spin are
// also used by the driver runs' own thread, at the same time as the window's: they keep no
// state a call changes.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  // Milliseconds on a clock that never goes back and ignores midnight and clock changes.
  virtual qint64 monotonicMs() const = 0;
  // Blocks the thread; no window events run meanwhile.
  virtual void sleepMs(int milliseconds) = 0;
  // Lets the program's events run (timers, sockets, windows) until some have come and run, or
  // until the monotonic clock reaches `endMs`, whichever is first; waiting for them takes no
  // processor time. Returns at once when the clock is there already.
  virtual void waitForEvents(qint64 endMs) = 0;
  // A very short busy delay of some microseconds: no sleep, no window events.
  virtual void shortSpin() = 0;

  // Lets the program's events run until the monotonic clock reaches `endMs`.
  void runEventsUntil(qint64 endMs);
  // Seconds since midnight, with the fraction.
  double secondsSinceMidnight() const;
};

// The machine's offset from UTC at a moment, kept until it can change: each reading of the
// time of day then costs no look at the system's zone files. The offset is asked again at
// least every `recheckSeconds` (so a new zone of the machine is followed within them), and
// right at a change of the zone's offset (summer time) inside that span.
class LocalOffsets {
 public:
  // The offset in seconds east of UTC at a moment, in seconds since the epoch.
  using OffsetAt = std::function<int(qint64 utcSeconds)>;
  LocalOffsets(OffsetAt offsetAt, int recheckSeconds);

  // The offset at the moment `utcSeconds`. Moments are expected in the order time runs.
  int offsetAt(qint64 utcSeconds);

 private:
  OffsetAt ask_;
  int recheckSeconds_;
  qint64 from_ = 1;   // the span [from_, until_) the offset holds in
  qint64 until_ = 0;  // empty at first
  int offset_ = 0;
};

// The machine's offset at a moment, as its C library reads the zone now (TZ, else
// /etc/localtime).
int systemUtcOffset(qint64 utcSeconds);

class SystemClock final : public Clock {
 public:
  // The machine's zone is asked again at least every `zoneRecheckSeconds`.
  explicit SystemClock(int zoneRecheckSeconds = 10);
  // The machine's local time, as an offset from UTC (whose date and time are the local ones).
  QDateTime now() const override;
  qint64 monotonicMs() const override;
  void sleepMs(int milliseconds) override;
  void waitForEvents(qint64 endMs) override;
  void shortSpin() override;

 private:
  qint64 startNs_;
  mutable std::mutex offsetsLock_;
  mutable LocalOffsets offsets_;
};

}  // namespace vendolin
