#include "drivers/pausatempo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "common/textvalue.h"
#include "platform/services.h"

namespace vendolin {

PausaTempo::PausaTempo(Services& services, PauseSeconds seconds, std::function<void(bool)> busy)
    : services_(services), kind_(seconds), busy_(std::move(busy)) {}

bool PausaTempo::operator()(double seconds) {
  if (kind_ == PauseSeconds::Whole) {
    const std::optional<std::int16_t> whole = toInteger16(seconds);
    if (!whole) return false;
    seconds = *whole;
  }
  if (busy_) busy_(true);
  if (seconds > 0) {
    Clock& clock = *services_.clock;
    // Each wait keeps its own start, so a wait nested in another's events does not move the
    // end of the outer one.
    constexpr double kLongestMs = 1e12;  // some thirty years: beyond it the wait is endless
    const qint64 end = clock.monotonicMs() + std::llround(std::min(seconds * 1000, kLongestMs));
    // Between two rounds of events the wait sleeps until the next event or its end, so it
    // takes no processor time and each event runs as it comes.
    while (clock.monotonicMs() < end) {
      services_.desktop->processEvents();
      clock.waitForEvents(end);
    }
  }
  if (busy_) busy_(false);
  return true;
}

}  // namespace vendolin
