#pragma once
// How the script engine reads scripts: the file-operation delegate that
// prefers an XXTEA-encrypted ".jsc" twin of a script (gzip inside allowed)
// over the plain file, the decryption key setting, and running one script
// file. Main thread only: the key and the delegate are not locked.
//
// The key only obfuscates the shipped scripts; anyone with the binary or the
// environment has it. It comes from, in this order: jsb_set_jsc_decrypt_key,
// the environment variable ENGINE_SCRIPT_KEY, or the documented test default
// kDefaultScriptKey (16 characters: 8 hex digits, '-', 4 hex digits, '-',
// 2 hex digits). It is never logged.

#include <cstddef>
#include <cstdint>
#include <string>

namespace se {
class Value;
}

// The test default; the ".jsc" test fixtures are encrypted with it.
inline constexpr const char* kDefaultScriptKey = "a3f08c5e-19d7-4b";
// Gzip inside a ".jsc" inflates to at most this many bytes.
inline constexpr size_t kMaxInflatedScriptBytes = size_t(64) << 20;

// Stores a copy as the decryption key (overrides the environment).
void jsb_set_jsc_decrypt_key(const std::string& key);
// Forgets the key set, so that the environment or the default applies again.
void jsb_clear_jsc_decrypt_key();
// The key in use: the one set, else ENGINE_SCRIPT_KEY, else the default.
std::string jsb_get_jsc_decrypt_key();

// The path before its last '.' plus ".jsc"; the whole path when it has no
// '.' or only a leading one.
std::string jsb_bytecode_path(const std::string& path);

// Decrypts a ".jsc" file's bytes with the current key and inflates gzip
// content (output capped at maxInflated). False with *out empty on failure.
bool jsb_decrypt_script(const uint8_t* data, size_t length, std::string* out,
                        size_t maxInflated = kMaxInflatedScriptBytes);

// Installs the four file operations on the script engine unless it already
// has them (it keeps its copy across restarts).
void jsb_init_file_operation_delegate();

// Whether the last script the delegate read (a run, a require) failed
// because a look at it, at its ".jsc" twin, or its read failed: it may be
// there. False for a missing file and for one that does not decrypt.
bool jsb_last_script_read_failed();

// Runs one script file through the delegate; *ret (optional) receives the
// completion value.
bool jsb_execute_script_file(const std::string& path, se::Value* ret);
