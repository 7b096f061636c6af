#pragma once

#include <functional>

namespace vendolin {

class Services;

// How a window's pause takes its seconds: as a whole number (16-bit, the caller's value
// rounded with halves to the even number) or with fractions.
enum class PauseSeconds { Whole, Fractions };

// The pause routine `PausaTempo` of one window: waits a number of seconds while the program's
// window events go on, so timers, sockets and buttons keep being served as they come. The wait
// itself takes no processor time. It measures on the monotonic clock, so a wait across midnight
// or a clock change still ends on time.
class PausaTempo {
 public:
  // `busy`, when given, is told true before the wait and false after it (a window that shows a
  // busy picture meanwhile).
  PausaTempo(Services& services, PauseSeconds seconds, std::function<void(bool)> busy = {});

  // Waits; 0 or fewer seconds return at once without processing any event. False, with
  // nothing waited, when a whole-number pause is given a value beyond its range.
  bool operator()(double seconds);

 private:
  Services& services_;
  PauseSeconds kind_;
  std::function<void(bool)> busy_;
};

}  // namespace vendolin
