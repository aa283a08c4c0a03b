#pragma once
// Shared by the codec pairs (decode_png, decode_jpeg, decode_webp, inflate,
// file_read): both sides of a pair run under the same heap conditions, so
// that the ratio compares the codec work and not page faults.
//
// glibc adapts its mmap and trim thresholds to what was freed before, so a
// 16 MiB output buffer is either fresh mmapped memory (faulted in page by
// page inside the timed loop) or a reused heap block, depending on the
// benchmarks that ran earlier in the process. Here the thresholds are fixed
// (buffers up to 32 MiB come from the heap and stay there once freed) and
// each side faults a buffer of its output size in before timing; with a
// warm-up and repetitions the medians agree from run to run.

#include "PairTurns.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace codecpairs {

inline void prepareHeap(size_t outputBytes) {
    static const bool fixed = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        return true;
    }();
    (void)fixed;
    // Twice the output: the codec's own working memory is served from the
    // same faulted-in heap.
    void* warm = std::malloc(outputBytes * 2);
    if (warm) {
        std::memset(warm, 1, outputBytes * 2);
        benchmark::DoNotOptimize(warm);
        std::free(warm);
    }
}

constexpr int kRepetitions = 9;

// The calling thread's CPU time in seconds, its kernel time included.
inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Both sides of a single-threaded codec pair in turns, as pairturns::run
// does, each turn timed by the thread's CPU time: a turn that waits for its
// core behind another process then costs what its codec work costs, and the
// median of a side's turns holds at a load where its wall time does not.
// Register the side with `->Apply(pairturns::side)`.
template <class Timed, class Beside>
void runInTurns(benchmark::State& state, Timed&& timed, Beside&& beside) {
    pairturns::run(state, timed, beside, threadSeconds);
}

} // namespace codecpairs

// A pair side: repetitions, medians only, after a warm-up.
#define CODEC_PAIR(function, name)                                                                                     \
    BENCHMARK(function)                                                                                                \
        ->Name(name)                                                                                                   \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->MinWarmUpTime(0.2)                                                                                           \
        ->Repetitions(codecpairs::kRepetitions)                                                                        \
        ->ReportAggregatesOnly(true)
