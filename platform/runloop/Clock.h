#pragma once
// Time for the run loop: a monotonic line in nanoseconds from the clock's own
// epoch. SteadyClock follows real time; ManualClock moves only when told, so
// tests decide what time it is. Both: any thread.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    virtual Duration now() const = 0;
    // False for clocks that do not move by themselves: waiting on them in real
    // time would gain nothing, so the run loop never sleeps for them.
    virtual bool followsRealTime() const = 0;

    double nowSeconds() const { return toSeconds(now()); }

    // Negative and NaN become 0; values are capped (about 31 years) so that
    // deadlines computed from them cannot overflow.
    static Duration fromSeconds(double seconds);
    static double toSeconds(Duration duration) { return double(duration.count()) * 1e-9; }
};

class SteadyClock final : public Clock {
public:
    Duration now() const override;
    bool followsRealTime() const override { return true; }
};

class ManualClock final : public Clock {
public:
    Duration now() const override { return Duration(nanoseconds_.load(std::memory_order_acquire)); }
    bool followsRealTime() const override { return false; }

    // Time never goes back: a negative step is refused.
    void advance(double seconds);
    void advance(Duration step);

private:
    std::atomic<int64_t> nanoseconds_{0};
};

// A run loop's own clock. It follows its wall clock, or, while virtual, stands
// still and moves only when the loop moves it (advanceTo): that is how fast
// frames make time, one frame interval per frame. Switching either way keeps
// the time it shows, so it never goes back.
//
// now() is the loop's time: what timers, frames and their timestamps run on.
// read() is what code reading the time inside the loop's work sees. While
// virtual, that is the time at which the current piece of work began
// (beginWork: a turn, a frame) plus the wall time spent in it so far, so a
// loop that waits for time to pass inside one frame ends; a reading is never
// behind an earlier one. The loop moves its time to at least the last
// reading (lastReading) before what comes next, so a frame that read past its
// interval pushes what follows to that reading.
class LoopClock final : public Clock {
public:
    explicit LoopClock(std::shared_ptr<const Clock> wall);

    Duration now() const override;
    bool followsRealTime() const override;

    Duration read();
    // While virtual: the latest reading (0 before any); else now().
    Duration lastReading() const;
    // While virtual: the work of the loop starts a new piece at now().
    void beginWork();

    const Clock& wall() const { return *wall_; }
    void setVirtual(bool on);
    bool isVirtual() const;
    // While virtual; a time before now() is ignored.
    void advanceTo(Duration time);

private:
    Duration virtualNowLocked() const;
    Duration readingLocked() const;

    std::shared_ptr<const Clock> wall_;
    mutable std::mutex mutex_;
    bool virtual_ = false;
    Duration offset_{0};      // added to the wall clock while following it
    Duration virtualNow_{0};  // the time the loop moved to while virtual
    Duration lastReading_{0}; // the latest read() while virtual
    Duration workVirtual_{0}; // the virtual and wall times at beginWork
    Duration workWall_{0};
};

} // namespace platform
