#include "engine/files/LocalStorage.h"

#include "engine/foundation/Log.h"

#include <sqlite3.h>

namespace engine {

namespace {

enum Statement { kGet, kSet, kRemove, kClear, kKeys, kCount, kStatementCount };

constexpr const char* kStatementText[kStatementCount] = {
    "SELECT value FROM data WHERE key=?;",
    "REPLACE INTO data (key, value) VALUES (?,?);",
    "DELETE FROM data WHERE key=?;",
    "DELETE FROM data;",
    "SELECT key FROM data ORDER BY ROWID ASC;",
    "SELECT COUNT(*) FROM data;",
};

// Every statement is reset right after use: a read left stepped would keep its
// shared lock and block writers in other processes.
struct Store {
    sqlite3* db = nullptr;
    sqlite3_stmt* statements[kStatementCount] = {};
    bool initialized = false;

    sqlite3_stmt* operator[](Statement s) const { return statements[s]; }
};

Store store;

void closeStore() {
    for (auto*& statement : store.statements) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    sqlite3_close(store.db);
    store.db = nullptr;
    store.initialized = false;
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
    sqlite3_stmt* remove = store[kRemove];
    const bool ok = bindText(remove, 1, key) && sqlite3_step(remove) == SQLITE_DONE;
    sqlite3_reset(remove);
    return report(ok, "Error in localStorage.removeItem()");
}

bool localStorageClear() {
    if (!store.initialized) {
        return report(false, "Error in localStorage.clear()");
    }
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
    sqlite3_stmt* keys = store[kKeys];
    bool found = false;
    int rc = sqlite3_step(keys);
    for (int remaining = index; rc == SQLITE_ROW; --remaining) {
        if (remaining == 0) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(keys, 0));
            if (text && outKey) {
                outKey->assign(text, sqlite3_column_bytes(keys, 0));
                found = true;
            }
            break;
        }
        rc = sqlite3_step(keys);
    }
    sqlite3_reset(keys);
    // Only DONE means the rows ran out; BUSY or ERROR is a failure.
    report(rc == SQLITE_ROW || rc == SQLITE_DONE, "Error in localStorage.key(n)");
    return found;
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
