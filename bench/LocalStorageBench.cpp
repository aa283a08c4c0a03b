// localStorage against the same statements driven by hand. Both stores live in
// memory, so the numbers show the store's own cost rather than the disk's.

#include "engine/files/LocalStorage.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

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

// Each iteration: one write and three reads of other keys.
void localStorageOurs(benchmark::State& state) {
    const auto& keys = benchKeys();
    if (!engine::localStorageInit("")) {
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
    sqlite3* db = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* get = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
        sqlite3_exec(db, "CREATE TABLE data(key TEXT PRIMARY KEY,value TEXT);", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(db, "REPLACE INTO data (key, value) VALUES (?,?);", -1, &set, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT value FROM data WHERE key=?;", -1, &get, nullptr) != SQLITE_OK) {
        state.SkipWithError("sqlite setup failed");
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

} // namespace

BENCHMARK(localStorageOurs)->Name("local_storage/ours");
BENCHMARK(localStorageBaseline)->Name("local_storage/baseline");
