// soak-run: a bundle played headless in real time, 60 frames a second, for a
// while, as a player meets it: the frame times (p50, p95, p99 of the
// intervals between frame starts, and of each frame's own work), the frames
// missed (an interval of 1.5 frame periods or more misses all but one of
// the periods it spans), the five longest frames' work and when each came,
// the collector's pauses, and the resident size early and at the end.
//
//   soak-run --bundle bench/scene-frame|samples/demo|bench/big-heap|bench/big-heap-old-garbage
//            [--seconds N] [--out FILE] [--gap-limit-ms N]
//
// The collector's pauses come from JavaScriptCore's own log (JSC_logGC=1):
// each cycle's line gives its pauses ("p=<ms>ms"), and a synchronous
// collection (the frame loop's own, which ends with "Full sweep") pauses
// its caller for its whole cycle; the lines are read from standard error by
// a thread of this program, stamped as they come, and not passed on. A missed frame during which a pause ran is a frame the
// collector cost; any other is a target missed, as is a resident size
// grown by more than 2 MB from the first mark (a tenth of the run, at most
// a minute in) to the end: the highest of a second's readings in the
// minute from the first mark against the highest in the last minute (a
// tenth of the run when shorter). Status 1 when a target is missed or the run
// failed. The first 5 s (the launch splash and the first compiles) are not
// counted. With SOAK_COLLECTOR_LOG=<file> the collector's lines also go
// there, each after the second it came (the script heap's size per cycle).
// The frame gaps the collector caused (missed frames whose interval would
// have been under 1.5 periods without its pauses) are reported with the
// longest; with --gap-limit-ms N the target is
// instead that none is longer than N ms and the resident size as above
// (bench/big-heap: a heap of 400 MB, whose frames the collector must never
// stop for long; frames missed outside the pauses are reported, not judged).

#include "app/HeapSetting.h"
#include "app/LargeStack.h"
#include "bench/BundleRun.h"
#include "tests/support/Peer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFramePeriod = 1.0 / 60;
constexpr double kSettleSeconds = 5;
constexpr double kRssGrowthLimitMb = 2;
constexpr double kFirstMarkSeconds = 60;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// The resident size by where it lives (/proc/self/smaps): malloc's heap,
// other anonymous memory (the script engine's own allocator, thread stacks,
// the driver's mappings) and file mappings (the libraries' code as it is
// first run). Tells a growth's owner apart without a profiler.
struct ResidentParts {
    double heapMb = 0, anonymousMb = 0, filesMb = 0;
};

ResidentParts residentParts() {
    ResidentParts parts;
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    double* part = nullptr;
    while (std::getline(maps, line)) {
        unsigned long start, end, offset, inode;
        char perms[8], device[16];
        int nameAt = -1;
        // A mapping's first line: "start-end perms offset device inode [name]".
        if (sscanf(line.c_str(), "%lx-%lx %7s %lx %15s %lu %n", &start, &end, perms, &offset, device, &inode, &nameAt) >= 6 &&
            nameAt > 0) {
            const std::string name = line.substr(size_t(nameAt));
            part = name == "[heap]" ? &parts.heapMb
                   : name.empty() || name[0] == '[' ? &parts.anonymousMb
                                                    : &parts.filesMb;
        } else if (part && line.rfind("Rss:", 0) == 0) {
            *part += std::atof(line.c_str() + 4) / 1024.0;
        }
    }
    return parts;
}

// The resident size at a moment of the run.
struct ResidentSample {
    double atSeconds, mb;
};

// The highest and lowest resident size in the window that starts at the
// first mark and in the one that ends the run, each a minute long or a
// tenth of the run when shorter: growth of the highest is growth of what
// the process needs, wherever in the collector's swing each instant fell.
struct ResidentWindows {
    double seconds = 0, firstHighestMb = 0, lastHighestMb = 0, firstLowestMb = 0, lastLowestMb = 0;
};

