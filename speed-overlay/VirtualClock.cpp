#include "speed-overlay/VirtualClock.h"

#include "speed-overlay/AccTool.h"

#include <unistd.h>

namespace speed_overlay {

namespace {

constinit VirtualClock theClock(nullptr);
constinit std::atomic<int> logDescriptor{STDOUT_FILENO};
constexpr char kReadLine[] = "***** new_gettimeofday *****\n";
constexpr uint64_t kLatestVirtualTime = uint64_t(INT64_MAX); // µs

} // namespace

#if !defined(__x86_64__)
#error "the clock's pair is swapped with cmpxchg16b"
#endif

bool VirtualClock::compareExchange(Counters& expected, Counters desired) {
    bool swapped;
    __asm__ __volatile__("lock cmpxchg16b %1"
                         : "=@ccz"(swapped), "+m"(counters_), "+a"(expected.lastReal), "+d"(expected.virtualTime)
                         : "b"(desired.lastReal), "c"(desired.virtualTime)
                         : "memory");
    return swapped;
}

VirtualClock::Counters VirtualClock::load() const {
    // A swap of {0, 0} for itself: it reads the word whole and changes
    // nothing (a word of {0, 0} is written back as it was).
    Counters seen;
    const_cast<VirtualClock*>(this)->compareExchange(seen, seen);
    return seen;
}

int VirtualClock::read(struct timeval* tv, void* tz) {
    GettimeofdayFunction platform = platform_.load(std::memory_order_acquire);
    AccTool& settings = AccTool::share();
    if (!settings.do_rating() || !tv) return platform(tv, tz);

    int fd = logDescriptor.load(std::memory_order_relaxed);
    if (fd >= 0) {
        ssize_t ignored = write(fd, kReadLine, sizeof(kReadLine) - 1);
        (void)ignored;
    }

    // The platform is read after the pair it advances: a failed swap means
    // another read came between, and this one reads the platform again, so
    // the stored real times keep the order of the readings and a decrease
    // can only be the clock set back.
    Counters seen = load();
    for (;;) {
        const int result = platform(tv, tz);
        if (result != 0) return result;
        const uint64_t now = uint64_t(int64_t(tv->tv_sec) * 1000000 + int64_t(tv->tv_usec));
        Counters next{now, now};
        if (seen.lastReal != 0) {
            next.virtualTime = seen.virtualTime;
            if (now > seen.lastReal) {
                float elapsed = float(now - seen.lastReal);
                float advance = settings.rate() * elapsed;
                // Truncation toward zero; a negative rate (or NaN) adds
                // nothing. A huge one stops at the largest time a reader can
                // turn into 64-bit microseconds: wrapping would send the
                // clock back or negative.
                if (advance > 0 && seen.virtualTime < kLatestVirtualTime) {
                    uint64_t room = kLatestVirtualTime - seen.virtualTime;
                    next.virtualTime =
                        advance >= float(room) ? kLatestVirtualTime : seen.virtualTime + uint64_t(advance);
                }
            }
        }
        if (!compareExchange(seen, next)) continue;
        // The first rated read seeds the pair and keeps the real time.
        if (seen.lastReal == 0) return result;
        tv->tv_sec = time_t(next.virtualTime / 1000000);
        tv->tv_usec = suseconds_t(next.virtualTime % 1000000);
        return result;
    }
}

uint64_t VirtualClock::lastRealTime() const { return load().lastReal; }

uint64_t VirtualClock::virtualTime() const { return load().virtualTime; }

VirtualClock& processClock() { return theClock; }

int new_gettimeofday(struct timeval* tv, void* tz) { return theClock.read(tv, tz); }

void setClockLogDescriptor(int fd) { logDescriptor.store(fd, std::memory_order_relaxed); }
int clockLogDescriptor() { return logDescriptor.load(std::memory_order_relaxed); }

} // namespace speed_overlay
