// Objects that GL state still uses outlive the collection of their script
// objects: a textured quad drawn from two buffers and a program into a
// framebuffer with a texture and a renderbuffer attached, every script object
// dropped, still draws after a collection; each GL delete, with its "Destroy"
// line, comes at the drain after the object's last use ended.

#include "WebGLTestHarnessPrelude.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

using WebGLLifetimeTest = WebGLScriptTest;

// Built inside a function, so only the names stay in script variables.
const char* kScene = R"JS(
var ids = (function () {
  gl.activeTexture(GL.TEXTURE0);
  var target = makeTarget(8, 8); // colour texture on unit 0 and the framebuffer, both bound
  var rb = gl.createRenderbuffer();
  gl.bindRenderbuffer(0x8D41, rb);
  gl.renderbufferStorage(0x8D41, 0x81A5, 8, 8);
  gl.framebufferRenderbuffer(GL.FRAMEBUFFER, 0x8D00, 0x8D41, rb);
  var p = makeProgram('attribute vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }',
    'precision mediump float; uniform sampler2D s; void main() { gl_FragColor = texture2D(s, vec2(0.5)); }',
    ['pos']);
  gl.useProgram(p);
  gl.uniform1i(gl.getUniformLocation(p, 's'), 1);
  var t = gl.createTexture();
  gl.activeTexture(GL.TEXTURE0 + 1);
  gl.bindTexture(GL.TEXTURE_2D, t);
  gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1, 1, 0, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array([0, 255, 0, 255]), 0);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
  var vb = gl.createBuffer();
  gl.bindBuffer(GL.ARRAY_BUFFER, vb);
  gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), GL.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
  var ib = gl.createBuffer();
  gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, ib);
  gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 2, 1, 3]), GL.STATIC_DRAW);
  return { target: target.texture._id, framebuffer: target.framebuffer._id, renderbuffer: rb._id,
           program: p._id, texture: t._id, vertices: vb._id, indices: ib._id };
})();
// Red where nothing is drawn, the texture's green where the quad is.
function drawQuad() {
  gl.clearColor(1, 0, 0, 1);
  gl.clear(GL.COLOR_BUFFER_BIT | 0x100);
  gl.drawElements(GL.TRIANGLES, 6, GL.UNSIGNED_SHORT, 0);
  return err();
}
true;
)JS";

constexpr std::array<uint8_t, 4> kGreen{0, 255, 0, 255};

size_t count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

std::string destroyLine(const char* kind, uint32_t name) {
    return std::string("Destroy ") + kind + " (" + std::to_string(name) + ") by GC\n";
}

class SceneTest : public WebGLLifetimeTest {
protected:
    void SetUp() override {
        WebGLLifetimeTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(truth(kScene));
        ASSERT_EQ(number("drawQuad()"), 0);
        ASSERT_EQ(pixel(4, 4), kGreen);
    }
    uint32_t id(const char* key) { return uint32_t(number(std::string("ids.") + key)); }

