#include "engine/foundation/Scheduler.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Scheduler;

// One update over `timers` timers spread over 500 targets, each firing once
// per update (interval 0), so the cost covers lookup, the step and the call.
void SchedulerUpdate(benchmark::State& state) {
    const int timers = int(state.range(0));
    constexpr int kTargets = 500;
    std::vector<char> targets(kTargets);
    Scheduler scheduler;
    int64_t fired = 0;
    for (int i = 0; i < timers; ++i) {
        scheduler.scheduleForever([&fired](float) { fired++; }, &targets[i % kTargets], 0, false,
                                  "timer" + std::to_string(i / kTargets));
    }
    scheduler.update(0); // starts every clock
    for (auto _ : state) {
        scheduler.update(1.0f / 60);
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * timers);
}
BENCHMARK(SchedulerUpdate)->Arg(1000)->Arg(10000);

// Producers queue functions while the engine thread updates until all ran;
// items are functions handed over.
void EngineQueueHandOff(benchmark::State& state) {
    const int producers = int(state.range(0));
    constexpr int kFunctions = 1 << 16;
    const int perProducer = kFunctions / producers;
    Scheduler scheduler;
    int64_t ran = 0;
    for (auto _ : state) {
        const int64_t target = ran + int64_t(perProducer) * producers;
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&] {
                for (int i = 0; i < perProducer; ++i) {
                    scheduler.performFunctionInEngineThread([&ran] { ran++; });
                }
            });
        }
        while (ran < target) {
            scheduler.update(0);
        }
        for (auto& thread : threads) thread.join();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(perProducer) * producers);
}
BENCHMARK(EngineQueueHandOff)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