ResidentWindows residentWindows(const std::vector<ResidentSample>& samples, double firstAt, double endAt,
                                double runSeconds) {
    ResidentWindows w;
    w.seconds = std::min(kFirstMarkSeconds, runSeconds / 10);
    auto extremes = [&](double from, double to, double& highest, double& lowest) {
        highest = 0;
        lowest = 1e12;
        for (const ResidentSample& s : samples)
            if (s.atSeconds >= from && s.atSeconds <= to && s.mb > 0) {
                highest = std::max(highest, s.mb);
                lowest = std::min(lowest, s.mb);
            }
        if (highest == 0) lowest = 0;
    };
    extremes(firstAt, firstAt + w.seconds, w.firstHighestMb, w.firstLowestMb);
    extremes(endAt - w.seconds, endAt, w.lastHighestMb, w.lastLowestMb);
    return w;
}

// A collector pause: when its log line came and how long it was.
struct Pause {
    double endSeconds, seconds;
};

// Standard error read by a thread: JavaScriptCore's collector lines become
// pauses, every other line goes on to the real standard error.
class CollectorLog {
public:
    explicit CollectorLog(Clock::time_point start) : start_(start) {
        if (const char* keep = std::getenv("SOAK_COLLECTOR_LOG")) kept_ = fopen(keep, "w");
        if (kept_) setvbuf(kept_, nullptr, _IOLBF, 0);
        int fds[2];
        if (pipe(fds) != 0) return;
        realError_ = dup(STDERR_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        reader_ = std::thread([this, in = fds[0]] { read(in); });
    }
    ~CollectorLog() { finish(); }
    CollectorLog(const CollectorLog&) = delete;
    CollectorLog& operator=(const CollectorLog&) = delete;

    // Puts standard error back and waits for the lines written so far (a
    // child started meanwhile may hold the pipe open: no end of file).
    void finish() {
        if (!reader_.joinable()) return;
        fflush(stderr);
        dup2(realError_, STDERR_FILENO);
        stopping_ = true;
        reader_.join();
        close(realError_);
    }

    std::vector<Pause> pauses() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pauses_;
    }
    bool seen() const { return cycles_ > 0; }

private:
    void read(int in) {
        static const std::regex pause("p=([0-9.]+)ms");
        std::string pending;
        double cycleStart = -1;
        char buffer[4096];
        for (;;) {
            pollfd ready{in, POLLIN, 0};
            const bool stopping = stopping_;
            if (poll(&ready, 1, stopping ? 0 : 100) <= 0) {
                if (stopping) break;
                continue;
            }
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n <= 0) break;
            const double now = secondsSince(start_);
            pending.append(buffer, size_t(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                const std::string line = pending.substr(0, end);
                if (line.rfind("[GC<", 0) != 0 && line.rfind("Requesting GC", 0) != 0 && line != "GC END!") {
                    (void)!write(realError_, pending.data(), end + 1);
                    continue;
                }
                if (line.find("START") != std::string::npos) {
                    ++cycles_;
                    cycleStart = now;
                }
                if (kept_) fprintf(kept_, "%.3f %s\n", now, line.c_str());
                std::lock_guard<std::mutex> lock(mutex_);
                for (auto it = std::sregex_iterator(line.begin(), line.end(), pause); it != std::sregex_iterator(); ++it)
                    pauses_.push_back({now, std::atof((*it)[1].str().c_str()) / 1000.0});
                // A synchronous collection (the one a thread waits for) ends
                // with a sweep of the whole heap: its thread waited from the
                // cycle's start, whatever pauses the cycle logged.
                if (line.find("Full sweep") != std::string::npos && cycleStart >= 0)
                    pauses_.push_back({now, now - cycleStart});
            }
        }
        close(in);
        if (kept_) fclose(kept_);
    }

    Clock::time_point start_;
    int realError_ = -1;
    FILE* kept_ = nullptr; // SOAK_COLLECTOR_LOG's copy of the lines; reader thread
    std::thread reader_;
    std::mutex mutex_;
    std::vector<Pause> pauses_;
    std::atomic<int> cycles_{0};
    std::atomic<bool> stopping_{false};
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(std::ceil(p * double(values.size()))) - 1);
    return values[index];
}

struct Options {
    std::string bundle;
    double seconds = 600;
    std::string out;
    double gapLimitMs = 0; // 0: the missed-frame target
};

