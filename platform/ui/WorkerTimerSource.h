#pragma once
// A timer source whose ticks run off the main thread, timed by a Clock of
// the caller's choice (SteadyClock by default; a ManualClock in tests), so
// that neither the main loop's virtual time nor a change of the wall clock
// moves it. The first tick comes `start` seconds after resume(), then one
// every `interval` (0: once); a tick that is late runs as soon as it can,
// and the ticks are never run at the same time or out of order. Its own
// thread waits and runs the handler; cancel() (from any thread, the handler
// included) stops it before the next tick.
//
// Ownership: the thread holds only the shared state, so dropping the source
// cancels it. Threads: any; the handler runs on the source's thread.

#include "platform/runloop/Clock.h"

#include <functional>
#include <memory>

namespace platform::ui {

class WorkerTimerSource {
public:
    explicit WorkerTimerSource(std::shared_ptr<const Clock> clock = nullptr);
    ~WorkerTimerSource();
    WorkerTimerSource(const WorkerTimerSource&) = delete;
    WorkerTimerSource& operator=(const WorkerTimerSource&) = delete;

    // Before resume(); later calls are ignored.
    void setTimer(double start, double interval);
    void setHandler(std::function<void()> handler);
    // False when the system refused the source's thread: nothing ticks, and
    // a later resume() tries again.
    bool resume();
    void cancel();
    bool isCancelled() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform::ui
