// Peak resident memory of a body refused at its limit: an endless body (no
// length, bytes until the client leaves) from tests/servers/range_server.py
// on loopback, taken in by the HTTP client (`body_limit_peak/http`, limit
// HttpClient::getMaxResponseBytes(), 256 MiB by default) and by a
// downloader data task (`body_limit_peak/download`, limit
// Downloader::getMaxDataBytes(), 256 MiB). Reported above the idle process
// (VmHWM after a reset of the peak, minus VmRSS before the exchange), as
// `ratio_to_limit`: target <= 1.25. Needs about 600 MiB free and a kernel
// that resets the peak through /proc/self/clear_refs.
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/Downloader.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "tests/support/Peer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

long statusKiB(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    long value = -1;
    char line[256];
    const std::string format = std::string(field) + ": %ld kB";
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, format.c_str(), &value) == 1) break;
    }
    if (f) std::fclose(f);
    return value;
}

// Resets VmHWM to the current resident size (Linux 4.0 and later).
bool resetPeak() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// The range server over a folder holding one 64 KiB file, sent over and over.
testsupport::Peer* server() {
    static testsupport::Peer* peer = [] {
        const std::string root = "/tmp/body-limit-bench-" + std::to_string(getpid());
        std::filesystem::create_directories(root);
        std::ofstream(root + "/block.bin", std::ios::binary) << std::string(65536, 'b');
        auto* p = new testsupport::Peer;
        if (!p->start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/range_server.py"), "--root", root})) {
            delete p;
            return static_cast<testsupport::Peer*>(nullptr);
        }
        return p;
    }();
    return peer;
}

// Runs `begin`, then updates the scheduler until `ended` holds; reports the
// peak above the idle process against `limit`.
template <class Begin, class Ended>
void measure(benchmark::State& state, size_t limit, Begin begin, Ended ended) {
    testsupport::Peer* peer = server();
    if (!peer) {
        state.SkipWithError("no range server (python3)");
        return;
    }
    std::shared_ptr<engine::Scheduler> previous = engine::getEngineScheduler();
    auto scheduler = std::make_shared<engine::Scheduler>();
    engine::setEngineScheduler(scheduler);
    double peakMiB = 0;
    bool refused = true;
    for (auto _ : state) {
        const long idle = statusKiB("VmRSS");
        if (!resetPeak()) {
            state.SkipWithError("cannot reset the peak resident size");
            break;
        }
        bool failed = false;
        begin(peer->url("/block.bin?endless=1&max=4096"), &failed);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!ended() && std::chrono::steady_clock::now() < until) {
            scheduler->update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        scheduler->update(0.0f);
        peakMiB = double(statusKiB("VmHWM") - idle) / 1024.0;
        refused = refused && ended() && failed;
    }
    if (!refused) state.SkipWithError("the endless body was not refused");
    state.counters["peak_MiB"] = peakMiB;
    state.counters["limit_MiB"] = double(limit) / kMiB;
    state.counters["ratio_to_limit"] = peakMiB * kMiB / double(limit);
    engine::setEngineScheduler(previous);
}

void BodyLimitPeakHttp(benchmark::State& state) {
    using namespace engine::network;
    bool done = false;
    auto begin = [&done](const std::string& url, bool* failed) {
        done = false;
        auto* request = new HttpRequest;
        request->setRequestType(HttpRequest::Type::GET);
        request->setUrl(url);
        request->setTimeout(60);
        request->setResponseCallback([&done, failed](HttpClient*, HttpResponse* response) {
            *failed = response->getResponseCode() == -1;
            done = true;
        });
        HttpClient::getInstance()->sendImmediately(request);
        request->release();
    };
    measure(state, HttpClient::getMaxResponseBytes(), begin, [&done] { return done; });
}

void BodyLimitPeakDownload(benchmark::State& state) {
    using namespace engine::network;
    bool done = false;
    std::unique_ptr<Downloader> downloader;
    auto begin = [&](const std::string& url, bool* failed) {
        done = false;
        downloader = std::make_unique<Downloader>();
        downloader->onDataTaskSuccess = [&done](const DownloadTask&, std::vector<unsigned char>&) { done = true; };
        downloader->onTaskError = [&done, failed](const DownloadTask&, int, int, const std::string&) {
            *failed = true;
            done = true;
        };
        downloader->createDataTask(url);
    };
    measure(state, Downloader::getMaxDataBytes(), begin, [&done] { return done; });
    downloader.reset();
}

BENCHMARK(BodyLimitPeakHttp)->Name("body_limit_peak/http")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BodyLimitPeakDownload)->Name("body_limit_peak/download")->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
