#pragma once
// A few threads that run plain jobs off the main thread: the stand-in for the
// global dispatch queues. Jobs carry plain data and ids and hand their results
// back through RunLoop::main().post() or the scheduler's engine-thread queue.
//
// Threads: any thread may post. Jobs start in the order posted; with more than
// one worker they may finish in any order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class WorkerQueue {
public:
    using Job = std::function<void()>;

    explicit WorkerQueue(int threadCount);
    // Runs the jobs already posted, then joins the workers.
    ~WorkerQueue();
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // Shared by the process (2 to 4 threads); never destroyed, so a job still
    // running at exit never finds its queue gone.
    static WorkerQueue& global();

    // False (the job dropped, one log line) for an empty job, a queue shutting
    // down, or one with no worker that cannot start one now.
    bool post(Job job);

private:
    void work();

    // False when the system refused the thread (construction, or post under mutex_).
    bool startWorker();

    std::mutex mutex_;
    std::condition_variable wakeup_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_; // under mutex_ once constructed
};

} // namespace platform
