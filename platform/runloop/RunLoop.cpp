#include "platform/runloop/RunLoop.h"

#include "engine/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {
constexpr platform::Clock::Duration kForever = platform::Clock::Duration::max();
// run() waits at most this long per turn; it only bounds a single wait.
constexpr double kRunTurnSeconds = 3600;
} // namespace

RunLoop::RunLoop(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {
    if (!clock_) clock_ = std::make_shared<SteadyClock>();
    loopClock_ = std::make_shared<LoopClock>(clock_);
}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    // Never destroyed: other threads may still post to it while the process exits.
    static RunLoop* loop = new RunLoop();
    return *loop;
}

void RunLoop::post(Task task) {
    FAIL_IF(!task, , "empty task");
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
    changed();
}

RunLoop::TimerId RunLoop::postDelayed(double delaySeconds, Task task) {
    return addTimer(Clock::fromSeconds(delaySeconds), Duration(0), std::move(task));
}

RunLoop::TimerId RunLoop::scheduleTimer(double intervalSeconds, Task task) {
    // A zero interval would fire on every turn and keep the loop from sleeping.
    Duration interval = Clock::fromSeconds(intervalSeconds);
    FAIL_IF(interval.count() <= 0, 0, "bad timer interval %g", intervalSeconds);
    return addTimer(interval, interval, std::move(task));
}

RunLoop::TimerId RunLoop::addTimer(Duration delay, Duration interval, Task task) {
    FAIL_IF(!task, 0, "empty task");
    Duration deadline = loopClock_->now() + delay;
    std::lock_guard lock(mutex_);
    TimerId id = nextTimerId_++;
    timers_.emplace(id, Timer{deadline, interval, std::make_shared<Task>(std::move(task))});
    changed();
    return id;
}

void RunLoop::invalidateTimer(TimerId id) {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

bool RunLoop::startFrameTimer(int framesPerSecond, FrameCallback callback) {
    FAIL_IF(framesPerSecond <= 0, false, "bad frame rate %d", framesPerSecond);
    FAIL_IF(!callback, false, "empty frame callback");
    Duration now = loopClock_->now();
    std::lock_guard lock(mutex_);
    frames_ = FrameTimer{};
    frames_.callback = std::make_shared<FrameCallback>(std::move(callback));
    frames_.framesPerSecond = framesPerSecond;
    frames_.lastFrame = now;
    reanchorFrames();
    frameTimerOn_ = true;
    changed();
    return true;
}

void RunLoop::stopFrameTimer() {
    std::lock_guard lock(mutex_);
    frameTimerOn_ = false;
    frames_.callback.reset();
}

bool RunLoop::setPreferredFramesPerSecond(int framesPerSecond) {
    FAIL_IF(framesPerSecond <= 0, false, "bad frame rate %d", framesPerSecond);
    std::lock_guard lock(mutex_);
    frames_.framesPerSecond = framesPerSecond;
    reanchorFrames();
    changed();
    return true;
}

void RunLoop::setFastFrames(bool fast) {
    std::lock_guard lock(mutex_);
    loopClock_->setVirtual(fast);
    reanchorFrames();
    changed();
}

void RunLoop::raiseRealTimeHold() {
    std::lock_guard lock(mutex_);
    if (holdCount_++ == 0) {
        holdWallStart_ = clock_->now();
        holdLoopStart_ = loopClock_->now();
    }
}

void RunLoop::lowerRealTimeHold() {
    std::lock_guard lock(mutex_);
    FAIL_IF(holdCount_ <= 0, , "the real-time hold is not raised");
    if (--holdCount_ == 0) changed();
}

int RunLoop::realTimeHoldCount() const {
    std::lock_guard lock(mutex_);
    return holdCount_;
}

RealTimeHold::RealTimeHold(RunLoop& loop) : loop_(&loop) { loop.raiseRealTimeHold(); }

void RealTimeHold::release() {
    if (!loop_) return;
    loop_->lowerRealTimeHold();
    loop_ = nullptr;
}

RunLoop::Duration RunLoop::frameDeadline(int64_t index) const {
    // From the anchor rather than by adding periods, so rounding never builds up:
    // at 60 fps the 60th frame is exactly one second after the anchor.
    return frames_.anchor + Duration(std::llround(double(index) * 1e9 / frames_.framesPerSecond));
}

void RunLoop::reanchorFrames() {
    frames_.anchor = frames_.lastFrame;
    frames_.nextIndex = 1;
}

void RunLoop::changed() {
    ++changeCount_;
    wakeup_.notify_all();
}

RunLoop::Duration RunLoop::nextDeadline() const {
    Duration next = frameTimerOn_ ? frameDeadline(frames_.nextIndex) : kForever;
    for (const auto& [id, timer] : timers_) next = std::min(next, timer.deadline);
    return next;
}

RunLoop::Duration RunLoop::timeUntilWork() const {
    if (!posted_.empty() || stopRequested_) return Duration(0);
    Duration now = loopClock_->now();
    if (!loopClock_->isVirtual()) {
        Duration next = nextDeadline();
        if (next == kForever) return kForever;
        return next <= now ? Duration(0) : next - now; // the loop clock runs at the wall clock's rate
    }
    Duration target = virtualTarget();
    if (target == kForever) return kForever;
    if (target <= now || holdCount_ == 0) return Duration(0);
    // Held: virtual time may reach the target once as much wall time has passed.
    Duration allowedAt = holdWallStart_ + (target - holdLoopStart_);
    return std::max(allowedAt - clock_->now(), Duration(0));
}

RunLoop::Duration RunLoop::virtualTarget() const {
    // A reading made in the last work may be past the next deadline (a long
    // frame): what is due then runs at that reading.
    Duration next = nextDeadline();
    Duration reading = loopClock_->lastReading();
    if (next == kForever) return reading > loopClock_->now() ? reading : kForever;
    return std::max(next, reading);
}

void RunLoop::advanceVirtualTime() {
    std::lock_guard lock(mutex_);
    if (!loopClock_->isVirtual()) return;
    Duration target = virtualTarget();
    if (target == kForever || target <= loopClock_->now()) return;
    if (holdCount_ > 0 && target - holdLoopStart_ > clock_->now() - holdWallStart_) return;
    loopClock_->advanceTo(target);
    loopClock_->beginWork();
}

void RunLoop::catchUpWithReading() {
    std::lock_guard lock(mutex_);
    if (!loopClock_->isVirtual()) return;
    Duration reading = loopClock_->lastReading();
    if (reading <= loopClock_->now()) return;
    if (holdCount_ > 0 && reading - holdLoopStart_ > clock_->now() - holdWallStart_) return;
    loopClock_->advanceTo(reading);
}

int RunLoop::runOnce(double maxWaitSeconds) {
    if (clock_->followsRealTime()) {
        std::unique_lock lock(mutex_);
        Duration wait = std::min(Clock::fromSeconds(maxWaitSeconds), timeUntilWork());
        if (wait.count() > 0) {
            uint64_t seen = changeCount_;
            wakeup_.wait_for(lock, wait, [&] { return changeCount_ != seen || stopRequested_; });
        }
    }
    loopClock_->beginWork();
    int ran = runPosted();
    advanceVirtualTime();
    Duration now = loopClock_->now();
    ran += runTimers(now);
    ran += runFrame(now);
    return ran;
}

int RunLoop::runPosted() {
    std::deque<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(posted_);
    }
    // Tasks posted by these tasks wait for the next turn, so a task that posts
    // itself cannot starve timers and frames.
    for (Task& task : tasks) task();
    return int(tasks.size());
}

