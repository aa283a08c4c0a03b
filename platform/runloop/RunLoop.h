#pragma once
// The main-thread loop: the main queue, delayed posts, repeating timers and the
// frame timer that stands in for the display link.
//
// Threads: run() and runOnce() are called by one thread, the loop thread (for
// RunLoop::main(), the process's main thread); every callback runs there.
// Everything else may be called from any thread. Callbacks run without the
// loop's lock held, so they may post, create or invalidate timers, change the
// frame rate or stop the loop. Invalidating a timer from another thread does
// not wait for a call of it that has already begun.
//
// Time comes from the injected Clock. With a ManualClock nothing sleeps in
// real time: runOnce() does what is due at the clock's current time and returns.

#include "platform/runloop/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

class RunLoop {
public:
    using Task = std::function<void()>;
    // Receives the loop clock's time in seconds at the start of the frame.
    using FrameCallback = std::function<void(double timestamp)>;
    using TimerId = uint64_t; // 0 is never a valid id

    explicit RunLoop(std::shared_ptr<const Clock> clock = std::make_shared<SteadyClock>());
    ~RunLoop(); // drops work not yet run
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The process's main loop on a steady clock. It lives until the process ends.
    static RunLoop& main();

    const Clock& clock() const { return *clock_; }

    // Main queue: tasks run in the order posted, on the next turn of the loop.
    void post(Task task);

    // One-shot timer; the id can invalidate it before it runs.
    TimerId postDelayed(double delaySeconds, Task task);
    // Repeating timer, first firing one interval from now. After a stall it
    // fires once and keeps its phase, skipping the periods it missed.
    TimerId scheduleTimer(double intervalSeconds, Task task);
    // Unknown and already-finished ids are ignored.
    void invalidateTimer(TimerId id);

    // One frame timer per loop, at framesPerSecond from now on. Frames missed
    // during a stall are skipped, as a display link does. In fast mode frames
    // run back to back, one per turn, without waiting.
    bool startFrameTimer(int framesPerSecond, FrameCallback callback);
    void stopFrameTimer();
    // Takes effect from the last frame: the next one comes one new period after it.
    bool setPreferredFramesPerSecond(int framesPerSecond);
    void setFastFrames(bool fast);

    // One turn: waits (real-time clocks only) up to maxWaitSeconds for work to
    // come due, a post, a change of timers or stop(); then runs the tasks
    // posted so far (not those they post), the timers due, and the frame if
    // due. Returns the number of callbacks run.
    int runOnce(double maxWaitSeconds = 0);

    // Turns until stop(). A stop() made while the loop is not running ends the
    // next run() at once, so a stop from another thread is never lost.
    void run();
    void stop();

private:
    using Duration = Clock::Duration;

    struct Timer {
        Duration deadline;
        Duration interval; // zero for one-shot
        std::shared_ptr<Task> task;
    };

    struct FrameTimer {
        std::shared_ptr<FrameCallback> callback;
        int framesPerSecond = 60;
        bool fast = false;
        Duration anchor{0};     // frame deadlines are anchor + n periods
        int64_t nextIndex = 1;
        Duration lastFrame{0};
    };

    TimerId addTimer(Duration delay, Duration interval, Task task);
    Duration frameDeadline(int64_t index) const; // lock held
    void reanchorFrames(); // lock held
    Duration timeUntilWork(Duration now) const; // lock held
    void changed(); // lock held: wakes a waiting turn

    int runPosted();
    int runTimers(Duration now);
    int runFrame(Duration now);

    std::shared_ptr<const Clock> clock_;
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    uint64_t changeCount_ = 0;
    bool stopRequested_ = false;
    std::deque<Task> posted_;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimerId_ = 1;
    bool frameTimerOn_ = false;
    FrameTimer frames_;
};

} // namespace platform
