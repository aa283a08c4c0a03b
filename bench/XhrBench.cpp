// XMLHttpRequest from script against a bare libcurl multi loop doing the same
// GETs with the same concurrency, in the same run, against one Node http
// server on loopback (tests/peers/http_server.js):
//   xhr_small: 1,000 GETs of 1 KiB, 16 in flight, the scheduler pumped back to back
//     while deliveries are pending, the engine thread asleep otherwise
//   xhr_large: 20 bodies of 10 MiB read as ArrayBuffers, 4 in flight; beside
//     its time, its CPU per body (cpu_us_per_request: one body a request)
//     has a target of its own against the baseline's, since a loaded
//     machine moves the wall-time ratio and hides what each body costs
// Both pairs time their sides in the same turns (PairTurns.h).
// Counters: threads the process gained while it ran, connections the server
// saw, and CPU time per request (the whole process, and for ours the engine
// thread alone): steadier than wall time on a loaded machine.
#include "bench/PairTurns.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/net/CurlSetup.h"
#include "tests/support/Peer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dirent.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

bool register_xmlhttprequest(se::Object* global);

namespace {

struct Load {
    const char* name;
    int total;
    int concurrency;
    int bytes;
};
constexpr Load kSmall{"small", 1000, 16, 1024};
constexpr Load kLarge{"large", 20, 4, 10 << 20};

using testsupport::threadCount;

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds of the process's thread named `name` (user and system, from
// /proc), 0 when there is none.
double namedThreadSeconds(const char* name) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    double seconds = 0;
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        const std::string stat = "/proc/self/task/" + std::string(e->d_name) + "/stat";
        FILE* f = std::fopen(stat.c_str(), "r");
        if (!f) continue;
        char line[1024];
        const size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = 0;
        // "tid (comm) state ..." with utime and stime the 14th and 15th fields.
        const char* open = std::strchr(line, '(');
        const char* close = std::strrchr(line, ')');
        if (!open || !close || std::string(open + 1, close) != name) continue;
        unsigned long long utime = 0, stime = 0;
        if (std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) == 2)
            seconds += double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }
    closedir(tasks);
    return seconds;
}

// CPU time of the process, of the calling thread and of the network thread
// (ours), per request.
struct CpuMeter {
    double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    double thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    double network = namedThreadSeconds("engine-net");
    void report(benchmark::State& state, const Load& load, const char* threadCounter) const {
        const double requests = double(state.iterations()) * load.total;
        if (requests <= 0) return;
        state.counters["cpu_us_per_request"] = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process) * 1e6 / requests;
        if (threadCounter) {
            state.counters[threadCounter] = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread) * 1e6 / requests;
            state.counters["network_thread_us_per_request"] =
                (namedThreadSeconds("engine-net") - network) * 1e6 / requests;
        }
    }
};

// Stopped at exit, so no server outlives the run.
testsupport::Peer* server() {
    static std::unique_ptr<testsupport::Peer> peer = [] {
        auto p = std::make_unique<testsupport::Peer>();
        if (!p->start(testsupport::nodePeer("http_server.js"))) p.reset();
        return p;
    }();
    return peer.get();
}

std::string urlFor(const Load& load) { return server()->url("/bytes?n=" + std::to_string(load.bytes)); }

const char* kScript = R"JS(
var xhrBench = { finished: 0, failed: 0, bytes: 0 };
function xhrBenchRun(url, total, concurrency, arraybuffer) {
    var started = 0;
    xhrBench.finished = 0; xhrBench.failed = 0; xhrBench.bytes = 0;
    function one() {
        var x = new XMLHttpRequest();
        x.open('GET', url);
        if (arraybuffer) x.responseType = 'arraybuffer';
        x.onloadend = function () {
            if (x.status === 200) xhrBench.bytes += arraybuffer ? x.response.byteLength : x.responseText.length;
            else xhrBench.failed++;
            xhrBench.finished++;
            if (started < total) { started++; one(); }
        };
        x.send();
    }
    for (var i = 0; i < concurrency && started < total; i++) { started++; one(); }
}
)JS";

std::shared_ptr<engine::Scheduler> benchScheduler() {
    static std::shared_ptr<engine::Scheduler> scheduler = [] {
        auto s = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(s);
        return s;
    }();
    return scheduler;
}

