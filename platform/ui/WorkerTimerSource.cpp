/*
 * Runs a handler on a detached thread at times worked out from a Clock. The source and its thread
 * share one State, so the thread can finish after the source is gone. Settings are frozen once
 * resume() marks the state started, which lets the thread read them without the mutex.
 */
#include "platform/ui/WorkerTimerSource.h"

#include "engine/foundation/StartThread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::ui {

struct WorkerTimerSource::State {
    std::shared_ptr<const Clock> clock;
    std::mutex mutex;
    std::condition_variable wakeup;
    bool cancelled = false;
    bool started = false;
    double start = 0, interval = 0;
    std::function<void()> handler;
};

WorkerTimerSource::WorkerTimerSource(std::shared_ptr<const Clock> clock) : state_(std::make_shared<State>()) {
    state_->clock = clock ? std::move(clock) : std::make_shared<SteadyClock>();
}

// Does not wait for a handler that is already running, so what the handler uses may be needed
// after the source is gone.
WorkerTimerSource::~WorkerTimerSource() { cancel(); }

void WorkerTimerSource::setTimer(double start, double interval) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->started) return;
    state_->start = std::max(0.0, start);
    state_->interval = std::max(0.0, interval);
}

void WorkerTimerSource::setHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->started) state_->handler = std::move(handler);
}

bool WorkerTimerSource::resume() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // A second call on a started source returns true and starts no other thread; one cancelled
        // before it started returns false.
        if (state_->started || state_->cancelled) return state_->started;
        state_->started = true;
    }
    const bool started = engine::startDetachedThread("a worker timer", [state = state_] {
        const Clock& clock = *state->clock;
        const Clock::Duration origin = clock.now();
        for (uint64_t tick = 0;; ++tick) {
            // Counted from the origin, not from the last tick, so delays do not add up: start 1
            // and interval 0.5 give 1, 1.5 and 2 seconds.
            Clock::Duration due = origin + Clock::fromSeconds(state->start + double(tick) * state->interval);
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                for (Clock::Duration now = clock.now(); !state->cancelled && now < due; now = clock.now()) {
                    // A clock that does not move by itself is looked at again soon.
                    auto wait = clock.followsRealTime() ? std::chrono::duration_cast<std::chrono::nanoseconds>(due - now)
                                                        : std::chrono::nanoseconds(std::chrono::milliseconds(1));
                    state->wakeup.wait_for(lock, wait);
                }
                if (state->cancelled) return;
            }
            // Called with the mutex released, so the handler can call cancel() without deadlock.
            if (state->handler) state->handler();
            if (state->interval <= 0) return;
        }
    });
    if (!started) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->started = false;
    }
    return started;
}

void WorkerTimerSource::cancel() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Set under the mutex, so it cannot fall between the thread's check and its wait, where
        // the wake-up would be missed.
        state_->cancelled = true;
    }
    state_->wakeup.notify_all();
}

bool WorkerTimerSource::isCancelled() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->cancelled;
}

} // namespace platform::ui
