/*
 * Runs posted jobs on a small set of threads that share one deque, guarded by one mutex. A post
 * appends a job and wakes one worker; each worker takes the oldest job and runs it with the mutex
 * released, so a job may itself post more. Shutdown sets a flag, and the workers empty the deque
 * before they exit.
 */
#include "platform/runloop/WorkerQueue.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StartThread.h"

#include <algorithm>

namespace platform {

WorkerQueue::WorkerQueue(int threadCount) {
    threadCount = std::clamp(threadCount, 1, 64);
    threads_.reserve(threadCount);
    // Fewer workers than asked still run every job; with none, post() tries again.
    for (int i = 0; i < threadCount && startWorker(); ++i) {}
}

WorkerQueue::~WorkerQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wakeup_.notify_all();
    // No lock is needed to walk threads_: once stopping_ is set, post() returns before it could
    // start another worker.
    for (std::thread& thread : threads_) thread.join();
}

WorkerQueue& WorkerQueue::global() {
    // hardware_concurrency() may report 0 when the count is unknown; the clamp turns that into 2.
    static WorkerQueue* queue = new WorkerQueue(std::clamp(int(std::thread::hardware_concurrency()), 2, 4));
    return *queue;
}

bool WorkerQueue::startWorker() {
    std::thread worker;
    if (!engine::startThread(worker, "a worker queue", [this] { work(); })) return false;
    threads_.push_back(std::move(worker));
    return true;
}

bool WorkerQueue::post(Job job) {
    FAIL_IF(!job, false, "empty job");
    {
        std::lock_guard lock(mutex_);
        FAIL_IF(stopping_, false, "queue is shutting down");
        // A worker started here blocks on mutex_ until the push below is done.
        FAIL_IF(threads_.empty() && !startWorker(), false, "no worker thread: the job is dropped");
        jobs_.push_back(std::move(job));
    }
    wakeup_.notify_one();
    return true;
}

void WorkerQueue::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wakeup_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return; // stopping, and nothing left to run
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace platform