bool xhrEngine() {
    static bool ready = [] {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        NativeClassRegistry::init();
        if (!engine->isValid() && !engine->init()) return false;
        return register_xmlhttprequest(engine->getGlobalObject()) && engine->evalString(kScript);
    }();
    return ready;
}

// Reads a field of the script's xhrBench object: a property read, not an
// evaluation per pump round.
double benchField(const char* name) {
    se::Value bench, v;
    if (!se::ScriptEngine::getInstance()->getGlobalObject()->getProperty("xhrBench", &bench) || !bench.isObject())
        return -1;
    bench.asObject()->getProperty(name, &v);
    return v.isNumber() ? v.asDouble() : -1;
}

void reportRates(benchmark::State& state, const Load& load) {
    state.SetBytesProcessed(int64_t(state.iterations()) * load.total * load.bytes);
    state.SetItemsProcessed(int64_t(state.iterations()) * load.total);
}

// The script's run of `load` as a statement.
std::string scriptRun(const Load& load) {
    return "xhrBenchRun('" + urlFor(load) + "', " + std::to_string(load.total) + ", " +
           std::to_string(load.concurrency) + ", " + (load.bytes > 4096 ? "true" : "false") + ");";
}

// One run of the load from script, the scheduler pumped until every request
// ended; returns the pump rounds, false in `ok` when a request failed.
// `most` gains the process's thread count seen meanwhile.
int pumpScriptRun(const std::string& run, engine::Scheduler* scheduler, const Load& load, int* most, bool* ok) {
    engine::network::HttpClient* client = engine::network::HttpClient::getInstance();
    se::ScriptEngine::getInstance()->evalString(run.c_str());
    int rounds = 0;
    for (;;) {
        // Read before the pump: a delivery posted during it ends the wait at once.
        const uint64_t posted = client->getDeliveriesPosted();
        scheduler->update(0.0f);
        // What a frame's end does: finalized requests are deleted here.
        if (engine::ReleasePool* pool = engine::ReleasePoolStack::getInstance()->currentPool()) pool->clear();
        // Reading /proc/self/task is a directory walk: not every round.
        if (++rounds % 256 == 0) *most = std::max(*most, threadCount());
        if (benchField("finished") >= load.total) break;
        // Nothing left to pump until the network thread posts again:
        // sleep, as a frame loop would, instead of spinning.
        client->waitForDeliveries(posted, 30.0);
    }
    *most = std::max(*most, threadCount());
    *ok = benchField("failed") == 0;
    return rounds;
}

// Whether the script side can run; skips the benchmark with an error if not.
bool scriptSideReady(benchmark::State& state) {
    benchScheduler();
    if (!server() || !xhrEngine()) {
        state.SkipWithError("no node peer or script engine");
        return false;
    }
    return true;
}

// Each transfer keeps its body in memory of its own, as any client that
// hands the body on must. The memory is taken as ours takes it (engine
// ResponseBytes): bodies under 4 MiB in the heap, larger ones a mapping of
// the announced length, 2 MiB-aligned and advised for huge pages. A slot
// keeps its mapping for its next body when that fits (ours keeps a freed
// body's mapping for the next body too), as a bare loop reuses its buffer;
// it used to take a fresh mapping for every body, whose pages the kernel
// zeroes first. Before that, a vector grew by doubling in glibc's heap and
// the heap's state, left by the earlier suites, decided the figure.
struct Sink {
    CURL* easy = nullptr;
    void* mapping = nullptr;
    size_t mapped = 0;
    char* body = nullptr;
    size_t capacity = 0;
    size_t size = 0;
    bool started = false;
    std::vector<char> heap;
    // The next transfer writes over the kept mapping; a small body's heap
    // room goes, as ours' does at each hand-over.
    void restart() {
        heap = std::vector<char>();
        started = false;
        size = 0;
    }
    void release() {
        heap = std::vector<char>();
        if (mapping) munmap(mapping, mapped);
        mapping = nullptr;
        body = nullptr;
        mapped = capacity = size = 0;
        started = false;
    }
};
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMappedBody = size_t(4) << 20;
// Ours' read size (engine/network/HttpClient.cpp); curl's default is 16 KiB.
constexpr long kReadBytes = 64 << 10;
size_t sinkWrite(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (!sink->started) {
        sink->started = true;
        curl_off_t length = -1;
        curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length < curl_off_t(kMappedBody)) { // small bodies live in the heap, as ours do
            sink->body = nullptr;
        } else if (!sink->body || sink->capacity < size_t(length)) {
            sink->release();
            sink->started = true;
            sink->mapped = size_t(length) + kHugePage;
            sink->mapping = mmap(nullptr, sink->mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (sink->mapping == MAP_FAILED) {
                sink->mapping = nullptr;
                return 0;
            }
            const uintptr_t aligned =
                (reinterpret_cast<uintptr_t>(sink->mapping) + kHugePage - 1) / kHugePage * kHugePage;
            sink->body = reinterpret_cast<char*>(aligned);
            sink->capacity = size_t(length);
            if (sink->capacity >= kHugePage)
                madvise(sink->body, sink->capacity / kHugePage * kHugePage, MADV_HUGEPAGE);
        }
    }
    if (!sink->body) {
        sink->heap.insert(sink->heap.end(), data, data + n);
        return n;
    }
    if (sink->size + n > sink->capacity) return 0;
    std::memcpy(sink->body + sink->size, data, n);
    sink->size += n;
    return n;
}

