// Which GL calls reach the driver, seen by apitrace: this test binary runs
// itself under `apitrace trace` with one script between two marker calls,
// and the dumped calls between the markers are checked. Skipped when
// apitrace is not installed.

#include "WebGLTestHarnessPrelude.h"
#include "tests/support/GLTrace.h"
#include "tests/webgl/scenes/ChildProcess.h"
#include "tests/webgl/scenes/SceneSuite.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::kBeginMarker;
using testsupport::kEndMarker;
using testsupport::Trace;
using testsupport::traceChild;

// The traced side: runs WEBGL_TRACE_SETUP unmarked, then WEBGL_TRACE_SCRIPT,
// a synchronous collection and a pool drain between the markers.
using WebGLTraceChild = WebGLScriptTest;

// The DISABLED_ prefix keeps this out of ordinary runs, where the environment variables are
// missing. traceScript names it explicitly to run it in the traced process.
TEST_F(WebGLTraceChild, DISABLED_Run) {
    const char* setup = std::getenv("WEBGL_TRACE_SETUP");
    const char* script = std::getenv("WEBGL_TRACE_SCRIPT");
    ASSERT_NE(script, nullptr);
    if (setup) eval(setup);
    // The traced process creates its own surface, so its framebuffer name is printed for the
    // parent to learn.
    std::printf("VIEW_FBO=%u\n", viewFramebuffer());
    // The markers are direct GL calls that change no state. Everything in setup happens before the
    // first one, so objects made there leave no calls in the section under test.
    glIsTexture(kBeginMarker);
    eval(script);
    // The collection only finds dead objects, and the drain is what deletes them. Both must run
    // before the end marker for those deletions to be part of the checked calls.
    collect();
    drain();
    glIsTexture(kEndMarker);
}

// The traced side of the scene suite: each scene on a fresh engine, between
// its own pair of markers, made immediately or through the script encoder
// (WEBGL_TRACE_SCENES=immediate or batched). Objects stay reachable, so no
// collection adds deletions of its own.
TEST_F(WebGLTraceChild, DISABLED_RunScenes) {
    const char* mode = std::getenv("WEBGL_TRACE_SCENES");
    ASSERT_NE(mode, nullptr);
    const bool batched = std::string(mode) == "batched";
    for (const std::string& name : SceneSuite::sceneNames()) {
        // The cleanup of the previous scene's objects happens here, ahead of the begin marker, so
        // its deletions are not taken for calls of the next scene.
        restart();
        for (const std::string& script : SceneSuite::sharedScripts()) eval(script);
        // Both modes leave a run object with a gl field, so the same runScene line drives either
        // one. Building it before the marker keeps the set-up of the encoder out of the
        // comparison.
        eval(batched ? "var run = nativeBatchingGL(retainingGL(gl));" : "var run = { gl: retainingGL(gl) };");
        glIsTexture(kBeginMarker);
        std::string result = text("runScene(run.gl, '" + name + "')");
        // The section is closed before the result is checked, so a failed assertion can't leave it
        // open.
        glIsTexture(kEndMarker);
        SceneSuite::SceneResult scene;
        ASSERT_TRUE(SceneSuite::parseScene(result, &scene)) << result.substr(0, 300);
        EXPECT_EQ(scene.error, "") << name;
        // apitrace asks GL for the pixel unpack buffer around compressed
        // uploads, which an ES 2 context refuses: that INVALID_ENUM is its own.
        if (name != "compressed_textures") EXPECT_EQ(scene.glError, 0) << name;
    }
}

