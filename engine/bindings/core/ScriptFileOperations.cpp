/*
 * Feeds the script engine its script sources. For each script path the ".jsc" twin is looked at
 * first: a present one is read, decrypted and, when it holds gzip, inflated; an absent one leads
 * to the plain file; one that could not be looked at ends the load. The key, the delegate and the
 * failure mark are function-local statics shared by the code below without locks. Both content
 * readers clear the mark before anything else, so it speaks of the latest read alone.
 * jsb_init_file_operation_delegate has to run before scripts are run through the delegate.
 */
#include "engine/bindings/core/ScriptFileOperations.h"

#include "engine/bindings/core/Xxtea.h"
#include "engine/files/FileUtils.h"
#include "engine/files/ResizableBuffer.h"
#include "engine/foundation/Inflate.h"
#include "engine/foundation/LogText.h"
#include "engine/script-engine/ScriptEngine.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Holds a value only once a key was set, so reset(), not some special string, is what hands over
// to the environment or the default.
std::optional<std::string>& storedKey() {
    static std::optional<std::string> key;
    return key;
}

se::ScriptEngine::FileOperationDelegate& delegate() {
    static se::ScriptEngine::FileOperationDelegate instance;
    return instance;
}

// The decryption hands out malloc'd memory, so it has to go back through free; the default deleter
// of unique_ptr would use delete.
struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};

void printDecryptFailure(const std::string& bytecodePath) {
    fprintf(stderr, "[ERROR] (%s, %d): Can't decrypt code for %s\n", __FILE__, __LINE__,
            engine::clipForLog(bytecodePath).c_str());
    fflush(stderr);
}

// Whether the last script read through the delegate failed on a look or a
// read (not a missing file, not one that does not decrypt).
bool& lastReadFailed() {
    static bool failed = false;
    return failed;
}

// A read of the whole file; false (and marked) when a look or the read failed.
bool readWhole(const std::string& path, std::string* out) {
    engine::ResizableBufferAdapter<std::string> buffer(out);
    const engine::FileUtils::FileReadStatus status = engine::FileUtils::getInstance()->readFileIntoBuffer(path, &buffer);
    if (status == engine::FileUtils::FileReadStatus::Success) return true;
    // Drops whatever a failed read left behind. onGetDataFromFile passes the content on without
    // checking the result, so it must be empty here.
    out->clear();
    if (status != engine::FileUtils::FileReadStatus::NotFound) lastReadFailed() = true;
    return false;
}

// Reads and decrypts the ".jsc" twin; prints the failure line when it does
// not decrypt. A twin that could not be read is no twin that does not decrypt.
bool readBytecodeFile(const std::string& bytecodePath, std::string* out) {
    std::string bytes;
    if (!readWhole(bytecodePath, &bytes)) return false;
    if (!jsb_decrypt_script(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out)) {
        printDecryptFailure(bytecodePath);
        return false;
    }
    return true;
}

// Whether the ".jsc" twin is there. One that could not be looked at stands
// in for neither: the script fails (the plain file is not read instead).
engine::FileUtils::Look lookAtTwin(const std::string& bytecodePath) {
    const engine::FileUtils::Look look = engine::FileUtils::getInstance()->lookFile(bytecodePath);
    if (look == engine::FileUtils::Look::Failed) {
        lastReadFailed() = true;
        fprintf(stderr, "ScriptEngine: %s could not be looked at\n", engine::clipForLog(bytecodePath).c_str());
        fflush(stderr);
    }
    return look;
}

// The reader runs at most once and inside this call; its pointer leads into a local string that is
// gone on return, so a reader that needs the bytes later has to copy them.
void onGetDataFromFile(const std::string& path, const std::function<void(const uint8_t*, size_t)>& reader) {
    lastReadFailed() = false;
    const std::string bytecodePath = jsb_bytecode_path(path);
    std::string content;
    switch (lookAtTwin(bytecodePath)) {
    case engine::FileUtils::Look::Present:
        if (readBytecodeFile(bytecodePath, &content)) {
            reader(reinterpret_cast<const uint8_t*>(content.data()), content.size());
        }
        // Also taken when the twin did not decrypt: the reader is then not called, and the plain
        // file does not step in for a damaged twin.
        return;
    case engine::FileUtils::Look::Failed:
        return;
    case engine::FileUtils::Look::Absent:
        break;
    }
    // The result is left unchecked: a missing or unreadable plain file reaches the reader with
    // length 0, and only lastReadFailed() tells the two apart.
    readWhole(path, &content);
    reader(reinterpret_cast<const uint8_t*>(content.data()), content.size());
}