// The bare libcurl side: one multi handle for the whole run, as the client
// keeps one, so both sides reuse their connections across runs.
class CurlLoop {
public:
    explicit CurlLoop(const Load& load) : _load(load), _url(urlFor(load)), _sinks(size_t(load.concurrency)) {
        platform::net::ensureCurlGlobal();
        _multi = curl_multi_init();
        curl_multi_setopt(_multi, CURLMOPT_MAXCONNECTS, 64L);
    }
    ~CurlLoop() {
        for (Sink& sink : _sinks) sink.release();
        curl_multi_cleanup(_multi);
    }
    CurlLoop(const CurlLoop&) = delete;
    CurlLoop& operator=(const CurlLoop&) = delete;

    // One run of the load: every GET, the given number in flight.
    void run() {
        std::vector<CURL*> handles;
        int started = 0, finished = 0;
        auto start = [&](CURL* easy, Sink* sink) {
            sink->restart();
            sink->easy = easy;
            curl_easy_setopt(easy, CURLOPT_URL, _url.c_str());
            curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBytes);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, sinkWrite);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, sink);
            curl_multi_add_handle(_multi, easy);
            ++started;
        };
        for (int i = 0; i < _load.concurrency && started < _load.total; ++i) {
            CURL* easy = curl_easy_init();
            handles.push_back(easy);
            start(easy, &_sinks[size_t(i)]);
        }
        while (finished < _load.total) {
            int running = 0;
            curl_multi_perform(_multi, &running);
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(_multi, &left)) {
                if (m->msg != CURLMSG_DONE) continue;
                ++finished;
                CURL* easy = m->easy_handle;
                curl_multi_remove_handle(_multi, easy);
                Sink* sink = nullptr;
                for (size_t i = 0; i < handles.size(); ++i)
                    if (handles[i] == easy) sink = &_sinks[i];
                if (started < _load.total) start(easy, sink);
            }
            if (finished < _load.total) curl_multi_poll(_multi, nullptr, 0, 1000, nullptr);
        }
        for (CURL* easy : handles) curl_easy_cleanup(easy);
    }

private:
    const Load& _load;
    const std::string _url;
    CURLM* _multi = nullptr;
    std::vector<Sink> _sinks;
};

// What one side of a pair cost over a repetition's runs.
struct SideCost {
    const Load& load;
    int runs = 0;
    double processSeconds = 0;
    size_t connections = 0;
    int threadsAdded = 0;

    // Runs `work` once, adding its process CPU time and new connections.
    template <class Work>
    void measure(Work&& work) {
        const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const size_t lines = server()->lines().size();
        work();
        processSeconds += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process;
        connections += server()->lines().size() - lines;
        ++runs;
    }
    double perRequestMicros(double seconds) const { return runs ? seconds * 1e6 / (double(runs) * load.total) : 0; }
    benchmark::UserCounters counters() const {
        return {{"cpu_us_per_request", perRequestMicros(processSeconds)},
                {"connections", runs ? double(connections) / runs : 0.0},
                {"threads_added", double(threadsAdded)}};
    }
};

