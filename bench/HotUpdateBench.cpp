// The hot update, whole and in parts.
//   hot_update/ours: check to UPDATE_FINISHED (1,000 assets of 100 MiB in all
//     plus one 50 MiB archive; MD5 checks, extraction and commit included)
//   hot_update/baseline: the same steps in this process, overlapped as ours
//     overlaps them: the files with libcurl's multi interface on one thread,
//     32 at once (CurlMultiBaseline.h), each file's MD5 checked with OpenSSL
//     on a second thread as soon as the file is written, and the archive,
//     once its check passed, extracted with minizip on a third and removed;
//     same server (tests/servers/http_fixture.py), same run. It used to run
//     the steps one after the other (all downloads, then every check, then
//     the extraction): a serial script against ours' pipeline.
//   hot_update_manifest_*: a 50,000-asset manifest parsed, diffed, saved once,
//     and setAssetDownloadState per call at 5,000 and 50,000 assets
#include "CurlMultiBaseline.h"
#include "PairTurns.h"

#include "engine/files/FileUtils.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/hot-update/AssetsManagerEx.h"
#include "tests/support/Peer.h"

#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::extension::AssetsManagerEx;
using engine::extension::EventAssetsManagerEx;
using engine::extension::Manifest;
using engine::extension::ManifestAsset;

