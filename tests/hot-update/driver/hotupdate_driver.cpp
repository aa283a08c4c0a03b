// Runs one hot update and prints every event, for tests that look at the
// files and the server's log afterwards or end the process on purpose.
//
//   hotupdate-driver --local MANIFEST --storage DIR --writable DIR
//       [--check-first]           checkUpdate, then update from NEW_VERSION_FOUND
//       [--kill-after-updated N]  SIGKILL itself at the Nth ASSET_UPDATED
//       [--kill-after-moves N]    SIGKILL itself after N renames of the commit
//       [--kill-at-asset ID]      SIGKILL itself at ASSET_UPDATED of that asset
//       [--fail-step N]           the commit's Nth rename counts as failed
//       [--start-only]            make the manager (which finishes or undoes
//                                 an interrupted commit), print, end
//       [--fsize-limit BYTES]     no file may grow past BYTES (SIGXFSZ ignored)
//       [--fix SRC DST]           on UPDATE_FAILED: copy SRC to DST, then downloadFailedAssets
//       [--max-concurrent N]
//       [--max-archive-bytes N] [--max-archive-entries N]
//
// Output lines: "event <code> <assetId>|<message>", then "state <n>" and
// "searchpath <path>" for each search path. Exit status 0 once a final event
// came, 2 on a time-out.

#include "engine/files/FileUtils.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/hot-update/AssetsManagerEx.h"

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

using engine::extension::AssetsManagerEx;
using engine::extension::EventAssetsManagerEx;
using Code = EventAssetsManagerEx::EventCode;

int main(int argc, char** argv) {
    std::string local, storage, writable, fixSrc, fixDst;
    std::string killAtAsset;
    int killAfterUpdated = -1, killAfterMoves = -1, failStep = -1, maxConcurrent = 0;
    bool startOnly = false;
    long long fsizeLimit = -1;
    bool checkFirst = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--local") local = next();
        else if (a == "--storage") storage = next();
        else if (a == "--writable") writable = next();
        else if (a == "--check-first") checkFirst = true;
        else if (a == "--kill-after-updated") killAfterUpdated = std::atoi(next().c_str());
        else if (a == "--kill-after-moves") killAfterMoves = std::atoi(next().c_str());
        else if (a == "--kill-at-asset") killAtAsset = next();
        else if (a == "--fail-step") failStep = std::atoi(next().c_str());
        else if (a == "--start-only") startOnly = true;
        else if (a == "--fsize-limit") fsizeLimit = std::atoll(next().c_str());
        else if (a == "--max-concurrent") maxConcurrent = std::atoi(next().c_str());
        else if (a == "--max-archive-bytes") AssetsManagerEx::setMaxArchiveBytes(std::strtoull(next().c_str(), nullptr, 10));
        else if (a == "--max-archive-entries") AssetsManagerEx::setMaxArchiveEntries(std::strtoull(next().c_str(), nullptr, 10));
        else if (a == "--fix") {
            fixSrc = next();
            fixDst = next();
        }
    }
    if (fsizeLimit >= 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {rlim_t(fsizeLimit), rlim_t(fsizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (killAfterMoves >= 0 || failStep >= 0)
        AssetsManagerEx::setCommitStepHookForTesting([killAfterMoves, failStep](int moves) {
            if (moves == failStep) {
                std::printf("failed step %d\n", moves);
                return false;
            }
            if (killAfterMoves >= 0 && moves >= killAfterMoves) {
                std::printf("killed after %d moves\n", moves);
                std::fflush(stdout);
                raise(SIGKILL);
            }
            return true;
        });

    auto scheduler = std::make_shared<engine::Scheduler>();
    engine::setEngineScheduler(scheduler);
    engine::FileUtils::getInstance()->setWritablePath(writable);

    bool done = false;
    int updated = 0;
    auto* manager = new AssetsManagerEx(local, storage);
    if (maxConcurrent > 0) manager->setMaxConcurrentTask(maxConcurrent);
    manager->setEventCallback([&](EventAssetsManagerEx* e) {
        Code code = e->getEventCode();
        std::printf("event %d %s|%s\n", int(code), e->getAssetId().c_str(), e->getMessage().c_str());
        std::fflush(stdout);
        switch (code) {
        case Code::ASSET_UPDATED:
            if (++updated == killAfterUpdated || e->getAssetId() == killAtAsset) raise(SIGKILL);
            break;
        case Code::NEW_VERSION_FOUND:
            if (checkFirst) e->getAssetsManagerEx()->update();
            break;
        case Code::UPDATE_FAILED:
            if (!fixSrc.empty()) {
                std::filesystem::copy_file(fixSrc, fixDst, std::filesystem::copy_options::overwrite_existing);
                fixSrc.clear();
                e->getAssetsManagerEx()->downloadFailedAssets();
                break;
            }
            done = true;
            break;
        case Code::NO_LOCAL_MANIFEST:
        case Code::MANIFEST_DOWNLOAD_FAILED:
        case Code::MANIFEST_PARSE_FAILED:
        case Code::ALREADY_UP_TO_DATE:
        case Code::UPDATE_FINISHED:
            done = true;
            break;
        default:
            break;
        }
    });
    if (startOnly) done = true;
    else if (checkFirst) manager->checkUpdate();
    else manager->update();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        scheduler->update(0.0f);
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("state %d\n", int(manager->getState()));
    for (const std::string& p : engine::FileUtils::getInstance()->getSearchPaths()) std::printf("searchpath %s\n", p.c_str());
    std::fflush(stdout);
    manager->release();
    engine::ReleasePoolStack::getInstance()->currentPool()->clear();
    engine::setEngineScheduler(nullptr);
    return done ? 0 : 2;
}
