#pragma once
// A fixed number of worker threads sharing one task queue. Tasks must not
// touch engine objects or scripts; they post their results through the
// scheduler's engine-thread queue.
// Threads: pushTask from any thread; stop and the destructor from the thread
// that owns the pool, never from one of its own tasks (a worker cannot join
// itself).

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

class ThreadPool {
public:
    // Stored with the task; nothing reads it.
    enum class TaskType { DEFAULT = 0 };

    // Starts n worker threads. Null when n is not positive or a thread cannot
    // be started (logged).
    static std::unique_ptr<ThreadPool> createFixedSizePool(int threadCount);

    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The task gets the index (0 to n - 1) of the worker that runs it. Tasks
    // pushed once the pool has stopped are dropped (logged).
    void pushTask(std::function<void(int)> task, TaskType type = TaskType::DEFAULT);

    // Lets the workers finish every task queued so far, then joins them. A
    // second call does nothing.
    void stop();

    int getThreadCount() const { return int(_threads.size()); }

private:
    ThreadPool() = default;
    bool start(int threadCount);
    void workerLoop(int index);

    std::vector<std::thread> _threads;

    std::mutex _queueMutex;
    std::condition_variable _wakeUp; // idle workers wait here, under _queueMutex
    std::deque<std::pair<TaskType, std::function<void(int)>>> _tasks; // guarded by _queueMutex
    bool _stopping = false; // guarded by _queueMutex
};

} // namespace engine
