#pragma once
// Time on the view layer's main loop: the loop itself (RunLoop::main(), or
// the one a test driver installs), work posted to it now or after a delay,
// and delayed calls that can be cancelled per target. Everything runs on the
// loop's clock (monotonic; virtual in a --fast run), never the wall clock.
//
// Threads: async() from any thread; the rest on the main thread.

#include <cstdint>
#include <functional>

namespace platform {
class RunLoop;
}

namespace platform::ui {

// The loop that timers, delayed calls and `after` use.
RunLoop& mainLoop();
// Null: back to RunLoop::main(). Timers of the previous loop are forgotten
// without touching it (it may be gone).
void setMainLoop(RunLoop* loop);
// Counts setMainLoop calls, so that a timer knows its loop is still the one.
uint64_t mainLoopGeneration();
// The loop clock's time in seconds.
double mainLoopNow();

class MainQueue {
public:
    // On the next turn of the main loop (any thread).
    static void async(std::function<void()> task);
    // `seconds` from now on the main loop's clock; negative is now.
    static void after(double seconds, std::function<void()> task);
};

// Calls that a target schedules and may cancel before they run, all at once
// (as performing after a delay and cancelling previous requests do). The
// target is only a key: it is never dereferenced.
class DelayedCalls {
public:
    static void perform(const void* target, double delay, std::function<void()> call);
    static void cancel(const void* target);
    static size_t pendingCount(const void* target);
};

} // namespace platform::ui
