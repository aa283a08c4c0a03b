// Giving a fragmented heap's free pages back while another thread allocates,
// as the frame does while the pool's thread trims: the worst wait of that
// thread's 64 KiB allocations during one trim (counter worst_wait_us), the
// trim's own time, and the resident size after. ours: the trim in steps;
// baseline: malloc_trim, which holds the arena's one lock for its walk.

#include "engine/script-engine/TrimInSteps.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kKeepTop = size_t(64) << 20;

double residentMiB() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    long size = 0, resident = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// About 330 MB in 6,000 blocks of 16 B to 400 KiB, touched, 70 % of them
// freed in random order: holes of every size between live blocks.
std::vector<void*> fragmentedHeap() {
    std::mt19937 random(1);
    std::vector<void*> blocks;
    blocks.reserve(6000);
    for (int i = 0; i < 6000; ++i) {
        const size_t size = random() % 3 == 0 ? 4096 + random() % (400 << 10) : 16 + random() % 2000;
        void* block = malloc(size);
        std::memset(block, 1, size);
        blocks.push_back(block);
    }
    std::shuffle(blocks.begin(), blocks.end(), random);
    const size_t freed = blocks.size() * 7 / 10;
    for (size_t i = 0; i < freed; ++i) free(blocks[i]);
    blocks.erase(blocks.begin(), blocks.begin() + long(freed));
    return blocks;
}

template <class Trim> void trimWhileAllocating(benchmark::State& state, Trim trim) {
    double worstUs = 0;
    double resident = 0;
    for (auto _ : state) {
        std::vector<void*> live = fragmentedHeap();
        std::atomic<int> phase{0};
        std::atomic<long> worst{0};
        std::thread other([&] {
            while (phase.load() < 2) {
                const auto start = Clock::now();
                void* block = malloc(64 << 10);
                static_cast<volatile char*>(block)[0] = 1;
                asm volatile("" ::"r"(block) : "memory");
                free(block);
                const long us = long(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
                if (phase.load() == 1 && us > worst.load()) worst = us;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        phase = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto start = Clock::now();
        trim();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // An allocation that waited for the whole trim ends after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        phase = 2;
        other.join();
        state.SetIterationTime(seconds);
        worstUs = std::max(worstUs, double(worst.load()));
        resident = residentMiB();
        for (void* block : live) free(block);
    }
    state.counters["worst_wait_us"] = worstUs;
    state.counters["resident_mib_after"] = resident;
}

void BM_trim_wait_ours(benchmark::State& state) {
    trimWhileAllocating(state, [] { se::detail::trimInSteps(kKeepTop); });
}

void BM_trim_wait_baseline(benchmark::State& state) {
    trimWhileAllocating(state, [] { malloc_trim(kKeepTop); });
}

BENCHMARK(BM_trim_wait_ours)
    ->Name("trim_wait/ours")
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_trim_wait_baseline)
    ->Name("trim_wait/baseline")
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
