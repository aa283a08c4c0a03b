#include "speed-overlay/VirtualClock.h"

#include "speed-overlay/AccTool.h"

#include <sched.h>
#include <unistd.h>

namespace speed_overlay {

namespace {

constinit VirtualClock theClock(nullptr);
constinit std::atomic<int> logDescriptor{STDOUT_FILENO};
constexpr char kReadLine[] = "***** new_gettimeofday *****\n";
constexpr uint64_t kLatestVirtualTime = uint64_t(INT64_MAX); // µs

} // namespace

void VirtualClock::lock() {
    for (int spins = 0; lock_.exchange(true, std::memory_order_acquire); ++spins) {
        if (spins > 64) sched_yield();
    }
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

    // The platform read happens under the lock, so the readings are ordered
    // and a decrease can only be the clock set back.
    lock();
    int result = platform(tv, tz);
    if (result != 0) {
        unlock();
        return result;
    }
    uint64_t now = uint64_t(int64_t(tv->tv_sec) * 1000000 + int64_t(tv->tv_usec));
    if (lastReal_ == 0) {
        lastReal_ = now;
        virtual_ = now;
        unlock();
        return result;
    }
    if (now > lastReal_) {
        float elapsed = float(now - lastReal_);
        float advance = settings.rate() * elapsed;
        // Truncation toward zero; a negative rate (or NaN) adds nothing. A
        // huge one stops at the largest time a reader can turn into 64-bit
        // microseconds: wrapping would send the clock back or negative.
        if (advance > 0 && virtual_ < kLatestVirtualTime) {
            uint64_t room = kLatestVirtualTime - virtual_;
            virtual_ = advance >= float(room) ? kLatestVirtualTime : virtual_ + uint64_t(advance);
        }
    }
    lastReal_ = now;
    uint64_t shown = virtual_;
    unlock();
    tv->tv_sec = time_t(shown / 1000000);
    tv->tv_usec = suseconds_t(shown % 1000000);
    return result;
}

uint64_t VirtualClock::lastRealTime() const {
    const_cast<VirtualClock*>(this)->lock();
    uint64_t value = lastReal_;
    const_cast<VirtualClock*>(this)->unlock();
    return value;
}

uint64_t VirtualClock::virtualTime() const {
    const_cast<VirtualClock*>(this)->lock();
    uint64_t value = virtual_;
    const_cast<VirtualClock*>(this)->unlock();
    return value;
}

VirtualClock& processClock() { return theClock; }

int new_gettimeofday(struct timeval* tv, void* tz) { return theClock.read(tv, tz); }

void setClockLogDescriptor(int fd) { logDescriptor.store(fd, std::memory_order_relaxed); }
int clockLogDescriptor() { return logDescriptor.load(std::memory_order_relaxed); }

} // namespace speed_overlay
