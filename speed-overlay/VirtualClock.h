#pragma once
// The wall clock the process sees: real time while rating is off, and while
// it is on a virtual time that runs `AccTool::rate()` times as fast.
//
// - Flag off: the platform's answer, with one relaxed atomic load added.
// - While rating, the pair (last real time, virtual time) changes under a
//   small lock that also covers the platform read, so concurrent readers
//   never see a torn pair and virtual time never goes back; a real time
//   earlier than the last one (the clock set back) counts as no time.
// - Virtual time stops at INT64_MAX microseconds (292,277 years after
//   1970), however high the rate: past it, readers that form 64-bit
//   microseconds would see a negative time, and the counter would wrap.
// - A call without a time record is passed straight through.
// - Switching off gives real time again; the first call after switching on
//   adds rate x everything since the last rated call.
//
// Each rated read writes "***** new_gettimeofday *****" with one write(2)
// of the fixed text to the log descriptor (no formatting, clock or lock), so
// a reader inside any library can neither recurse nor deadlock.
//
// Threads: any thread.

#include <sys/time.h>

#include <atomic>
#include <cstdint>

namespace speed_overlay {

using GettimeofdayFunction = int (*)(struct timeval*, void*);

class VirtualClock {
public:
    constexpr explicit VirtualClock(GettimeofdayFunction platform) : platform_(platform) {}

    // The same contract as gettimeofday; always the platform's result.
    int read(struct timeval* tv, void* tz);

    void setPlatform(GettimeofdayFunction platform) { platform_.store(platform, std::memory_order_release); }
    GettimeofdayFunction platform() const { return platform_.load(std::memory_order_acquire); }

    // The counters, in microseconds (0: not seeded yet).
    uint64_t lastRealTime() const;
    uint64_t virtualTime() const;

private:
    void lock();
    void unlock() { lock_.store(false, std::memory_order_release); }

    std::atomic<GettimeofdayFunction> platform_;
    std::atomic<bool> lock_{false};
    uint64_t lastReal_ = 0;
    uint64_t virtual_ = 0;
};

// The process's clock, behind the rebound gettimeofday entries.
VirtualClock& processClock();

// The redirection target of every image's gettimeofday.
int new_gettimeofday(struct timeval* tv, void* tz);

// Where the per-read line goes: standard output unless set (the setting
// SPEED_OVERLAY_CLOCK_LOG, a file path, read at start-up); -1 for nowhere.
void setClockLogDescriptor(int fd);
int clockLogDescriptor();

} // namespace speed_overlay