struct Tree {
    std::string dir;
    testsupport::Peer server;
    bool ok = false;
    // At exit: the server stopped and the files (about 300 MiB) removed, so
    // no run leaves them behind.
    ~Tree() {
        server.stop();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

Tree* tree() {
    static std::unique_ptr<Tree> t = [] {
        auto t = std::make_unique<Tree>();
        const char* tmp = std::getenv("TMPDIR");
        t->dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/hot-update-bench-" + std::to_string(getpid());
        fs::remove_all(t->dir);
        fs::create_directories(t->dir + "/server");
        if (!t->server.start(testsupport::httpFixture({"--root", t->dir + "/server"}))) return t;
        std::string command = "/usr/bin/python3 " + testsupport::sourceFile("bench/hot_update_tree.py") + " " +
                              t->dir + " " + std::to_string(t->server.port());
        t->ok = std::system(command.c_str()) == 0;
        return t;
    }();
    return t.get();
}

void wipe(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
}

std::shared_ptr<engine::Scheduler> scheduler() {
    auto s = engine::getEngineScheduler();
    if (!s) {
        s = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(s);
    }
    return s;
}

// One whole update through AssetsManagerEx into an empty folder; false when
// it did not finish.
bool updateOnce(Tree* t) {
    auto s = scheduler();
    auto* manager = new AssetsManagerEx(t->dir + "/bundle/project.manifest", t->dir + "/ours/storage");
    int result = -1;
    manager->setEventCallback([&](EventAssetsManagerEx* e) {
        auto code = e->getEventCode();
        if (code == EventAssetsManagerEx::EventCode::NEW_VERSION_FOUND) e->getAssetsManagerEx()->update();
        if (code == EventAssetsManagerEx::EventCode::UPDATE_FINISHED) result = 1;
        else if (code == EventAssetsManagerEx::EventCode::UPDATE_FAILED ||
                 code == EventAssetsManagerEx::EventCode::MANIFEST_DOWNLOAD_FAILED ||
                 code == EventAssetsManagerEx::EventCode::MANIFEST_PARSE_FAILED ||
                 code == EventAssetsManagerEx::EventCode::NO_LOCAL_MANIFEST)
            result = 0;
    });
    manager->checkUpdate();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (result < 0 && std::chrono::steady_clock::now() < deadline) {
        s->update(0.0f);
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    manager->release();
    engine::ReleasePoolStack::getInstance()->currentPool()->clear();
    return result == 1;
}

// What the baseline fetches and checks, read once from the tree's curl.cfg
// (url and output per file) and md5.txt (digest and path per file).
struct BaselinePlan {
    std::vector<bench::CurlJob> jobs; // output paths relative to the baseline folder
    std::vector<std::string> digests; // each job's hex MD5
    size_t archive = size_t(-1);      // the job of the archive to extract
};

std::string insideQuotes(const std::string& line) {
    const size_t open = line.find('"'), close = line.rfind('"');
    return open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1) : std::string();
}

const BaselinePlan& baselinePlan(Tree* t) {
    static const BaselinePlan plan = [t] {
        BaselinePlan p;
        std::ifstream config(t->dir + "/curl.cfg");
        std::string line;
        while (std::getline(config, line)) {
            if (line.rfind("url", 0) == 0) p.jobs.push_back({insideQuotes(line), {}});
            else if (line.rfind("output", 0) == 0 && !p.jobs.empty()) p.jobs.back().path = insideQuotes(line);
        }
        std::map<std::string, std::string> byPath;
        std::ifstream sums(t->dir + "/md5.txt");
        while (std::getline(sums, line))
            if (line.size() > 34) byPath[line.substr(34)] = line.substr(0, 32);
        for (size_t i = 0; i < p.jobs.size(); ++i) {
            p.digests.push_back(byPath[p.jobs[i].path]);
            if (p.jobs[i].path == "pack.zip") p.archive = i;
        }
        return p;
    }();
    return plan;
}

// Hex MD5 of a file read in 64 KiB blocks (ours' block), empty on failure.
std::string md5Hex(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
    std::vector<unsigned char> buffer(1 << 16);
    size_t n = 0;
    while (ok && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) ok = EVP_DigestUpdate(ctx, buffer.data(), n) == 1;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    ok = ok && !std::ferror(in) && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
    EVP_MD_CTX_free(ctx);
    std::fclose(in);
    if (!ok) return {};
    std::string hex;
    static const char* digits = "0123456789abcdef";
    for (unsigned i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

// Every entry of the archive written under `folder` with minizip, in 8 KiB
// reads (ours' chunk); false on any failure.
bool unzipAll(const std::string& zipPath, const std::string& folder) {
    unzFile zip = unzOpen64(zipPath.c_str());
    if (!zip) return false;
    bool ok = true;
    std::vector<char> buffer(8192);
    for (int at = unzGoToFirstFile(zip); ok && at == UNZ_OK; at = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            ok = false;
            break;
        }
        const fs::path out = fs::path(folder) / name;
        std::error_code ec;
        fs::create_directories(out.parent_path(), ec);
        if (name[0] && name[std::strlen(name) - 1] == '/') continue;
        FILE* file = std::fopen(out.c_str(), "wb");
        if (!file || unzOpenCurrentFile(zip) != UNZ_OK) {
            if (file) std::fclose(file);
            ok = false;
            break;
        }
        int n = 0;
        while ((n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0)
            ok = ok && std::fwrite(buffer.data(), 1, size_t(n), file) == size_t(n);
        ok = n == 0 && unzCloseCurrentFile(zip) == UNZ_OK && ok;
        ok = std::fclose(file) == 0 && ok;
    }
    unzClose(zip);
    return ok;
}

// The same files fetched, checked and extracted in this process, into an
// empty folder, the steps overlapped as ours overlaps them: the downloads
// 32 at once on this thread, each finished file's MD5 checked on a checking
// thread meanwhile (ours digests on a worker while the downloader goes on),
// and the archive, once its check passed, extracted on a thread of its own
// (ours extracts on a second worker) while the checks go on.
bool baselineOnce(Tree* t) {
    const std::string folder = t->dir + "/baseline/";
    const BaselinePlan& plan = baselinePlan(t);
    std::vector<bench::CurlJob> jobs = plan.jobs;
    for (bench::CurlJob& job : jobs) job.path = folder + job.path;
    if (jobs.empty() || plan.archive >= jobs.size()) return false;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<size_t> finished; // guarded by mutex
    bool downloadsEnded = false; // guarded by mutex
    // Set by the checking and extraction threads, read after their joins.
    bool checked = true, extracted = false;
    std::thread extraction;
    std::thread checking([&] {
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return !finished.empty() || downloadsEnded; });
                if (finished.empty()) return;
                index = finished.front();
                finished.pop_front();
            }
            if (md5Hex(jobs[index].path) != plan.digests[index]) {
                checked = false;
            } else if (index == plan.archive) {
                extraction = std::thread([&, zip = jobs[index].path] {
                    extracted = unzipAll(zip, folder) && std::remove(zip.c_str()) == 0;
                });
            }
        }
    });
    const bool downloaded = bench::curlMultiDownload(jobs, 32, 256 << 10, true, [&](size_t index) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished.push_back(index);
        }
        wake.notify_one();
    });
    {
        std::lock_guard<std::mutex> lock(mutex);
        downloadsEnded = true;
    }
    wake.notify_one();
    checking.join();
    if (extraction.joinable()) extraction.join();
    return downloaded && checked && extracted;
}

// Both folders emptied and everything written so far on disk, untimed: no
// run pays an earlier run's write-back or finds its files.
void emptyFolders(Tree* t) {
    wipe(t->dir + "/ours");
    wipe(t->dir + "/ours_temp");
    wipe(t->dir + "/baseline");
    fs::create_directories(t->dir + "/baseline");
    sync();
}

