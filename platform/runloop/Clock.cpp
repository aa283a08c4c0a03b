/*
 * Gives the run loop a time that does not go back, over a wall clock it either follows or leaves.
 * While following, the time is the wall reading plus offset_; while virtual, it is a stored value,
 * and read() adds the wall time spent since beginWork. LoopClock's changing state is guarded by
 * mutex_, which is not recursive, so the helpers ending in Locked take no lock and need it held.
 */
#include "platform/runloop/Clock.h"

#include "engine/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {
// In nanoseconds this is 1e18, while int64_t reaches about 9.2e18, which leaves room to add a
// delay to a current time.
constexpr double kMaxSeconds = 1e9;
}

Clock::Duration Clock::fromSeconds(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, ends here too.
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

LoopClock::LoopClock(std::shared_ptr<const Clock> wall) : wall_(std::move(wall)) {
    if (!wall_) wall_ = std::make_shared<SteadyClock>();
}

Clock::Duration LoopClock::virtualNowLocked() const { return std::max(virtualNow_, lastReading_); }

Clock::Duration LoopClock::now() const {
    std::lock_guard lock(mutex_);
    return virtual_ ? virtualNow_ : wall_->now() + offset_;
}

Clock::Duration LoopClock::lastReading() const {
    std::lock_guard lock(mutex_);
    return virtual_ ? lastReading_ : wall_->now() + offset_;
}

Clock::Duration LoopClock::readingLocked() const {
    if (!virtual_) return wall_->now() + offset_;
    Duration spent = std::max(wall_->now() - workWall_, Duration(0));
    // With work begun at 10 s and 3 ms of wall time spent, the reading is 10.003 s; the maximum
    // keeps it from falling behind an earlier one.
    return std::max(workVirtual_ + spent, virtualNowLocked());
}

Clock::Duration LoopClock::read() {
    std::lock_guard lock(mutex_);
    Duration reading = readingLocked();
    if (virtual_) lastReading_ = reading;
    return reading;
}


void LoopClock::beginWork() {
    std::lock_guard lock(mutex_);
    if (!virtual_) return;
    // Starts from the last reading if that is ahead of the loop's time, so new work does not see
    // time step back.
    workVirtual_ = virtualNowLocked();
    workWall_ = wall_->now();
}

bool LoopClock::followsRealTime() const {
    std::lock_guard lock(mutex_);
    return !virtual_ && wall_->followsRealTime();
}

void LoopClock::setVirtual(bool on) {
    std::lock_guard lock(mutex_);
    if (on == virtual_) return;
    Duration wall = wall_->now();
    if (on) {
        virtualNow_ = wall + offset_;
        lastReading_ = virtualNow_;
        workVirtual_ = virtualNow_;
        workWall_ = wall;
    } else {
        // If virtual time stands at 50 s and the wall at 20 s, the offset becomes 30 s and the
        // clock runs on from 50 s.
        offset_ = virtualNowLocked() - wall;
    }
    virtual_ = on;
}

bool LoopClock::isVirtual() const {
    std::lock_guard lock(mutex_);
    return virtual_;
}

void LoopClock::advanceTo(Duration time) {
    std::lock_guard lock(mutex_);
    FAIL_IF(!virtual_, , "only a virtual clock is moved by hand");
    virtualNow_ = std::max(virtualNow_, time);
}

} // namespace platform