std::string onGetStringFromFile(const std::string& path) {
    lastReadFailed() = false;
    const std::string bytecodePath = jsb_bytecode_path(path);
    std::string content;
    switch (lookAtTwin(bytecodePath)) {
    case engine::FileUtils::Look::Present:
        // Content stays empty on failure, because jsb_decrypt_script clears its output first and
        // fills it only on success.
        readBytecodeFile(bytecodePath, &content);
        return content;
    case engine::FileUtils::Look::Failed:
        return {};
    case engine::FileUtils::Look::Absent:
        break;
    }
    // A failed read returns its emptied content here, so that the message below is printed only
    // for a file that was not found.
    if (readWhole(path, &content) || lastReadFailed()) return content;
    fprintf(stderr, "ScriptEngine::onGetStringFromFile %s not found, possible missing file.\n",
            engine::clipForLog(path).c_str());
    fflush(stderr);
    return {};
}

// Looks at the twin directly and not through lookAtTwin, so resolving a path leaves the failure
// mark of the last read as it was.
std::string onGetFullPath(const std::string& path) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string bytecodePath = jsb_bytecode_path(path);
    std::string full;
    switch (files->lookFile(bytecodePath, &full)) {
    case engine::FileUtils::Look::Present:
        return full;
    case engine::FileUtils::Look::Failed:
        return {}; // the twin may be there: the plain path would name the wrong file
    case engine::FileUtils::Look::Absent:
        break;
    }
    return files->fullPathForFilename(path);
}

bool onCheckFileExists(const std::string& path) { return engine::FileUtils::getInstance()->isFileExist(path); }

} // namespace

void jsb_set_jsc_decrypt_key(const std::string& key) { storedKey() = key; }

void jsb_clear_jsc_decrypt_key() { storedKey().reset(); }

std::string jsb_get_jsc_decrypt_key() {
    if (const std::optional<std::string>& key = storedKey()) {
        return *key;
    }
    const char* fromEnvironment = getenv("ENGINE_SCRIPT_KEY");
    // A variable that is set but empty counts as not set.
    return fromEnvironment && *fromEnvironment ? fromEnvironment : kDefaultScriptKey;
}

std::string jsb_bytecode_path(const std::string& path) {
    const size_t dot = path.rfind('.');
    // "src/main.js" gives "src/main.jsc" and "main" gives "main.jsc"; ".js" has its dot at 0 and
    // gives ".js.jsc", since cutting there would leave no name.
    if (dot == std::string::npos || dot == 0) {
        return path + ".jsc";
    }
    return path.substr(0, dot) + ".jsc";
}

bool jsb_decrypt_script(const uint8_t* data, size_t length, std::string* out, size_t maxInflated) {
    out->clear();
    const std::string key = jsb_get_jsc_decrypt_key();
    uint32_t plainLength = 0;
    std::unique_ptr<uint8_t, FreeDeleter> plain(xxtea_decrypt_with_key(
        data, length, reinterpret_cast<const uint8_t*>(key.data()), uint32_t(key.size()), &plainLength));
    if (!plain) {
        return false;
    }
    // The decrypted bytes themselves say whether they are packed; without the gzip magic they are
    // the script and are copied as they are.
    if (!engine::hasGzipMagic(plain.get(), plainLength)) {
        out->assign(reinterpret_cast<const char*>(plain.get()), plainLength);
        return true;
    }
    unsigned char* unpackedBytes = nullptr;
    const size_t unpackedLength = engine::inflateToBuffer(plain.get(), plainLength, &unpackedBytes, maxInflated);
    std::unique_ptr<unsigned char, FreeDeleter> unpacked(unpackedBytes);
    // The buffer, not the length, decides success: a non-null buffer with length 0 is a valid
    // empty script.
    if (!unpacked) {
        return false;
    }
    out->assign(reinterpret_cast<const char*>(unpacked.get()), unpackedLength);
    return true;
}

void jsb_init_file_operation_delegate() {
    auto complete = [](const se::ScriptEngine::FileOperationDelegate& d) {
        return d.onGetDataFromFile && d.onGetStringFromFile && d.onCheckFileExists && d.onGetFullPath;
    };
    se::ScriptEngine::FileOperationDelegate& ops = delegate();
    // One missing operation replaces all four, so the set is never a mix of two sources. Later
    // calls find it complete and change nothing.
    if (!complete(ops)) {
        ops.onGetDataFromFile = onGetDataFromFile;
        ops.onGetStringFromFile = onGetStringFromFile;
        ops.onCheckFileExists = onCheckFileExists;
        ops.onGetFullPath = onGetFullPath;
    }
    // An engine made anew after destroyInstance has no copy yet.
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // A complete delegate already on the engine stays, whoever installed it.
    if (!complete(engine->fileOperationDelegate())) {
        engine->installFileOperationDelegate(ops);
    }
}

// Ask right after the load in question: the next content read through the delegate, a nested one
// included, clears the mark.
bool jsb_last_script_read_failed() { return lastReadFailed(); }

bool jsb_execute_script_file(const std::string& path, se::Value* ret) {
    [[maybe_unused]] se::ScriptCallScope scope;
    return se::ScriptEngine::getInstance()->runScript(path, ret);
}
