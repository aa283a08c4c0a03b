// WebSocket round trips and throughput from a script WebSocket against the
// ws@8 echo peer (tests/peers/ws_server.js), with a Node ws@8 client doing
// the same against the same peer as the baseline. Pairs: ws_echo (1 KiB text,
// one in flight) and ws_binary (64 KiB binary, 16 in flight); target: ours at
// least 0.8 x the baseline. Our side pumps the scheduler back to back, as a
// fast frame loop would. Both sides keep one connection for the whole
// process and are timed in the same turns (PairTurns.h).

#include "PairTurns.h"

#include "engine/bindings/network/jsb_websocket.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "tests/support/Peer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>

extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace {

constexpr int kEchoTotal = 2000;
constexpr int kBinaryTotal = 400;

// Stopped when the process ends.
testsupport::Peer* echoPeer() {
    static testsupport::Peer peer;
    static const bool started = peer.start(testsupport::nodePeer("ws_server.js", {"--quiet"}));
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

// The Node client of one load, kept for the whole process as the script
// keeps its socket: it takes a count on its control connection and answers
// with the nanoseconds that many round trips took.
struct NodeClient {
    testsupport::Peer peer;
    int control = -1;
    std::string pending;

    bool start(int size, bool binary, int inflight) {
        if (!peer.start(testsupport::nodePeer("ws_bench_client.js", {peerUrl(), std::to_string(size), binary ? "1" : "0",
                                                                      std::to_string(inflight)})))
            return false;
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

    // Seconds `count` round trips took on the client's clock; negative on failure.
    double run(int count) {
        const std::string order = std::to_string(count) + "\n";
        if (write(control, order.data(), order.size()) != ssize_t(order.size())) return -1;
        size_t end;
        while ((end = pending.find('\n')) == std::string::npos) {
            char buffer[64];
            const ssize_t n = read(control, buffer, sizeof buffer);
            if (n <= 0) return -1;
            pending.append(buffer, size_t(n));
        }
        const double ns = std::atof(pending.substr(0, end).c_str());
        pending.erase(0, end + 1);
        return ns > 0 ? ns / 1e9 : -1;
    }
};

NodeClient* nodeClient(int size, bool binary, int inflight) {
    static std::map<std::tuple<int, bool, int>, std::unique_ptr<NodeClient>> clients;
    std::unique_ptr<NodeClient>& client = clients[{size, binary, inflight}];
    if (!client) {
        client = std::make_unique<NodeClient>();
        if (!client->start(size, binary, inflight)) client->control = -2;
    }
    return client->control >= 0 ? client.get() : nullptr;
}

// Both sides in turns (pairturns::runPair): one run of `total` round trips
// each, ours from script with the scheduler pumped back to back, the
// baseline in the Node client, each on its one connection; the benchmark of
// the pair that runs first times both and the other reports the kept times.
void runSide(benchmark::State& state, const std::string& pair, pairturns::Side side, int size, bool binary,
             int inflight, int total) {
    if (pairturns::replayKept(state, pair, side)) return;
    runtimeHeap();
    NodeClient* client = echoPeer() ? nodeClient(size, binary, inflight) : nullptr;
    if (!client || !scriptReady() || !pumpUntil("open")) {
        state.SkipWithError("no echo peer, Node client or script WebSocket");
        return;
    }
    const std::string start = "__ws.run(" + std::to_string(size) + "," + (binary ? "true" : "false") + "," +
                              std::to_string(inflight) + "," + std::to_string(total) + ")";
    bool failed = false;
    auto ours = [&] {
        se::ScriptEngine::getInstance()->evalString(start.c_str());
        if (!pumpUntil("done")) failed = true;
    };
    auto baseline = [&] {
        if (client->run(total) < 0) failed = true;
    };
    // Earlier suites' garbage is not collected inside a timing.
    JSSynchronousGarbageCollectForDebugging(se::ScriptEngine::getInstance()->getContext());
    pairturns::runPair(state, pair, side, ours, baseline);
    if (failed) state.SkipWithError("a run did not end");
    state.SetItemsProcessed(state.iterations() * total);
    state.SetBytesProcessed(state.iterations() * int64_t(total) * size);
}

using pairturns::Side;
void wsEchoOurs(benchmark::State& state) { runSide(state, "ws_echo", Side::Ours, 1024, false, 1, kEchoTotal); }
void wsEchoBaseline(benchmark::State& state) { runSide(state, "ws_echo", Side::Baseline, 1024, false, 1, kEchoTotal); }
void wsBinaryOurs(benchmark::State& state) {
    runSide(state, "ws_binary", Side::Ours, 64 * 1024, true, 16, kBinaryTotal);
}
void wsBinaryBaseline(benchmark::State& state) {
    runSide(state, "ws_binary", Side::Baseline, 64 * 1024, true, 16, kBinaryTotal);
}

} // namespace

// One run of each side per turn, five turns an iteration (each iteration
// reports the median of its turns), nine repetitions: compare the medians.
// ws_binary has two iterations a repetition: its turns spread by 8-25 %
// (16 messages in flight over three processes' threads), and its ratio
// moved by 11 % between quiet full runs with one.
BENCHMARK(wsEchoOurs)->Name("ws_echo/ours")->Apply(pairturns::pairedSide<1>)->Unit(benchmark::kMillisecond);
BENCHMARK(wsEchoBaseline)->Name("ws_echo/baseline")->Apply(pairturns::pairedSide<1>)->Unit(benchmark::kMillisecond);
BENCHMARK(wsBinaryOurs)->Name("ws_binary/ours")->Apply(pairturns::pairedSide<2>)->Unit(benchmark::kMillisecond);
BENCHMARK(wsBinaryBaseline)
    ->Name("ws_binary/baseline")
    ->Apply(pairturns::pairedSide<2>)
    ->Unit(benchmark::kMillisecond);
