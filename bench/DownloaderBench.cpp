// engine::network::Downloader file tasks against the curl command-line tool
// fetching the same URLs into files, in the same run, from one Express
// static server on loopback (tests/peers/static_server.js):
//   download_many: 500 files of 64 KiB, at most 6 at once (curl --parallel
//                  --parallel-max 6 with the same URL list)
//   download_large: one 200 MiB file (curl -o)
// "ours" pumps the engine scheduler once a millisecond, as a fast frame loop
// would, and reports the main thread's time per pump ("frame") and the
// progress callbacks per second it delivered. Both sides report the CPU time
// the download took per iteration (ours: this process; baseline: the curl
// child), steadier than wall time on a loaded machine.
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/Downloader.h"
#include "tests/support/Peer.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    const std::string config = folders()->root + "/warm.conf";
    {
        std::ofstream out(config, std::ios::trunc);
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < kManyFiles; ++i)
                out << "url = \"" << peer.url("/many/f" + std::to_string(i) + ".bin") << "\"\noutput = \"/dev/null\"\n";
            out << "url = \"" << peer.url("/large.bin") << "\"\noutput = \"/dev/null\"\n";
        }
    }
    testsupport::spawn({"curl", "--no-progress-meter", "--parallel", "--parallel-max", std::to_string(kLimit), "-K", config});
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

struct Job {
    std::string url;
    std::string path;
};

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

// CPU time (user and system) of this process, or of its waited-for children.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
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

// The curl tool with a config file listing every URL and its output.
std::vector<std::string> curlArgs(const std::vector<Job>& jobs) {
    const std::string config = folders()->root + "/curl-" + std::to_string(jobs.size()) + ".conf";
    {
        std::ofstream out(config, std::ios::trunc);
        for (const Job& job : jobs) out << "url = \"" << job.url << "\"\noutput = \"" << job.path << "\"\n";
    }
    std::vector<std::string> argv{"curl", "--no-progress-meter", "--fail"};
    if (jobs.size() > 1) argv.insert(argv.end(), {"--parallel", "--parallel-max", std::to_string(kLimit)});
    argv.insert(argv.end(), {"-K", config});
    return argv;
}

// Each side's first download (its connections, its heap and buffers, the
// curl tool's pages) runs untimed once per pair, before its first
// repetition.
bool firstRun(const std::string& name) {
    static std::vector<std::string> warmed;
    if (std::find(warmed.begin(), warmed.end(), name) != warmed.end()) return false;
    warmed.push_back(name);
    return true;
}

void ours(benchmark::State& state, const std::vector<Job>& jobs, size_t bytesEach) {
    if (!ready(state)) return;
    std::shared_ptr<engine::Scheduler> s = scheduler();
    if (firstRun("ours" + std::to_string(jobs.size()))) {
        freshOut();
        runOurs(*s, jobs);
    }
    OursRun total;
    double runSeconds = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshOut();
        state.ResumeTiming();
        const double cpuBegin = cpuSeconds(RUSAGE_SELF);
        const auto begin = Clock::now();
        const OursRun run = runOurs(*s, jobs);
        runSeconds += std::chrono::duration<double>(Clock::now() - begin).count();
        cpu += cpuSeconds(RUSAGE_SELF) - cpuBegin;
        total.updateSeconds += run.updateSeconds;
        total.frames += run.frames;
        total.progress += run.progress;
        if (run.failed) {
            state.SkipWithError("a download failed");
            break;
        }
    }
    state.counters["main_ms_per_frame"] = total.frames ? total.updateSeconds * 1e3 / double(total.frames) : 0;
    state.counters["progress_per_s"] = runSeconds > 0 ? double(total.progress) / runSeconds : 0;
    state.counters["cpu_ms"] = state.iterations() ? cpu * 1e3 / double(state.iterations()) : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(jobs.size() * bytesEach));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(jobs.size()));
}

void baseline(benchmark::State& state, const std::vector<Job>& jobs, size_t bytesEach) {
    if (!ready(state)) return;
    const std::vector<std::string> argv = curlArgs(jobs);
    if (firstRun("baseline" + std::to_string(jobs.size()))) {
        freshOut();
        testsupport::spawn(argv);
    }
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshOut();
        state.ResumeTiming();
        const double cpuBegin = cpuSeconds(RUSAGE_CHILDREN);
        if (testsupport::spawn(argv).status != 0) {
            state.SkipWithError("curl failed (is the curl tool installed?)");
            break;
        }
        cpu += cpuSeconds(RUSAGE_CHILDREN) - cpuBegin;
    }
    state.counters["cpu_ms"] = state.iterations() ? cpu * 1e3 / double(state.iterations()) : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(jobs.size() * bytesEach));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(jobs.size()));
}

void BM_download_many_ours(benchmark::State& state) {
    if (server()) ours(state, manyJobs(), kManyBytes);
    else ready(state);
}
void BM_download_many_baseline(benchmark::State& state) {
    if (server()) baseline(state, manyJobs(), kManyBytes);
    else ready(state);
}
void BM_download_large_ours(benchmark::State& state) {
    if (server()) ours(state, largeJobs(), kLargeBytes);
    else ready(state);
}
void BM_download_large_baseline(benchmark::State& state) {
    if (server()) baseline(state, largeJobs(), kLargeBytes);
    else ready(state);
}

} // namespace

// One download per repetition, seven repetitions; compare the medians.
#define DOWNLOAD_PAIR(fn, name)                                                                                 \
    BENCHMARK(fn)->Name(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7)
DOWNLOAD_PAIR(BM_download_many_ours, "download_many/ours");
DOWNLOAD_PAIR(BM_download_many_baseline, "download_many/baseline");
DOWNLOAD_PAIR(BM_download_large_ours, "download_large/ours");
DOWNLOAD_PAIR(BM_download_large_baseline, "download_large/baseline");
