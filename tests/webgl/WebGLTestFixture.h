#pragma once
// A headless GL surface with its own (non-zero) default framebuffer and a
// started script engine with `__gl` registered, as the application sets them
// up; scripts are evaluated and the results read back through GL.

#include "engine/bindings/core/jsb_global.h"
#include "engine/bindings/webgl/jsb_opengl_manual.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/webgl/GLStateCache.h"
#include "engine/webgl/WebGLObjects.h"
#include "platform/gl/Surface.h"

#include <GLES2/gl2.h>
#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

// Exported by JavaScriptCore but not declared: JSGarbageCollect only hints.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

class WebGLTest : public ::testing::Test {
protected:
    static constexpr int kSize = 32;

    static void SetUpTestSuite() {
        platform::SurfaceOptions options;
        options.width = kSize;
        options.height = kSize;
        surface() = platform::Surface::create(options);
    }
    static void TearDownTestSuite() { surface().reset(); }

    static std::unique_ptr<platform::Surface>& surface() {
        static std::unique_ptr<platform::Surface> s;
        return s;
    }

    void SetUp() override {
        ASSERT_NE(surface(), nullptr);
        ASSERT_TRUE(surface()->makeCurrent());
        ASSERT_NE(viewFramebuffer(), 0u);
        glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer());
        glViewport(0, 0, kSize, kSize);
        // The context outlives each test: put back what tests change.
        for (GLenum cap : {GL_SCISSOR_TEST, GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST}) glDisable(cap);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glUseProgram(0);
        while (glGetError() != GL_NO_ERROR) {
        }
        glStateCacheReset();
        engine::webglSetViewFramebuffer(viewFramebuffer());
        engine = se::ScriptEngine::getInstance();
        start();
    }

    void TearDown() override {
        engine->cleanup();
        drain();
        engine::webglClearViewFramebuffer();
    }

    static uint32_t viewFramebuffer() { return surface()->defaultFramebuffer(); }

    void start() {
        engine->addRegistrationCallback(jsb_register_global_variables);
        engine->addRegistrationCallback(JSB_register_opengl);
        ASSERT_TRUE(engine->start());
        ASSERT_TRUE(eval("var gl = __gl; true").isBoolean());
    }

    void restart() {
        engine->cleanup();
        drain();
        start();
    }

    // The completion value of the script; fails the test on a script error.
    se::Value eval(const std::string& script) {
        se::Value result;
        EXPECT_TRUE(engine->evalString(script.c_str(), -1, &result, "webgl-test.js")) << script;
        return result;
    }
    double number(const std::string& script) {
        se::Value v = eval(script);
        EXPECT_TRUE(v.isNumber()) << script << " gave " << v.toDisplayString();
        return v.isNumber() ? v.asDouble() : -1;
    }
    bool truth(const std::string& script) {
        se::Value v = eval(script);
        EXPECT_TRUE(v.isBoolean()) << script << " gave " << v.toDisplayString();
        return v.isBoolean() && v.asBool();
    }
    std::string text(const std::string& script) {
        se::Value v = eval(script);
        return v.isString() ? v.asString() : "<" + v.toDisplayString() + ">";
    }
    // What the script's getError reports now.
    int scriptError() { return int(number("gl.getError()")); }

    // Standard error written while the script runs.
    std::string stderrOf(const std::string& script) {
        ::testing::internal::CaptureStderr();
        eval(script);
        return ::testing::internal::GetCapturedStderr();
    }

    void collect() { JSSynchronousGarbageCollectForDebugging(engine->getContext()); }
    static void drain() { engine::ReleasePoolStack::getInstance()->currentPool()->clear(); }

    // printed, then what a collection and the drain after it print (the
    // drain deletes what the collection found dead); when that leaves one
    // of lines out, what a second collection and drain print after a
    // script ran: the object must go there. A JIT compilation done on
    // JavaScriptCore's own thread keeps the objects it read alive until the
    // engine next runs a script (which a game does every frame), so the
    // first collection after an object's last reference went may leave it;
    // the first after the next script takes it. An object that goes later
    // (a drain late) is a fault the caller's assertions then see.
    std::string collectAfterTheNextScript(const std::vector<std::string>& lines, std::string printed = "") {
        auto missing = [&] {
            for (const std::string& line : lines)
                if (printed.find(line) == std::string::npos) return true;
            return false;
        };
        for (int round = 0; round < 2 && missing(); ++round) {
            if (round > 0) eval("0");
            ::testing::internal::CaptureStdout();
            collect();
            drain();
            printed += ::testing::internal::GetCapturedStdout();
        }
        return printed;
    }

    static GLint glInteger(GLenum pname) {
        GLint value = -1;
        glGetIntegerv(pname, &value);
        return value;
    }

    // One RGBA8 pixel of the bound framebuffer, bottom-left origin.
    static std::array<uint8_t, 4> pixel(int x, int y) {
        std::array<uint8_t, 4> rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    se::ScriptEngine* engine = nullptr;
};
