/*
 * Checks how background tasks and their callbacks are ordered, which thread runs them, and what
 * becomes of them when a queue stops or the engine restarts. A task runs on a worker, and its
 * callback then waits in the scheduler until the test thread calls update, so a test can hold
 * callbacks back by not updating. The stop test builds its own ThreadTasks, while the others share
 * the pool from getInstance. Atomics, promises and a mutex carry results between the threads.
 */
#include "engine/foundation/AsyncTaskPool.h"

#include "engine/foundation/EngineGeneration.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using engine::AsyncTaskPool;
using engine::Scheduler;
using TaskType = AsyncTaskPool::TaskType;
using namespace std::chrono_literals;

// The test thread plays the engine thread: it owns the engine scheduler and
// runs its updates.
class AsyncTaskPoolTest : public ::testing::Test {
protected:
    void SetUp() override { engine::setEngineScheduler(scheduler); }
    void TearDown() override { engine::setEngineScheduler(nullptr); }

    // Updates the scheduler until the condition holds or two seconds pass.
    template <class Condition>
    bool updateUntil(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        // The condition is tested before the clock, so a result that arrives with the last update
        // still counts, and a condition that already holds returns true without an update.
        // Callbacks run inside update, on the thread that called this helper.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            scheduler->update(0);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::shared_ptr<Scheduler> scheduler = std::make_shared<Scheduler>();
};

TEST_F(AsyncTaskPoolTest, SameTypeTasksRunOneAtATimeAndCallBackInOrderOnTheEngineThread) {
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    ASSERT_NE(pool, nullptr);
    constexpr int kTasks = 20;
    std::mutex mutex;
    std::vector<int> taskOrder;     // guarded by mutex
    std::vector<int> callbackOrder; // engine thread only
    std::atomic<bool> inTask{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> tasksDone{0};
    int callbacksBeforeTheirTask = 0;
    int callbacksOffTheEngineThread = 0;
    const std::thread::id engineThread = std::this_thread::get_id();
    // Sized before the loop because the pool is given the address of an element; growing the
    // vector later would leave those pointers dangling.
    std::vector<int> params(kTasks);

    for (int i = 0; i < kTasks; ++i) {
        params[i] = i;
        pool->enqueue(
            TaskType::TASK_OTHER,
            [&](void* param) {
                const int i = *static_cast<int*>(param);
                if (std::this_thread::get_id() != engineThread) callbacksOffTheEngineThread++;
                std::lock_guard<std::mutex> lock(mutex);
                // Task i adds entry i, so by the time its callback runs the list must hold at
                // least i + 1 entries. For i = 4, a size of 4 means that task 4 has not been
                // recorded.
                if (int(taskOrder.size()) <= i) callbacksBeforeTheirTask++;
                callbackOrder.push_back(i);
            },
            &params[i],
            [&, i] {
                if (inTask.exchange(true)) overlaps++;
                std::this_thread::sleep_for(100us); // room for an overlap to show
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    taskOrder.push_back(i);
                }
                inTask = false;
                // Counted last, so once the test thread reads 20, every task has finished writing
                // taskOrder, which is then compared without the mutex.
                tasksDone++;
            });
    }

    // Callbacks wait in the scheduler's queue until the engine thread updates.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (tasksDone < kTasks && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(tasksDone, kTasks);
    EXPECT_TRUE(callbackOrder.empty());

    ASSERT_TRUE(updateUntil([&] { return int(callbackOrder.size()) == kTasks; }));
    std::vector<int> expected(kTasks);
    for (int i = 0; i < kTasks; ++i) expected[i] = i;
    EXPECT_EQ(taskOrder, expected);
    EXPECT_EQ(callbackOrder, expected);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(callbacksBeforeTheirTask, 0);
    EXPECT_EQ(callbacksOffTheEngineThread, 0);
}

TEST_F(AsyncTaskPoolTest, DifferentTypesRunInParallel) {
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    ASSERT_NE(pool, nullptr);
    // With one queue for both types, the IO task would block the network task behind it, its wait
    // would time out, and ioSawNetwork would stay false.
    std::promise<void> networkRan;
    std::future<void> networkRanFuture = networkRan.get_future();
    std::atomic<bool> ioSawNetwork{false};
    std::atomic<int> callbacks{0};
    // The IO task holds its queue until the network task has run.
    pool->enqueue(TaskType::TASK_IO, [&](void*) { callbacks++; }, nullptr,
                  [&] { ioSawNetwork = networkRanFuture.wait_for(2s) == std::future_status::ready; });
    pool->enqueue(TaskType::TASK_NETWORK, [&](void*) { callbacks++; }, nullptr,
                  [&] { networkRan.set_value(); });
    ASSERT_TRUE(updateUntil([&] { return callbacks == 2; }));
    EXPECT_TRUE(ioSawNetwork);
}

TEST_F(AsyncTaskPoolTest, StoppingDiscardsQueuedTasksAndDropsNewOnes) {
    auto tasks = std::make_unique<AsyncTaskPool::ThreadTasks>();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    std::atomic<int> ran{0};
    std::atomic<int> callbacks{0};
    auto countCallback = [&callbacks](void*) { callbacks++; };

    tasks->enqueue(countCallback, nullptr, [released, &started, &ran] {
        started.set_value();
        released.wait();
        ran++;
    });
    for (int i = 0; i < 3; ++i) {
        tasks->enqueue(countCallback, nullptr, [&ran] { ran++; });
    }
    // Without this wait the stop could come before the first task starts and discard it too,
    // leaving ran at 0.
    started.get_future().wait();
    // The stop gets its own thread so that this one can enqueue during it and then release the
    // blocked task.
    std::thread stopper([&tasks] { tasks->stop(); });
    // Releasing before the stop has registered would let the worker go on to the queued tasks.
    while (!tasks->isStopping()) {
        std::this_thread::yield();
    }
    tasks->enqueue(countCallback, nullptr, [&ran] { ran++; }); // while stopping
    release.set_value();
    stopper.join();
    tasks->enqueue(countCallback, nullptr, [&ran] { ran++; }); // after the stop
    tasks.reset();

    scheduler->update(0);
    EXPECT_EQ(ran, 1);       // only the task that was already running
    EXPECT_EQ(callbacks, 1); // and its callback
}

TEST_F(AsyncTaskPoolTest, BoundCallbackIsDroppedAfterAnEngineRestart) {
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    ASSERT_NE(pool, nullptr);
    std::atomic<bool> taskDone{false};
    int staleRuns = 0;
    int freshRuns = 0;
    pool->enqueue(TaskType::TASK_OTHER,
                  engine::EngineGeneration::bindToCurrent([&](void*) { staleRuns++; }), nullptr,
                  [&] { taskDone = true; });
    while (!taskDone) std::this_thread::yield();
    // No update has run yet, so the first callback is still undelivered when the generation moves
    // on.
    engine::EngineGeneration::advance(); // the script engine restarts
    pool->enqueue(TaskType::TASK_OTHER,
                  engine::EngineGeneration::bindToCurrent([&](void*) { freshRuns++; }), nullptr,
                  [] {});
    // Both tasks have the same type, so their callbacks arrive in order: once the fresh one has
    // run, the stale one has had its turn and was dropped.
    ASSERT_TRUE(updateUntil([&] { return freshRuns == 1; }));
    EXPECT_EQ(staleRuns, 0);
}

} // namespace