// The child is a separate process and shares no objects with the test, so both scripts travel as
// environment variables. Anything the script uses must come from setup or the prelude.
Trace traceScript(const std::string& setup, const std::string& script) {
    // The tracer is preloaded ahead of the sanitizer runtime in ASan builds.
    return traceChild("WebGLTraceChild.DISABLED_Run",
                      {"WEBGL_TRACE_SETUP=" + setup, "WEBGL_TRACE_SCRIPT=" + script, "EGL_PLATFORM=surfaceless",
                       "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
}

int countCalls(const Trace& trace, const std::string& prefix) {
    int n = 0;
    // rfind with position 0 can match only at the start, which makes it a prefix test, and the
    // result adds 0 or 1. Callers end a function name with its parenthesis so that longer names
    // beginning the same way are not counted.
    for (const std::string& call : trace.calls) n += call.rfind(prefix, 0) == 0;
    return n;
}

std::string listing(const Trace& trace) {
    std::string out;
    for (const std::string& call : trace.calls) out += "  " + call + "\n";
    return out.empty() ? "  (no calls)\n" : out;
}

// The parent side has no surface and no engine of its own: it only starts children and reads their
// traces, so it does not derive from the WebGL fixture.
class WebGLTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running.
        if (ChildProcess::find("apitrace").empty()) GTEST_SKIP() << "apitrace is not installed";
    }
};

// A macro because ASSERT_TRUE returns from the function it stands in, which must be the test
// itself, and because var has to be declared in the test's scope. It expands to two statements, so
// it can't be the body of an if without braces.
#define TRACE_OR_FAIL(var, setup, script)          \
    Trace var = traceScript(setup, script);       \
    ASSERT_TRUE(var.ok) << var.failure

TEST_F(WebGLTraceTest, BindingNoFramebufferBindsTheViewsFramebuffer) {
    TRACE_OR_FAIL(t, "var fb = gl.createFramebuffer();",
                  "gl.bindFramebuffer(GL.FRAMEBUFFER, fb); gl.bindFramebuffer(GL.FRAMEBUFFER, null);");
    ASSERT_NE(t.viewFramebuffer, 0u);
    // One bind for fb and one for null. The count is fatal because the check below is about the
    // second of the two.
    ASSERT_EQ(countCalls(t, "glBindFramebuffer("), 2) << listing(t);
    std::string last;
    for (const std::string& call : t.calls)
        if (call.rfind("glBindFramebuffer(", 0) == 0) last = call;
    EXPECT_EQ(last, "glBindFramebuffer(target = GL_FRAMEBUFFER, framebuffer = " + std::to_string(t.viewFramebuffer) +
                        ")");
    // The last call alone would not rule out a passing bind of 0 before it.
    EXPECT_EQ(countCalls(t, "glBindFramebuffer(target = GL_FRAMEBUFFER, framebuffer = 0)"), 0) << listing(t);
}

TEST_F(WebGLTraceTest, EachTextureNameIsDeletedOnce) {
    // a: deleted twice; b: only collected; c: deleted, then collected.
    TRACE_OR_FAIL(t, "var a = gl.createTexture(), b = gl.createTexture(), c = gl.createTexture();",
                  "gl.deleteTexture(a); gl.deleteTexture(a); gl.deleteTexture(c); b = null; c = null;");
    // Counts deletions by GL name, as the script variables are unknown to the trace.
    std::map<std::string, int> deletes;
    std::regex name(R"(glDeleteTextures\(n = 1, textures = &(\d+)\))");
    for (const std::string& call : t.calls) {
        std::smatch m;
        if (call.rfind("glDeleteTextures", 0) == 0) {
            // The pattern accepts only deletions of a single texture, written in apitrace's
            // format. A call of another form stops the test, since its names would otherwise go
            // uncounted.
            ASSERT_TRUE(std::regex_match(call, m, name)) << call;
            ++deletes[m[1]];
        }
    }
    // Three names with one deletion each: a from its first deleteTexture, b from the collection, c
    // from its deleteTexture and not again when its wrapper is collected.
    EXPECT_EQ(deletes.size(), 3u) << listing(t);
    for (const auto& [texture, count] : deletes) EXPECT_EQ(count, 1) << "texture " << texture;
}

