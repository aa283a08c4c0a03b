#pragma once
// The one script engine that benchmarks of a run share. Benchmarks start it
// when it is not running and may find it restarted by an earlier one (an
// Application deletes it), so set-up done "once" is done once per start of
// the engine, and a namespace two suites both need is registered once: a
// second registration would give the classes new script classes while the
// objects made so far keep the old ones.

#include "engine/script-engine/ScriptEngine.h"

#include "PairTurns.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

// The running engine, started here when it is not; null when it cannot start.
se::ScriptEngine* runningScriptEngine();

// True the first time `key` is asked for in this start of the engine.
bool firstTimeThisStart(const void* key);

// Runs `registerFn` on the global object unless this start of the engine
// already had it (from any suite). False when the engine is not running or
// the registration failed.
bool registerOncePerStart(bool (*registerFn)(se::Object*));

// Collects the whole heap now, on this thread.
void collectHeap();

// Times both sides of `pair` in the same turns on an undisturbed CPU and
// reports `side` (pairturns::runPair with Core::Quiet): both run
// `warmUpRuns` times each untimed the first time this start of the engine
// meets `warmUpKey`, and the heap is collected before timing. Times are per
// `unitsPerTurn` units of a side's call.
template <class Ours, class Baseline>
void runSidesInTurns(benchmark::State& state, const std::string& pair, pairturns::Side side, const void* warmUpKey,
                     int warmUpRuns, Ours&& ours, Baseline&& baseline, double unitsPerTurn = 1) {
    if (pairturns::replayKept(state, pair, side)) return;
    if (firstTimeThisStart(warmUpKey)) {
        for (int i = 0; i < warmUpRuns; ++i) {
            ours();
            baseline();
        }
    }
    collectHeap();
    pairturns::runPair(state, pair, side, ours, baseline, pairturns::Core::Quiet, unitsPerTurn);
}

// runSidesInTurns for two script loop functions, both called with `args`.
void runLoopsInTurns(benchmark::State& state, const std::string& pair, pairturns::Side side, se::Object* oursLoop,
                     se::Object* baselineLoop, const se::ValueArray& args, int warmUpRuns);

} // namespace bench
