#include "engine/files/LocalStorage.h"

#include "engine/files/FileUtils.h"

#include "engine/foundation/Log.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

const char* const kLocalStorageConnectionSettings = "PRAGMA journal_mode=TRUNCATE; PRAGMA synchronous=FULL;";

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
    // Between init and free: the file asked for, opened again at the next
    // call while an open has failed.
    bool wanted = false;
    std::string path;
    // SQLite opened the file read-only, having failed to open it for
    // writing: the next write opens it again first.
    bool readOnly = false;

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

// A step that failed with an I/O error is made again, twice at most: an
// fsync or a lock a signal interrupted fails the step (SQLite repeats only
// its reads, writes, opens and truncations), and SQLite does not keep the
// errno that would tell an interruption apart. Every statement of the store
// gives the same outcome when repeated, and a failed write was rolled back.
constexpr int kStepTries = 3;

int step(sqlite3_stmt* statement) {
    int rc = sqlite3_step(statement);
    for (int tries = 1; (rc & 0xff) == SQLITE_IOERR && tries < kStepTries; ++tries) {
        sqlite3_reset(statement);
        rc = sqlite3_step(statement);
    }
    return rc;
}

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
    store.readOnly = false;
    dropKeys();
}

// Runs the statements of `sql` through step(); true when each ran to its end.
bool execute(const char* sql) {
    bool ok = true;
    while (ok && sql && *sql) {
        sqlite3_stmt* statement = nullptr;
        ok = sqlite3_prepare_v2(store.db, sql, -1, &statement, &sql) == SQLITE_OK;
        int rc = SQLITE_ROW;
        while (ok && statement && rc == SQLITE_ROW) {
            rc = step(statement);
            ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
        }
        ok = sqlite3_finalize(statement) == SQLITE_OK && ok;
    }
    return ok;
}

// The connection's data version: it moves when another connection commits.
bool readDataVersion(int64_t* version) {
    sqlite3_stmt* pragma = store[kVersion];
    const bool ok = step(pragma) == SQLITE_ROW;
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
    while ((rc = step(keys)) == SQLITE_ROW) {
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

bool createTable() { return execute("CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY,value TEXT);"); }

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

// Opens the connection, makes the table and prepares the statements; the
// messages only when `say`.
bool openStore(bool say) {
    const char* path = store.path.empty() ? ":memory:" : store.path.c_str();
    // The store lives in the writable folder: made again when its first
    // making failed.
    if (FileUtils* files = FileUtils::getInstance(); files && !store.path.empty() && files->isInWritableFolder(store.path))
        files->ensureWritableFolder();
    if (sqlite3_open(path, &store.db) != SQLITE_OK) {
        closeStore();
        return say && report(false, "Error initializing DB");
    }
    // Best effort: a connection that cannot take them (another process
    // holds the file) works with SQLite's defaults.
    execute(kLocalStorageConnectionSettings);
    const bool created = createTable();
    store.readOnly = sqlite3_db_readonly(store.db, "main") == 1;
    if (say) {
        report(created, "Error in CREATE TABLE");
    }
    for (int i = 0; i < kStatementCount; ++i) {
        if (sqlite3_prepare_v2(store.db, kStatementText[i], -1, &store.statements[i], nullptr) != SQLITE_OK) {
            closeStore();
            return say && report(false, "Error initializing DB");
        }
    }
    store.initialized = true;
    return true;
}

// Open, or opened again now after a failed open: one failure at start costs
// the calls made while it lasts, never the store for the process.
bool ready() { return store.initialized || (store.wanted && openStore(false)); }

// Ready, and opened for writing where it can be.
bool readyToWrite() {
    if (store.initialized && store.readOnly && store.wanted) {
        closeStore();
    }
    return ready();
}

} // namespace

bool localStorageInit(const std::string& fullPath) {
    if (store.initialized) {
        return true;
    }
    store.wanted = true;
    store.path = fullPath;
    return openStore(true);
}

void localStorageFree() {
    if (store.initialized) {
        closeStore();
    }
    store.wanted = false;
    store.path.clear();
}

bool localStorageSetItem(const std::string& key, const std::string& value) {
    if (!readyToWrite()) {
        return report(false, "Error in localStorage.setItem()");
    }
    dropKeys();
    sqlite3_stmt* set = store[kSet];
    const bool ok = bindText(set, 1, key) && bindText(set, 2, value) && step(set) == SQLITE_DONE;
    sqlite3_reset(set);
    return report(ok, "Error in localStorage.setItem()");
}

bool localStorageGetItem(const std::string& key, std::string* outItem) {
    if (!ready() || !bindText(store[kGet], 1, key)) {
        return report(false, "Error in localStorage.getItem()");
    }
    bool found = false;
    const int rc = step(store[kGet]);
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
    if (!readyToWrite()) {
        return report(false, "Error in localStorage.removeItem()");
    }
    dropKeys();
    sqlite3_stmt* remove = store[kRemove];
    const bool ok = bindText(remove, 1, key) && step(remove) == SQLITE_DONE;
    sqlite3_reset(remove);
    return report(ok, "Error in localStorage.removeItem()");
}

bool localStorageClear() {
    if (!readyToWrite()) {
        return report(false, "Error in localStorage.clear()");
    }
    dropKeys();
    const bool ok = step(store[kClear]) == SQLITE_DONE;
    sqlite3_reset(store[kClear]);
    return report(ok, "Error in localStorage.clear()");
}

bool localStorageGetKey(int index, std::string* outKey) {
    if (index < 0) {
        return report(false, "Error in input localStorage index Less than zero");
    }
    if (!ready()) {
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
    if (!ready()) {
        report(false, "Error in localStorage.length");
        return;
    }
    const int rc = step(store[kCount]);
    if (rc == SQLITE_ROW) {
        outLength = sqlite3_column_int(store[kCount], 0);
    }
    sqlite3_reset(store[kCount]);
    report(rc == SQLITE_ROW, "Error in localStorage.length");
}

} // namespace engine
