/*
 * Runs queued tasks in order of arrival on a fixed set of threads. _queueMutex guards the queue
 * and the stop flag, and _wakeUp tells sleeping workers that either changed. Tasks run outside the
 * lock and receive their worker's index; destruction lets the queue drain, then joins the threads.
 */
#include "engine/foundation/ThreadPool.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StartThread.h"

#include <new>

namespace engine {

std::unique_ptr<ThreadPool> ThreadPool::createFixedSizePool(int threadCount) {
    FAIL_IF(threadCount <= 0, nullptr, "thread count %d", threadCount);
    std::unique_ptr<ThreadPool> pool(new (std::nothrow) ThreadPool());
    FAIL_IF(!pool, nullptr, "out of memory for a pool of %d threads", threadCount);
    if (!pool->start(threadCount)) {
        return nullptr; // the destructor joins the threads that did start
    }
    return pool;
}

bool ThreadPool::start(int threadCount) {
    // Room is made up front so that push_back cannot reallocate and throw while `worker` holds a
    // running thread, whose destructor would end the process.
    _threads.reserve(size_t(threadCount));
    for (int i = 0; i < threadCount; ++i) {
        std::thread worker;
        if (!startThread(worker, "ThreadPool", [this, i] { workerLoop(i); })) return false;
        _threads.push_back(std::move(worker));
    }
    return true;
}

ThreadPool::~ThreadPool() {
    stop();
}

void ThreadPool::pushTask(std::function<void(int)> task, TaskType type) {
    FAIL_IF(!task, , "empty task");
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        FAIL_IF(_stopping, , "pool stopped; task dropped");
        _tasks.emplace_back(type, std::move(task));
    }
    // Notified after the lock is released, so the woken worker does not run straight into a held
    // mutex.
    _wakeUp.notify_one();
}

void ThreadPool::workerLoop(int index) {
    std::unique_lock<std::mutex> lock(_queueMutex);
    for (;;) {
        // The condition is tested before sleeping, so a task pushed while all workers were busy is
        // still found.
        _wakeUp.wait(lock, [this] { return _stopping || !_tasks.empty(); });
        // A stopping pool still drains its queue before its workers leave.
        if (_tasks.empty()) {
            return;
        }
        std::function<void(int)> task = std::move(_tasks.front().second);
        _tasks.pop_front();
        lock.unlock();
        task(index);
        task = nullptr; // the task's captures die on this thread, outside the lock
        lock.lock();
    }
}

void ThreadPool::stop() {
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        if (_stopping) {
            return;
        }
        _stopping = true;
    }
    // The joins happen without the lock, which the workers need to drain the queue and leave.
    _wakeUp.notify_all();
    for (std::thread& thread : _threads) {
        thread.join();
    }
    _threads.clear();
}

} // namespace engine
