/*
 * Times the pool's clear() by itself, filling the current pool again with the timer paused before
 * each drain.
 */
#include "engine/foundation/Ref.h"
#include "engine/foundation/ReleasePool.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class Object : public engine::Ref {};

// End-of-frame drain of 10k autoreleased objects, each deleted by the drain.
void ReleasePoolDrain(benchmark::State& state) {
    constexpr int kObjects = 10000;
    engine::ReleasePool* pool = engine::ReleasePoolStack::getInstance()->currentPool();
    // Anything already pooled would otherwise be drained inside the first timed clear().
    pool->clear();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kObjects; ++i) {
            (new Object())->autorelease();
        }
        state.ResumeTiming();
        pool->clear();
    }
    // Counts objects, not drains: 3 iterations give 30000 items.
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(ReleasePoolDrain);

} // namespace
