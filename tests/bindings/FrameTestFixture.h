#pragma once
// A started engine with the sample classes registered, synchronous garbage
// collection, and counts of the protect/unprotect calls the engine makes.

#include "NativeRefScript.h"
#include "SampleBoundClass.h"

#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace framespy {
struct Counts {
    int protect = 0;
    int unprotect = 0;
    // Protect/unprotect calls made while a finalizer of ours ran.
    int inFinalizer = 0;
};
Counts& counts();
void reset();
// Runs every pending finalizer now (JSGarbageCollect only hints).
void collectGarbageNow(JSContextRef ctx);
} // namespace framespy

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        sample::resetRecord();
        engine = se::ScriptEngine::getInstance();
        // The typed pointer conversion finds the sample classes here.
        ASSERT_TRUE(NativeClassRegistry::init());
        ASSERT_TRUE(engine->init());
        ASSERT_TRUE(sample::registerSampleClasses(engine->getGlobalObject()));
        ASSERT_TRUE(evalNativeRefScript(engine));
        framespy::reset();
    }
    void TearDown() override {
        engine->cleanup();
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
        NativeClassRegistry::destroy();
    }

    se::Value eval(const std::string& script) {
        se::Value result;
        EXPECT_TRUE(engine->evalString(script.c_str(), -1, &result, "frame-test.js")) << script;
        return result;
    }
    std::string display(const std::string& script) { return eval(script).toDisplayString(); }
    void collectGarbage() { framespy::collectGarbageNow(engine->getContext()); }

    se::ScriptEngine* engine = nullptr;
};

// Standard error written while fn runs, with source paths and line numbers
// replaced by <F> and <L>.
template <typename Fn>
std::string capturedFailureLines(Fn fn) {
    ::testing::internal::CaptureStderr();
    fn();
    std::string text = ::testing::internal::GetCapturedStderr();
    text = std::regex_replace(text, std::regex("File [^\n]*?: Line: [0-9]+"), "File <F>: Line: <L>");
    text = std::regex_replace(text, std::regex("location: [^\n]*:[0-9]+"), "location: <F>:<L>");
    text = std::regex_replace(text, std::regex("\\[ERROR\\] \\([^\n]*, [0-9]+\\)"), "[ERROR] (<F>, <L>)");
    return text;
}
