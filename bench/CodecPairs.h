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
#include <string>
#include <utility>
#include <vector>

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

// ---- Both sides timed in the same turns, on the thread's CPU time ----
//
// Timed in turns but by two benchmarks, one after the other, a pair still
// moved by 10 to 40 % between full runs: the process's speed moves in spells
// (both sides of decode_webp took 22 ms in one run and 28 ms in the next,
// JPEG 7.3 and 9.3 ms), and the two benchmarks met different spells. Here
// the benchmark of the pair that runs first times both sides in every turn
// and keeps the other side's times for the second benchmark, which reports
// them without decoding again (as pairturns::runPair does on wall time).
//
// An iteration is kPairTurns turns, each side first in half of them, and
// reports the fastest of its side's turns: on CPU time a turn is only ever
// made slower (a cache or the memory bus shared with other processes), so
// the minimum is the codec's own cost, and it holds where the median of a
// few turns follows a slow spell for half an iteration.

constexpr int kPairTurns = 6;

// Both sides of `pair` in the same turns (ours first on even turns), timed
// on the thread's CPU time after `warmUpTurns` untimed turns; the benchmark
// reports `side`. Register with `->Apply(pairturns::pairedSide<N>)`.
template <class Ours, class Baseline>
void runPair(benchmark::State& state, const std::string& pair, pairturns::Side side, int warmUpTurns, Ours&& ours,
             Baseline&& baseline) {
    if (pairturns::replayKept(state, pair, side))
        return;
    for (int turn = 0; turn < warmUpTurns; ++turn) {
        ours();
        baseline();
    }
    std::vector<double> otherTimes;
    otherTimes.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        double oursBest = 1e30;
        double baselineBest = 1e30;
        for (int turn = 0; turn < kPairTurns; ++turn) {
            const bool oursFirst = turn % 2 == 0;
            for (int step = 0; step < 2; ++step) {
                const bool runOurs = (step == 0) == oursFirst;
                const double start = threadSeconds();
                if (runOurs)
                    ours();
                else
                    baseline();
                const double seconds = threadSeconds() - start;
                double& best = runOurs ? oursBest : baselineBest;
                best = std::min(best, seconds);
            }
        }
        const bool reportOurs = side == pairturns::Side::Ours;
        state.SetIterationTime(reportOurs ? oursBest : baselineBest);
        otherTimes.push_back(reportOurs ? baselineBest : oursBest);
    }
    const pairturns::Side other = side == pairturns::Side::Ours ? pairturns::Side::Baseline : pairturns::Side::Ours;
    pairturns::detail::keptTimes(pair, other).push_back(std::move(otherTimes));
}

} // namespace codecpairs

// A pair side: repetitions after a warm-up.
#define CODEC_PAIR(function, name)                                                                                     \
    BENCHMARK(function)                                                                                                \
        ->Name(name)                                                                                                   \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->MinWarmUpTime(0.2)                                                                                           \
        ->Repetitions(codecpairs::kRepetitions)
