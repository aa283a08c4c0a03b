// Typed-array arguments through `__gl` on a real context: every element
// kind and storage form, views at a byte offset, and the values that are no
// view, for the byte arguments (bufferSubData, bufferData, readPixels) and
// the element arguments (uniform4fv). The suite runs again with
// ENGINE_VALUE_CAPI=1, where every view goes through JavaScriptCore's C
// functions: both runs must give the same answers.

#include "WebGLTestHarnessPrelude.h"
#include "engine/script-engine/TypedArrayLayout.h"
#include "engine/webgl/RawBuffers.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {


enum class Outcome {
    Bytes,    // accepted: the view's own bytes
    NotAView, // "isn't a typed array!", then "Error processing arguments"
    Refused,  // "Error processing arguments" alone
};

struct ViewCase {
    const char* what;
    const char* view; // script expression
    Outcome outcome;
};

// Every case is made fresh; `v` holds it.
const ViewCase kViewCases[] = {
    {"Int8Array", "new Int8Array([1, -2, 3])", Outcome::Bytes},
    {"Uint8Array", "new Uint8Array([1, 2, 250])", Outcome::Bytes},
    {"Uint8ClampedArray", "new Uint8ClampedArray([0, 300, 7])", Outcome::Bytes},
    {"Int16Array", "new Int16Array([-1, 2, 515])", Outcome::Bytes},
    {"Uint16Array", "new Uint16Array([65535, 1])", Outcome::Bytes},
    {"Int32Array", "new Int32Array([-7, 123456])", Outcome::Bytes},
    {"Uint32Array", "new Uint32Array([4000000000, 3])", Outcome::Bytes},
    {"Float32Array", "new Float32Array([1.5, -2.25, 1e10])", Outcome::Bytes},
    {"Float64Array", "new Float64Array([Math.PI, -0.5])", Outcome::Bytes},
    {"subarray at an offset", "new Float32Array([1, 2, 3, 4, 5, 6]).subarray(2, 5)", Outcome::Bytes},
    {"view placed in a buffer",
     "(function () { var b = new ArrayBuffer(24); new Uint8Array(b).forEach(function (_, i, a) { a[i] = i * 3; });"
     " return new Int16Array(b, 6, 5); })()",
     Outcome::Bytes},
    {"odd byte offset", "new Uint8Array([1, 2, 3, 4, 5, 6, 7]).subarray(3)", Outcome::Bytes},
    {"subclass of a typed array", "(function () { class F extends Uint16Array {} return new F([9, 8, 7]); })()",
     Outcome::Bytes},
    {"view over a resizable buffer",
     "(function () { var b = new ArrayBuffer(4, { maxByteLength: 16 }); var u = new Uint8Array(b);"
     " b.resize(12); u.fill(5); return u; })()",
     Outcome::Bytes},
    {"ArrayBuffer", "new Uint16Array([258, 772, 1286]).buffer", Outcome::Bytes},
    {"empty view", "new Uint8Array(0)", Outcome::Bytes},
    {"empty subarray", "new Uint32Array(4).subarray(4)", Outcome::Bytes},
    {"detached view", "(function () { var u = new Uint8Array([1, 2, 3, 4]); u.buffer.transfer(); return u; })()",
     Outcome::Refused},
    {"DataView", "new DataView(new ArrayBuffer(8))", Outcome::NotAView},
    {"BigInt64Array", "new BigInt64Array(2)", Outcome::NotAView},
    {"plain object", "({ length: 4 })", Outcome::NotAView},
    {"Array", "[1, 2, 3]", Outcome::NotAView},
    {"string", "'abcd'", Outcome::Refused},
    {"number", "12", Outcome::Refused},
};

class WebGLViewArgsTest : public WebGLScriptTest {
protected:
    // Runs call (which uses `v`) on the case's view; the failure lines are
    // checked against the outcome. `expected` holds the view's bytes as the
    // script reads them, null for a value that is no view.
    void runCase(const ViewCase& c, const std::string& call) {
        eval(std::string("var v = ") + c.view + ";"
             "var expected = v instanceof ArrayBuffer ? Array.from(new Uint8Array(v))"
             " : ArrayBuffer.isView(v) && !(v instanceof DataView) && !(v instanceof BigInt64Array) && !v.buffer.detached"
             " ? Array.from(new Uint8Array(v.buffer, v.byteOffset, v.byteLength)) : null; true");
        std::string lines = stderrOf(call);
        bool notAView = lines.find("JSB_get_arraybufferview_dataptr: isn't a typed array!\n") != std::string::npos;
        bool refused = lines.find("Error processing arguments") != std::string::npos;
        EXPECT_EQ(notAView, c.outcome == Outcome::NotAView) << c.what << ": " << lines;
        EXPECT_EQ(refused, c.outcome != Outcome::Bytes) << c.what << ": " << lines;
    }

