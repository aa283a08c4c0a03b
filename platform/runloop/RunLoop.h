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
// Time: the loop runs on its own clock (clock()), which follows the injected
// wall clock; with a ManualClock nothing sleeps in real time: runOnce() does
// what is due at the clock's current time and returns. In fast mode the loop
// clock is virtual: a turn does not wait for the next frame or timer but moves
// the clock to it, so a frame comes every turn and time advances one frame
// interval per frame, whatever the frames cost. The real-time hold is a count
// raised by code that waits on the outside world (a decode, a transfer):
// while it is non-zero, virtual time advances no faster than the wall clock
// from the moment the hold was raised, so a time-out keeps its real meaning.
// Code that reads the time inside a turn or a frame reads the loop clock's
// read(): in fast mode the work's virtual time plus the wall time spent in it
// so far, so a loop waiting for time to pass ends; a frame that reads past
// its interval pushes the next turn's time to that reading, as a long frame
// delays the next in a real-time run.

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

    // The loop's clock: what timers, frames and their timestamps run on.
    const Clock& clock() const { return *loopClock_; }
    std::shared_ptr<const Clock> sharedClock() const { return loopClock_; }
    // The same clock, for readings from inside the loop's work (LoopClock::read).
    std::shared_ptr<LoopClock> sharedLoopClock() const { return loopClock_; }
    // The injected clock the loop waits on.
    const Clock& wallClock() const { return *clock_; }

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
    // during a stall are skipped, as a display link does.
    bool startFrameTimer(int framesPerSecond, FrameCallback callback);
    void stopFrameTimer();
    // Takes effect from the last frame: the next one comes one new period after it.
    bool setPreferredFramesPerSecond(int framesPerSecond);
    // Fast mode: virtual time, one frame per turn (see the top of this file).
    // A loop setting: it outlives stopping and starting the frame timer.
    void setFastFrames(bool fast);
    bool fastFrames() const { return loopClock_->isVirtual(); }
    // Fast mode: moves the loop's time on to the latest reading now, as the
    // next turn would, so a frame timer started next counts from what the
    // work has read rather than from the start of the turn (the hold applies).
    void catchUpWithReading();

    // The real-time hold (see the top of this file); RealTimeHold below keeps
    // one raised for its lifetime. Lowering more often than raising is refused.
    void raiseRealTimeHold();
    void lowerRealTimeHold();
    int realTimeHoldCount() const;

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
        Duration anchor{0};     // frame deadlines are anchor + n periods
        int64_t nextIndex = 1;
        Duration lastFrame{0};
    };

    TimerId addTimer(Duration delay, Duration interval, Task task);
    Duration frameDeadline(int64_t index) const; // lock held
    void reanchorFrames(); // lock held
    // The loop time of the next frame or timer, or kForever. Lock held.
    Duration nextDeadline() const;
    // The wall time to wait before the loop can go on: what is due, and in
    // fast mode what the hold lets virtual time reach. Lock held.
    Duration timeUntilWork() const;
    // Fast mode: where virtual time goes next: the next deadline, or the
    // last reading when that is later (kForever: nowhere). Lock held.
    Duration virtualTarget() const;
    // Fast mode: moves virtual time to its target when the hold allows it.
    void advanceVirtualTime();
    void changed(); // lock held: wakes a waiting turn

    int runPosted();
    int runTimers(Duration now);
    int runFrame(Duration now);

    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<LoopClock> loopClock_;
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    uint64_t changeCount_ = 0;
    bool stopRequested_ = false;
    std::deque<Task> posted_;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimerId_ = 1;
    bool frameTimerOn_ = false;
    FrameTimer frames_;
    int holdCount_ = 0;
    Duration holdWallStart_{0}; // the wall and loop times when the hold was raised
    Duration holdLoopStart_{0};
};

// Keeps the loop's real-time hold raised from construction to release() or
// destruction. One thread at a time.
class RealTimeHold {
public:
    explicit RealTimeHold(RunLoop& loop = RunLoop::main());
    ~RealTimeHold() { release(); }
    RealTimeHold(const RealTimeHold&) = delete;
    RealTimeHold& operator=(const RealTimeHold&) = delete;
    void release();

private:
    RunLoop* loop_;
};

} // namespace platform
