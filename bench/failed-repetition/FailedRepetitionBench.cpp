// A pair registered as every pair of engine-bench is (runPair, pairedSide,
// the same main), whose ours side fails its check in one repetition of nine
// on purpose. The test beside it reads the results file through
// summarize.py: the failure must reach the file and the target must not
// read as met.
#include "bench/PairTurns.h"

#include <benchmark/benchmark.h>

namespace {

constexpr const char* kPair = "failed_repetition";
constexpr int kFailingRepetition = 4;

volatile unsigned sink;

void work() {
    unsigned sum = 0;
    for (unsigned i = 0; i < 2000; ++i) sum += i * i;
    sink = sum;
}

void side(benchmark::State& state, pairturns::Side side) {
    static int repetition = 0;
    if (pairturns::replayKept(state, kPair, side)) return;
    pairturns::runPair(state, kPair, side, work, work);
    if (++repetition == kFailingRepetition) state.SkipWithError("the check failed on purpose");
}

void Ours(benchmark::State& state) { side(state, pairturns::Side::Ours); }
void Baseline(benchmark::State& state) { side(state, pairturns::Side::Baseline); }

BENCHMARK(Ours)->Name("failed_repetition/ours")->Apply(pairturns::pairedSide<4>);
BENCHMARK(Baseline)->Name("failed_repetition/baseline")->Apply(pairturns::pairedSide<4>);

} // namespace