int soak(const Options& options) {
    const Clock::time_point start = Clock::now();
    CollectorLog log(start);
    std::unique_ptr<testsupport::Peer> peer;
    std::function<void(const std::filesystem::path&)> prepare;
    if (options.bundle == "bench/scene-frame") {
        // The scene's echo peer, as scene_frame's.
        peer = std::make_unique<testsupport::Peer>();
        if (!peer->start(testsupport::nodePeer("ws_server.js", {"--quiet"}))) {
            fprintf(stderr, "soak-run: the echo peer (node tests/peers/ws_server.js) did not start\n");
            return 1;
        }
        const int port = peer->port();
        prepare = [port](const std::filesystem::path& writable) {
            std::ofstream(writable / "peer-url.txt") << "ws://127.0.0.1:" << port << "/\n";
        };
    }
    // Frame starts and work times, from the end of the settling seconds.
    // Room for them all, touched before the first mark: 16 bytes a frame, and
    // doubled mid-run they would take fresh heap (1 MB at nine minutes), all
    // of which would count as the bundle's growth.
    std::vector<double> starts, work;
    const size_t expectedFrames = size_t(options.seconds / kFramePeriod * 1.1) + 60;
    starts.assign(expectedFrames, 0);
    starts.clear();
    work.assign(expectedFrames, 0);
    work.clear();
    double firstMarkAt = std::min(kFirstMarkSeconds, kSettleSeconds + (options.seconds - kSettleSeconds) / 10);
    double firstMarkMb = -1;
    // The resident size once a second from the first mark. A big heap's
    // quick collections swing it by tens of MB within seconds, so two
    // instants say more of where each fell in that swing than of growth.
    std::vector<ResidentSample> residents;
    residents.reserve(size_t(options.seconds) + 10);
    double nextResidentAt = firstMarkAt;
    // Read beside the frames: reading smaps takes tens of milliseconds.
    ResidentParts firstParts;
    std::thread firstPartsReader;
    bench::BundleRun run(options.bundle, 667, 375, 2, "soak-run", prepare, bench::Pace::RealTime,
                         [&](double workSeconds) {
                             const double now = secondsSince(start);
                             if (now < kSettleSeconds) return;
                             starts.push_back(now - workSeconds);
                             work.push_back(workSeconds);
                             if (firstMarkMb < 0 && now >= firstMarkAt) {
                                 firstMarkMb = residentMb();
                                 firstPartsReader = std::thread([&firstParts] { firstParts = residentParts(); });
                             }
                             if (now >= nextResidentAt && residents.size() < residents.capacity()) {
                                 residents.push_back({now, residentMb()});
                                 nextResidentAt += 1;
                             }
                         });
    if (!run.started()) {
        log.finish();
        fprintf(stderr, "soak-run: %s did not start headless\n", options.bundle.c_str());
        return 1;
    }
    while (!run.failed() && secondsSince(start) < options.seconds) run.runFrames(60);
    const double endMb = residentMb();
    const ResidentParts endParts = residentParts();
    if (firstPartsReader.joinable()) firstPartsReader.join();
    const double endSeconds = secondsSince(start);
    log.finish();
    if (run.failed() || starts.size() < 2) {
        fprintf(stderr, "soak-run: %s stopped after %zu counted frames\n", options.bundle.c_str(), starts.size());
        return 1;
    }

    std::vector<double> intervals;
    for (size_t i = 1; i < starts.size(); ++i) intervals.push_back(starts[i] - starts[i - 1]);
    const std::vector<Pause> pauses = log.pauses();
    double longestPause = 0;
    for (const Pause& p : pauses) longestPause = std::max(longestPause, p.seconds);
    // A frame interval during which a pause ran (a line's pause ends at its
    // line, give or take the pipe: 5 ms).
    auto inPause = [&](double from, double to) {
        for (const Pause& p : pauses)
            if (p.endSeconds + 0.005 >= from && p.endSeconds - p.seconds - 0.005 <= to) return true;
        return false;
    };
    // How long the collector paused within an interval (its pauses' overlap).
    auto pausedWithin = [&](double from, double to) {
        double paused = 0;
        for (const Pause& p : pauses)
            paused += std::max(0.0, std::min(p.endSeconds + 0.005, to) - std::max(p.endSeconds - p.seconds - 0.005, from));
        return std::min(paused, to - from);
    };
    long missed = 0, missedInPauses = 0;
    // Gaps the collector caused: frame intervals of 1.5 periods or more that
    // would have been shorter than that without its pauses.
    long collectorGaps = 0, collectorGapsOverLimit = 0;
    double longestCollectorGap = 0;
    for (size_t i = 0; i < intervals.size(); ++i) {
        if (intervals[i] < 1.5 * kFramePeriod) continue;
        const long periods = std::lround(intervals[i] / kFramePeriod) - 1;
        missed += periods;
        if (!inPause(starts[i], starts[i + 1])) continue;
        missedInPauses += periods;
        if (intervals[i] - pausedWithin(starts[i], starts[i + 1]) >= 1.5 * kFramePeriod) continue;
        ++collectorGaps;
        longestCollectorGap = std::max(longestCollectorGap, intervals[i]);
        if (options.gapLimitMs > 0 && intervals[i] * 1e3 > options.gapLimitMs) ++collectorGapsOverLimit;
    }
    const double growthMb = endMb - firstMarkMb;
    residents.push_back({endSeconds, endMb});
    const ResidentWindows windows = residentWindows(residents, firstMarkAt, endSeconds, options.seconds);
    const double peakGrowthMb = windows.lastHighestMb - windows.firstHighestMb;
    const bool met = (options.gapLimitMs > 0 ? collectorGapsOverLimit == 0 : missed == missedInPauses) &&
                     peakGrowthMb <= kRssGrowthLimitMb;

    // When the longest frames' own work came: a cause tied to a moment (a
    // timer, a reading of this program) shows in the times.
    std::vector<size_t> longest(work.size());
    for (size_t i = 0; i < longest.size(); ++i) longest[i] = i;
    const size_t shown = std::min<size_t>(5, longest.size());
    std::partial_sort(longest.begin(), longest.begin() + long(shown), longest.end(),
                      [&](size_t a, size_t b) { return work[a] > work[b]; });
    std::string longestText;
    for (size_t i = 0; i < shown; ++i) {
        char one[64];
        snprintf(one, sizeof one, "%s%.1f ms at %.1f s", i ? ", " : "", work[longest[i]] * 1e3, starts[longest[i]]);
        longestText += one;
    }

    std::string gapLimitText;
    if (options.gapLimitMs > 0)
        gapLimitText = ", " + std::to_string(collectorGapsOverLimit) + " over " +
                       std::to_string(int(options.gapLimitMs)) + " ms (the target)";
    char text[2560];
    snprintf(text, sizeof text,
             "soak %s: %.0f s, %zu frames counted (from %.0f s), %.1f fps\n"
             "  frame interval p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, longest %.2f ms\n"
             "  frame work     p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, longest %.2f ms\n"
             "  frames missed %ld (%ld in a collector pause, %ld outside); the longest frames' work: %s\n"
             "  collector: %zu pauses%s, longest %.2f ms; %ld frame gaps it caused, longest %.2f ms%s\n"
             "  resident, highest in %.0f s from %.0f s and in the last %.0f s: %.1f -> %.1f MB, %+.1f MB (limit +%.0f MB)\n"
             "    lowest in the same: %.1f -> %.1f MB, %+.1f MB; at %.0f s and at %.0f s: %.1f -> %.1f MB, %+.1f MB\n"
             "    malloc's heap %.1f -> %.1f MB, other anonymous %.1f -> %.1f MB, files %.1f -> %.1f MB\n"
             "  target %s\n",
             options.bundle.c_str(), endSeconds, starts.size(), kSettleSeconds,
             double(starts.size()) / (starts.back() - starts.front()), percentile(intervals, 0.5) * 1e3,
             percentile(intervals, 0.95) * 1e3, percentile(intervals, 0.99) * 1e3,
             *std::max_element(intervals.begin(), intervals.end()) * 1e3, percentile(work, 0.5) * 1e3,
             percentile(work, 0.95) * 1e3, percentile(work, 0.99) * 1e3,
             *std::max_element(work.begin(), work.end()) * 1e3, missed, missedInPauses, missed - missedInPauses,
             longestText.c_str(),
             pauses.size(), log.seen() ? "" : " (no collector log: JSC_logGC not honoured)", longestPause * 1e3,
             collectorGaps, longestCollectorGap * 1e3, gapLimitText.c_str(),
             windows.seconds, firstMarkAt, windows.seconds, windows.firstHighestMb, windows.lastHighestMb, peakGrowthMb,
             kRssGrowthLimitMb, windows.firstLowestMb, windows.lastLowestMb, windows.lastLowestMb - windows.firstLowestMb,
             firstMarkAt, endSeconds, firstMarkMb, endMb, growthMb, firstParts.heapMb,
             endParts.heapMb, firstParts.anonymousMb, endParts.anonymousMb, firstParts.filesMb, endParts.filesMb,
             met ? "met" : "not met");
    fputs(text, stdout);
    fflush(stdout);
    if (!options.out.empty()) {
        std::ofstream out(options.out);
        out << "{\"bundle\": \"" << options.bundle << "\", \"seconds\": " << endSeconds
            << ", \"frames\": " << starts.size() << ", \"interval_p50_ms\": " << percentile(intervals, 0.5) * 1e3
            << ", \"interval_p95_ms\": " << percentile(intervals, 0.95) * 1e3
            << ", \"interval_p99_ms\": " << percentile(intervals, 0.99) * 1e3
            << ", \"work_p50_ms\": " << percentile(work, 0.5) * 1e3 << ", \"work_p95_ms\": " << percentile(work, 0.95) * 1e3
            << ", \"work_p99_ms\": " << percentile(work, 0.99) * 1e3 << ", \"frames_missed\": " << missed
            << ", \"frames_missed_in_pauses\": " << missedInPauses << ", \"collector_pauses\": " << pauses.size()
            << ", \"longest_pause_ms\": " << longestPause * 1e3 << ", \"collector_gaps\": " << collectorGaps
            << ", \"longest_collector_gap_ms\": " << longestCollectorGap * 1e3
            << ", \"collector_gaps_over_limit\": " << collectorGapsOverLimit << ", \"rss_first_mb\": " << firstMarkMb
            << ", \"rss_first_at_s\": " << firstMarkAt << ", \"rss_end_mb\": " << endMb
            << ", \"rss_heap_first_mb\": " << firstParts.heapMb << ", \"rss_heap_end_mb\": " << endParts.heapMb
            << ", \"rss_anonymous_first_mb\": " << firstParts.anonymousMb
            << ", \"rss_anonymous_end_mb\": " << endParts.anonymousMb << ", \"rss_files_first_mb\": " << firstParts.filesMb
            << ", \"rss_files_end_mb\": " << endParts.filesMb << ", \"rss_window_s\": " << windows.seconds
            << ", \"rss_first_highest_mb\": " << windows.firstHighestMb
            << ", \"rss_last_highest_mb\": " << windows.lastHighestMb
            << ", \"rss_first_lowest_mb\": " << windows.firstLowestMb
            << ", \"rss_last_lowest_mb\": " << windows.lastLowestMb << ", \"rss_each_second\": [";
        for (size_t i = 0; i < residents.size(); ++i)
            out << (i ? ", " : "") << "[" << residents[i].atSeconds << ", " << residents[i].mb << "]";
        out << "], \"target_met\": " << (met ? "true" : "false") << "}\n";
    }
    return met ? 0 : 1;
}

Options parsed;

int body(int, char**) { return soak(parsed); }

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--bundle") parsed.bundle = value;
        else if (name == "--seconds") parsed.seconds = std::atof(value.c_str());
        else if (name == "--out") parsed.out = value;
        else if (name == "--gap-limit-ms") parsed.gapLimitMs = std::atof(value.c_str());
    }
    if (parsed.bundle.empty() || parsed.seconds <= kSettleSeconds + 1) {
        fprintf(stderr,
                "usage: soak-run --bundle DIR (relative to the source tree) [--seconds N > %.0f] [--out FILE]"
                " [--gap-limit-ms N]\n",
                kSettleSeconds + 1);
        return 2;
    }
    app::allocateFromOneArenaKeepingFreedMemory(); // as game-runtime plays
    // The collector's log, read back from standard error (CollectorLog).
    setenv("JSC_logGC", "1", 1);
    setenv("ALSOFT_DRIVERS", "null", 0);
    return app::runOnLargeStack(app::kApplicationStackBytes, body, argc, argv);
}
