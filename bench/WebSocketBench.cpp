// WebSocket round trips and throughput from a script WebSocket against the
// ws@8 echo peer (tests/peers/ws_server.js), with a Node ws@8 client doing
// the same against the same peer as the baseline. Pairs: ws_echo (1 KiB text,
// one in flight) and ws_binary (64 KiB binary, 16 in flight); target: ours at
// least 0.8 x the baseline. Our side pumps the scheduler back to back, as a
// fast frame loop would.

#include "engine/bindings/network/jsb_websocket.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "tests/support/Peer.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>

extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace {

constexpr int kEchoTotal = 2000;
constexpr int kBinaryTotal = 400;

// Stopped when the process ends.
testsupport::Peer* echoPeer() {
    static testsupport::Peer peer;
    static const bool started = peer.start(testsupport::nodePeer("ws_server.js"));
    return started ? &peer : nullptr;
}

std::string peerUrl() { return "ws://127.0.0.1:" + std::to_string(echoPeer()->port()) + "/"; }

std::shared_ptr<engine::Scheduler> scheduler() {
    if (!engine::getEngineScheduler()) engine::setEngineScheduler(std::make_shared<engine::Scheduler>());
    return engine::getEngineScheduler();
}

// The script side, set up once: __ws.run(size, binary, inflight, total)
// starts a run; __ws.done turns true at its end.
bool scriptReady() {
    static bool ready = [] {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid() && !engine->init()) return false;
        NativeClassRegistry::init();
        se::Value existing;
        if (!engine->getGlobalObject()->getProperty("WebSocket", &existing) || !existing.isObject()) {
            register_websocket(engine->getGlobalObject());
        }
        const std::string script = R"(
            var __ws = { open: false, done: false };
            __ws.socket = new WebSocket(')" + peerUrl() + R"(');
            __ws.socket.onopen = function () { __ws.open = true; };
            __ws.run = function (size, binary, inflight, total) {
                var payload = binary ? new Uint8Array(size).fill(97) : 'a'.repeat(size);
                var sent = 0, received = 0, socket = __ws.socket;
                __ws.done = false;
                socket.onmessage = function () {
                    received++;
                    if (received === total) { __ws.done = true; return; }
                    if (sent < total) { sent++; socket.send(payload); }
                };
                for (; sent < Math.min(inflight, total); sent++) socket.send(payload);
            };
        )";
        return engine->evalString(script.c_str());
    }();
    return ready;
}

// A flag of the script's __ws object, read as a property: evaluating an
// expression in the pump loop compiled it each time and took a fifth of the
// engine thread's time, moving with the state of the shared script heap.
bool wsFlag(const char* name) {
    se::Value ws, v;
    if (!se::ScriptEngine::getInstance()->getGlobalObject()->getProperty("__ws", &ws) || !ws.isObject()) return false;
    return ws.asObject()->getProperty(name, &v) && v.isBoolean() && v.asBool();
}

// Pumps the engine-thread queue until the flag holds (30 s at most).
bool pumpUntil(const char* flag) {
    auto s = scheduler();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!wsFlag(flag)) {
        for (int i = 0; i < 64; ++i) s->update(0);
        if (std::chrono::steady_clock::now() > end) return false;
    }
    return true;
}

// game-runtime's heap setting (app/main keepHeapTop): without it glibc gives
// the top of the service thread's heap back after messages and faults it in
// again, with a TLB shoot-down on every CPU, but only when no earlier suite
// of the run happened to set a threshold: the figure depended on the filter.
void runtimeHeap() {
    static const bool set = [] { return mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024) != 0; }();
    (void)set;
}

void runOurs(benchmark::State& state, int size, bool binary, int inflight, int total) {
    runtimeHeap();
    if (!echoPeer() || !scriptReady() || !pumpUntil("open")) {
        state.SkipWithError("no echo peer or script WebSocket");
        return;
    }
    const std::string start = "__ws.run(" + std::to_string(size) + "," + (binary ? "true" : "false") + "," +
                              std::to_string(inflight) + "," + std::to_string(total) + ")";
    // Warm-up.
    se::ScriptEngine::getInstance()->evalString(("__ws.run(" + std::to_string(size) + "," +
                                                 (binary ? "true" : "false") + "," + std::to_string(inflight) +
                                                 "," + std::to_string(total / 10) + ")").c_str());
    pumpUntil("done");
    // Earlier suites' garbage is not collected inside a timing.
    JSSynchronousGarbageCollectForDebugging(se::ScriptEngine::getInstance()->getContext());
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        se::ScriptEngine::getInstance()->evalString(start.c_str());
        if (!pumpUntil("done")) {
            state.SkipWithError("the run did not end");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    state.SetItemsProcessed(state.iterations() * total);
    state.SetBytesProcessed(state.iterations() * int64_t(total) * size);
}

void runBaseline(benchmark::State& state, int size, bool binary, int inflight, int total) {
    if (!echoPeer()) {
        state.SkipWithError("no echo peer");
        return;
    }
    for (auto _ : state) {
        testsupport::Spawned run = testsupport::spawn(
            testsupport::nodePeer("ws_bench_client.js", {peerUrl(), std::to_string(size), binary ? "1" : "0",
                                                         std::to_string(inflight), std::to_string(total)}));
        const double ns = std::atof(run.out.c_str());
        if (run.status != 0 || ns <= 0) {
            state.SkipWithError("the Node client failed");
            return;
        }
        state.SetIterationTime(ns / 1e9);
    }
    state.SetItemsProcessed(state.iterations() * total);
    state.SetBytesProcessed(state.iterations() * int64_t(total) * size);
}

void wsEchoOurs(benchmark::State& state) { runOurs(state, 1024, false, 1, kEchoTotal); }
void wsEchoBaseline(benchmark::State& state) { runBaseline(state, 1024, false, 1, kEchoTotal); }
void wsBinaryOurs(benchmark::State& state) { runOurs(state, 64 * 1024, true, 16, kBinaryTotal); }
void wsBinaryBaseline(benchmark::State& state) { runBaseline(state, 64 * 1024, true, 16, kBinaryTotal); }

} // namespace

// Medians of seven repetitions of three runs each: one mean of a few runs
// swung with the machine's load by up to 2x between runs, and a median of
// five short repetitions still moved by 10 % between full runs.
void stablePair(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(3)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}
BENCHMARK(wsEchoOurs)->Name("ws_echo/ours")->Apply(stablePair);
BENCHMARK(wsEchoBaseline)->Name("ws_echo/baseline")->Apply(stablePair);
BENCHMARK(wsBinaryOurs)->Name("ws_binary/ours")->Apply(stablePair);
BENCHMARK(wsBinaryBaseline)->Name("ws_binary/baseline")->Apply(stablePair);
