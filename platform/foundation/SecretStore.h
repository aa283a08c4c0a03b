#pragma once
// The values that must not sit in the clear beside the user defaults (saved
// passwords, the session id): one file in the writable directory holding a
// JSON object sealed with AES-256-GCM, under a key kept outside that
// directory. Copies of the writable folder (backups, bug reports, a synced
// folder) then carry no readable secret; programs running as the same user
// can still read the key file.
//
// File layout: "GRSS", a format version byte (1), a fresh random 96-bit
// nonce, the ciphertext, the 16-byte tag; the first five bytes are
// authenticated too. The key file holds 32 random bytes, mode 0600, in a
// directory made 0700; it is made once, atomically (a second maker reads the
// first one's key).
//
// Key file setting: setKeyFilePath(), else the environment variable
// SDK_SECRET_KEY_FILE, else "$XDG_CONFIG_HOME/game-runtime/sdk-secret.key"
// ($XDG_CONFIG_HOME defaulting to "$HOME/.config"). Key bytes and secret
// values are never logged.
//
// Threads: main thread (the path setting is read without a lock).

#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

class SecretStore {
public:
    // Writes a whole file atomically with the given mode (the application's
    // atomic writer).
    using Writer = std::function<bool(const std::string& path, const std::string& bytes, unsigned mode)>;

    static std::string keyFilePath();
    static void setKeyFilePath(const std::string& path); // empty: back to the environment

    // The sealed dictionary at `path`: an empty dictionary when there is no
    // file, and also (with one log line) when the key file is missing or the
    // file does not authenticate or parse.
    static Value load(const std::string& path);
    // The same, except that a file (or key file) that is there and could not
    // be read gives nothing: a caller keeping the dictionary reads it again
    // later rather than taking it for empty.
    static std::optional<Value> read(const std::string& path);
    // Seals `values` (a dictionary) into `path`, mode 0600, making the key
    // file first when there is none.
    static bool save(const std::string& path, const Value& values, const Writer& writer);

    // Removes the temporaries of key files whose making a kill interrupted
    // (beside the key file, named after their process). What a start calls.
    static void clearStaleKeyTemporaries();

    // The sealing itself, for tests: nothing when the key is not 32 bytes or
    // the data does not authenticate.
    static std::optional<std::string> seal(const std::string& plain, const std::string& key);
    static std::optional<std::string> open(const std::string& sealed, const std::string& key);
};

} // namespace platform
