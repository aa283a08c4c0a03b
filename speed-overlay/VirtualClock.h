#pragma once
// The wall clock the process sees: real time while rating is off, and while
// it is on a virtual time that runs `AccTool::rate()` times as fast.
//
// - Flag off: the platform's answer, with one relaxed atomic load added.
// - While rating, the pair (last real time, virtual time) is one 16-byte
//   word changed by compare-and-swap (cmpxchg16b): a reader never waits, so
//   a signal handler that reads the clock on a thread it interrupted inside
//   a read, and a child forked while another thread reads, read as any
//   thread does. A reader whose swap fails (another read came between) reads
//   the platform again and retries, so a pair is never torn, a real time
//   older than the stored one is never stored, and virtual time never goes
//   back; a real time earlier than the last one (the clock set back) counts
//   as no time.
// - Virtual time stops at INT64_MAX microseconds (292,277 years after
//   1970), however high the rate: past it, readers that form 64-bit
//   microseconds would see a negative time, and the counter would wrap.
// - A call without a time record is passed straight through.
// - Switching off gives real time again; the first call after switching on
//   adds rate x everything since the last rated call.
//
// Each rated read writes "***** new_gettimeofday *****" with one write(2)
// of the fixed text to the log descriptor (no formatting, clock or lock), so
// a reader inside any library can neither recurse nor deadlock. Nothing on
// the path takes a lock: it is async-signal-safe.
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

    // The pair, read and written whole.
    struct alignas(16) Counters {
        uint64_t lastReal = 0;
        uint64_t virtualTime = 0;
    };

private:
    Counters load() const;
    // Stores `desired` when the word still holds `expected`; else false with
    // `expected` set to what it holds.
    bool compareExchange(Counters& expected, Counters desired);

    std::atomic<GettimeofdayFunction> platform_;
    Counters counters_;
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
