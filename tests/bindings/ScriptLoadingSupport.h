#pragma once
// Shared by the script-loading and global-function tests: a started script
// engine (global functions registered) over a scratch bundle "<scratch>/Game.app/", and ".jsc" fixtures
// encrypted at test time by an independent XXTEA written in Python (same
// format as npm xxtea-node: payload zero-padded to whole words, then a
// little-endian length word).
//
// The fixtures use the default script key "a3f08c5e-19d7-4b"
// (kDefaultScriptKey) unless a test passes another.

#include "tests/files/FileUtilsTestSupport.h"

#include "engine/bindings/core/ScriptFileOperations.h"
#include "engine/bindings/core/jsb_global.h"
#include "engine/files/FileUtils.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace loadtest {

// argv: key, input file, output file, "gzip" or "plain", length word or "auto".
inline const char* kXxteaEncryptor = R"PY(
import gzip, struct, sys
M = 0xFFFFFFFF
key, src, dst, mode, length_word = sys.argv[1:6]
data = open(src, 'rb').read()
if mode == 'gzip':
    data = gzip.compress(data)
k = struct.unpack('<4I', (key.encode() + b'\0' * 16)[:16])
n_len = len(data) if length_word == 'auto' else int(length_word)
plain = data + b'\0' * (-len(data) % 4) + struct.pack('<I', n_len)
v = list(struct.unpack('<%dI' % (len(plain) // 4), plain))
n = len(v)
rounds = 6 + 52 // n
total = 0
z = v[n - 1]
for _ in range(rounds):
    total = (total + 0x9E3779B9) & M
    e = (total >> 2) & 3
    for p in range(n):
        y = v[(p + 1) % n]
        mx = ((((z >> 5) ^ ((y << 2) & M)) + ((y >> 3) ^ ((z << 4) & M))) & M) ^ \
             (((total ^ y) + (k[(p & 3) ^ e] ^ z)) & M)
        v[p] = (v[p] + mx) & M
        z = v[p]
open(dst, 'wb').write(struct.pack('<%dI' % n, *v))
)PY";

// Writes `payload` encrypted (optionally gzipped first) to `path`.
inline void writeJsc(const std::string& path, const std::string& payload, const std::string& key = kDefaultScriptKey,
                     bool gzip = false, const std::string& lengthWord = "auto") {
    filetest::writeFile(path + ".payload", payload);
    filetest::writeFile(path, ""); // makes the directories
    ASSERT_EQ(filetest::python(kXxteaEncryptor, {key, path + ".payload", path, gzip ? "gzip" : "plain", lengthWord}), 0);
    ::remove((path + ".payload").c_str());
}

inline std::string readBytes(const std::string& path) { return filetest::readFile(path); }

class ScriptBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = scratch / "Game.app/";
        filetest::writeFile(root + ".keep", "");
        files = engine::FileUtils::getInstance();
        files->setDefaultResourceRootPath(root);
        files->setSearchPaths({});
        jsb_set_jsc_decrypt_key(kDefaultScriptKey);
        jsb_init_file_operation_delegate();
        engine = se::ScriptEngine::getInstance();
        startEngine();
    }
    // A fresh engine generation with the global functions registered.
    void startEngine() {
        engine->addRegistrationCallback(jsb_register_global_variables);
        ASSERT_TRUE(engine->start());
        global = engine->getGlobalObject();
    }
    void TearDown() override {
        engine->cleanup();
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
        files->purgeCachedEntries();
    }

    void write(const std::string& relative, const std::string& text) { filetest::writeFile(root + relative, text); }

    se::Value eval(const std::string& script) {
        se::Value result;
        EXPECT_TRUE(engine->evalString(script.c_str(), -1, &result, "test.js")) << script;
        return result;
    }
    std::string evalText(const std::string& script) {
        se::Value v = eval(script);
        return v.isString() ? v.asString() : "<" + v.toDisplayString() + ">";
    }

    filetest::ScratchDir scratch;
    std::string root;
    engine::FileUtils* files = nullptr;
    se::ScriptEngine* engine = nullptr;
    se::Object* global = nullptr;
};

template <typename Fn>
std::string captureStderr(Fn fn) {
    ::testing::internal::CaptureStderr();
    fn();
    return ::testing::internal::GetCapturedStderr();
}

} // namespace loadtest