    std::vector<uint8_t> expectedBytes() {
        std::vector<uint8_t> out;
        auto n = int(number("expected ? expected.length : 0"));
        for (int i = 0; i < n; ++i) out.push_back(uint8_t(number("expected[" + std::to_string(i) + "]")));
        return out;
    }
};

GLint bound(GLenum binding) {
    GLint name = 0;
    glGetIntegerv(binding, &name);
    return name;
}

TEST_F(WebGLViewArgsTest, BufferSubDataWritesTheViewsBytesAtTheOffset) {
    // An element buffer keeps a copy of every upload, which is what GL was given.
    eval("var eb = gl.createBuffer(); gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, eb); true");
    for (const ViewCase& c : kViewCases) {
        eval("gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, new Uint8Array(64).fill(0xEE), GL.STATIC_DRAW); err()");
        runCase(c, "gl.bufferSubData(GL.ELEMENT_ARRAY_BUFFER, 5, v)");
        EXPECT_EQ(scriptError(), 0) << c.what;
        WebGLIndexShadow* shadow = webglIndexShadowFind(GLuint(bound(GL_ELEMENT_ARRAY_BUFFER_BINDING)));
        ASSERT_NE(shadow, nullptr) << c.what;
        ASSERT_EQ(shadow->bytes.size(), 64u) << c.what;
        std::vector<uint8_t> want(64, 0xEE);
        std::vector<uint8_t> bytes = expectedBytes();
        if (c.outcome == Outcome::Bytes) std::copy(bytes.begin(), bytes.end(), want.begin() + 5);
        EXPECT_EQ(shadow->bytes, want) << c.what;
    }
    // The offset and length checks see the view's own length.
    eval("gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, 16, GL.STATIC_DRAW); err()");
    eval("gl.bufferSubData(GL.ELEMENT_ARRAY_BUFFER, 8, new Uint8Array(32).subarray(20))");
    EXPECT_EQ(scriptError(), GL_INVALID_VALUE) << "12 bytes at 8 run past 16";
    eval("gl.bufferSubData(GL.ELEMENT_ARRAY_BUFFER, 8, new Uint8Array(32).subarray(24))");
    EXPECT_EQ(scriptError(), 0);
}

TEST_F(WebGLViewArgsTest, BufferDataTakesTheViewsBytes) {
    eval("var eb = gl.createBuffer(); gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, eb); true");
    for (const ViewCase& c : kViewCases) {
        if (c.outcome == Outcome::Refused && std::strcmp(c.what, "number") == 0) continue; // a size
        eval("gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, new Uint8Array(3).fill(0xEE), GL.STATIC_DRAW); err()");
        runCase(c, "gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, v, GL.DYNAMIC_DRAW)");
        EXPECT_EQ(scriptError(), 0) << c.what;
        WebGLIndexShadow* shadow = webglIndexShadowFind(GLuint(bound(GL_ELEMENT_ARRAY_BUFFER_BINDING)));
        ASSERT_NE(shadow, nullptr) << c.what;
        std::vector<uint8_t> want = c.outcome == Outcome::Bytes ? expectedBytes() : std::vector<uint8_t>(3, 0xEE);
        EXPECT_EQ(shadow->bytes, want) << c.what;
    }
    // A view of a large array (its storage outside the object's own cell).
    eval("var big = new Uint8Array(1 << 20); big[5] = 7; big[(1 << 20) - 1] = 9;"
         "gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, big.subarray(5), GL.STATIC_DRAW); true");
    WebGLIndexShadow* shadow = webglIndexShadowFind(GLuint(bound(GL_ELEMENT_ARRAY_BUFFER_BINDING)));
    ASSERT_NE(shadow, nullptr);
    ASSERT_EQ(shadow->bytes.size(), size_t(1 << 20) - 5);
    EXPECT_EQ(shadow->bytes.front(), 7);
    EXPECT_EQ(shadow->bytes.back(), 9);
}