    // Standard output of a collection and two drains.
    std::string collectAndDrain() {
        ::testing::internal::CaptureStdout();
        collect();
        drain();
        drain();
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(SceneTest, ObjectsInUseSurviveACollectionAndStillDraw) {
    std::string out = collectAndDrain();
    EXPECT_EQ(out.find("Destroy"), std::string::npos) << out;
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(number("drawQuad()"), 0);
    EXPECT_EQ(pixel(4, 4), kGreen);
    EXPECT_TRUE(glIsBuffer(id("vertices")) && glIsBuffer(id("indices")));
    EXPECT_TRUE(glIsTexture(id("texture")) && glIsTexture(id("target")));
    EXPECT_TRUE(glIsProgram(id("program")));
    EXPECT_TRUE(glIsFramebuffer(id("framebuffer")) && glIsRenderbuffer(id("renderbuffer")));
}

struct UseEnd {
    const char* script;
    const char* kind; // the one object whose last use the script ends; null for none
    const char* key;
};

TEST_F(SceneTest, EndingTheLastUseLetsTheObjectGoOnce) {
    collectAndDrain();
    const UseEnd steps[] = {
        // The attachments are still bound elsewhere: only the framebuffer goes.
        {"gl.bindFramebuffer(GL.FRAMEBUFFER, null)", "WebGLFramebuffer", "framebuffer"},
        {"gl.activeTexture(GL.TEXTURE0); gl.bindTexture(GL.TEXTURE_2D, null)", "WebGLTexture", "target"},
        {"gl.bindRenderbuffer(0x8D41, null)", "WebGLRenderbuffer", "renderbuffer"},
        {"gl.activeTexture(GL.TEXTURE0 + 1); gl.bindTexture(GL.TEXTURE_2D, null)", "WebGLTexture", "texture"},
        {"gl.useProgram(null)", "WebGLProgram", "program"},
        {"gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, null)", "WebGLBuffer", "indices"},
        // Attribute 0 still reads from the vertex buffer.
        {"gl.bindBuffer(GL.ARRAY_BUFFER, null)", nullptr, nullptr},
        {"var other = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, other);"
         " gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0)",
         "WebGLBuffer", "vertices"},
    };
    for (const UseEnd& step : steps) {
        SCOPED_TRACE(step.script);
        eval(step.script);
        EXPECT_EQ(scriptError(), 0);
        // The root stays to the end of the frame (the drain), so a collection
        // before it keeps the object; the next one takes it.
        const std::string sameFrame = collectAndDrain();
        EXPECT_EQ(sameFrame.find("Destroy"), std::string::npos) << sameFrame;
        if (!step.kind) {
            const std::string out = collectAndDrain();
            EXPECT_EQ(out.find("Destroy"), std::string::npos) << out;
            continue;
        }
        const std::string out = collectAfterTheNextScript({destroyLine(step.kind, id(step.key))});
        EXPECT_EQ(count(out, "Destroy"), 1u) << out;
        EXPECT_EQ(count(out, destroyLine(step.kind, id(step.key))), 1u) << out;
    }
    EXPECT_FALSE(glIsBuffer(id("vertices")) || glIsBuffer(id("indices")));
    EXPECT_FALSE(glIsTexture(id("texture")) || glIsTexture(id("target")));
    EXPECT_FALSE(glIsProgram(id("program")));
    EXPECT_FALSE(glIsFramebuffer(id("framebuffer")) || glIsRenderbuffer(id("renderbuffer")));
}

TEST_F(SceneTest, TheCleanupDeletesObjectsStillInUse) {
    collectAndDrain();
    const std::pair<const char*, const char*> objects[] = {
        {"WebGLBuffer", "vertices"},         {"WebGLBuffer", "indices"},   {"WebGLTexture", "texture"},
        {"WebGLTexture", "target"},          {"WebGLProgram", "program"},  {"WebGLFramebuffer", "framebuffer"},
        {"WebGLRenderbuffer", "renderbuffer"},
    };
    std::vector<std::string> lines;
    for (const auto& [kind, key] : objects) lines.push_back(destroyLine(kind, id(key)));
    ::testing::internal::CaptureStdout();
    engine->cleanup();
    std::string out = ::testing::internal::GetCapturedStdout();
    for (const std::string& line : lines) EXPECT_EQ(count(out, line), 1u) << line << out;
    start();
}

// Only names reach a batch: it ends a use as the immediate call does.
TEST_F(SceneTest, ABatchedUnbindEndsAUse) {
    collectAndDrain();
    const uint32_t program = id("program");
    eval("gl._flushCommands(2, new Float32Array([86, 0]), 0)");
    EXPECT_EQ(scriptError(), 0);
    drain(); // the frame's end takes the root off
    const std::string out = collectAfterTheNextScript({destroyLine("WebGLProgram", program)});
    EXPECT_EQ(count(out, destroyLine("WebGLProgram", program)), 1u) << out;
    EXPECT_FALSE(glIsProgram(program));
}

TEST_F(WebGLLifetimeTest, DeletingAFramebufferLetsItsAttachmentsGo) {
    const uint32_t texture = uint32_t(number(
        "var t = makeTarget(4, 4); var fb = t.framebuffer; gl.bindTexture(GL.TEXTURE_2D, null);"
        " var id = t.texture._id; t = null; id"));
    ::testing::internal::CaptureStdout();
    collect();
    drain();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Destroy"), std::string::npos) << out;
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // The explicit delete is immediate, as before; the attachment goes at the drain.
    const uint32_t framebuffer = uint32_t(number("fb._id"));
    eval("gl.deleteFramebuffer(fb)");
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_TRUE(glIsTexture(texture));
    ::testing::internal::CaptureStdout();
    drain(); // the frame's end takes the attachment's root off
    out = collectAfterTheNextScript({destroyLine("WebGLTexture", texture)}, ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(count(out, "Destroy"), 1u) << out;
    EXPECT_EQ(count(out, destroyLine("WebGLTexture", texture)), 1u) << out;
    EXPECT_FALSE(glIsTexture(texture));
}

} // namespace
