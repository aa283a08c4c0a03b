// engine::network::Downloader file tasks against a bare libcurl multi loop
// on one thread fetching the same URLs into files (CurlMultiBaseline.h), in
// the same run and process, from one Express static server on loopback
// (tests/peers/static_server.js):
//   download_many: 500 files of 64 KiB, at most 6 at once on both sides
//   download_large: one 200 MiB file
// "ours" pumps the engine scheduler once a millisecond, as a fast frame loop
// would, and reports the main thread's time per pump ("frame") and the
// progress callbacks per second it delivered. Both sides report the CPU time
// of one download (this process's, which only the side running then uses),
// steadier than wall time on a loaded machine. Both sides are timed in the
// same turns (runSide below). The baseline used to start the curl tool for
// every download, and paid a process start (32 ms at a load of 3, 60-150 ms
// at 8-25 here) that a game's own downloads never pay.
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/Downloader.h"
#include "tests/support/Peer.h"

#include "CurlMultiBaseline.h"
#include "PairTurns.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kManyFiles = 500;
constexpr size_t kManyBytes = 64 << 10;
constexpr size_t kLargeBytes = size_t(200) << 20;
constexpr uint32_t kLimit = 6;
// Ours' receive buffer (engine/network/Downloader.cpp), the baseline's too.
constexpr long kBufferBytes = 256 << 10;

// The served folder and the download folder, removed at exit.
struct Folders {
    std::string root;
    std::string served;
    std::string out;
};

void writeFile(const std::string& path, size_t bytes, unsigned seed) {
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = char((i * 131 + seed) & 0xff);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (size_t done = 0; done < bytes;) {
        size_t n = std::min(block.size(), bytes - done);
        out.write(block.data(), std::streamsize(n));
        done += n;
    }
}

const Folders* folders() {
    static Folders* made = [] {
        char pattern[] = "/tmp/downloader-bench-XXXXXX";
        if (!mkdtemp(pattern)) return static_cast<Folders*>(nullptr);
        auto* f = new Folders{pattern, std::string(pattern) + "/served/", std::string(pattern) + "/out/"};
        fs::create_directories(f->served + "many");
        for (int i = 0; i < kManyFiles; ++i) writeFile(f->served + "many/f" + std::to_string(i) + ".bin", kManyBytes, unsigned(i));
        writeFile(f->served + "large.bin", kLargeBytes, 7);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folders()->root, ec);
        });
        return f;
    }();
    return made;
}

// Whichever pair runs first would otherwise meet a cold server: its script
// compiled in tiers over the first few thousand requests and its first
// reads of each file. Every served file is fetched twice (to /dev/null) at
// start, before either side is timed.
void warmServer(testsupport::Peer& peer) {
    std::vector<bench::CurlJob> jobs;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kManyFiles; ++i) jobs.push_back({peer.url("/many/f" + std::to_string(i) + ".bin"), "/dev/null"});
        jobs.push_back({peer.url("/large.bin"), "/dev/null"});
    }
    bench::curlMultiDownload(jobs, kLimit, kBufferBytes);
}

testsupport::Peer* server() {
    static testsupport::Peer* peer = [] {
        if (!folders()) return static_cast<testsupport::Peer*>(nullptr);
        auto* p = new testsupport::Peer;
        if (!p->start(testsupport::nodePeer("static_server.js", {"--root", folders()->served, "--quiet"}))) {
            delete p;
            return static_cast<testsupport::Peer*>(nullptr);
        }
        std::atexit([] { server()->stop(); });
        warmServer(*p);
        return p;
    }();
    return peer;
}

// The scheduler the engine posts to (another benchmark may have set one).
std::shared_ptr<engine::Scheduler> scheduler() {
    std::shared_ptr<engine::Scheduler> s = engine::getEngineScheduler();
    if (!s) {
        s = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(s);
    }
    return s;
}

using Job = bench::CurlJob;

std::vector<Job> manyJobs() {
    std::vector<Job> jobs;
    for (int i = 0; i < kManyFiles; ++i) {
        std::string name = "f" + std::to_string(i) + ".bin";
        jobs.push_back({server()->url("/many/" + name), folders()->out + name});
    }
    return jobs;
}
std::vector<Job> largeJobs() { return {{server()->url("/large.bin"), folders()->out + "large.bin"}}; }

