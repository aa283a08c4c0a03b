#include "engine/bindings/core/ScriptFileOperations.h"

#include "engine/bindings/core/Xxtea.h"
#include "engine/files/FileUtils.h"
#include "engine/foundation/Inflate.h"
#include "engine/foundation/LogText.h"
#include "engine/script-engine/ScriptEngine.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

std::optional<std::string>& storedKey() {
    static std::optional<std::string> key;
    return key;
}

se::ScriptEngine::FileOperationDelegate& delegate() {
    static se::ScriptEngine::FileOperationDelegate instance;
    return instance;
}

struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};

void printDecryptFailure(const std::string& bytecodePath) {
    fprintf(stderr, "[ERROR] (%s, %d): Can't decrypt code for %s\n", __FILE__, __LINE__,
            engine::clipForLog(bytecodePath).c_str());
    fflush(stderr);
}

// Reads and decrypts the ".jsc" twin; prints the failure line on failure.
bool readBytecodeFile(const std::string& bytecodePath, std::string* out) {
    engine::Data data = engine::FileUtils::getInstance()->getDataFromFile(bytecodePath);
    if (!jsb_decrypt_script(data.getBytes(), data.getSize(), out)) {
        printDecryptFailure(bytecodePath);
        return false;
    }
    return true;
}

void onGetDataFromFile(const std::string& path, const std::function<void(const uint8_t*, size_t)>& reader) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string bytecodePath = jsb_bytecode_path(path);
    if (files->isFileExist(bytecodePath)) {
        std::string content;
        if (readBytecodeFile(bytecodePath, &content)) {
            reader(reinterpret_cast<const uint8_t*>(content.data()), content.size());
        }
        return;
    }
    engine::Data data = files->getDataFromFile(path);
    reader(data.getBytes(), data.getSize());
}

std::string onGetStringFromFile(const std::string& path) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string bytecodePath = jsb_bytecode_path(path);
    if (files->isFileExist(bytecodePath)) {
        std::string content;
        readBytecodeFile(bytecodePath, &content);
        return content;
    }
    if (files->isFileExist(path)) {
        return files->getStringFromFile(path);
    }
    fprintf(stderr, "ScriptEngine::onGetStringFromFile %s not found, possible missing file.\n",
            engine::clipForLog(path).c_str());
    fflush(stderr);
    return {};
}

std::string onGetFullPath(const std::string& path) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string bytecodePath = jsb_bytecode_path(path);
    if (files->isFileExist(bytecodePath)) {
        return files->fullPathForFilename(bytecodePath);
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
    return fromEnvironment && *fromEnvironment ? fromEnvironment : kDefaultScriptKey;
}

std::string jsb_bytecode_path(const std::string& path) {
    const size_t dot = path.rfind('.');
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
    if (!engine::hasGzipMagic(plain.get(), plainLength)) {
        out->assign(reinterpret_cast<const char*>(plain.get()), plainLength);
        return true;
    }
    unsigned char* unpackedBytes = nullptr;
    const size_t unpackedLength = engine::inflateToBuffer(plain.get(), plainLength, &unpackedBytes, maxInflated);
    std::unique_ptr<unsigned char, FreeDeleter> unpacked(unpackedBytes);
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
    if (!complete(ops)) {
        ops.onGetDataFromFile = onGetDataFromFile;
        ops.onGetStringFromFile = onGetStringFromFile;
        ops.onCheckFileExists = onCheckFileExists;
        ops.onGetFullPath = onGetFullPath;
    }
    // An engine made anew after destroyInstance has no copy yet.
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!complete(engine->fileOperationDelegate())) {
        engine->installFileOperationDelegate(ops);
    }
}

bool jsb_execute_script_file(const std::string& path, se::Value* ret) {
    [[maybe_unused]] se::ScriptCallScope scope;
    return se::ScriptEngine::getInstance()->runScript(path, ret);
}
