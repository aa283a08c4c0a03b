/*
 * Gives each test a newly started script engine and a temporary folder of its own, and undoes both
 * afterwards. SetUp makes the folder and points the shared FileUtils object at it before the
 * engine starts; TearDown goes the opposite way. Tests run scripts through eval, on which display,
 * json and stderrOf are built, and check the effects from outside with readFile and run.
 */
#pragma once
// A started engine with the engine module, its hand-written part and the
// class-method bridge registered, a temporary writable directory, and
// helpers to run scripts and capture what they print on standard error.

#include "NativeRefScript.h"

#include "engine/bindings/engine-classes/jsb_engine_auto.h"
#include "engine/bindings/engine-classes/JavaScriptObjCBridge.h"
#include "engine/bindings/engine-classes/jsb_engine_manual.h"
#include "engine/files/FileUtils.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/ScriptEngine.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

class EngineBindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array rather than a pointer to a literal, because mkdtemp writes the final name over
        // the X's.
        char pattern[] = "/tmp/engine-bindings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The FileUtils object is shared by the tests in the process, so its path is kept for
        // TearDown to put back.
        savedWritablePath = engine::FileUtils::getInstance()->getWritablePath();
        engine::FileUtils::getInstance()->setWritablePath(dir + "/");
        startEngine();
    }
    void TearDown() override {
        // The engine stops while its folder still exists; only then are the path restored and the
        // files deleted.
        stopEngine();
        engine::FileUtils::getInstance()->setWritablePath(savedWritablePath);
        std::filesystem::remove_all(dir);
    }

    void startEngine() {
        se = se::ScriptEngine::getInstance();
        // The hooks and callbacks are handed over on every start, a restart included, and before
        // start().
        se->addBeforeInitHook([] { NativeClassRegistry::init(); });
        se->addAfterCleanupHook([] { NativeClassRegistry::destroy(); });
        se->addRegistrationCallback(register_all_engine);
        se->addRegistrationCallback(register_all_engine_manual);
        se->addRegistrationCallback(js_register_JavaScriptObjCBridge);
        ASSERT_TRUE(se->start());
        ASSERT_TRUE(evalNativeRefScript(se));
    }
    void stopEngine() {
        se->cleanup();
        // Cleared after the cleanup, so that objects still waiting in the pool are released before
        // the next start.
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
    }
    // Script globals are lost, but the folder and the writable path stay, so stored data can be
    // checked across a restart.
    void restartEngine() {
        stopEngine();
        startEngine();
    }

    se::Value eval(const std::string& script) {
        se::Value result;
        // A failing script is recorded and the test goes on. No length is passed, so a raw NUL
        // would end the script early.
        EXPECT_TRUE(se->evalString(script.c_str(), -1, &result, "engine-bindings-test.js")) << script;
        return result;
    }
    std::string display(const std::string& script) { return eval(script).toDisplayString(); }
    // JSON.stringify of the expression's value.
    std::string json(const std::string& expression) {
        return display("JSON.stringify(" + expression + ")");
    }

    // Standard error while the script runs.
    std::string stderrOf(const std::string& script, std::string* result = nullptr) {
        ::testing::internal::CaptureStderr();
        std::string r = display(script);
        std::string text = ::testing::internal::GetCapturedStderr();
        if (result) *result = r;
        return text;
    }

    static std::string readFile(const std::string& path) {
        // A missing file reads as an empty string, the same as an empty one.
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Standard output of a shell command (spawned: JavaScriptCore's threads run here).
    static std::string run(const std::string& command) { return testsupport::shell(command).out; }
    // A script string literal of any text.
    static std::string literal(const std::string& text) {
        std::string out = "\"";
        // Unsigned, so that UTF-8 bytes such as C3 A9 are not taken for control characters and
        // pass through unchanged.
        for (unsigned char c : text) {
            char buf[8];
            if (c == '"' || c == '\\') { out += '\\'; out += char(c); }
            else if (c < 0x20) { snprintf(buf, sizeof buf, "\\u%04x", c); out += buf; }
            else out += char(c);
        }
        return out + "\"";
    }

    se::ScriptEngine* se = nullptr;
    // Without a trailing slash.
    std::string dir;
    std::string savedWritablePath;
};
