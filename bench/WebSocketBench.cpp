// WebSocket round trips and throughput from a script WebSocket against the
// ws@8 echo peer (tests/peers/ws_server.js), with a Node ws@8 client doing
// the same against the same peer as the baseline. Pairs: ws_echo (1 KiB text,
// one in flight) and ws_binary (64 KiB binary, 16 in flight) over ws://, and
// wss_echo and wss_binary, the same over wss:// (the test certificates);
// target: ours at least 0.6 x the baseline. Our side pumps the scheduler
// back to back, as a fast frame loop would: these are the ceilings of
// ws_echo_per_frame, the same echo with our side taking its events once a
// frame at 60 frames a second, as a game does (FramePump.h), against the
// same Node client; round trips per second. Both sides keep one connection
// for the whole process and are timed in the same turns (PairTurns.h).

#include "FramePump.h"
#include "PairTurns.h"

#include "engine/bindings/network/jsb_websocket.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/net/TlsTrust.h"
#include "tests/support/Peer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace {

constexpr int kEchoTotal = 2000;
constexpr int kBinaryTotal = 400;
// Half a second of frames for one in flight.
constexpr int kPerFrameTotal = 30;

// The test certificates (tests/servers/make_certs.py), made once per process
// into a folder of its own; empty when that failed.
const std::string& benchCertificates() {
    static const std::string dir = [] {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("bench_certs_" + std::to_string(getpid()))).string();
        testsupport::TempPaths::instance().add(path);
        testsupport::Spawned made =
            testsupport::spawn({"/usr/bin/python3", testsupport::sourceFile("tests/servers/make_certs.py"), path});
        return made.status == 0 ? path + "/" : std::string();
    }();
    return dir;
}

// The echo peer of a scheme, stopped when the process ends: plain, or TLS
// with the test certificates (whose CA both sides trust).
testsupport::Peer* echoPeer(bool secure) {
    static testsupport::Peer peers[2];
    static bool tried[2] = {false, false};
    static bool started[2] = {false, false};
    if (!tried[secure]) {
        tried[secure] = true;
        std::vector<std::string> args{"--quiet"};
        if (secure) {
            const std::string certs = benchCertificates();
            if (certs.empty()) return nullptr;
            platform::net::setExtraCaFiles({certs + "ca.pem"});
            args.insert(args.end(), {"--tls", certs + "server.pem", certs + "server.key"});
        }
        started[secure] = peers[secure].start(testsupport::nodePeer("ws_server.js", args));
    }
    return started[secure] ? &peers[secure] : nullptr;
}

std::string peerUrl(bool secure) {
    return std::string(secure ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(echoPeer(secure)->port()) + "/";
}

std::shared_ptr<engine::Scheduler> scheduler() {
    if (!engine::getEngineScheduler()) engine::setEngineScheduler(std::make_shared<engine::Scheduler>());
    return engine::getEngineScheduler();
}

const char* scriptName(bool secure) { return secure ? "__wss" : "__ws"; }

// The script side of a scheme, set up once: <name>.run(size, binary,
// inflight, total) starts a run; <name>.done turns true at its end.
bool scriptReady(bool secure) {
    static bool ready[2] = {false, false};
    static bool tried[2] = {false, false};
    if (tried[secure]) return ready[secure];
    tried[secure] = true;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() && !engine->init()) return false;
    NativeClassRegistry::init();
    se::Value existing;
    if (!engine->getGlobalObject()->getProperty("WebSocket", &existing) || !existing.isObject()) {
        register_websocket(engine->getGlobalObject());
    }
    const std::string name = scriptName(secure);
    const std::string script = "var " + name + R"( = (function (url) {
            var ws = { open: false, done: false };
            ws.socket = new WebSocket(url);
            ws.socket.onopen = function () { ws.open = true; };
            ws.run = function (size, binary, inflight, total) {
                var payload = binary ? new Uint8Array(size).fill(97) : 'a'.repeat(size);
                var sent = 0, received = 0, socket = ws.socket;
                ws.done = false;
                socket.onmessage = function () {
                    received++;
                    if (received === total) { ws.done = true; return; }
                    if (sent < total) { sent++; socket.send(payload); }
                };
                for (; sent < Math.min(inflight, total); sent++) socket.send(payload);
            };
            return ws;
        })(')" + peerUrl(secure) + "');";
    ready[secure] = engine->evalString(script.c_str());
    return ready[secure];
}

