#include "engine/foundation/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace {

using engine::ThreadPool;

// About 20 microseconds of arithmetic that the compiler cannot fold away.
uint64_t spin(uint64_t seed) {
    uint64_t x = seed | 1;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    return x;
}

// A batch of CPU-bound tasks on a pool of 1, 2 or 3 threads, waited for in
// full; items are tasks, so items per second show how the pool scales.
void ThreadPoolScaling(benchmark::State& state) {
    constexpr int kTasks = 96;
    auto pool = ThreadPool::createFixedSizePool(int(state.range(0)));
    if (!pool) {
        state.SkipWithError("no pool");
        return;
    }
    std::mutex mutex;
    std::condition_variable allDone;
    for (auto _ : state) {
        int remaining = kTasks;
        for (int t = 0; t < kTasks; ++t) {
            pool->pushTask([&, t](int) {
                benchmark::DoNotOptimize(spin(uint64_t(t)));
                std::lock_guard<std::mutex> lock(mutex);
                if (--remaining == 0) allDone.notify_one();
            });
        }
        std::unique_lock<std::mutex> lock(mutex);
        allDone.wait(lock, [&] { return remaining == 0; });
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(ThreadPoolScaling)->DenseRange(1, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