TEST_F(WebGLTraceTest, ArgumentFailuresMakeNoGLCall) {
    TRACE_OR_FAIL(t, "var buf = gl.createBuffer(), tex = gl.createTexture(), p = flatProgram();",
                  "gl.clearColor(0, 0, 0, true); gl.checkFramebufferStatus(); gl.deleteTexture(42);"
                  "gl.bindTexture(GL.TEXTURE_2D, buf); gl.useProgram(tex); gl.deleteBuffer(tex); gl.isBuffer(tex);"
                  "gl.isTexture(null); gl.createTexture(1); gl.uniform1fv(0, []);");
    // Stricter than the next test, as not even a query may appear. Wrong counts, wrong types and
    // objects of the wrong kind are all found on the script side, and isBuffer(tex) and
    // isTexture(null) are answered without asking GL.
    EXPECT_TRUE(t.calls.empty()) << listing(t);
}

TEST_F(WebGLTraceTest, RefusedCallsMakeNoGLCallButQueries) {
    // Several sizes are chosen to fall short. The buffer's 8 bytes hold one vertex of two floats,
    // while the draw needs three, or 24 bytes. The 2 x 2 RGBA read needs 16 bytes and gets 4. The
    // upload of 1 << 29 by 2 at 4 bytes a pixel comes to 2^32, which would wrap to 0 in 32 bits
    // and seem to fit.
    TRACE_OR_FAIL(t,
                  "var p = flatProgram(); gl.useProgram(p); var small = gl.createBuffer();"
                  "gl.bindBuffer(GL.ARRAY_BUFFER, small); gl.bufferData(GL.ARRAY_BUFFER, 8, GL.STATIC_DRAW);"
                  "gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0); gl.enableVertexAttribArray(0);"
                  "var tex = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, tex);",
                  "gl.drawArrays(GL.TRIANGLES, 0, 3);"
                  "gl.depthRange(1, 0); gl.blendFunc(0x8001, 0x8003); gl.checkFramebufferStatus(0);"
                  "gl.pixelStorei(GL.UNPACK_ALIGNMENT, 3); gl.pixelStorei(0x9242, 0);"
                  "gl.readPixels(0, 0, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4));"
                  "gl.readPixels(0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, null);"
                  "gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1 << 29, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(1), 0);"
                  "gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 3, 3, 0, GL.RGB, GL.UNSIGNED_BYTE, new Uint8Array(27), 4);"
                  "gl.vertexAttrib4fv(1, [1]);"
                  "gl.bindBuffer(GL.ARRAY_BUFFER, null); gl.vertexAttribPointer(1, 2, GL.FLOAT, false, 0, 8);");
    for (const std::string& call : t.calls) {
        // Checks may ask GL about its state, so queries pass. glGetError has the same prefix and
        // is therefore counted separately below.
        bool query = call.rfind("glGet", 0) == 0;
        // This one is a valid call of the script's, needed so that the last vertexAttribPointer
        // has an offset but no buffer.
        bool unbind = call == "glBindBuffer(target = GL_ARRAY_BUFFER, buffer = 0)";
        EXPECT_TRUE(query || unbind) << "a refused call reached GL: " << call << "\n" << listing(t);
    }
    // An emulated error is pending all along: GL's own error is never asked for.
    EXPECT_EQ(countCalls(t, "glGetError"), 0) << listing(t);
}

TEST_F(WebGLTraceTest, StateCacheSkipsRepeatedState) {
    TRACE_OR_FAIL(t, "var b = gl.createBuffer();",
                  "gl.bindBuffer(GL.ARRAY_BUFFER, b); gl.bindBuffer(GL.ARRAY_BUFFER, b);"
                  "gl.enableVertexAttribArray(3); gl.enableVertexAttribArray(3);"
                  "gl.pixelStorei(GL.UNPACK_ALIGNMENT, 2); gl.pixelStorei(GL.UNPACK_ALIGNMENT, 2);");
    // The setup only creates the buffer, so the first bind is a real change and must get through.
    // The cache may drop just the repeat.
    EXPECT_EQ(countCalls(t, "glBindBuffer("), 1) << listing(t);
    EXPECT_EQ(countCalls(t, "glEnableVertexAttribArray("), 1) << listing(t);
    // The prefix includes the value, so that other pixelStorei calls don't count. 2 differs from
    // GL's initial alignment of 4, so the first call can't be dropped as already in force.
    EXPECT_EQ(countCalls(t, "glPixelStorei(pname = GL_UNPACK_ALIGNMENT, param = 2)"), 1) << listing(t);
}

