#include "engine/foundation/ThreadPool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using engine::ThreadPool;
using namespace std::chrono_literals;

// Tasks hold here until `count` of them are inside at once, or the deadline
// passes: a pool that runs fewer at once still finishes, a bit later.
class Rendezvous {
public:
    explicit Rendezvous(int count) : _count(count) {}

    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(_mutex);
        if (++_arrived >= _count) {
            _changed.notify_all();
        }
        _changed.wait_for(lock, 2s, [this] { return _arrived >= _count; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _count;
    int _arrived = 0;
};

TEST(ThreadPoolTest, RunsAtMostThreeTasksAtOnceWithDistinctWorkerIndexes) {
    auto pool = ThreadPool::createFixedSizePool(3);
    ASSERT_TRUE(pool);
    constexpr int kTasks = 30;
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::atomic<int> badIndexes{0};
    std::atomic<int> sharedIndexes{0};
    std::array<std::atomic<bool>, 3> busy{};
    std::atomic<int> done{0};
    Rendezvous firstThree(3);

    for (int t = 0; t < kTasks; ++t) {
        pool->pushTask([&, t](int index) {
            if (index < 0 || index > 2) {
                badIndexes++;
            } else if (busy[index].exchange(true)) {
                sharedIndexes++; // two tasks at once on one worker
            }
            const int now = ++running;
            int seen = mostRunning.load();
            while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {
            }
            if (t < 3) {
                firstThree.arriveAndWait();
            }
            --running;
            if (index >= 0 && index <= 2) {
                busy[index] = false;
            }
            done++;
        });
    }
    pool.reset();

    EXPECT_EQ(done, kTasks);
    EXPECT_EQ(mostRunning, 3); // three at once, never four
    EXPECT_EQ(badIndexes, 0);
    EXPECT_EQ(sharedIndexes, 0);
}

TEST(ThreadPoolTest, DeletingThePoolRunsTheQueuedTasksFirst) {
    auto pool = ThreadPool::createFixedSizePool(1);
    ASSERT_TRUE(pool);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex orderMutex;
    std::vector<int> order;
    pool->pushTask([released](int) { released.wait(); });
    for (int i = 0; i < 10; ++i) {
        pool->pushTask([&, i](int) {
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(i);
        });
    }

    // The deletion starts while the single worker is held in its first task,
    // so the ten others are still queued when it begins.
    std::thread deleter([&pool] { pool.reset(); });
    std::this_thread::sleep_for(20ms);
    release.set_value();
    deleter.join();

    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(order, expected);
}

TEST(ThreadPoolTest, TasksPushedAfterStopNeverRun) {
    auto pool = ThreadPool::createFixedSizePool(2);
    ASSERT_TRUE(pool);
    pool->stop();
    std::atomic<bool> ran{false};
    pool->pushTask([&ran](int) { ran = true; });
    pool->stop(); // a second stop does nothing
    pool.reset();
    EXPECT_FALSE(ran);
}

TEST(ThreadPoolTest, RefusesANonPositiveThreadCount) {
    EXPECT_FALSE(ThreadPool::createFixedSizePool(0));
    EXPECT_FALSE(ThreadPool::createFixedSizePool(-3));
}

} // namespace
