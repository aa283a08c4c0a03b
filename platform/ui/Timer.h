#pragma once
// Timers on the view layer's main loop (MainQueue.h), as the SDK screens use
// them: a repeating or one-shot timer with a fire date that can be moved
// (to the distant future to pause it, to now or later to resume it), user
// information, and invalidation; and timer sources that hand each tick to
// the main queue or to a worker queue.
//
// A scheduled timer is held by the loop until it is invalidated (a one-shot
// timer invalidates itself after firing); callers keep it weakly or strongly
// as they like. A repeating timer fires at fire date, fire date + interval,
// ... ; after a stall it fires once and goes on from the present.
//
// Threads: main thread only, except a worker-queue source's handler, which
// runs on a worker.

#include <any>
#include <functional>
#include <memory>

namespace platform::ui {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer& timer)>;

    // Fires first `interval` seconds from now.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback callback,
                                            std::any userInfo = {});
    // A fire date that never comes.
    static double distantFuture();

    ~Timer();
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    bool isValid() const { return valid_; }
    const std::any& userInfo() const { return userInfo_; }
    // In main-loop clock seconds (mainLoopNow()).
    double fireDate() const { return fireDate_; }
    void setFireDate(double seconds);
    // Runs the callback now (a one-shot timer is then invalidated); the
    // schedule does not change.
    void fire();
    void invalidate();

    // Timers that are valid now (tests).
    static size_t liveCount();
    // Invalidates every timer and cancels every source (tests, between cases).
    static void invalidateAll();

    Timer(double interval, bool repeats, Callback callback, std::any userInfo);

private:
    void arm();
    void disarm();
    void fired();

    double interval_;
    bool repeats_;
    Callback callback_;
    std::any userInfo_;
    double fireDate_ = 0;
    bool valid_ = true;
    uint64_t armed_ = 0;         // the loop's timer id, 0: none
    uint64_t armedGeneration_ = 0;
};

// A timer that hands its ticks to a queue: the main queue, or a worker
// (WorkerQueue::global()). The ticks are timed by the main loop's clock.
class TimerSource : public std::enable_shared_from_this<TimerSource> {
public:
    enum class Queue { Main, Worker };
    static std::shared_ptr<TimerSource> create(Queue queue);

    // The first tick `start` seconds after resume(), then one every
    // `interval` (0: once). The leeway is accepted and not used: ticks come
    // on time.
    void setTimer(double start, double interval, double leeway = 0);
    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    void resume();
    void cancel();
    bool isCancelled() const { return cancelled_; }

    explicit TimerSource(Queue queue) : queue_(queue) {}

private:
    void tick();

    Queue queue_;
    double start_ = 0, interval_ = 0;
    std::function<void()> handler_;
    std::shared_ptr<Timer> timer_;
    bool cancelled_ = false;
};

} // namespace platform::ui