// Both sides in turns: each iteration runs one update of each, the order
// swapped from one iteration to the next, each from empty folders after a
// sync(). The benchmark that runs first (/ours) times both and keeps the
// baseline's times, which /baseline then reports (pairturns::replayKept);
// run alone, /baseline measures itself the same way. The first turn of the
// process is untimed: it reads the server's files into the page cache and
// starts the server's threads warm.
void runSide(benchmark::State& state, pairturns::Side side) {
    if (pairturns::replayKept(state, "hot_update", side)) return;
    Tree* t = tree();
    if (!t->ok) {
        state.SkipWithError("no fixture server or tree");
        return;
    }
    static bool warm = false;
    bool ok = true;
    if (!warm) {
        emptyFolders(t);
        ok = updateOnce(t) && baselineOnce(t);
        warm = true;
    }
    std::vector<double> otherTimes;
    static int turn = 0; // across repetitions: one iteration each
    for (auto _ : state) {
        if (!ok) break;
        double seconds[2] = {};
        const bool oursFirst = turn++ % 2 == 0;
        for (int step = 0; step < 2 && ok; ++step) {
            const bool runOurs = (step == 0) == oursFirst;
            emptyFolders(t);
            const auto begin = std::chrono::steady_clock::now();
            ok = runOurs ? updateOnce(t) : baselineOnce(t);
            seconds[runOurs ? 0 : 1] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        }
        state.SetIterationTime(side == pairturns::Side::Ours ? seconds[0] : seconds[1]);
        otherTimes.push_back(side == pairturns::Side::Ours ? seconds[1] : seconds[0]);
    }
    if (!ok) state.SkipWithError("the update or the baseline failed");
    else
        pairturns::detail::keptTimes("hot_update", side == pairturns::Side::Ours ? pairturns::Side::Baseline
                                                                                 : pairturns::Side::Ours)
            .push_back(std::move(otherTimes));
    wipe(t->dir + "/ours");
    wipe(t->dir + "/ours_temp");
    wipe(t->dir + "/baseline");
}

void BM_HotUpdateOurs(benchmark::State& state) { runSide(state, pairturns::Side::Ours); }
void BM_HotUpdateBaseline(benchmark::State& state) { runSide(state, pairturns::Side::Baseline); }

// One turn per iteration (an update takes seconds), seven repetitions:
// compare the medians.
void stableUpdate(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7);
    pairturns::extremes(b);
}
BENCHMARK(BM_HotUpdateOurs)->Name("hot_update/ours")->Apply(stableUpdate);
BENCHMARK(BM_HotUpdateBaseline)->Name("hot_update/baseline")->Apply(stableUpdate);

// A manifest of n assets as text; `salt` changes every other md5.
std::string manifestText(int n, int salt) {
    std::string s = "{\"version\":\"1." + std::to_string(salt) + "\",\"packageUrl\":\"https://h/p/\",\"assets\":{";
    char buf[160];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%s\"res/dir%03d/asset%06d.png\":{\"md5\":\"%032x\",\"size\":%d}",
                      i ? "," : "", i % 500, i, i * 7 + (i % 2 ? salt : 0), 1000 + i);
        s += buf;
    }
    return s + "}}";
}

void BM_ManifestParse(benchmark::State& state) {
    const std::string text = manifestText(int(state.range(0)), 0);
    for (auto _ : state) {
        auto* m = new Manifest(text, "/s/");
        benchmark::DoNotOptimize(m->isLoaded());
        m->release();
    }
}
BENCHMARK(BM_ManifestParse)->Name("hot_update_manifest_parse")->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ManifestDiff(benchmark::State& state) {
    auto* a = new Manifest(manifestText(int(state.range(0)), 0), "/s/");
    auto* b = new Manifest(manifestText(int(state.range(0)), 1), "/s/");
    for (auto _ : state) benchmark::DoNotOptimize(a->computeDiff(b).size());
    a->release();
    b->release();
}
BENCHMARK(BM_ManifestDiff)->Name("hot_update_manifest_diff")->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ManifestSavePoint(benchmark::State& state) {
    auto* m = new Manifest(manifestText(int(state.range(0)), 0), "/s/");
    const char* tmp = std::getenv("TMPDIR");
    const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/hot-update-save-" + std::to_string(getpid()) + ".manifest";
    for (auto _ : state) benchmark::DoNotOptimize(m->saveToFile(path));
    std::remove(path.c_str());
    m->release();
}
BENCHMARK(BM_ManifestSavePoint)->Name("hot_update_manifest_save_point")->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ManifestSetState(benchmark::State& state) {
    const int n = int(state.range(0));
    auto* m = new Manifest(manifestText(n, 0), "/s/");
    std::vector<std::string> keys;
    for (const auto& [key, asset] : m->getAssets()) keys.push_back(key);
    size_t i = 0;
    for (auto _ : state) {
        m->setAssetDownloadState(keys[i], ManifestAsset::DownloadState(i & 1));
        if (++i == keys.size()) i = 0;
    }
    m->release();
}
BENCHMARK(BM_ManifestSetState)->Name("hot_update_manifest_set_state")->Arg(5000)->Arg(50000);

} // namespace
