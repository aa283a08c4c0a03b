// localStorage against the same statements driven by hand on raw SQLite. Both
// sides keep their database as a file in the writable directory, opened with
// the store's own connection settings (its journal and sync), so that the
// pair compares the same work, disk included. Target: ours >= 0.8 x baseline.
//
// local_storage_key/20000 reports key(i) over a table of 20,000 rows, i
// walking every index in turn (a game listing its keys).

#include "engine/files/FileUtils.h"
#include "engine/files/LocalStorage.h"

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

// Each iteration: one write and three reads of other keys.
void localStorageOurs(benchmark::State& state) {
    const auto& keys = benchKeys();
    WritableDirectory writable;
    if (!writable.ok() || !engine::localStorageInit(writable.database())) {
        state.SkipWithError("localStorageInit failed");
        return;
    }
    for (const auto& key : keys) {
        engine::localStorageSetItem(key, kValue);
    }
    std::string out;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::localStorageSetItem(keys[i % kKeyCount], kValue));
        for (size_t r = 1; r <= 3; ++r) {
            benchmark::DoNotOptimize(engine::localStorageGetItem(keys[(i * 7 + r * 131) % kKeyCount], &out));
        }
        ++i;
    }
    engine::localStorageFree();
}

void localStorageBaseline(benchmark::State& state) {
    const auto& keys = benchKeys();
    WritableDirectory writable;
    sqlite3* db = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* get = nullptr;
    if (!writable.ok() || sqlite3_open(writable.database().c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, engine::kLocalStorageConnectionSettings, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "CREATE TABLE data(key TEXT PRIMARY KEY,value TEXT);", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(db, "REPLACE INTO data (key, value) VALUES (?,?);", -1, &set, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT value FROM data WHERE key=?;", -1, &get, nullptr) != SQLITE_OK) {
        state.SkipWithError("sqlite setup failed");
        sqlite3_finalize(set);
        sqlite3_close_v2(db);
        return;
    }
    auto setItem = [&](const std::string& key, const std::string& value) {
        sqlite3_bind_text(set, 1, key.data(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(set, 2, value.data(), int(value.size()), SQLITE_STATIC);
        const bool done = sqlite3_step(set) == SQLITE_DONE;
        sqlite3_reset(set);
        return done;
    };
    auto getItem = [&](const std::string& key, std::string* out) {
        sqlite3_bind_text(get, 1, key.data(), int(key.size()), SQLITE_STATIC);
        bool found = false;
        if (sqlite3_step(get) == SQLITE_ROW) {
            out->assign(reinterpret_cast<const char*>(sqlite3_column_text(get, 0)), sqlite3_column_bytes(get, 0));
            found = true;
        }
        sqlite3_reset(get);
        return found;
    };
    for (const auto& key : keys) {
        setItem(key, kValue);
    }
    std::string out;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(setItem(keys[i % kKeyCount], kValue));
        for (size_t r = 1; r <= 3; ++r) {
            benchmark::DoNotOptimize(getItem(keys[(i * 7 + r * 131) % kKeyCount], &out));
        }
        ++i;
    }
    sqlite3_finalize(set);
    sqlite3_finalize(get);
    sqlite3_close(db);
}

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
BENCHMARK(localStorageOurs)->Name("local_storage/ours")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(localStorageBaseline)->Name("local_storage/baseline")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(localStorageKey)->Name("local_storage_key")->Arg(20000)->Iterations(20000);
