#pragma once
// The user-defaults store: one JSON object in "UserDefaults.json" of a
// directory the application names at start (its writable directory), read
// once into memory. Every set writes the whole file through the
// application's atomic writer at once; getters read the memory copy. Values
// keep their type; setting the null marker removes the key.
//
// The secret keys (by default "OV_pwd", "OV_accounts" and "OV_sid") never
// reach that file: they live in the sealed ".sdk-secrets" file beside it
// (SecretStore), behind the same getters and setters.
//
// Before configure() nothing is stored: getters read absent, setters fail
// with a log line.
//
// A file that is there and cannot be read at configure (an interrupted or
// failed read, or a failed look whether it is there: only a file that is
// not there reads as absent) is read again at the next get or set, never taken for empty:
// until it has been read, its getters read absent and its setters fail with
// a log line, so a set never writes a file that drops the stored values.
//
// Threads: main thread.

#include "platform/foundation/SecretStore.h"
#include "platform/foundation/Value.h"

#include <set>
#include <string>

namespace platform {

class UserDefaults {
public:
    using Writer = SecretStore::Writer;
    static constexpr const char* kFileName = "UserDefaults.json";
    static constexpr const char* kSecretFileName = ".sdk-secrets";

    static UserDefaults& standard();

    // Names the directory and the writer, and reads both files again; clears
    // the temporaries a killed making of the secret key left (the writer's
    // own temporaries are its to clear: the application's atomic writer
    // clears a folder's at its first write there, and the start clears the
    // writable folder's).
    void configure(const std::string& directory, Writer writer);
    const std::string& directory() const { return directory_; }
    std::string path() const;
    std::string secretPath() const;

    // The stored value, or the null marker when absent.
    Value objectForKey(const std::string& key) const;
    bool has(const std::string& key) const;
    // The integer value of the stored value (a text's leading integer, 0
    // for anything else), as the store's integer getter reads it.
    int64_t integerForKey(const std::string& key) const;
    // Stores and writes at once; the null marker removes the key. False
    // (and the memory copy unchanged) when the file could not be written.
    bool setObject(const Value& value, const std::string& key);
    bool removeObjectForKey(const std::string& key) { return setObject(Value(), key); }

    void setSecretKeys(std::set<std::string> keys) { secretKeys_ = std::move(keys); }
    bool isSecretKey(const std::string& key) const { return secretKeys_.count(key) != 0; }

private:
    // Reads each file still unread; true when the one `secret` names is read.
    bool readFiles(bool secret) const;

    std::string directory_;
    Writer writer_;
    mutable Value values_ = Value::dictionary();
    mutable Value secrets_ = Value::dictionary();
    mutable bool valuesRead_ = true;
    mutable bool secretsRead_ = true;
    std::set<std::string> secretKeys_{"OV_pwd", "OV_accounts", "OV_sid"};
};

} // namespace platform
