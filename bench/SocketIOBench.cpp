// Socket.IO: the round trip of an emitted event echoed back by a socket.io
// 4.8.4 server (allowEIO3), one in flight, from a script SocketIO
// (sio_echo/ours) against a long-lived Node client speaking the same 1.x
// frames over a ws@8 WebSocket (tests/peers/sio_bench_client.js,
// sio_echo/baseline), timed in the same turns (PairTurns.h); time per round
// trip. Our side there updates the scheduler back to back: the ceiling of
// sio_echo_per_frame, the same echo with our side taking its events once a
// frame at 60 frames a second, as a game does (FramePump.h); round trips per
// second. And the split of one incoming 1.x event frame (sio_frame_split).
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/SocketIOFrame.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/Value.h"
#include "tests/support/Peer.h"

#include "FramePump.h"
#include "PairTurns.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

bool register_socketio(se::Object* global);
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace {

constexpr int kRoundTrips = 500;
// Half a second of frames for one in flight.
constexpr int kPerFrameRoundTrips = 30;

// Started once, stopped at exit, writing no line per event (a thread of this
// process would read each). Our side's heartbeat runs on the scheduler's
// time, which the pump does not advance: the server waits long for pings.
testsupport::Peer* echoServer() {
    static testsupport::Peer server;
    static const bool started =
        server.start(testsupport::nodePeer("socketio_server.js", {"4", "--ping-timeout", "600000", "--quiet"}));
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

// The script side, set up once per process: one connection, as the Node
// client keeps one. The script emits the next echo from the answer's
// handler, as the Node client does: one evaluation per run.
bool scriptReady(testsupport::Peer& server) {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    ready = 0;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() && !engine->init()) return false;
    se::Value existing;
    if (!engine->getGlobalObject()->getProperty("SocketIO", &existing) || !existing.isObject())
        register_socketio(engine->getGlobalObject());
    if (!engine::getEngineScheduler()) engine::setEngineScheduler(std::make_shared<engine::Scheduler>());
    const std::string setup = "var sioBench = {connected: 0, left: 0, done: 0};"
                              "sioBench.s = SocketIO.connect('ws://127.0.0.1:" +
                              std::to_string(server.port()) +
                              "/');"
                              "sioBench.s.on('connect', function () { sioBench.connected = 1; });"
                              "sioBench.s.on('echo', function () {"
                              "  if (--sioBench.left > 0) sioBench.s.emit('echo', 'payload'); else sioBench.done = 1;"
                              "});"
                              "sioBench.run = function (n) {"
                              "  sioBench.left = n; sioBench.done = 0; sioBench.s.emit('echo', 'payload');"
                              "};";
    if (engine->evalString(setup.c_str())) ready = 1;
    return ready == 1;
}

// Pumps the engine-thread queue until the field is set (30 s at most).
bool pumpUntil(const char* field) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    std::shared_ptr<engine::Scheduler> scheduler = engine::getEngineScheduler();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (benchField(engine, field) < 1) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        scheduler->update(0.0f);
    }
    return true;
}

// The Node client, kept for the whole process: it takes a count on its
// control connection and answers with the nanoseconds that many round trips
// took.
struct NodeClient {
    testsupport::Peer peer;
    int control = -1;
    std::string pending;

    bool start(int serverPort) {
        if (!peer.start(testsupport::nodePeer("sio_bench_client.js", {std::to_string(serverPort)}))) return false;
        control = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(peer.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (control < 0 || connect(control, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
        const int one = 1;
        setsockopt(control, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return true;
    }

    // False on failure.
    bool run(int count) {
        const std::string order = std::to_string(count) + "\n";
        if (write(control, order.data(), order.size()) != ssize_t(order.size())) return false;
        size_t end;
        while ((end = pending.find('\n')) == std::string::npos) {
            char buffer[64];
            const ssize_t n = read(control, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending.append(buffer, size_t(n));
        }
        const double ns = std::atof(pending.substr(0, end).c_str());
        pending.erase(0, end + 1);
        return ns > 0;
    }
};

NodeClient* nodeClient(testsupport::Peer& server) {
    static std::unique_ptr<NodeClient> client;
    static bool failed = false;
    if (!client && !failed) {
        client = std::make_unique<NodeClient>();
        failed = !client->start(server.port());
    }
    return failed ? nullptr : client.get();
}

using bench::Pump;

// Both sides in turns (pairturns::runPair): one run of `roundTrips` round
// trips each a turn, times per round trip.
void runSide(benchmark::State& state, const std::string& pair, pairturns::Side side, int roundTrips, Pump pump) {
    const bool perFrame = pump == Pump::Frames;
    if (pairturns::replayKept(state, pair, side)) {
        if (perFrame) bench::FrameTally::reportRate(state);
        return;
    }
    testsupport::Peer* server = echoServer();
    NodeClient* client = server ? nodeClient(*server) : nullptr;
    if (!client || !scriptReady(*server) || !pumpUntil("connected")) {
        state.SkipWithError("no socket.io peer, Node client or script SocketIO");
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    const std::string run = "sioBench.run(" + std::to_string(roundTrips) + ")";
    bool failed = false;
    bench::FrameTally tally;
    auto ours = [&] {
        if (!engine->evalString(run.c_str())) {
            failed = true;
        } else if (!perFrame) {
            failed |= !pumpUntil("done");
        } else {
            auto done = [&] { return benchField(engine, "done") >= 1; };
            failed |= !tally.add(bench::pumpFramesUntil(*engine::getEngineScheduler(), done), roundTrips);
        }
    };
    auto baseline = [&] {
        if (!client->run(roundTrips)) failed = true;
    };
    // Earlier suites' garbage is not collected inside a timing.
    JSSynchronousGarbageCollectForDebugging(engine->getContext());
    pairturns::runPair(state, pair, side, ours, baseline, pairturns::Core::Any, roundTrips);
    if (failed) state.SkipWithError("echo lost");
    if (perFrame) return tally.report(state, pair, side);
    // An iteration's time is one round trip's.
    state.SetItemsProcessed(state.iterations());
}

using pairturns::Side;
void BM_SocketIOEchoOurs(benchmark::State& state) { runSide(state, "sio_echo", Side::Ours, kRoundTrips, Pump::Spin); }
void BM_SocketIOEchoBaseline(benchmark::State& state) {
    runSide(state, "sio_echo", Side::Baseline, kRoundTrips, Pump::Spin);
}
void BM_SocketIOEchoPerFrameOurs(benchmark::State& state) {
    runSide(state, "sio_echo_per_frame", Side::Ours, kPerFrameRoundTrips, Pump::Frames);
}
void BM_SocketIOEchoPerFrameBaseline(benchmark::State& state) {
    runSide(state, "sio_echo_per_frame", Side::Baseline, kPerFrameRoundTrips, Pump::Frames);
}

BENCHMARK(BM_SocketIOEchoOurs)->Name("sio_echo/ours")->Apply(pairturns::pairedSide<2>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SocketIOEchoBaseline)
    ->Name("sio_echo/baseline")
    ->Apply(pairturns::pairedSide<2>)
    ->Unit(benchmark::kMicrosecond);
// The echo as a game meets it: ours takes a frame a round trip (half a second
// a turn of 30), so one iteration and five repetitions; compare the medians
// of `round_trips_per_s`.
BENCHMARK(BM_SocketIOEchoPerFrameOurs)
    ->Name("sio_echo_per_frame/ours")
    ->Apply(pairturns::pairedSide<1>)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketIOEchoPerFrameBaseline)
    ->Name("sio_echo_per_frame/baseline")
    ->Apply(pairturns::pairedSide<1>)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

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