TEST_F(WebGLTraceTest, DepthStencilAttachmentIsTwoAttachments) {
    TRACE_OR_FAIL(t,
                  "var t = makeTarget(8, 8); var rb = gl.createRenderbuffer();"
                  "gl.bindRenderbuffer(0x8D41, rb); gl.renderbufferStorage(0x8D41, 0x84F9, 8, 8);",
                  "gl.framebufferRenderbuffer(GL.FRAMEBUFFER, 0x821A, 0x8D41, rb);");
    // The prefix stops after the attachment, leaving the rest of the call open. One script call
    // with the combined point must give exactly one call for depth and one for stencil.
    EXPECT_EQ(countCalls(t, "glFramebufferRenderbuffer(target = GL_FRAMEBUFFER, attachment = GL_DEPTH_ATTACHMENT"), 1)
        << listing(t);
    EXPECT_EQ(countCalls(t, "glFramebufferRenderbuffer(target = GL_FRAMEBUFFER, attachment = GL_STENCIL_ATTACHMENT"),
              1)
        << listing(t);
}

// The calls of one scene as the two ways must agree on them: the wrappers'
// own glGet queries left out, and client memory addresses (which differ
// between runs) written as "ADDRESS".
std::vector<std::vector<std::string>> comparableScenes(const Trace& trace) {
    // Nine or more hex digits exceed 32 bits, so 0x7f12a4c03010 is replaced while a short value
    // such as 0x8d40 stays and is still compared.
    static const std::regex address(R"(0x[0-9a-f]{9,})");
    std::vector<std::vector<std::string>> scenes;
    for (size_t i = 0; i < trace.sectionStarts.size(); ++i) {
        // A section ends where the next begins, and the last one at the end of the calls: with
        // starts 0 and 40 and 100 calls, the scenes are 0 to 39 and 40 to 99.
        size_t end = i + 1 < trace.sectionStarts.size() ? trace.sectionStarts[i + 1] : trace.calls.size();
        std::vector<std::string>& calls = scenes.emplace_back();
        for (size_t k = trace.sectionStarts[i]; k < end; ++k)
            if (trace.calls[k].rfind("glGet", 0) != 0)
                calls.push_back(std::regex_replace(trace.calls[k], address, "ADDRESS"));
    }
    return scenes;
}

TEST_F(WebGLTraceTest, BatchedScenesMakeTheImmediateCallStream) {
    // Each mode runs in a process of its own, so both start from a new GL context and the object
    // names in the two streams can be compared as numbers.
    auto traceScenes = [](const char* mode) {
        return traceChild("WebGLTraceChild.DISABLED_RunScenes",
                          {std::string("WEBGL_TRACE_SCENES=") + mode, "EGL_PLATFORM=surfaceless",
                           "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    };
    Trace immediate = traceScenes("immediate");
    ASSERT_TRUE(immediate.ok) << immediate.failure;
    Trace batched = traceScenes("batched");
    ASSERT_TRUE(batched.ok) << batched.failure;

    std::vector<std::string> names = SceneSuite::sceneNames();
    auto a = comparableScenes(immediate), b = comparableScenes(batched);
    // Both sizes must match the list of names before the loop indexes all three by the same i.
    ASSERT_EQ(a.size(), names.size());
    ASSERT_EQ(b.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Two nearly empty streams would agree with each other, so a scene that did nothing has to
        // fail here.
        EXPECT_GT(a[i].size(), 20u) << "the scene made hardly any call";
        size_t k = 0;
        while (k < a[i].size() && k < b[i].size() && a[i][k] == b[i][k]) ++k;
        // k is now the first position where the streams differ. They are equal only if it reached
        // the end of both. If one stream is merely the start of the other, the shorter is reported
        // as "(end)".
        if (k == a[i].size() && k == b[i].size()) continue;
        ADD_FAILURE() << "call " << k << " differs:\n  immediate: " << (k < a[i].size() ? a[i][k] : "(end)")
                      << "\n  batched:   " << (k < b[i].size() ? b[i][k] : "(end)");
    }
}

} // namespace
