/*
 * Runs queued work on one background thread per task type, then passes each task's callback to the
 * engine scheduler. A task and its callback record are pushed and popped together under one mutex,
 * which keeps the two queues in step; the worker sleeps on the condition variable until there is
 * work or a stop. Stopping is final, as nothing clears the flag.
 */
#include "engine/foundation/AsyncTaskPool.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/foundation/StartThread.h"

#include <new>
#include <utility>

namespace engine {

// Started in the body, when the mutex, condition and flags declared after _worker already exist
// for the new thread to use.
AsyncTaskPool::ThreadTasks::ThreadTasks() {
    // A queue whose worker the system refused starts it at its next task.
    _started = startThread(_worker, "AsyncTaskPool", [this] { workerLoop(); });
}

AsyncTaskPool::ThreadTasks::~ThreadTasks() {
    stop();
}

bool AsyncTaskPool::ThreadTasks::enqueue(Callback callback, void* callbackParam,
                                         std::function<void()> task) {
    FAIL_IF(!task, false, "empty task");
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        FAIL_IF(_stop, false, "queue stopping; task dropped");
        if (!_started) _started = startThread(_worker, "AsyncTaskPool", [this] { workerLoop(); });
        if (!_started) return false;
        _tasks.push(std::move(task));
        _callbacks.push(CallbackRecord{std::move(callback), callbackParam});
    }
    _condition.notify_one();
    return true;
}

// Swapping the queues into locals lets the discarded closures be destroyed after the lock is
// released, so a captured object whose destructor calls enqueue does not deadlock. A second call
// finds no thread to join.
void AsyncTaskPool::ThreadTasks::stop() {
    std::queue<std::function<void()>> discardedTasks;
    std::queue<CallbackRecord> discardedCallbacks;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _stop = true;
        std::swap(discardedTasks, _tasks);
        std::swap(discardedCallbacks, _callbacks);
    }
    _condition.notify_all();
    // With _stop set, enqueue no longer starts a worker, so _worker can be read without the lock.
    if (_worker.joinable()) {
        _worker.join();
    }
}

bool AsyncTaskPool::ThreadTasks::isStopping() {
    std::lock_guard<std::mutex> lock(_queueMutex);
    return _stop;
}

void AsyncTaskPool::ThreadTasks::workerLoop() {
    for (;;) {
        std::function<void()> task;
        CallbackRecord record;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            _condition.wait(lock, [this] { return _stop || !_tasks.empty(); });
            if (_tasks.empty()) {
                return; // stopping, and stop discards what was queued
            }
            task = std::move(_tasks.front());
            _tasks.pop();
            record = std::move(_callbacks.front());
            _callbacks.pop();
        }
        // Runs unlocked, so that other threads can enqueue meanwhile.
        task();
        // Destroys what the task captured on this thread, before its callback is posted.
        task = nullptr;
        if (!record.callback) {
            continue;
        }
        std::shared_ptr<Scheduler> scheduler = getEngineScheduler();
        if (!scheduler) {
            log("AsyncTaskPool: no engine scheduler; callback dropped");
            continue;
        }
        scheduler->performFunctionInEngineThread(
            [callback = std::move(record.callback), param = record.param] { callback(param); });
    }
}

// The allocation is tried once; if it fails, the null is kept and later calls return it too.
AsyncTaskPool* AsyncTaskPool::getInstance() {
    // Never destroyed: tasks may still be running when the process exits.
    static AsyncTaskPool* instance = new (std::nothrow) AsyncTaskPool();
    if (!instance) {
        log("AsyncTaskPool: out of memory");
    }
    return instance;
}

bool AsyncTaskPool::enqueue(TaskType type, Callback callback, void* callbackParam,
                            std::function<void()> task) {
    // TASK_MAX_TYPE is the number of queues, so 0 to 2 pass and any other cast value is stopped
    // before it indexes the array.
    const int index = int(type);
    FAIL_IF(index < 0 || index >= int(TaskType::TASK_MAX_TYPE), false, "bad task type %d", index);
    return _threadTasks[index].enqueue(std::move(callback), callbackParam, std::move(task));
}

} // namespace engine