// Every iteration of either side starts alike: an empty output folder and
// no dirty pages left to write back (the served files just made, or the
// previous iteration's output), which would otherwise throttle whichever
// writer comes next.
void freshOut() {
    std::error_code ec;
    fs::remove_all(folders()->out, ec);
    fs::create_directories(folders()->out, ec);
    ::sync();
}

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

// CPU time (user and system) of this process.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool ready(benchmark::State& state) {
    if (!server()) {
        state.SkipWithError("no Express peer (node and tests/peers/node_modules)");
        return false;
    }
    return true;
}

// What one download of the whole list cost ours.
struct OursRun {
    double updateSeconds = 0;
    int64_t frames = 0;
    int64_t progress = 0;
    bool failed = false;
};

OursRun runOurs(engine::Scheduler& s, const std::vector<Job>& jobs) {
    OursRun run;
    size_t done = 0;
    engine::network::Downloader downloader(engine::network::DownloaderHints{kLimit, 45, ".tmp"});
    downloader.onFileTaskSuccess = [&](const engine::network::DownloadTask&) { ++done; };
    downloader.onTaskError = [&](const engine::network::DownloadTask&, int, int, const std::string&) {
        ++done;
        run.failed = true;
    };
    downloader.onTaskProgress = [&](const engine::network::DownloadTask&, int64_t, int64_t, int64_t) { ++run.progress; };
    for (const Job& job : jobs) downloader.createDownloadFileTask(job.url, job.path);
    while (done < jobs.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto t0 = Clock::now();
        s.update(0.0f);
        run.updateSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        ++run.frames;
    }
    return run;
}

// What one download of either side cost, kept per repetition for the
// benchmark that reports the other side's kept times.
struct Cost {
    double seconds = 0;
    double cpu = 0;
    OursRun ours;
};

// The costs one side's turns took, per repetition, for the benchmark that
// replays that side's kept times.
std::deque<std::vector<Cost>>& keptCosts(const std::string& pair, pairturns::Side side) {
    static std::map<std::pair<std::string, pairturns::Side>, std::deque<std::vector<Cost>>> kept;
    return kept[{pair, side}];
}

// One download of a side from an empty output folder (reset untimed), timed
// on the wall clock. False when it failed.
bool downloadOnce(bool oursSide, engine::Scheduler& s, const std::vector<Job>& jobs, Cost* cost) {
    freshOut();
    const double cpuBegin = cpuSeconds();
    const auto begin = Clock::now();
    bool ok = true;
    if (oursSide) {
        cost->ours = runOurs(s, jobs);
        ok = !cost->ours.failed;
    } else {
        ok = bench::curlMultiDownload(jobs, kLimit, kBufferBytes);
    }
    cost->seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    cost->cpu = cpuSeconds() - cpuBegin;
    return ok;
}

void reportCosts(benchmark::State& state, bool oursSide, const std::vector<Cost>& costs, size_t files,
                 size_t bytesEach) {
    OursRun total;
    double cpu = 0, seconds = 0;
    for (const Cost& c : costs) {
        cpu += c.cpu;
        seconds += c.seconds;
        total.updateSeconds += c.ours.updateSeconds;
        total.frames += c.ours.frames;
        total.progress += c.ours.progress;
    }
    const double n = double(std::max<size_t>(costs.size(), 1));
    state.counters["cpu_ms"] = cpu * 1e3 / n;
    if (oursSide) {
        state.counters["main_ms_per_frame"] = total.frames ? total.updateSeconds * 1e3 / double(total.frames) : 0;
        state.counters["progress_per_s"] = seconds > 0 ? double(total.progress) / seconds : 0;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files * bytesEach));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files));
}

// Turns of both sides in one iteration; it reports its side's median.
constexpr int kTurns = 3;

