#pragma once
// A started engine per test, with helpers to evaluate script text and to
// capture what the engine prints.

#include "JscSpy.h"

#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include <gtest/gtest.h>

#include <string>

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = se::ScriptEngine::getInstance();
        ASSERT_TRUE(engine->init());
        global = engine->getGlobalObject();
        jscspy::reset();
    }
    void TearDown() override {
        engine->cleanup();
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
    }

    // The script's completion value; fails the test on a script error.
    se::Value eval(const std::string& script) {
        se::Value result;
        EXPECT_TRUE(engine->evalString(script.c_str(), -1, &result, "test.js")) << script;
        return result;
    }
    std::string evalString(const std::string& script) {
        se::Value v = eval(script);
        return v.isString() ? v.asString() : "<not a string: " + v.toDisplayString() + ">";
    }
    void collectGarbage() { jscspy::collectGarbageNow(engine->getContext()); }

    se::ScriptEngine* engine = nullptr;
    se::Object* global = nullptr;
};

// Standard output and error written while fn runs.
template <typename Fn>
std::string captureStdout(Fn fn) {
    ::testing::internal::CaptureStdout();
    fn();
    return ::testing::internal::GetCapturedStdout();
}

template <typename Fn>
std::string captureStderr(Fn fn) {
    ::testing::internal::CaptureStderr();
    fn();
    return ::testing::internal::GetCapturedStderr();
}
