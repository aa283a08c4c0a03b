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

#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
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

// The fastest and the slowest repetition beside the aggregates
// ("_min", "_max"): with the median they give a run's spread.
inline void extremes(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// A pair side measured in turns: a warm-up, then repetitions. The
// times counted are one turn's of kTurns, so an iteration takes about
// 2 * kTurns times what it reports.
// Register with `->Apply(pairturns::side)`.
inline void side(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->MinWarmUpTime(0.05)->MinTime(0.05)->Repetitions(kRepetitions);
    extremes(b);
}

// ---- Turns counted on an undisturbed core ----
//
// This machine is a virtual one, and each of its CPUs runs slower in spells
// of seconds while the host shares its core with other work: a plain C loop
// that keeps the core's execution units busy (the probe below) then takes
// 30-40 % longer, a latency-bound loop does not change, the process's own
// other threads are idle, and the spells follow the CPU the thread is on
// (one process ran fast on one CPU, slow for 16 s after the scheduler moved
// it to another, fast again after the next move). Code of many short calls
// slows by more than the probe (a bound call by about 65 %, the bare C API
// by about 30 %), so a ratio taken in a slow spell is not the ratio of a fast
// one and a run is read in whichever spells it met. QuietCore keeps the
// turns that ran on an undisturbed CPU: it probes every allowed CPU, pins the
// thread to the fastest and takes that CPU's probe as the reference; an
// iteration whose probes before and after are within kQuietTolerance of it
// counts, any other is run again (both sides, so both stay measured alike),
// and after kMovesAfter disturbed iterations in a row the CPUs are probed
// again and the thread moves to the fastest. When no CPU becomes quiet
// within kPatienceSeconds of redone work in one repetition, the iterations
// count as they come (a loaded machine still gives a figure, marked by the
// redone counter).

class QuietCore {
public:
    // Probe time above the reference that still counts as undisturbed.
    static constexpr double kQuietTolerance = 0.10;
    static constexpr int kMovesAfter = 3;
    static constexpr double kPatienceSeconds = 1.0;

    QuietCore() {
        if (sched_getaffinity(0, sizeof(original_), &original_) != 0) return;
        pinned_ = true;
        settle();
    }
    ~QuietCore() {
        if (pinned_) sched_setaffinity(0, sizeof(original_), &original_);
    }
    QuietCore(const QuietCore&) = delete;
    QuietCore& operator=(const QuietCore&) = delete;

    // One probe: true while the core runs at its reference speed.
    bool quiet() { return probe() <= reference_ * (1 + kQuietTolerance); }

    // Whether an iteration with the given probes counts; false means run it
    // again. `seconds` is the iteration's wall time, charged to patience.
    bool counts(bool quietBefore, bool quietAfter, double seconds) {
        ++iterations_;
        if (quietBefore && quietAfter) {
            disturbedInRow_ = 0;
            return true;
        }
        if (spent_ >= kPatienceSeconds) return true;
        spent_ += seconds;
        ++redone_;
        if (++disturbedInRow_ >= kMovesAfter) {
            disturbedInRow_ = 0;
            settle();
        }
        return false;
    }

    // Share of timed iterations that were run again.
    double redoneShare() const { return iterations_ ? double(redone_) / double(iterations_) : 0.0; }

    // Seconds of a probe: 40 passes of eight independent operations per step
    // over 16 KiB (first-level cache), the best of two. It needs the core's
    // full issue width, so it slows when the core is shared, unlike a chain
    // of dependent operations.
    static double probe() {
        uint32_t* w = words();
        double best = 1e9;
        for (int round = 0; round < 2; ++round) {
            const double start = wallSeconds();
            uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0;
            for (uint32_t pass = 0; pass < 40; ++pass) {
                for (size_t k = 0; k < kWords; k += 8) {
                    a0 += w[k] ^ pass;
                    a1 += w[k + 1] + pass;
                    a2 += w[k + 2] * 3;
                    a3 += w[k + 3];
                    a4 ^= w[k + 4];
                    a5 += w[k + 5] >> 1;
                    a6 += w[k + 6];
                    a7 += w[k + 7] | pass;
                    w[k] = a1;
                }
            }
            w[5] = a0 + a2 + a3 + a4 + a5 + a6 + a7;
            best = std::min(best, wallSeconds() - start);
        }
        return best;
    }

private:
    static constexpr size_t kWords = 4096;
    static uint32_t* words() {
        alignas(64) static uint32_t w[kWords];
        return w;
    }

    // Probes each allowed CPU and pins the thread to the fastest.
    void settle() {
        int bestCpu = -1;
        double best = 1e9;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &original_) || !pinTo(cpu)) continue;
            double fastest = 1e9;
            for (int i = 0; i < 8; ++i) fastest = std::min(fastest, probe());
            if (fastest < best) {
                best = fastest;
                bestCpu = cpu;
            }
        }
        if (bestCpu >= 0) pinTo(bestCpu);
        reference_ = best;
    }
    static bool pinTo(int cpu) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof(one), &one) == 0;
    }

    cpu_set_t original_{};
    bool pinned_ = false;
    double reference_ = 1e9;
    double spent_ = 0;
    int disturbedInRow_ = 0;
    long iterations_ = 0;
    long redone_ = 0;
};

