#include "engine/foundation/Scheduler.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/RefArray.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include <uthash.h>

namespace engine {

namespace {
constexpr int64_t kTimersPerTargetCapacity = 10;
constexpr size_t kFunctionQueueCapacity = 30;
} // namespace


// One per target, allocated zero-filled; keyed in the table by the target
// pointer's bytes, kept in insertion order.
struct _hashSelectorEntry {
    RefArray* timers;
    void* target;
    int32_t timerIndex;
    Timer* currentTimer;
    bool currentTimerSalvaged;
    bool paused;
    UT_hash_handle hh;
};

// ---------------------------------------------------------------- Timer

Timer::Timer(Scheduler* scheduler, float interval, uint32_t repeat, float delay)
    : _scheduler(scheduler),
      _elapsed(-1),
      _runForever(repeat == Scheduler::REPEAT_FOREVER),
      _useDelay(delay > 0),
      _timesExecuted(0),
      _repeat(repeat),
      _delay(delay),
      _interval(interval) {}

void Timer::update(float dt) {
    if (_elapsed == -1) {
        _elapsed = 0;
        _timesExecuted = 0;
        return;
    }
    _elapsed += dt;

    uint32_t firings = 0;
    if (_useDelay) {
        if (_elapsed < _delay) return;
        trigger(_delay);
        _elapsed -= _delay;
        _timesExecuted += 1;
        _useDelay = false;
        ++firings;
        if (_scheduler->isFiringCut(this)) return;
        if (!_runForever && _timesExecuted > _repeat) {
            cancel();
            return;
        }
    }

    const double period = _interval > 0 ? double(_interval) : _elapsed;
    while (_elapsed >= period) {
        if (firings == kMaxFiringsPerUpdate) {
            // After a stall: the periods beyond the cap are dropped, not owed,
            // and the phase is kept.
            _elapsed = std::fmod(_elapsed, period);
            return;
        }
        trigger(float(period));
        _elapsed -= period;
        _timesExecuted += 1;
        ++firings;
        // Checked before the repeat count: a timer its callback removed must
        // neither fire again nor cancel a timer scheduled anew under its key.
        if (_scheduler->isFiringCut(this)) return;
        if (!_runForever && _timesExecuted > _repeat) {
            cancel();
            return;
        }
        if (_elapsed <= 0) return;
    }
}

// ---------------------------------------------------------------- TimerTargetCallback

TimerTargetCallback::TimerTargetCallback(Scheduler* scheduler, std::function<void(float)> callback,
                                         void* target, std::string key, float interval,
                                         uint32_t repeat, float delay)
    : Timer(scheduler, interval, repeat, delay),
      _target(target),
      _callback(std::move(callback)),
      _key(std::move(key)) {}

void TimerTargetCallback::trigger(float dt) {
    if (_callback) _callback(dt);
}

void TimerTargetCallback::cancel() {
    _scheduler->unscheduleTimer(this, _target);
}

// ---------------------------------------------------------------- Scheduler

Scheduler::Scheduler() {
    _functionsToPerform.reserve(kFunctionQueueCapacity);
    _spareFunctions.reserve(kFunctionQueueCapacity);
}

Scheduler::~Scheduler() {
    assert(!_updateHashLocked && "scheduler destroyed from one of its own callbacks");
    // Head first each time: a timer's destructor may unschedule other targets.
    while (_hashForTimers) {
        unscheduleAllForTarget(_hashForTimers->target);
    }
}

_hashSelectorEntry* Scheduler::findEntry(void* target) const {
    _hashSelectorEntry* entry = nullptr;
    _hashSelectorEntry* head = _hashForTimers;
    HASH_FIND_PTR(head, &target, entry);
    return entry;
}

static TimerTargetCallback* timerAt(const _hashSelectorEntry* entry, int64_t index) {
    // Only TimerTargetCallbacks are ever put into a target's array.
    return static_cast<TimerTargetCallback*>(entry->timers->arr[index]);
}

static int64_t indexOfKey(const _hashSelectorEntry* entry, const std::string& key) {
    for (int64_t i = 0; i < entry->timers->num; ++i) {
        if (timerAt(entry, i)->getKey() == key) return i;
    }
    return -1;
}

void Scheduler::schedule(const std::function<void(float)>& callback, void* target, float interval,
                         uint32_t repeat, float delay, bool paused, const std::string& key) {
    FAIL_IF(!target, , "no target for timer '%s'", key.c_str());

    _hashSelectorEntry* entry = findEntry(target);
    if (!entry) {
        entry = static_cast<_hashSelectorEntry*>(calloc(1, sizeof(_hashSelectorEntry)));
        FAIL_IF(!entry, , "out of memory for timer '%s'", key.c_str());
        entry->timers = refArrayNew(kTimersPerTargetCapacity);
        if (!entry->timers) {
            free(entry);
            return;
        }
        entry->target = target;
        entry->paused = paused;
        HASH_ADD_PTR(_hashForTimers, target, entry);
    } else {
        int64_t index = indexOfKey(entry, key);
        if (index >= 0) {
            // Other subsystems reschedule a key to change its rate; the
            // timer's callback, count and clock stay.
            timerAt(entry, index)->setInterval(interval);
            return;
        }
        if (!refArrayEnsureExtraCapacity(entry->timers, 1)) return;
    }

    auto* timer = new (std::nothrow)
        TimerTargetCallback(this, callback, target, key, interval, repeat, delay);
    FAIL_IF(!timer, , "out of memory for timer '%s'", key.c_str());
    refArrayAppend(entry->timers, timer);
    timer->release(); // the array holds the only count
}

void Scheduler::scheduleForever(const std::function<void(float)>& callback, void* target,
                                float interval, bool paused, const std::string& key) {
    schedule(callback, target, interval, REPEAT_FOREVER, 0, paused, key);
}

void Scheduler::unschedule(const std::string& key, void* target) {
    if (!target || key.empty() || !_hashForTimers) return;
    _hashSelectorEntry* entry = findEntry(target);
    if (!entry) return;
    int64_t index = indexOfKey(entry, key);
    if (index < 0) return;
    removeTimerAt(entry, index);
}

void Scheduler::unscheduleTimer(Timer* timer, void* target) {
    _hashSelectorEntry* entry = findEntry(target);
    if (!entry) return;
    for (int64_t i = 0; i < entry->timers->num; ++i) {
        if (entry->timers->arr[i] == timer) {
            removeTimerAt(entry, i);
            return;
        }
    }
}

void Scheduler::removeTimerAt(_hashSelectorEntry* entry, int64_t index) {
    Ref* timer = entry->timers->arr[index];
    if (timer == entry->currentTimer && !entry->currentTimerSalvaged) {
        // The running timer outlives its removal until update() lets it go.
        timer->retain();
        entry->currentTimerSalvaged = true;
    }
    refArrayRemoveAt(entry->timers, index, false);
    // Keeps the running pass from skipping the timer that moved into the gap.
    if (entry->timerIndex >= index) entry->timerIndex--;
    if (entry->timers->num == 0) {
        if (entry == _currentTarget) {
            _currentTargetSalvaged = true; // update() removes it after its pass
        } else {
            removeHashElement(entry);
        }
    }
    // Last: the timer's callback may own objects whose destructors come back here.
    timer->release();
}

void Scheduler::unscheduleAllForTarget(void* target) {
    if (!target || !_hashForTimers) return;
    _hashSelectorEntry* entry = findEntry(target);
    if (!entry) return;

    if (entry->currentTimer && !entry->currentTimerSalvaged &&
        refArrayContains(entry->timers, entry->currentTimer)) {
        entry->currentTimer->retain();
        entry->currentTimerSalvaged = true;
    }
    if (entry == _currentTarget) {
        refArrayRemoveAll(entry->timers);
        _currentTargetSalvaged = true;
    } else {
        removeHashElement(entry);
    }
}

void Scheduler::unscheduleAll() {
    // Targets are looked up again one by one: releasing one target's timers
    // may run destructors that unschedule other targets.
    std::vector<void*> targets;
    targets.reserve(HASH_COUNT(_hashForTimers));
    for (_hashSelectorEntry* entry = _hashForTimers; entry;
         entry = static_cast<_hashSelectorEntry*>(entry->hh.next)) {
        targets.push_back(entry->target);
    }
    for (void* target : targets) {
        unscheduleAllForTarget(target);
    }
}

void Scheduler::removeHashElement(_hashSelectorEntry* entry) {
    // Unlinked before its timers are released, so destructors that call back
    // in cannot find it half torn down.
    HASH_DEL(_hashForTimers, entry);
    refArrayFree(&entry->timers);
    free(entry);
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    if (!target || key.empty()) return false;
    _hashSelectorEntry* entry = findEntry(target);
    return entry && indexOfKey(entry, key) >= 0;
}

size_t Scheduler::getTargetCount() const {
    size_t count = 0;
    for (_hashSelectorEntry* entry = _hashForTimers; entry;
         entry = static_cast<_hashSelectorEntry*>(entry->hh.next)) {
        if (entry->timers->num > 0) count++;
    }
    return count;
}

bool Scheduler::isFiringCut(const Timer* timer) const {
    if (!_currentTarget) return false;
    return _currentTargetSalvaged ||
           (_currentTarget->currentTimer == timer && _currentTarget->currentTimerSalvaged);
}

void Scheduler::update(float dt) {
    _updateHashLocked = true;

    for (_hashSelectorEntry* entry = _hashForTimers; entry;) {
        _currentTarget = entry;
        _currentTargetSalvaged = false;

        if (!entry->paused) {
            for (entry->timerIndex = 0; entry->timerIndex < entry->timers->num; ++entry->timerIndex) {
                entry->currentTimer = static_cast<Timer*>(entry->timers->arr[entry->timerIndex]);
                entry->currentTimerSalvaged = false;
                entry->currentTimer->update(dt);
                Timer* timer = entry->currentTimer;
                entry->currentTimer = nullptr;
                if (entry->currentTimerSalvaged) timer->release();
            }
        }

        // Read after the timers ran: their callbacks may add or remove targets.
        auto* next = static_cast<_hashSelectorEntry*>(entry->hh.next);
        if (_currentTargetSalvaged && entry->timers->num == 0) {
            removeHashElement(entry);
        }
        entry = next;
    }

    _updateHashLocked = false;
    _currentTarget = nullptr;

    // Swap the queue out under the lock and run it without: a function may
    // queue more (those wait for the next update).
    // An update with nothing queued takes no lock: a frame loop running
    // back to back would otherwise hold it often enough that another
    // thread's hand-over finds it taken and sleeps.
    if (!_functionsQueued.load(std::memory_order_acquire)) return;
    std::vector<std::function<void()>> functions = std::move(_spareFunctions);
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        functions.swap(_functionsToPerform);
        _functionsQueued.store(false, std::memory_order_relaxed);
    }
    for (auto& function : functions) {
        function();
    }
    functions.clear();
    _spareFunctions = std::move(functions);
}

void Scheduler::performFunctionInEngineThread(std::function<void()> function) {
    FAIL_IF(!function, , "empty function");
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(std::move(function));
    _functionsQueued.store(true, std::memory_order_release);
}

void Scheduler::removeAllFunctionsToBePerformed() {
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.clear();
    _functionsQueued.store(false, std::memory_order_relaxed);
}

} // namespace engine
