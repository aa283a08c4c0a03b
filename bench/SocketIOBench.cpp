// Socket.IO: the round trip of an emitted event echoed back by a socket.io
// 4.8.4 server (allowEIO3), one in flight, from a script SocketIO
// (sio_echo/ours) against Node's socket.io-client 2.5.0 doing the same
// against the same server (sio_echo/baseline); time per round trip. And the
// split of one incoming 1.x event frame (sio_frame_split).
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/SocketIOFrame.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/Value.h"
#include "tests/support/Peer.h"

#include "PairTurns.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

bool register_socketio(se::Object* global);
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace {

constexpr int kRoundTrips = 500;
// Batches of kRoundTrips an iteration of ours times; it reports their
// median. One round trip in flight crosses three threads and the peer's
// process, so a batch's time moves with every wake-up that came late (a
// repetition's two batches spread by 13-31 %), where the baseline's client
// reports one figure per process that held within 3 %.
constexpr int kBatches = 5;

// Started once, stopped at exit.
testsupport::Peer* echoServer() {
    static testsupport::Peer server;
    static const bool started = server.start(testsupport::nodePeer("socketio_server.js", {"4"}));
    return started ? &server : nullptr;
}

// A field of the script's sioBench object: a property read, so that the pump
// loop measures the round trips and not the compilation of an evaluated
// expression (whose cost moved with what earlier suites left in the heap).
int benchField(se::ScriptEngine* engine, const char* name) {
    se::Value bench, v;
    if (!engine->getGlobalObject()->getProperty("sioBench", &bench) || !bench.isObject()) return -1;
    if (!bench.asObject()->getProperty(name, &v) || !v.isNumber()) return -1;
    return v.asInt32();
}

void BM_SocketIOEchoOurs(benchmark::State& state) {
    testsupport::Peer* server = echoServer();
    if (!server) {
        state.SkipWithError("socket.io peer did not start (tests/peers not installed?)");
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() && !engine->init()) {
        state.SkipWithError("script engine did not start");
        return;
    }
    register_socketio(engine->getGlobalObject());
    std::shared_ptr<engine::Scheduler> previous = engine::getEngineScheduler();
    auto scheduler = std::make_shared<engine::Scheduler>();
    engine::setEngineScheduler(scheduler);
    // The script emits the next echo from the answer's handler, as the
    // baseline's client does: one evaluation per batch, none per round trip.
    const std::string setup = "var sioBench = {connected: 0, left: 0, done: 0};"
                              "sioBench.s = SocketIO.connect('ws://127.0.0.1:" +
                              std::to_string(server->port()) +
                              "/');"
                              "sioBench.s.on('connect', function () { sioBench.connected = 1; });"
                              "sioBench.s.on('echo', function () {"
                              "  if (--sioBench.left > 0) sioBench.s.emit('echo', 'payload'); else sioBench.done = 1;"
                              "});"
                              "sioBench.run = function (n) {"
                              "  sioBench.left = n; sioBench.done = 0; sioBench.s.emit('echo', 'payload');"
                              "};";
    engine->evalString(setup.c_str());
    auto pumpUntil = [&](const char* field) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (benchField(engine, field) < 1) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            scheduler->update(0.0f);
        }
        return true;
    };
    const std::string run = "sioBench.run(" + std::to_string(kRoundTrips) + ")";
    auto roundTrips = [&] { return engine->evalString(run.c_str()) && pumpUntil("done"); };
    // The first round trips of a connection compile the script's handlers
    // and the frame paths: one untimed batch, as the baseline's client
    // process also pays its own start before its clock starts. The heap is
    // collected before timing, so no collection of earlier suites' garbage
    // falls inside it.
    if (!pumpUntil("connected")) {
        state.SkipWithError("no connect");
    } else if (!roundTrips()) {
        state.SkipWithError("echo lost");
    } else {
        JSSynchronousGarbageCollectForDebugging(engine->getContext());
        // On an undisturbed CPU, as the script pairs: a batch whose probes
        // before and after were slow is made again (QuietCore).
        pairturns::QuietCore quietCore;
        std::array<double, kBatches> seconds{};
        for (auto _ : state) {
            bool lost = false;
            for (size_t batch = 0; batch < seconds.size() && !lost;) {
                const bool quietBefore = quietCore.quiet();
                const auto start = std::chrono::steady_clock::now();
                lost = !roundTrips();
                seconds[batch] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (quietCore.counts(quietBefore, quietCore.quiet(), seconds[batch])) ++batch;
            }
            if (lost) {
                state.SkipWithError("echo lost");
                break;
            }
            std::nth_element(seconds.begin(), seconds.begin() + kBatches / 2, seconds.end());
            state.SetIterationTime(seconds[kBatches / 2] / kRoundTrips);
        }
        state.counters["redone"] = quietCore.redoneShare();
    }
    engine->evalString("sioBench.s.disconnect(); sioBench = undefined;");
    for (int i = 0; i < 100; ++i) scheduler->update(0.0f);
    engine::setEngineScheduler(previous);
}
BENCHMARK(BM_SocketIOEchoOurs)->Name("sio_echo/ours")->UseManualTime()->Iterations(2)->Repetitions(7)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_SocketIOEchoBaseline(benchmark::State& state) {
    testsupport::Peer* server = echoServer();
    if (!server) {
        state.SkipWithError("socket.io peer did not start (tests/peers not installed?)");
        return;
    }
    for (auto _ : state) {
        testsupport::Spawned run = testsupport::spawn(
            testsupport::nodePeer("sio_bench_client.js", {std::to_string(server->port()), std::to_string(kRoundTrips)}));
        const double ns = std::atof(run.out.c_str());
        if (run.status != 0 || ns <= 0) {
            state.SkipWithError("socket.io-client baseline failed");
            break;
        }
        state.SetIterationTime(ns / 1e9 / kRoundTrips);
    }
}
BENCHMARK(BM_SocketIOEchoBaseline)->Name("sio_echo/baseline")->UseManualTime()->Iterations(2)->Repetitions(7)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_SocketIOFrameSplit(benchmark::State& state) {
    const std::string frame = R"(42/chat,["echo","payload of a typical event",{"a":1,"b":[1,2,3]}])";
    engine::network::SocketIOFrame split;
    for (auto _ : state) {
        engine::network::splitSocketIOFrame(engine::network::SocketIOPacket::V10x, frame, split);
        benchmark::DoNotOptimize(split.data.data());
    }
}
BENCHMARK(BM_SocketIOFrameSplit)->Name("sio_frame_split");

} // namespace
