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
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pairturns {

constexpr int kTurns = 5;
constexpr int kRepetitions = 9;

// Seconds on the steady clock: a turn's wall time.
inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// `clock` gives seconds; each side may be timed on its own clock.
template <class Timed, class Beside, class Clock = double (*)()>
void run(benchmark::State& state, Timed&& timed, Beside&& beside, Clock clock = wallSeconds) {
    std::array<double, kTurns> seconds{};
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            const bool besideFirst = turn % 2 == 1;
            if (besideFirst) beside();
            const double start = clock();
            timed();
            seconds[size_t(turn)] = clock() - start;
            if (!besideFirst) beside();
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

// ---- Both sides timed in the same turns ----
//
// A process's speed moves in spells of seconds (on this machine every
// function of both sides of a pair ran about 1.6x slower for a few
// repetitions, then fast again), so two benchmarks run one after the other
// can meet different spells and their ratio moves with them, even in turns.
// Here the benchmark of a pair that runs first times both sides in every
// turn: it reports its own side and keeps the other side's times, one list
// per repetition; the other benchmark then reports those lists, in order,
// without running the work again. Its ratio then compares times taken in
// the same turns. A benchmark that finds no kept times (run alone by a
// filter) measures itself the same way.

enum class Side { Ours, Baseline };

// Untimed turns of both sides before each measured repetition, at least.
constexpr double kWarmUpSeconds = 0.05;

namespace detail {

// Times kept for a pair's side, one list per repetition, oldest first.
inline std::deque<std::vector<double>>& keptTimes(const std::string& pair, Side side) {
    static std::map<std::pair<std::string, Side>, std::deque<std::vector<double>>> kept;
    return kept[{pair, side}];
}

inline double median(std::array<double, kTurns> values) {
    std::nth_element(values.begin(), values.begin() + kTurns / 2, values.end());
    return values[kTurns / 2];
}

} // namespace detail

// Reports the times the other side of `pair` kept for `side`, when it kept
// some, and returns true; false when `side` is to be measured. A benchmark
// whose set-up is costly may ask before it.
inline bool replayKept(benchmark::State& state, const std::string& pair, Side side) {
    std::deque<std::vector<double>>& mine = detail::keptTimes(pair, side);
    if (mine.empty()) return false;
    const std::vector<double> times = std::move(mine.front());
    mine.pop_front();
    size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(times.empty() ? 0.0 : times[i++ % times.size()]);
    }
    return true;
}

// Both sides of `pair` in turns (ours first on even turns, the baseline
// first on odd ones), each timed; the benchmark reports `side`. An
// iteration reports the median of its side's kTurns times.
template <class Ours, class Baseline>
void runPair(benchmark::State& state, const std::string& pair, Side side, Ours&& ours, Baseline&& baseline) {
    if (replayKept(state, pair, side)) return;
    const Side other = side == Side::Ours ? Side::Baseline : Side::Ours;
    using Clock = std::chrono::steady_clock;
    const auto warmUpEnd = Clock::now() + std::chrono::duration<double>(kWarmUpSeconds);
    while (Clock::now() < warmUpEnd) {
        ours();
        baseline();
    }
    std::vector<double> otherTimes;
    otherTimes.reserve(size_t(state.max_iterations));
    std::array<double, kTurns> oursSeconds{};
    std::array<double, kTurns> baselineSeconds{};
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            const bool oursFirst = turn % 2 == 0;
            for (int step = 0; step < 2; ++step) {
                const bool runOurs = (step == 0) == oursFirst;
                const auto start = Clock::now();
                if (runOurs) {
                    ours();
                } else {
                    baseline();
                }
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                (runOurs ? oursSeconds : baselineSeconds)[size_t(turn)] = seconds;
            }
        }
        const double oursMedian = detail::median(oursSeconds);
        const double baselineMedian = detail::median(baselineSeconds);
        state.SetIterationTime(side == Side::Ours ? oursMedian : baselineMedian);
        otherTimes.push_back(side == Side::Ours ? baselineMedian : oursMedian);
    }
    detail::keptTimes(pair, other).push_back(std::move(otherTimes));
}

// A side measured with runPair: `Iterations` iterations a repetition (fixed,
// so both benchmarks of the pair count the same), kRepetitions repetitions,
// medians only. Register with `->Apply(pairturns::pairedSide<N>)`.
template <int Iterations>
void pairedSide(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(Iterations)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

} // namespace pairturns
