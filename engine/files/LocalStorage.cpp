#include "engine/files/LocalStorage.h"

#include "engine/foundation/Log.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

const char* const kLocalStorageConnectionSettings = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;";

namespace {

enum Statement { kGet, kSet, kRemove, kClear, kKeys, kCount, kVersion, kStatementCount };

constexpr const char* kStatementText[kStatementCount] = {
    "SELECT value FROM data WHERE key=?;",
    "REPLACE INTO data (key, value) VALUES (?,?);",
    "DELETE FROM data WHERE key=?;",
    "DELETE FROM data;",
    "SELECT key FROM data ORDER BY ROWID ASC;",
    "SELECT COUNT(*) FROM data;",
    "PRAGMA data_version;",
};

// Every statement is reset right after use: a read left stepped would keep its
// shared lock and block writers in other processes.
struct Store {
    sqlite3* db = nullptr;
    sqlite3_stmt* statements[kStatementCount] = {};
    bool initialized = false;

    // The keys in row-id order, read whole on the first key(i) after a change,
    // so that listing n keys reads the table once instead of n times. Our own
    // writes drop it; another connection's commits change data_version.
    // A NULL key (only another writer can store one) reads as no key.
    std::vector<std::optional<std::string>> keys;
    bool keysValid = false;
    int64_t keysVersion = 0;

    sqlite3_stmt* operator[](Statement s) const { return statements[s]; }
};

Store store;

void dropKeys() {
    store.keys.clear();
    store.keys.shrink_to_fit();
    store.keysValid = false;
}

void closeStore() {
    for (auto*& statement : store.statements) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    sqlite3_close(store.db);
    store.db = nullptr;
    store.initialized = false;
    dropKeys();
}

// The connection's data version: it moves when another connection commits.
bool readDataVersion(int64_t* version) {
    sqlite3_stmt* pragma = store[kVersion];
    const bool ok = sqlite3_step(pragma) == SQLITE_ROW;
    if (ok) {
        *version = sqlite3_column_int64(pragma, 0);
    }
    sqlite3_reset(pragma);
    return ok;
}

// Makes store.keys the table's keys in row-id order; false (keys dropped)
// when the table could not be read.
bool refreshKeys() {
    int64_t version = 0;
    if (!readDataVersion(&version)) {
        dropKeys();
        return false;
    }
    if (store.keysValid && version == store.keysVersion) {
        return true;
    }
    dropKeys();
    sqlite3_stmt* keys = store[kKeys];
    int rc;
    while ((rc = sqlite3_step(keys)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(keys, 0));
        if (text) {
            store.keys.emplace_back(std::in_place, text, size_t(sqlite3_column_bytes(keys, 0)));
        } else {
            store.keys.emplace_back();
        }
    }
    sqlite3_reset(keys);
    if (rc != SQLITE_DONE) {
        dropKeys();
        return false;
    }
    store.keysValid = true;
    store.keysVersion = version;
    return true;
}

bool createTable() {
    sqlite3_stmt* create = nullptr;
    bool ok = sqlite3_prepare_v2(store.db, "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY,value TEXT);", -1,
                                 &create, nullptr) == SQLITE_OK &&
              sqlite3_step(create) == SQLITE_DONE;
    ok = sqlite3_finalize(create) == SQLITE_OK && ok;
    return ok;
}

// With the byte length, so that a NUL inside the text is stored too.
bool bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

// The store's fixed message lines.
bool report(bool ok, const char* message) {
    if (!ok) {
        engine::log("%s", message);
    }
    return ok;
}

} // namespace

bool localStorageInit(const std::string& fullPath) {
    if (store.initialized) {
        return true;
    }
    const char* path = fullPath.empty() ? ":memory:" : fullPath.c_str();
    if (sqlite3_open(path, &store.db) != SQLITE_OK) {
        closeStore();
        return report(false, "Error initializing DB");
    }
    // Best effort: they are the defaults, so a connection that cannot take
    // them (another process holds the file) works as it would anyway.
    sqlite3_exec(store.db, kLocalStorageConnectionSettings, nullptr, nullptr, nullptr);
    report(createTable(), "Error in CREATE TABLE");
    for (int i = 0; i < kStatementCount; ++i) {
        if (sqlite3_prepare_v2(store.db, kStatementText[i], -1, &store.statements[i], nullptr) != SQLITE_OK) {
            closeStore();
            return report(false, "Error initializing DB");
        }
    }
    store.initialized = true;
    return true;
}

void localStorageFree() {
    if (store.initialized) {
        closeStore();
    }
}

bool localStorageSetItem(const std::string& key, const std::string& value) {
    if (!store.initialized) {
        return report(false, "Error in localStorage.setItem()");
    }
    dropKeys();
    sqlite3_stmt* set = store[kSet];
    const bool ok = bindText(set, 1, key) && bindText(set, 2, value) && sqlite3_step(set) == SQLITE_DONE;
    sqlite3_reset(set);
    return report(ok, "Error in localStorage.setItem()");
}

bool localStorageGetItem(const std::string& key, std::string* outItem) {
    if (!store.initialized || !bindText(store[kGet], 1, key)) {
        return report(false, "Error in localStorage.getItem()");
    }
    bool found = false;
    const int rc = sqlite3_step(store[kGet]);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(store[kGet], 0));
        if (text && outItem) {
            outItem->assign(text, sqlite3_column_bytes(store[kGet], 0));
            found = true;
        }
    }
    sqlite3_reset(store[kGet]);
    report(rc == SQLITE_ROW || rc == SQLITE_DONE, "Error in localStorage.getItem()");
    return found;
}

bool localStorageRemoveItem(const std::string& key) {
    if (!store.initialized) {
        return report(false, "Error in localStorage.removeItem()");
    }
    dropKeys();
    sqlite3_stmt* remove = store[kRemove];
    const bool ok = bindText(remove, 1, key) && sqlite3_step(remove) == SQLITE_DONE;
    sqlite3_reset(remove);
    return report(ok, "Error in localStorage.removeItem()");
}

bool localStorageClear() {
    if (!store.initialized) {
        return report(false, "Error in localStorage.clear()");
    }
    dropKeys();
    const bool ok = sqlite3_step(store[kClear]) == SQLITE_DONE;
    sqlite3_reset(store[kClear]);
    return report(ok, "Error in localStorage.clear()");
}

bool localStorageGetKey(int index, std::string* outKey) {
    if (index < 0) {
        return report(false, "Error in input localStorage index Less than zero");
    }
    if (!store.initialized) {
        return report(false, "Error in localStorage.key(n)");
    }
    // Only an unreadable table is a failure; an index past the end is not.
    if (!report(refreshKeys(), "Error in localStorage.key(n)")) {
        return false;
    }
    if (size_t(index) >= store.keys.size() || !store.keys[size_t(index)] || !outKey) {
        return false;
    }
    *outKey = *store.keys[size_t(index)];
    return true;
}

void localStorageGetLength(int& outLength) {
    outLength = 0;
    if (!store.initialized) {
        report(false, "Error in localStorage.length");
        return;
    }
    const int rc = sqlite3_step(store[kCount]);
    if (rc == SQLITE_ROW) {
        outLength = sqlite3_column_int(store[kCount], 0);
    }
    sqlite3_reset(store[kCount]);
    report(rc == SQLITE_ROW, "Error in localStorage.length");
}

} // namespace engine