// ---- Another process's CPUs ----
//
// A child process inherits the CPUs of the thread that starts it. The
// quietest CPUs (fastest probe now, QuietCore's measure) for a child that
// should run as undisturbed as our own side; empty when the affinity cannot
// be read. The calling thread's CPUs are put back.
inline std::vector<int> quietestCpus(size_t count) {
    cpu_set_t original;
    if (sched_getaffinity(0, sizeof(original), &original) != 0) return {};
    std::vector<std::pair<double, int>> probed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &original)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof(one), &one) != 0) continue;
        double fastest = 1e9;
        for (int i = 0; i < 8; ++i) fastest = std::min(fastest, QuietCore::probe());
        probed.emplace_back(fastest, cpu);
    }
    sched_setaffinity(0, sizeof(original), &original);
    std::sort(probed.begin(), probed.end());
    std::vector<int> cpus;
    for (size_t i = 0; i < probed.size() && i < count; ++i) cpus.push_back(probed[i].second);
    std::sort(cpus.begin(), cpus.end());
    return cpus;
}

// Keeps the calling thread on `cpus` for its lifetime (the CPUs a child
// started meanwhile keeps); no change when `cpus` is empty.
class PinnedThread {
public:
    explicit PinnedThread(const std::vector<int>& cpus) {
        if (cpus.empty() || sched_getaffinity(0, sizeof(original_), &original_) != 0) return;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : cpus) CPU_SET(cpu, &set);
        pinned_ = sched_setaffinity(0, sizeof(set), &set) == 0;
    }
    ~PinnedThread() {
        if (pinned_) sched_setaffinity(0, sizeof(original_), &original_);
    }
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;

private:
    cpu_set_t original_{};
    bool pinned_ = false;
};

// Where runPair times its turns: on whatever CPU the scheduler gives
// (Any), or only on an undisturbed one (Quiet, with QuietCore).
enum class Core { Any, Quiet };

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

// Counters kept for a pair's side, one set per repetition, oldest first.
inline std::deque<benchmark::UserCounters>& keptCounters(const std::string& pair, Side side) {
    static std::map<std::pair<std::string, Side>, std::deque<benchmark::UserCounters>> kept;
    return kept[{pair, side}];
}

} // namespace detail

// Keeps counters that the benchmark measuring both sides of `pair` took for
// `side` (its CPU time, say): the benchmark that replays that side's times
// reports them. Call once per repetition, after runPair.
inline void keepCounters(const std::string& pair, Side side, benchmark::UserCounters counters) {
    detail::keptCounters(pair, side).push_back(std::move(counters));
}

// Reports the times the other side of `pair` kept for `side`, when it kept
// some, and returns true; false when `side` is to be measured. A benchmark
// whose set-up is costly may ask before it. Counters kept for `side`
// (keepCounters) are reported with the times.
inline bool replayKept(benchmark::State& state, const std::string& pair, Side side) {
    std::deque<std::vector<double>>& mine = detail::keptTimes(pair, side);
    if (mine.empty()) return false;
    const std::vector<double> times = std::move(mine.front());
    mine.pop_front();
    size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(times.empty() ? 0.0 : times[i++ % times.size()]);
    }
    std::deque<benchmark::UserCounters>& counters = detail::keptCounters(pair, side);
    if (!counters.empty()) {
        for (const auto& [name, counter] : counters.front()) state.counters[name] = counter;
        counters.pop_front();
    }
    return true;
}

// Both sides of `pair` in turns (ours first on even turns, the baseline
// first on odd ones), each timed; the benchmark reports `side`. An
// iteration reports the median of its side's kTurns times. With
// Core::Quiet the turns are timed on an undisturbed CPU (QuietCore) and the
// benchmark gets a counter "redone", the share of iterations run again.
// A side's call may do `unitsPerTurn` units of work (frames, calls): both
// sides' times are then reported per unit.
template <class Ours, class Baseline>
void runPair(benchmark::State& state, const std::string& pair, Side side, Ours&& ours, Baseline&& baseline,
             Core core = Core::Any, double unitsPerTurn = 1) {
    if (replayKept(state, pair, side)) return;
    const Side other = side == Side::Ours ? Side::Baseline : Side::Ours;
    std::unique_ptr<QuietCore> quietCore;
    if (core == Core::Quiet) quietCore = std::make_unique<QuietCore>();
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
    bool quietBefore = quietCore ? quietCore->quiet() : true;
    for (auto _ : state) {
        for (;;) {
            const auto iterationStart = Clock::now();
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
            if (!quietCore) break;
            const bool quietAfter = quietCore->quiet();
            const double iterationSeconds = std::chrono::duration<double>(Clock::now() - iterationStart).count();
            const bool counts = quietCore->counts(quietBefore, quietAfter, iterationSeconds);
            // A move to another CPU ends with a fresh reference: probe again.
            quietBefore = counts ? quietAfter : quietCore->quiet();
            if (counts) break;
        }
        const double oursMedian = detail::median(oursSeconds) / unitsPerTurn;
        const double baselineMedian = detail::median(baselineSeconds) / unitsPerTurn;
        state.SetIterationTime(side == Side::Ours ? oursMedian : baselineMedian);
        otherTimes.push_back(side == Side::Ours ? baselineMedian : oursMedian);
    }
    if (quietCore) state.counters["redone"] = quietCore->redoneShare();
    detail::keptTimes(pair, other).push_back(std::move(otherTimes));
}

// A side measured with runPair: `Iterations` iterations a repetition (fixed,
// so both benchmarks of the pair count the same), kRepetitions repetitions.
// Register with `->Apply(pairturns::pairedSide<N>)`.
template <int Iterations>
void pairedSide(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(Iterations)->Repetitions(kRepetitions);
    extremes(b);
}

} // namespace pairturns
