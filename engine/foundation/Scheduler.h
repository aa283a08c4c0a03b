#pragma once
// Per-target keyed timers, and the queue of functions that other threads hand
// to the engine thread (the only way back into the engine from a worker).
// Threads: schedule/unschedule/update and the timers belong to the engine
// (main) thread and take no lock; performFunctionInEngineThread and
// removeAllFunctionsToBePerformed may be called from any thread.

#include "engine/foundation/Ref.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class Timer;
class TimerTargetCallback;
struct _hashSelectorEntry;

class Scheduler {
public:
    static constexpr uint32_t REPEAT_FOREVER = 4294967294u;

    Scheduler();
    ~Scheduler();

    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Fires callback after delay, then every interval (0: once per update with
    // the elapsed time), repeat + 1 times in all. The key is unique per target:
    // scheduling a key that exists only changes that timer's interval. The
    // paused flag counts only when the target is new; a paused target's timers
    // do not run.
    void schedule(const std::function<void(float)>& callback, void* target, float interval,
                  uint32_t repeat, float delay, bool paused, const std::string& key);
    void scheduleForever(const std::function<void(float)>& callback, void* target, float interval,
                         bool paused, const std::string& key);

    // Ignores a null target and an empty key. A timer may unschedule itself
    // from its own callback: it is not called again in this update.
    void unschedule(const std::string& key, void* target);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    bool isScheduled(const std::string& key, void* target) const;
    // Targets that have at least one timer.
    size_t getTargetCount() const;

    // Runs the timers of every target in the order the targets were first
    // scheduled, then the functions queued for the engine thread, in order.
    void update(float dt);

    // Any thread. The function runs on the engine thread at the next update;
    // functions queued while the queue runs wait for the update after.
    void performFunctionInEngineThread(std::function<void()> function);
    // Any thread.
    void removeAllFunctionsToBePerformed();

private:
    friend class Timer;
    friend class TimerTargetCallback;

    _hashSelectorEntry* findEntry(void* target) const;
    // A timer that reached its repeat count removes itself by identity, so
    // that timers with an empty key end as well.
    void unscheduleTimer(Timer* timer, void* target);
    void removeTimerAt(_hashSelectorEntry* entry, int64_t index);
    void removeHashElement(_hashSelectorEntry* entry);
    // The firing loop of the running timer stops when this turns true.
    bool isFiringCut(const Timer* timer) const;

    _hashSelectorEntry* _hashForTimers = nullptr;
    _hashSelectorEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    bool _updateHashLocked = false;

    std::vector<std::function<void()>> _functionsToPerform; // guarded by _performMutex
    std::mutex _performMutex;
    // Set under _performMutex whenever the queue is not empty; update reads
    // it without the lock first.
    std::atomic<bool> _functionsQueued{false};
    // Engine thread only: the drained queue's storage, kept for the next update.
    std::vector<std::function<void()>> _spareFunctions;
};

// One timer: an optional delay, then every interval, a fixed number of times
// or for ever. Engine thread only; the scheduler's timer array holds its count.
class Timer : public Ref {
public:
    // At most this many firings of one timer in one update (the delayed firing
    // included). After a stall the periods beyond it are dropped, keeping the
    // phase, as a display drops the frames it missed; dropped periods do not
    // count as firings, so a timer with repeat n still fires n + 1 times.
    static constexpr uint32_t kMaxFiringsPerUpdate = 100;

    // One step of dt seconds. The first step after scheduling only starts the
    // clock. Callbacks get the nominal period (or the delay), not the dt.
    void update(float dt);

    virtual void trigger(float dt) = 0;
    virtual void cancel() = 0;

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }

protected:
    Timer(Scheduler* scheduler, float interval, uint32_t repeat, float delay);

    Scheduler* _scheduler;
    // Seconds; double, so that a long stall still shrinks by each period.
    double _elapsed;
    bool _runForever;
    bool _useDelay;
    uint32_t _timesExecuted;
    uint32_t _repeat;
    float _delay;
    float _interval;
};

// A timer that calls a function object for a target under a key.
class TimerTargetCallback final : public Timer {
public:
    TimerTargetCallback(Scheduler* scheduler, std::function<void(float)> callback, void* target,
                        std::string key, float interval, uint32_t repeat, float delay);

    void trigger(float dt) override;
    void cancel() override;

    void* getTarget() const { return _target; }
    const std::string& getKey() const { return _key; }

private:
    void* _target;
    std::function<void(float)> _callback;
    std::string _key;
};

} // namespace engine
