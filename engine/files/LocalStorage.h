#pragma once
// The scripts' local storage: string keys and values in the table "data" of
// one SQLite database, over a process-wide connection. Main thread only.
//
// Failures log the store's fixed message line and are reported to the caller.

#include <string>

namespace engine {

// The settings the store gives its connection at open (a rollback journal
// truncated after each transaction, never removed, and a full sync at each
// commit), so that a comparison can open a raw connection the same way.
extern const char* const kLocalStorageConnectionSettings;

// Opens the store at `fullPath` (an empty path keeps it in memory). Does
// nothing on an open store. False when the database or its statements could
// not be opened; every later call then opens it again, until free.
// A step that a signal interrupted inside SQLite is made again.
bool localStorageInit(const std::string& fullPath);

// Closes the store; does nothing on a closed store.
void localStorageFree();

// Keys and values are kept whole, embedded NUL bytes included. Writing an
// existing key moves it to the end of the key order.
bool localStorageSetItem(const std::string& key, const std::string& value);

// True and the value when the key has a value; false for a missing key.
bool localStorageGetItem(const std::string& key, std::string* outItem);

bool localStorageRemoveItem(const std::string& key);
bool localStorageClear();

// The key at `index` in the order the keys were last written; `outKey` is left
// alone (and false answered) when there is none. The keys are read once and
// kept until the table changes (our writes, or another connection's commit).
bool localStorageGetKey(int index, std::string* outKey);

// The number of keys; 0 on failure.
void localStorageGetLength(int& outLength);

} // namespace engine
