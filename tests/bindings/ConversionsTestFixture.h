#pragma once
// A started script engine for the conversion tests, with helpers to make
// script values from script text and to look at converted values from script.

#include "NativeRefScript.h"

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <string>

// Exported by JavaScriptCore but not declared: JSGarbageCollect only hints.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = se::ScriptEngine::getInstance();
        ASSERT_TRUE(engine->init());
        global = engine->getGlobalObject();
        ASSERT_TRUE(evalNativeRefScript(engine));
    }
    void TearDown() override {
        engine->cleanup();
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
    }

    // The completion value of the script; fails the test on a script error.
    se::Value eval(const std::string& script) {
        se::Value result;
        EXPECT_TRUE(engine->evalString(script.c_str(), -1, &result, "conversions.js")) << script;
        return result;
    }

    // JSON.stringify of a converted value, as the script sees it.
    std::string json(const se::Value& v) {
        global->setProperty("__converted", v);
        se::Value text = eval("JSON.stringify(__converted)");
        return text.isString() ? text.asString() : "<" + text.toDisplayString() + ">";
    }

    // A script predicate over the converted value, named `v` in the script.
    bool check(const se::Value& v, const std::string& predicate) {
        global->setProperty("__converted", v);
        se::Value result = eval("(function (v) { return " + predicate + "; })(__converted)");
        return result.isBoolean() && result.asBool();
    }

    void collectGarbage() { JSSynchronousGarbageCollectForDebugging(engine->getContext()); }

    se::ScriptEngine* engine = nullptr;
    se::Object* global = nullptr;
};