// A pair in turns (PairTurns.h): /ours runs both sides in the same turns
// and keeps the baseline's times and counters for /baseline. Each turn is
// one run of the load per side; CPU counters count the untimed warm-up runs
// too. `warmUpSeconds` of untimed runs of both sides come first, once per
// pair and process: the script's speed settles only after a few thousand
// requests (its functions compiled in tiers, the heap grown to its working
// size), more than runPair's own short warm-up gives the small pair.
void pairInTurns(benchmark::State& state, const char* pair, const Load& load, pairturns::Side side,
                 double warmUpSeconds) {
    if (pairturns::replayKept(state, pair, side)) {
        reportRates(state, load);
        return;
    }
    if (!scriptSideReady(state)) return;
    engine::Scheduler* scheduler = benchScheduler().get();
    const std::string run = scriptRun(load);
    CurlLoop curl(load);
    SideCost oursCost{load}, baselineCost{load};
    const int threadsBefore = threadCount();
    int most = threadsBefore;
    int rounds = 0;
    bool ok = true;
    double engineThreadSeconds = 0;
    const double networkSeconds = namedThreadSeconds("engine-net");
    auto oursSide = [&] {
        oursCost.measure([&] {
            const double thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            bool runOk = true;
            rounds = pumpScriptRun(run, scheduler, load, &most, &runOk);
            ok = ok && runOk;
            engineThreadSeconds += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread;
        });
    };
    auto baselineSide = [&] {
        baselineCost.measure([&] {
            const int before = threadCount();
            curl.run();
            baselineCost.threadsAdded = std::max(baselineCost.threadsAdded, threadCount() - before);
        });
    };
    static std::set<std::string> warm;
    if (warm.insert(pair).second) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(warmUpSeconds);
        while (ok && std::chrono::steady_clock::now() < end) {
            oursSide();
            baselineSide();
        }
    }
    pairturns::runPair(state, pair, side, oursSide, baselineSide);
    oursCost.threadsAdded = most - threadsBefore;
    const pairturns::Side other = side == pairturns::Side::Ours ? pairturns::Side::Baseline : pairturns::Side::Ours;
    SideCost& mine = side == pairturns::Side::Ours ? oursCost : baselineCost;
    for (const auto& [name, value] : mine.counters()) state.counters[name] = value;
    benchmark::UserCounters kept = (side == pairturns::Side::Ours ? baselineCost : oursCost).counters();
    benchmark::UserCounters& oursCounters = side == pairturns::Side::Ours ? state.counters : kept;
    oursCounters["pumps"] = rounds;
    oursCounters["engine_thread_us_per_request"] = oursCost.perRequestMicros(engineThreadSeconds);
    oursCounters["network_thread_us_per_request"] =
        oursCost.perRequestMicros(namedThreadSeconds("engine-net") - networkSeconds);
    pairturns::keepCounters(pair, other, std::move(kept));
    engine::network::HttpClient::getInstance()->stop();
    if (!ok) state.SkipWithError("a request failed");
    reportRates(state, load);
}

void BM_xhr_small_ours(benchmark::State& state) { pairInTurns(state, "xhr_small", kSmall, pairturns::Side::Ours, 3.0); }
void BM_xhr_small_baseline(benchmark::State& state) {
    pairInTurns(state, "xhr_small", kSmall, pairturns::Side::Baseline, 3.0);
}
void BM_xhr_large_ours(benchmark::State& state) { pairInTurns(state, "xhr_large", kLarge, pairturns::Side::Ours, 0); }
void BM_xhr_large_baseline(benchmark::State& state) {
    pairInTurns(state, "xhr_large", kLarge, pairturns::Side::Baseline, 0);
}

} // namespace

// The small pair: both sides in the same turns after 3 s of untimed runs of
// both, 4 iterations of 5 turns a repetition (a turn is about 50-100 ms a
// side), medians of 9 repetitions. It used to be two benchmarks one after
// the other, each with its own warm-up, so the two sides met different
// spells of the machine.
BENCHMARK(BM_xhr_small_ours)->Name("xhr_small/ours")->Apply(pairturns::pairedSide<4>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xhr_small_baseline)
    ->Name("xhr_small/baseline")
    ->Apply(pairturns::pairedSide<4>)
    ->Unit(benchmark::kMillisecond);
// The large pair: both sides in the same turns, two iterations of 5 turns a
// repetition, medians of 9 repetitions. With one iteration a repetition its
// turns' spread (6-18 %) moved the ratio by 13 % between quiet full runs.
BENCHMARK(BM_xhr_large_ours)->Name("xhr_large/ours")->Apply(pairturns::pairedSide<2>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xhr_large_baseline)
    ->Name("xhr_large/baseline")
    ->Apply(pairturns::pairedSide<2>)
    ->Unit(benchmark::kMillisecond);
