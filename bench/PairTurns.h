#pragma once
// Both sides of a pair measured in turns. Each benchmark of a pair times its
// own side and runs the other side untimed beside it, before it on one turn
// and after it on the next. The two benchmarks then run under the same
// conditions: the same caches, heap and JIT state, and the same share of the
// machine's memory bandwidth and of the sibling hardware thread, whatever
// ran earlier in the process.
//
// An iteration is kTurns turns and reports the median of its side's times,
// so a turn that lost its CPU to another process (a preemption costs more
// than the work of most pairs) does not move the figure; both sides are
// read the same way. Repetitions give medians of those again.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace pairturns {

constexpr int kTurns = 5;
constexpr int kRepetitions = 9;

template <class Timed, class Beside>
void run(benchmark::State& state, Timed&& timed, Beside&& beside) {
    std::array<double, kTurns> seconds{};
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            const bool besideFirst = turn % 2 == 1;
            if (besideFirst) beside();
            const auto start = std::chrono::steady_clock::now();
            timed();
            const auto stop = std::chrono::steady_clock::now();
            if (!besideFirst) beside();
            seconds[size_t(turn)] = std::chrono::duration<double>(stop - start).count();
        }
        std::nth_element(seconds.begin(), seconds.begin() + kTurns / 2, seconds.end());
        state.SetIterationTime(seconds[kTurns / 2]);
    }
}

// A pair side measured in turns: a warm-up, repetitions, medians only. The
// times counted are one turn's of kTurns, so an iteration takes about
// 2 * kTurns times what it reports.
// Register with `->Apply(pairturns::side)`.
inline void side(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->MinWarmUpTime(0.05)->MinTime(0.05)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

} // namespace pairturns