int RunLoop::runTimers(Duration now) {
    std::vector<std::pair<Duration, TimerId>> due;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, timer] : timers_)
            if (timer.deadline <= now) due.emplace_back(timer.deadline, id);
    }
    std::sort(due.begin(), due.end());
    int ran = 0;
    for (const auto& [deadline, id] : due) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard lock(mutex_);
            auto it = timers_.find(id);
            if (it == timers_.end()) continue; // invalidated by an earlier callback
            Timer& timer = it->second;
            task = timer.task;
            if (timer.interval.count() == 0) {
                timers_.erase(it);
            } else {
                int64_t periods = (now - timer.deadline) / timer.interval + 1;
                timer.deadline += timer.interval * periods;
            }
        }
        // Rescheduled or removed before the call, so the callback may invalidate
        // its own timer; the shared copy keeps the callable alive meanwhile.
        (*task)();
        ++ran;
    }
    return ran;
}

int RunLoop::runFrame(Duration now) {
    std::shared_ptr<FrameCallback> callback;
    {
        std::lock_guard lock(mutex_);
        if (!frameTimerOn_) return 0;
        if (frameDeadline(frames_.nextIndex) > now) return 0;
        frames_.lastFrame = now;
        int64_t index = int64_t(double((now - frames_.anchor).count()) * frames_.framesPerSecond / 1e9);
        index = std::max<int64_t>(index, 1);
        while (index > 1 && frameDeadline(index - 1) > now) --index;
        while (frameDeadline(index) <= now) ++index;
        frames_.nextIndex = index;
        callback = frames_.callback;
    }
    loopClock_->beginWork();
    (*callback)(Clock::toSeconds(now));
    return 1;
}

void RunLoop::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopRequested_) {
                stopRequested_ = false;
                return;
            }
        }
        runOnce(kRunTurnSeconds);
        // A manual clock only moves when another thread advances it.
        if (!clock_->followsRealTime()) std::this_thread::yield();
    }
}

void RunLoop::stop() {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    changed();
}

} // namespace platform
