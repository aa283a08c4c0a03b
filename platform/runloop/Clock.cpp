#include "platform/runloop/Clock.h"

#include "engine/foundation/Log.h"

#include <cmath>

namespace platform {

namespace {
constexpr double kMaxSeconds = 1e9;
}

Clock::Duration Clock::fromSeconds(double seconds) {
    if (!(seconds > 0)) return Duration(0);
    if (seconds > kMaxSeconds) seconds = kMaxSeconds;
    return Duration(std::llround(seconds * 1e9));
}

Clock::Duration SteadyClock::now() const {
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

void ManualClock::advance(double seconds) {
    FAIL_IF(!(seconds >= 0), , "a manual clock cannot go back (%g s)", seconds);
    advance(fromSeconds(seconds));
}

void ManualClock::advance(Duration step) {
    FAIL_IF(step.count() < 0, , "a manual clock cannot go back (%lld ns)", (long long)step.count());
    nanoseconds_.fetch_add(step.count(), std::memory_order_acq_rel);
}

} // namespace platform