// A flag of the script's object of a scheme, read as a property: evaluating
// an expression in the pump loop compiled it each time and took a fifth of
// the engine thread's time, moving with the state of the shared script heap.
bool wsFlag(bool secure, const char* name) {
    se::Value ws, v;
    if (!se::ScriptEngine::getInstance()->getGlobalObject()->getProperty(scriptName(secure), &ws) || !ws.isObject())
        return false;
    return ws.asObject()->getProperty(name, &v) && v.isBoolean() && v.asBool();
}

// Pumps the engine-thread queue until the flag holds (30 s at most).
bool pumpUntil(bool secure, const char* flag) {
    auto s = scheduler();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!wsFlag(secure, flag)) {
        for (int i = 0; i < 64; ++i) s->update(0);
        if (std::chrono::steady_clock::now() > end) return false;
    }
    return true;
}

// The Node client of one load, kept for the whole process as the script
// keeps its socket: it takes a count on its control connection and answers
// with the nanoseconds that many round trips took.
struct NodeClient {
    testsupport::Peer peer;
    int control = -1;
    std::string pending;

    bool start(bool secure, int size, bool binary, int inflight) {
        std::vector<std::string> args{peerUrl(secure), std::to_string(size), binary ? "1" : "0",
                                      std::to_string(inflight)};
        if (secure) args.push_back(benchCertificates() + "ca.pem");
        if (!peer.start(testsupport::nodePeer("ws_bench_client.js", args))) return false;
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

NodeClient* nodeClient(bool secure, int size, bool binary, int inflight) {
    static std::map<std::tuple<bool, int, bool, int>, std::unique_ptr<NodeClient>> clients;
    std::unique_ptr<NodeClient>& client = clients[{secure, size, binary, inflight}];
    if (!client) {
        client = std::make_unique<NodeClient>();
        if (!client->start(secure, size, binary, inflight)) client->control = -2;
    }
    return client->control >= 0 ? client.get() : nullptr;
}

using bench::Pump;
using pairturns::Side;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Both sides in turns (pairturns::runPair): one run of `total` round trips
// each, ours from script with the scheduler pumped back to back (times per
// run) or once a frame (times per round trip, with FrameTally's counters),
// the baseline in the Node client, each on its one connection; the
// benchmark of the pair that runs first times both and the other reports the
// kept times.
void runSide(benchmark::State& state, const std::string& pair, Side side, bool secure, int size,
             bool binary, int inflight, int total, Pump pump = Pump::Spin) {
    const bool perFrame = pump == Pump::Frames;
    if (pairturns::replayKept(state, pair, side)) {
        if (perFrame) bench::FrameTally::reportRate(state);
        return;
    }
    NodeClient* client = echoPeer(secure) ? nodeClient(secure, size, binary, inflight) : nullptr;
    if (!client || !scriptReady(secure) || !pumpUntil(secure, "open")) {
        state.SkipWithError("no echo peer, Node client or script WebSocket");
        return;
    }
    const std::string start = std::string(scriptName(secure)) + ".run(" + std::to_string(size) + "," +
                              (binary ? "true" : "false") + "," + std::to_string(inflight) + "," +
                              std::to_string(total) + ")";
    bool failed = false;
    bench::FrameTally tally;
    // The process's CPU time in ours' runs (both of its threads; the peer
    // and the Node client are processes of their own): what a run costs
    // the machine beside what it takes on the wall clock.
    double oursCpu = 0;
    int oursRuns = 0;
    auto ours = [&] {
        const double cpuStart = processCpuSeconds();
        struct Count {
            double& total;
            int& runs;
            double start;
            ~Count() {
                total += processCpuSeconds() - start;
                ++runs;
            }
        } count{oursCpu, oursRuns, cpuStart};
        se::ScriptEngine::getInstance()->evalString(start.c_str());
        if (!perFrame) {
            if (!pumpUntil(secure, "done")) failed = true;
            return;
        }
        if (!tally.add(bench::pumpFramesUntil(*scheduler(), [&] { return wsFlag(secure, "done"); }), total))
            failed = true;
    };
    auto baseline = [&] {
        if (client->run(total) < 0) failed = true;
    };
    // Earlier suites' garbage is not collected inside a timing.
    JSSynchronousGarbageCollectForDebugging(se::ScriptEngine::getInstance()->getContext());
    pairturns::runPair(state, pair, side, ours, baseline, pairturns::Core::Any, perFrame ? total : 1);
    if (oursRuns > 0) {
        const benchmark::Counter cpu(oursCpu * 1000 / oursRuns);
        if (side == Side::Ours) state.counters["cpu_ms_per_run"] = cpu;
        else pairturns::keepCounters(pair, Side::Ours, {{"cpu_ms_per_run", cpu}});
    }
    if (failed) state.SkipWithError("a run did not end");
    if (perFrame) return tally.report(state, pair, side);
    state.SetItemsProcessed(state.iterations() * total);
    state.SetBytesProcessed(state.iterations() * int64_t(total) * size);
}

template <bool Secure>
void wsEchoOurs(benchmark::State& state) {
    runSide(state, Secure ? "wss_echo" : "ws_echo", Side::Ours, Secure, 1024, false, 1, kEchoTotal);
}
template <bool Secure>
void wsEchoBaseline(benchmark::State& state) {
    runSide(state, Secure ? "wss_echo" : "ws_echo", Side::Baseline, Secure, 1024, false, 1, kEchoTotal);
}
void wsEchoPerFrameOurs(benchmark::State& state) {
    runSide(state, "ws_echo_per_frame", Side::Ours, false, 1024, false, 1, kPerFrameTotal, Pump::Frames);
}
void wsEchoPerFrameBaseline(benchmark::State& state) {
    runSide(state, "ws_echo_per_frame", Side::Baseline, false, 1024, false, 1, kPerFrameTotal, Pump::Frames);
}
template <bool Secure>
void wsBinaryOurs(benchmark::State& state) {
    runSide(state, Secure ? "wss_binary" : "ws_binary", Side::Ours, Secure, 64 * 1024, true, 16, kBinaryTotal);
}
template <bool Secure>
void wsBinaryBaseline(benchmark::State& state) {
    runSide(state, Secure ? "wss_binary" : "ws_binary", Side::Baseline, Secure, 64 * 1024, true, 16, kBinaryTotal);
}

} // namespace

// One run of each side per turn, five turns an iteration (each iteration
// reports the median of its turns), nine repetitions: compare the medians.
// ws_binary has two iterations a repetition: its turns spread by 8-25 %
// (16 messages in flight over three processes' threads), and its ratio
// moved by 11 % between quiet full runs with one.
BENCHMARK(wsEchoOurs<false>)->Name("ws_echo/ours")->Apply(pairturns::pairedSide<1>)->Unit(benchmark::kMillisecond);
BENCHMARK(wsEchoBaseline<false>)->Name("ws_echo/baseline")->Apply(pairturns::pairedSide<1>)->Unit(benchmark::kMillisecond);
BENCHMARK(wsBinaryOurs<false>)->Name("ws_binary/ours")->Apply(pairturns::pairedSide<2>)->Unit(benchmark::kMillisecond);
BENCHMARK(wsBinaryBaseline<false>)
    ->Name("ws_binary/baseline")
    ->Apply(pairturns::pairedSide<2>)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(wsEchoOurs<true>)->Name("wss_echo/ours")->Apply(pairturns::pairedSide<1>)->Unit(benchmark::kMillisecond);
BENCHMARK(wsEchoBaseline<true>)->Name("wss_echo/baseline")->Apply(pairturns::pairedSide<1>)->Unit(benchmark::kMillisecond);
BENCHMARK(wsBinaryOurs<true>)->Name("wss_binary/ours")->Apply(pairturns::pairedSide<2>)->Unit(benchmark::kMillisecond);
BENCHMARK(wsBinaryBaseline<true>)
    ->Name("wss_binary/baseline")
    ->Apply(pairturns::pairedSide<2>)
    ->Unit(benchmark::kMillisecond);
// The echo as a game meets it: ours takes one frame a round trip (half a
// second a turn of 30), so one iteration and five repetitions; time per round
// trip, compare the medians of `round_trips_per_s`.
BENCHMARK(wsEchoPerFrameOurs)
    ->Name("ws_echo_per_frame/ours")
    ->Apply(pairturns::pairedSide<1>)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(wsEchoPerFrameBaseline)
    ->Name("ws_echo_per_frame/baseline")
    ->Apply(pairturns::pairedSide<1>)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
