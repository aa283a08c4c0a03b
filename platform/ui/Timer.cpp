/*
 * Runs timers as delayed tasks on the main loop. arm() posts a task for the fire date, the task
 * calls fired(), and fired() either arms the next period or retires the timer before it runs the
 * callback. Two static sets own the scheduled timers and resumed sources, so they live on when
 * callers keep no reference; the posted tasks hold only weak ones. TimerSource is built on Timer
 * and routes each tick to the main thread or a worker.
 */
#include "platform/ui/Timer.h"

#include "engine/foundation/Log.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerQueue.h"
#include "platform/ui/MainQueue.h"

#include <algorithm>
#include <set>

namespace platform::ui {

namespace {

constexpr double kDistantFuture = 1e18;

// The loop holds scheduled timers, as a run loop does.
std::set<std::shared_ptr<Timer>>& liveTimers() {
    static std::set<std::shared_ptr<Timer>> timers;
    return timers;
}

std::set<std::shared_ptr<TimerSource>>& liveSources() {
    static std::set<std::shared_ptr<TimerSource>> sources;
    return sources;
}

} // namespace

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback callback, std::any userInfo) {
    auto timer = std::make_shared<Timer>(std::max(0.0, interval), repeats, std::move(callback), std::move(userInfo));
    timer->fireDate_ = mainLoopNow() + timer->interval_;
    liveTimers().insert(timer);
    timer->arm();
    return timer;
}

Timer::Timer(double interval, bool repeats, Callback callback, std::any userInfo)
    : interval_(interval), repeats_(repeats), callback_(std::move(callback)), userInfo_(std::move(userInfo)) {}

Timer::~Timer() = default;

double Timer::distantFuture() { return kDistantFuture; }

size_t Timer::liveCount() { return liveTimers().size(); }

void Timer::invalidateAll() {
    // Works on copies, because cancel() and invalidate() erase from the live sets during the
    // loops.
    auto sources = liveSources();
    for (auto& source : sources) source->cancel();
    auto timers = liveTimers();
    for (auto& timer : timers) timer->invalidate();
}

void Timer::arm() {
    disarm();
    // A fire date at or beyond the distant future posts nothing, which is how a timer is paused
    // while it stays valid.
    if (!valid_ || fireDate_ >= kDistantFuture) return;
    std::weak_ptr<Timer> self = weak_from_this();
    armedGeneration_ = mainLoopGeneration();
    armed_ = mainLoop().postDelayed(std::max(0.0, fireDate_ - mainLoopNow()), [self] {
        if (auto timer = self.lock()) {
            // This task's id is spent, so it is cleared before fired() can reach disarm() through
            // arm().
            timer->armed_ = 0;
            timer->fired();
        }
    });
}

void Timer::disarm() {
    // An id means something only to the loop generation that issued it; one from an earlier
    // generation is just forgotten.
    if (armed_ && armedGeneration_ == mainLoopGeneration()) mainLoop().invalidateTimer(armed_);
    armed_ = 0;
}

void Timer::fired() {
    if (!valid_) return;
    auto keep = shared_from_this();
    // The next period is armed before the callback, so an invalidate() or setFireDate() made
    // inside it has the last word. A repeating timer with interval 0 is treated as one-shot.
    if (repeats_ && interval_ > 0) {
        double now = mainLoopNow();
        fireDate_ += interval_;
        // With interval 1 and fire date 10, firing at 10.2 gives 11, but firing at 13.5 gives
        // 14.5.
        if (fireDate_ <= now) fireDate_ = now + interval_; // missed periods are skipped
        arm();
    } else {
        valid_ = false;
        liveTimers().erase(keep);
    }
    if (callback_) callback_(*this);
}

void Timer::setFireDate(double seconds) {
    if (!valid_) return;
    fireDate_ = seconds;
    arm();
}

void Timer::fire() {
    if (!valid_) return;
    auto keep = shared_from_this();
    if (!repeats_) {
        // Invalidated first, so the callback sees isValid() false and a nested fire() does
        // nothing.
        invalidate();
        if (callback_) callback_(*this);
        return;
    }
    if (callback_) callback_(*this);
}

void Timer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    disarm();
    auto keep = shared_from_this(); // the set may hold the last reference
    liveTimers().erase(keep);
}

std::shared_ptr<TimerSource> TimerSource::create(Queue queue) { return std::make_shared<TimerSource>(queue); }

void TimerSource::setTimer(double start, double interval, double) {
    start_ = std::max(0.0, start);
    interval_ = std::max(0.0, interval);
}

void TimerSource::resume() {
    FAIL_IF(cancelled_, , "the timer source was cancelled");
    if (timer_) return;
    liveSources().insert(shared_from_this());
    std::weak_ptr<TimerSource> self = weak_from_this();
    timer_ = Timer::scheduled(start_, interval_ > 0, [self](Timer&) {
        if (auto source = self.lock()) source->tick();
    });
    // The first tick comes after `start`, then every `interval`.
    if (interval_ > 0 && start_ != interval_) {
        auto timer = timer_;
        timer_ = Timer::scheduled(start_, false, [self](Timer&) {
            auto source = self.lock();
            if (!source || source->cancelled_) return;
            source->timer_ = Timer::scheduled(source->interval_, true, [self](Timer&) {
                if (auto s = self.lock()) s->tick();
            });
            // Ticks after timer_ holds the repeating timer, so a handler that calls cancel() stops
            // that one too.
            source->tick();
        });
        timer->invalidate();
    }
}

void TimerSource::tick() {
    if (cancelled_ || !handler_) return;
    if (queue_ == Queue::Main) {
        handler_();
        return;
    }
    WorkerQueue::global().post(handler_);
}

void TimerSource::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    if (timer_) timer_->invalidate();
    timer_.reset();
    // The set may hold the last reference, so the source is kept alive until this method returns.
    auto keep = shared_from_this();
    liveSources().erase(keep);
}

} // namespace platform::ui
