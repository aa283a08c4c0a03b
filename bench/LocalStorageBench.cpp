// localStorage against the same statements driven by hand on raw SQLite. Both
// sides keep their database as a file in the writable directory, opened with
// the store's own connection settings (its journal and sync), so that the
// pair compares the same work, disk included. Target: ours >= 0.8 x baseline.
//
// local_storage_key/20000 reports key(i) over a table of 20,000 rows, i
// walking every index in turn (a game listing its keys).

#include "engine/files/FileUtils.h"
#include "engine/files/LocalStorage.h"

#include "PairTurns.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr size_t kKeyCount = 512;
const std::string kValue(96, 'v');

const std::vector<std::string>& benchKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> result;
        for (size_t i = 0; i < kKeyCount; ++i) {
            result.push_back("player.setting." + std::to_string(i));
        }
        return result;
    }();
    return keys;
}

// A fresh writable directory for one benchmark, removed with its database
// when the benchmark ends; the process's writable path is given back.
class WritableDirectory {
public:
    WritableDirectory() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/storage-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            return;
        }
        _dir = pattern + "/";
        _saved = engine::FileUtils::getInstance()->getWritablePath();
        engine::FileUtils::getInstance()->setWritablePath(_dir);
    }
    ~WritableDirectory() {
        if (_dir.empty()) {
            return;
        }
        engine::FileUtils::getInstance()->setWritablePath(_saved);
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }
    bool ok() const { return !_dir.empty(); }
    // Where the script bindings keep the store.
    std::string database() const { return engine::FileUtils::getInstance()->getWritablePath() + "jsb.sqlite"; }

private:
    std::string _dir;
    std::string _saved;
};

// The same statements as the store's, driven by hand on raw SQLite.
class BareStore {
public:
    bool open(const std::string& path) {
        return sqlite3_open(path.c_str(), &_db) == SQLITE_OK &&
               sqlite3_exec(_db, engine::kLocalStorageConnectionSettings, nullptr, nullptr, nullptr) == SQLITE_OK &&
               sqlite3_exec(_db, "CREATE TABLE data(key TEXT PRIMARY KEY,value TEXT);", nullptr, nullptr,
                            nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(_db, "REPLACE INTO data (key, value) VALUES (?,?);", -1, &_set, nullptr) ==
                   SQLITE_OK &&
               sqlite3_prepare_v2(_db, "SELECT value FROM data WHERE key=?;", -1, &_get, nullptr) == SQLITE_OK;
    }
    ~BareStore() {
        sqlite3_finalize(_set);
        sqlite3_finalize(_get);
        sqlite3_close_v2(_db);
    }
    bool setItem(const std::string& key, const std::string& value) {
        sqlite3_bind_text(_set, 1, key.data(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(_set, 2, value.data(), int(value.size()), SQLITE_STATIC);
        const bool done = sqlite3_step(_set) == SQLITE_DONE;
        sqlite3_reset(_set);
        return done;
    }
    bool getItem(const std::string& key, std::string* out) {
        sqlite3_bind_text(_get, 1, key.data(), int(key.size()), SQLITE_STATIC);
        bool found = false;
        if (sqlite3_step(_get) == SQLITE_ROW) {
            out->assign(reinterpret_cast<const char*>(sqlite3_column_text(_get, 0)), sqlite3_column_bytes(_get, 0));
            found = true;
        }
        sqlite3_reset(_get);
        return found;
    }

private:
    sqlite3* _db = nullptr;
    sqlite3_stmt* _set = nullptr;
    sqlite3_stmt* _get = nullptr;
};

// Both stores live side by side in one fresh directory, filled with the same
// keys, and both sides' steps (one write and three reads of other keys) are
// timed in the same turns (PairTurns.h): both then meet the same moments of
// the disk's sync times.
void localStoragePair(benchmark::State& state, pairturns::Side side) {
    // Filling both stores costs a full sync per key.
    if (pairturns::replayKept(state, "local_storage", side)) return;
    const auto& keys = benchKeys();
    WritableDirectory writable;
    BareStore bare;
    if (!writable.ok() || !engine::localStorageInit(writable.database())) {
        state.SkipWithError("localStorageInit failed");
        return;
    }
    if (!bare.open(writable.database() + ".bare")) {
        state.SkipWithError("sqlite setup failed");
        engine::localStorageFree();
        return;
    }
    for (const auto& key : keys) {
        engine::localStorageSetItem(key, kValue);
        bare.setItem(key, kValue);
    }
    std::string out;
    size_t oursStep = 0;
    size_t bareStep = 0;
    auto oursSide = [&] {
        const size_t i = oursStep++;
        benchmark::DoNotOptimize(engine::localStorageSetItem(keys[i % kKeyCount], kValue));
        for (size_t r = 1; r <= 3; ++r) {
            benchmark::DoNotOptimize(engine::localStorageGetItem(keys[(i * 7 + r * 131) % kKeyCount], &out));
        }
    };
    auto bareSide = [&] {
        const size_t i = bareStep++;
        benchmark::DoNotOptimize(bare.setItem(keys[i % kKeyCount], kValue));
        for (size_t r = 1; r <= 3; ++r) {
            benchmark::DoNotOptimize(bare.getItem(keys[(i * 7 + r * 131) % kKeyCount], &out));
        }
    };
    pairturns::runPair(state, "local_storage", side, oursSide, bareSide);
    engine::localStorageFree();
}

void localStorageOurs(benchmark::State& state) { localStoragePair(state, pairturns::Side::Ours); }

void localStorageBaseline(benchmark::State& state) { localStoragePair(state, pairturns::Side::Baseline); }

// Iterations of a repetition: 5 turns of both sides each (about 8 ms).
constexpr int kStorageIterations = 40;

// key(i) for every i in turn over state.range(0) rows, written in one
// transaction from outside the store (as a game's long-lived store would be).
void localStorageKey(benchmark::State& state) {
    const int rows = int(state.range(0));
    WritableDirectory writable;
    const std::string fill = "CREATE TABLE data(key TEXT PRIMARY KEY,value TEXT);"
                             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                             std::to_string(rows) + ") INSERT INTO data SELECT 'level.' || i || '.best', 'v' FROM n;";
    sqlite3* db = nullptr;
    bool ok = writable.ok() && sqlite3_open(writable.database().c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok || !engine::localStorageInit(writable.database())) {
        state.SkipWithError("store setup failed");
        return;
    }
    std::string key;
    int index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::localStorageGetKey(index, &key));
        if (++index == rows) {
            index = 0;
        }
    }
    engine::localStorageFree();
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// The disk's sync time varies from moment to moment: compare the medians.
BENCHMARK(localStorageOurs)->Name("local_storage/ours")->Apply(pairturns::pairedSide<kStorageIterations>);
BENCHMARK(localStorageBaseline)->Name("local_storage/baseline")->Apply(pairturns::pairedSide<kStorageIterations>);
BENCHMARK(localStorageKey)->Name("local_storage_key")->Arg(20000)->Iterations(20000);
