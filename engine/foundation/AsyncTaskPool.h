#pragma once
// Three task queues, each served by one thread of its own: tasks of one type
// run one at a time in queue order, tasks of different types run in parallel.
// Each task's callback runs afterwards on the engine thread, through the
// engine scheduler's queue, in the order the tasks were queued. A callback
// that may outlive a script-engine restart should be wrapped with
// EngineGeneration::bindToCurrent where it is enqueued.
// Threads: enqueue from any thread; callbacks run on the engine thread.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>

namespace engine {

class AsyncTaskPool {
public:
    enum class TaskType { TASK_IO = 0, TASK_NETWORK = 1, TASK_OTHER = 2, TASK_MAX_TYPE = 3 };

    using Callback = std::function<void(void*)>;

    // One queue and its worker thread.
    // Threads: enqueue from any thread; stop and the destructor from the owner.
    class ThreadTasks {
    public:
        ThreadTasks();
        ~ThreadTasks();

        ThreadTasks(const ThreadTasks&) = delete;
        ThreadTasks& operator=(const ThreadTasks&) = delete;

        // Dropped, with its callback, once the queue is stopping. A queue
        // whose worker the system refused tries to start one again here;
        // false (task and callback dropped) when it still cannot.
        bool enqueue(Callback callback, void* callbackParam, std::function<void()> task);
        // Discards the queued tasks and their callbacks without running them,
        // then waits for the running task to end.
        void stop();
        bool isStopping();

    private:
        struct CallbackRecord {
            Callback callback;
            void* param;
        };

        void workerLoop();

        std::thread _worker;
        std::queue<std::function<void()>> _tasks;  // guarded by _queueMutex
        std::queue<CallbackRecord> _callbacks;     // one per task, same order
        std::mutex _queueMutex;
        std::condition_variable _condition;
        bool _stop = false;                        // guarded by _queueMutex
        bool _started = false;                     // the worker runs; guarded by _queueMutex
    };

    // Created on first use with its three threads; never destroyed. Null when
    // it cannot be allocated.
    static AsyncTaskPool* getInstance();

    // False when the task cannot run (no worker could be started, or the
    // queue is stopping): neither the task nor its callback will run, and
    // the caller fails the work itself.
    bool enqueue(TaskType type, Callback callback, void* callbackParam, std::function<void()> task);

private:
    AsyncTaskPool() = default;

    ThreadTasks _threadTasks[int(TaskType::TASK_MAX_TYPE)];
};

} // namespace engine