TEST_F(WebGLViewArgsTest, ReadPixelsWritesIntoTheView) {
    eval("makeTarget(2, 2); true");
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    for (const ViewCase& c : kViewCases) {
        // The script's bytes after the read, against a read made here.
        runCase(c, "gl.readPixels(0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, v)");
        int error = scriptError();
        bool fits = c.outcome == Outcome::Bytes && number("expected.length") >= 4;
        EXPECT_EQ(error, c.outcome == Outcome::Bytes && !fits ? GL_INVALID_OPERATION : 0) << c.what;
        if (!fits) continue;
        std::string bytes = text("var r = v instanceof ArrayBuffer ? new Uint8Array(v) :"
                                 " new Uint8Array(v.buffer, v.byteOffset, v.byteLength); Array.from(r).join(',')");
        std::vector<uint8_t> want = expectedBytes();
        want[0] = 255, want[1] = 0, want[2] = 255, want[3] = 255;
        std::string joined;
        for (size_t i = 0; i < want.size(); ++i) joined += (i ? "," : "") + std::to_string(want[i]);
        EXPECT_EQ(bytes, joined) << c.what;
    }
}

TEST_F(WebGLViewArgsTest, Uniform4fvReadsElementsOfEveryKind) {
    eval("var p = makeProgram('attribute vec2 pos; uniform vec4 u; varying vec4 c;"
         " void main() { c = u; gl_Position = vec4(pos, 0.0, 1.0); }',"
         " 'precision mediump float; varying vec4 c; void main() { gl_FragColor = c; }', ['pos']);"
         "gl.useProgram(p); var loc = gl.getUniformLocation(p, 'u'); err()");
    GLint program = bound(GL_CURRENT_PROGRAM);
    GLint location = glGetUniformLocation(GLuint(program), "u");
    ASSERT_GE(location, 0);
    struct UniformCase {
        const char* what;
        const char* view;
        std::vector<float> want; // empty: refused, u unchanged
        int error;
    };
    const UniformCase cases[] = {
        {"Float32Array", "new Float32Array([1, 2, 3, 4])", {1, 2, 3, 4}, 0},
        {"subarray at an offset", "new Float32Array([9, 9, 5, 6, 7, 8, 9]).subarray(2, 6)", {5, 6, 7, 8}, 0},
        {"Float64Array", "new Float64Array([0.5, -1.5, 2, 3])", {0.5f, -1.5f, 2, 3}, 0},
        {"Int16Array", "new Int16Array([-1, 2, -3, 4])", {-1, 2, -3, 4}, 0},
        {"Uint8Array at an offset", "new Uint8Array([0, 1, 2, 3, 4]).subarray(1)", {1, 2, 3, 4}, 0},
        {"Int32Array", "new Int32Array([10, 20, 30, 40])", {10, 20, 30, 40}, 0},
        {"ArrayBuffer", "new Float32Array([4, 3, 2, 1]).buffer", {4, 3, 2, 1}, 0},
        {"Array", "[2, 4, 6, 8]", {2, 4, 6, 8}, 0},
        {"three elements", "new Float32Array(3)", {}, GL_INVALID_VALUE},
        {"empty view", "new Float32Array(0)", {}, 0},
        {"detached view", "(function () { var f = new Float32Array(4); f.buffer.transfer(); return f; })()", {}, 0},
        {"DataView", "new DataView(new ArrayBuffer(16))", {}, 0},
    };
    for (const UniformCase& c : cases) {
        glUniform4f(location, -9, -9, -9, -9);
        std::string lines = stderrOf(std::string("gl.uniform4fv(loc, ") + c.view + ")");
        EXPECT_EQ(scriptError(), c.error) << c.what;
        float got[4] = {};
        glGetUniformfv(GLuint(program), location, got);
        std::vector<float> want = c.want.empty() ? std::vector<float>(4, -9) : c.want;
        EXPECT_EQ(std::vector<float>(got, got + 4), want) << c.what << ": " << lines;
        EXPECT_EQ(lines.find("Error processing arguments") != std::string::npos, c.want.empty() && c.error == 0)
            << c.what << ": " << lines;
    }
}

// The layout is in use wherever the value encoding is, and off with it.
TEST_F(WebGLViewArgsTest, LayoutFollowsTheValueEncodingSwitch) {
    const char* capi = std::getenv("ENGINE_VALUE_CAPI");
    bool forced = capi && std::strcmp(capi, "1") == 0;
#if defined(__SANITIZE_ADDRESS__)
    forced = true; // the sanitizer build reads views through the C functions
#endif
    EXPECT_EQ(se::detail::typedArrayLayoutKnown(), !forced);
}

} // namespace