// Both sides in turns: each turn is one download of each side, the order
// swapped from one turn to the next, each from an empty output folder after
// an untimed sync(); an iteration is kTurns turns and reports the median of
// its side's times (a turn that met a burst of other work moves it less).
// The benchmark of the pair that runs first (/ours) times both and keeps the
// baseline's medians and costs, which /baseline then reports
// (pairturns::replayKept); run alone by a filter, /baseline measures itself
// the same way. Before its first iteration a pair runs one untimed download
// of each side (connections, heap and buffers).
void runSide(benchmark::State& state, const std::string& pair, pairturns::Side side, const std::vector<Job>& jobs,
             size_t bytesEach) {
    const bool oursSide = side == pairturns::Side::Ours;
    const pairturns::Side other = oursSide ? pairturns::Side::Baseline : pairturns::Side::Ours;
    if (pairturns::replayKept(state, pair, side)) {
        std::deque<std::vector<Cost>>& mine = keptCosts(pair, side);
        std::vector<Cost> costs;
        if (!mine.empty()) {
            costs = std::move(mine.front());
            mine.pop_front();
        }
        reportCosts(state, oursSide, costs, jobs.size(), bytesEach);
        return;
    }
    std::shared_ptr<engine::Scheduler> s = scheduler();
    static std::map<std::string, int> turns; // per pair, across repetitions
    bool ok = true;
    if (turns[pair] == 0) {
        Cost untimed;
        ok = downloadOnce(true, *s, jobs, &untimed) && downloadOnce(false, *s, jobs, &untimed);
    }
    std::vector<double> otherTimes;
    std::vector<Cost> myCosts, otherCosts;
    for (auto _ : state) {
        // [0] ours, [1] the baseline.
        std::array<std::array<double, kTurns>, 2> turnSeconds{};
        for (int turn = 0; turn < kTurns && ok; ++turn) {
            const bool oursFirst = turns[pair]++ % 2 == 0;
            for (int step = 0; step < 2 && ok; ++step) {
                const bool runOurs = (step == 0) == oursFirst;
                Cost cost;
                ok = downloadOnce(runOurs, *s, jobs, &cost);
                turnSeconds[runOurs ? 0 : 1][size_t(turn)] = cost.seconds;
                (runOurs == oursSide ? myCosts : otherCosts).push_back(cost);
            }
        }
        if (!ok) break;
        for (auto& t : turnSeconds) std::nth_element(t.begin(), t.begin() + kTurns / 2, t.end());
        state.SetIterationTime(turnSeconds[oursSide ? 0 : 1][kTurns / 2]);
        otherTimes.push_back(turnSeconds[oursSide ? 1 : 0][kTurns / 2]);
    }
    if (!ok) {
        state.SkipWithError("a download failed");
        return;
    }
    pairturns::detail::keptTimes(pair, other).push_back(std::move(otherTimes));
    keptCosts(pair, other).push_back(std::move(otherCosts));
    reportCosts(state, oursSide, myCosts, jobs.size(), bytesEach);
}

void BM_download_many_ours(benchmark::State& state) {
    if (ready(state)) runSide(state, "download_many", pairturns::Side::Ours, manyJobs(), kManyBytes);
}
void BM_download_many_baseline(benchmark::State& state) {
    if (ready(state)) runSide(state, "download_many", pairturns::Side::Baseline, manyJobs(), kManyBytes);
}
void BM_download_large_ours(benchmark::State& state) {
    if (ready(state)) runSide(state, "download_large", pairturns::Side::Ours, largeJobs(), kLargeBytes);
}
void BM_download_large_baseline(benchmark::State& state) {
    if (ready(state)) runSide(state, "download_large", pairturns::Side::Baseline, largeJobs(), kLargeBytes);
}

} // namespace

// kTurns turns of both sides per repetition, seven repetitions; compare the
// medians.
#define DOWNLOAD_PAIR(fn, name)                                                                                 \
    BENCHMARK(fn)->Name(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7) \
        ->Apply(pairturns::extremes)
DOWNLOAD_PAIR(BM_download_many_ours, "download_many/ours");
DOWNLOAD_PAIR(BM_download_many_baseline, "download_many/baseline");
DOWNLOAD_PAIR(BM_download_large_ours, "download_large/ours");
DOWNLOAD_PAIR(BM_download_large_baseline, "download_large/baseline");
