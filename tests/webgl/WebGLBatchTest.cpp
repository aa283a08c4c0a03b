// `_flushCommands`: the record format (variable records, cursor advance),
// batches that must end before reading out of bounds, the memory-safety
// checks shared with the immediate wrappers, and the names a batch may use.

#include "WebGLTestHarnessPrelude.h"

#include "engine/bindings/webgl/jsb_opengl_batch.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <string>

namespace {

// run(a, n): flushes the plain array a as a Float32Array, count n (default: all).
constexpr const char* kBatchHelpers = R"JS(
function run(a, n) { var f = new Float32Array(a); gl._flushCommands(n === undefined ? f.length : n, f, 0); }
// Clears the RGBA8 target to red: a record whose effect is easy to see.
var CLEAR_RED = [15, 1, 0, 0, 1, 14, 0x4000];
var CLEAR_GREEN = [15, 0, 1, 0, 1, 14, 0x4000];
function rgba() { var p = new Uint8Array(4); gl.readPixels(0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, p); return p.join(); }
true;
)JS";

class WebGLBatchTest : public WebGLScriptTest {
protected:
    void SetUp() override {
        WebGLScriptTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(eval(kBatchHelpers).isBoolean());
        eval("makeTarget(4, 4);");
    }
};

TEST_F(WebGLBatchTest, VariableRecordsAdvanceByTheirCount) {
    eval("var p = makeProgram('attribute vec4 a; void main() { gl_Position = a; }',"
         "  'precision mediump float; uniform mat4 m[2]; uniform vec4 v[2]; uniform float f; uniform ivec3 iv;"
         "   void main() { gl_FragColor = m[0][0] + m[1][3] + v[0] + v[1] + vec4(f) + vec4(vec3(iv), 0.0); }', ['a']);"
         "gl.useProgram(p);"
         "var m = gl.getUniformLocation(p, 'm'), v = gl.getUniformLocation(p, 'v'),"
         "    f = gl.getUniformLocation(p, 'f'), iv = gl.getUniformLocation(p, 'iv');"
         "var mats = []; for (var i = 0; i < 32; ++i) mats.push(i);");
    GLuint program = GLuint(number("p._id"));
    auto uniform = [program](const char* name, int i) {
        GLfloat values[16] = {};
        glGetUniformfv(program, glGetUniformLocation(program, name), values);
        return values[i];
    };

    // [85, loc, 0, 32, ...] sets two matrices and advances 36: the uniform1f after it runs.
    eval("run([85, m, 0, 32].concat(mats, [67, f, 5]));");
    EXPECT_EQ(uniform("m[1]", 15), 31.0f);
    EXPECT_EQ(uniform("f", 0), 5.0f);
    // [80, loc, 8, ...] sets two vec4 (count 2).
    eval("run([80, v, 8, 1, 2, 3, 4, 5, 6, 7, 8, 67, f, 6]);");
    EXPECT_EQ(uniform("v[1]", 3), 8.0f);
    EXPECT_EQ(uniform("f", 0), 6.0f);
    // Integer vectors are converted value by value, toward zero.
    eval("run([78, iv, 3, 7.9, -2.5, 3]);");
    GLint ints[3] = {};
    glGetUniformiv(program, glGetUniformLocation(program, "iv"), ints);
    EXPECT_EQ(ints[0], 7);
    EXPECT_EQ(ints[1], -2);
    // [92, index, 4, x, y, z, w] sets the attribute from x only and advances 7.
    eval("run([92, 1, 4, 9, 8, 7, 6, 67, f, 7]);");
    EXPECT_EQ(text("Array.from(gl.getVertexAttrib(1, 0x8626)).join()"), "9,0,0,1");
    EXPECT_EQ(uniform("f", 0), 7.0f);
    // A transposed matrix is refused as the immediate wrapper refuses it; the batch goes on.
    eval("run([83, m, 1, 4, 1, 2, 3, 4, 67, f, 8]);");
    EXPECT_EQ(scriptError(), GL_INVALID_VALUE);
    EXPECT_EQ(uniform("f", 0), 8.0f);
    EXPECT_EQ(scriptError(), 0);
}

TEST_F(WebGLBatchTest, MalformedBatchesEndWithoutReadingPastTheirRecords) {
    struct Case {
        const char* batch; // runs after CLEAR_RED; must leave the target red
        int error;         // a batch that ends early also fails the call, with its line
    };
    const Case cases[] = {
        {"run(CLEAR_RED.concat([2], CLEAR_GREEN))", GL_INVALID_VALUE},   // id without a command
        {"run(CLEAR_RED.concat([98], CLEAR_GREEN))", GL_INVALID_VALUE},  // id above the table
        {"run(CLEAR_RED.concat([68, 0, -3], CLEAR_GREEN))", GL_INVALID_VALUE}, // would loop forever
        {"run(CLEAR_RED.concat([68, 0, -9], CLEAR_GREEN))", GL_INVALID_VALUE}, // would step backwards
        {"run(CLEAR_RED.concat([80, 0, 1e9], CLEAR_GREEN))", GL_INVALID_VALUE}, // past the batch
        {"run(CLEAR_RED.concat([68, 0, 8], CLEAR_GREEN))", GL_INVALID_VALUE},  // one value short
        {"run(CLEAR_RED.concat(CLEAR_GREEN), 9)", GL_INVALID_VALUE},        // count cuts the clearColor record
        {"run(CLEAR_RED.concat([15, 0, 1]))", GL_INVALID_VALUE},            // the array ends inside a record
        {"run(CLEAR_RED.concat([4, 36009, 5], CLEAR_GREEN))", GL_INVALID_ENUM},
        {"run(CLEAR_RED, 1000)", 0}, // count beyond the array: only the array runs
        {"run(CLEAR_RED.concat(CLEAR_GREEN), 0)", 0},
    };
    for (const Case& c : cases) {
        eval("run(CLEAR_RED)");
        ASSERT_EQ(text("rgba()"), "255,0,0,255");
        std::string out = stderrOf(c.batch);
        EXPECT_EQ(text("rgba()"), "255,0,0,255") << c.batch;
        EXPECT_EQ(scriptError(), c.error) << c.batch << "\n" << out;
        EXPECT_EQ(out.find("[ERROR] Failed to invoke JSB_glFlushCommand") != std::string::npos, c.error != 0)
            << c.batch << "\n" << out;
        EXPECT_EQ(int(glGetError()), GL_NO_ERROR) << c.batch;
    }
    // The bad target's lines: the location naming the function, then the failure.
    std::string out = stderrOf("run([4, 36009, 5])");
    size_t location = out.find("Function: JSB_glFlushCommand");
    EXPECT_NE(location, std::string::npos) << out;
    EXPECT_NE(out.find("[ERROR] Failed to invoke JSB_glFlushCommand", location), std::string::npos) << out;
    EXPECT_EQ(scriptError(), GL_INVALID_ENUM);
    // NaN converts to id 0 (activeTexture), a whole record: the batch goes on.
    eval("run(CLEAR_RED.concat([NaN, 0x84C0], CLEAR_GREEN))");
    EXPECT_EQ(text("rgba()"), "0,255,0,255");
}

// The count is clamped to the whole floats of the view: never past its byte
// length, whatever the buffer behind it holds.
TEST_F(WebGLBatchTest, CountIsClampedToTheWholeFloatsOfTheView) {
    // CLEAR_GREEN is 7 floats (28 bytes); the buffer behind each view goes on
    // with a second CLEAR_GREEN that only an overrun would reach.
    eval("var twice = new Float32Array(CLEAR_GREEN.concat(CLEAR_GREEN)).buffer;"
         "function bytes(n, offset) { return new Uint8Array(twice, offset || 0, n); }");
    struct Case {
        const char* call;
        const char* colour; // after CLEAR_RED
        int error;
    };
    const Case cases[] = {
        {"gl._flushCommands(7, bytes(28), 0)", "0,255,0,255", 0},
        {"gl._flushCommands(1000, bytes(28), 0)", "0,255,0,255", 0},
        {"gl._flushCommands(1000, new Float32Array(twice, 0, 7), 0)", "0,255,0,255", 0},
        // 27 bytes hold 6 whole floats: the clear record is cut, the batch ends.
        {"gl._flushCommands(7, bytes(27), 0)", "255,0,0,255", GL_INVALID_VALUE},
        {"gl._flushCommands(1000, bytes(27), 0)", "255,0,0,255", GL_INVALID_VALUE},
        // 29 and 31 bytes: the stray bytes after the last whole float are not read.
        {"gl._flushCommands(8, bytes(29), 0)", "0,255,0,255", 0},
        {"gl._flushCommands(8, bytes(31), 0)", "0,255,0,255", 0},
        // A view of 5 floats (clearColor only): the count cannot reach the clear after it.
        {"gl._flushCommands(7, new Float32Array(twice, 0, 5), 0)", "255,0,0,255", 0},
        {"gl._flushCommands(7, new Uint16Array(twice, 0, 13), 0)", "255,0,0,255", GL_INVALID_VALUE},
        {"gl._flushCommands(14, new Uint16Array(twice, 0, 14), 0)", "0,255,0,255", 0},
        // A view that starts past the first record and is one byte short of the second's end.
        {"gl._flushCommands(7, bytes(27, 28), 0)", "255,0,0,255", GL_INVALID_VALUE},
    };
    for (const Case& c : cases) {
        eval("run(CLEAR_RED)");
        stderrOf(c.call);
        EXPECT_EQ(text("rgba()"), c.colour) << c.call;
        EXPECT_EQ(scriptError(), c.error) << c.call;
    }
}

TEST_F(WebGLBatchTest, ArgumentFailuresRunNothing) {
    struct Case {
        const char* call;
        const char* line;
    };
    const Case cases[] = {
        {"gl._flushCommands(7, new Float32Array(CLEAR_GREEN))", "Invalid number of arguments"},
        {"gl._flushCommands('7', new Float32Array(CLEAR_GREEN), 0)", "arg0 isn't a number!"},
        {"gl._flushCommands(7, {}, 0)", "Convert arg1 as typed array failed!"},
        {"gl._flushCommands(7, new Float32Array(CLEAR_GREEN), 'x')", "arg2 isn't a number!"},
    };
    for (const Case& c : cases) {
        eval("run(CLEAR_RED)");
        std::string out = stderrOf(c.call);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find("Failed to invoke JSB_glFlushCommand"), std::string::npos) << out;
        EXPECT_EQ(text("rgba()"), "255,0,0,255") << c.call;
    }
    // null commands give no data; a view off a float boundary is read all the same.
    eval("gl._flushCommands(7, null, 0)");
    EXPECT_EQ(text("rgba()"), "255,0,0,255");
    eval("var bytes = new Uint8Array(1 + 28); var view = new DataView(bytes.buffer, 1);"
         "CLEAR_GREEN.forEach(function (x, i) { view.setFloat32(4 * i, x, true); });"
         "gl._flushCommands(7, new Uint8Array(bytes.buffer, 1, 28), 0)");
    EXPECT_EQ(text("rgba()"), "0,255,0,255");
}

TEST_F(WebGLBatchTest, FramebufferRecords) {
    // [4, FRAMEBUFFER, 0] binds the view's framebuffer, not framebuffer 0.
    eval("run([4, 36160, 0])");
    EXPECT_EQ(GLuint(glInteger(GL_FRAMEBUFFER_BINDING)), viewFramebuffer());
    // DEPTH_STENCIL storage and attachment give a complete framebuffer.
    eval("var fb = gl.createFramebuffer(), rb = gl.createRenderbuffer(), t = gl.createTexture();"
         "gl.bindTexture(GL.TEXTURE_2D, t);"
         "gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 4, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0);"
         "run([4, 36160, fb._id, 5, 36161, rb._id, 53, 36161, 34041, 4, 4,"
         "     45, 36160, 0x8CE0, 0x0DE1, t._id, 0, 44, 36160, 33306, 36161, rb._id]);");
    EXPECT_EQ(scriptError(), 0);
    EXPECT_EQ(int(glCheckFramebufferStatus(GL_FRAMEBUFFER)), GL_FRAMEBUFFER_COMPLETE);
    EXPECT_EQ(glInteger(GL_DEPTH_BITS), 24);
    EXPECT_EQ(glInteger(GL_STENCIL_BITS), 8);
    GLint format = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_DEPTH24_STENCIL8_OES);
    // framebufferTexture2D at level 1 is refused like the wrapper's.
    eval("run([45, 36160, 0x8CE0, 0x0DE1, t._id, 1])");
    EXPECT_EQ(scriptError(), GL_INVALID_VALUE);
}

TEST_F(WebGLBatchTest, DrawsAndPointersKeepTheImmediateChecks) {
    eval("var prog = flatProgram(); var vb = gl.createBuffer(), eb = gl.createBuffer();"
         "gl.bindBuffer(GL.ARRAY_BUFFER, vb);"
         "gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), GL.STATIC_DRAW);"
         "gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, eb);"
         "gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2]), GL.STATIC_DRAW);"
         "gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, null); gl.bindBuffer(GL.ARRAY_BUFFER, null);");
    struct Case {
        const char* batch;
        int error;
    };
    const Case cases[] = {
        // No element buffer: GL would take the offset for a client pointer.
        {"run([86, prog._id, 39, 4, 3, 0x1403, 0])", GL_INVALID_OPERATION},
        // No array buffer: the same for a pointer at a non-zero offset; offset 0
        // is taken, and the draw that would read from it is refused.
        {"run([96, 0, 2, 0x1406, 0, 0, 8])", GL_INVALID_OPERATION},
        {"run([96, 0, 2, 0x1406, 0, 0, 0, 41, 0])", 0},
        {"run([86, prog._id, 38, 4, 0, 3])", GL_INVALID_OPERATION},
        {"run([3, 0x8892, vb._id, 96, 0, 2, 0x1406, 0, 0, 0, 41, 0])", 0},
        {"run([3, 0x8893, eb._id, 39, 4, 4, 0x1403, 0])", GL_INVALID_OPERATION}, // past the indices
        {"run([39, 4, 3, 0x1403, 1])", GL_INVALID_OPERATION},                   // odd offset
        {"run([38, 4, 1, 3])", GL_INVALID_OPERATION},                           // past the vertices
        {"run([38, 4, -1, 3])", GL_INVALID_VALUE},
        {"run([96, 0, 2, 0x1406, 0, 0, -4])", GL_INVALID_VALUE},
        {"run([3, 0x88EB, vb._id])", GL_INVALID_ENUM}, // a pixel-pack target
        {"run(CLEAR_GREEN.concat([39, 4, 3, 0x1403, 0]))", 0},
    };
    for (const Case& c : cases) {
        stderrOf(c.batch);
        EXPECT_EQ(scriptError(), c.error) << c.batch;
        EXPECT_EQ(int(glGetError()), GL_NO_ERROR) << c.batch;
    }
    EXPECT_EQ(text("rgba()"), "255,0,0,255") << "the last batch drew the red triangle";
}

TEST_F(WebGLBatchTest, OnlyNamesTheScriptsOwnReachGL) {
    eval("var t = gl.createTexture(), gone = gl.createTexture(), b = gl.createBuffer();"
         "var sh = gl.createShader(GL.VERTEX_SHADER); gl.deleteTexture(gone);"
         // Buffer and texture names are separate spaces: pick a buffer name above every texture name.
         "while (b._id <= gone._id) b = gl.createBuffer();");
    const GLuint stale = GLuint(number("gone._id"));
    struct Case {
        std::string batch;
        int error;
    };
    const Case cases[] = {
        {"run([6, 0x0DE1, t._id])", 0},
        {"run([6, 0x0DE1, 0])", 0},
        {"run([6, 0x0DE1, gone._id])", GL_INVALID_OPERATION},
        {"run([6, 0x0DE1, 4242])", GL_INVALID_OPERATION},
        {"run([6, 0x0DE1, b._id])", GL_INVALID_OPERATION}, // a buffer's name is no texture
        {"run([3, 0x8892, 4243])", GL_INVALID_OPERATION},
        {"run([86, 4244])", GL_INVALID_OPERATION},
        {"run([31, gone._id])", GL_INVALID_OPERATION},
        {"run([26, 0])", 0},
    };
    for (const Case& c : cases) {
        stderrOf(c.batch);
        EXPECT_EQ(scriptError(), c.error) << c.batch << " b=" << number("b._id") << " t=" << number("t._id") << " gone=" << stale;
    }
    // GL would have made these names into fresh objects nothing tracks.
    EXPECT_FALSE(glIsTexture(stale));
    EXPECT_FALSE(glIsTexture(4242));
    EXPECT_FALSE(glIsBuffer(4243));

    // A raw buffer of native code binds once registered; it cannot be deleted from a batch.
    GLuint raw = 0;
    glGenBuffers(1, &raw);
    const std::string bindRaw = "run([3, 0x8892, " + std::to_string(raw) + "])";
    stderrOf(bindRaw);
    EXPECT_EQ(scriptError(), GL_INVALID_OPERATION);
    webglRegisterRawBuffer(raw);
    eval(bindRaw);
    EXPECT_EQ(scriptError(), 0);
    EXPECT_EQ(GLuint(glInteger(GL_ARRAY_BUFFER_BINDING)), raw);
    stderrOf("run([26, " + std::to_string(raw) + "])");
    EXPECT_EQ(scriptError(), GL_INVALID_OPERATION);
    EXPECT_TRUE(glIsBuffer(raw));
    webglUnregisterRawBuffer(raw);
    eval("run([3, 0x8892, 0])");
    glDeleteBuffers(1, &raw);

    // deleteShader forgets the record's name.
    const uint32_t shader = uint32_t(number("sh._id"));
    eval("run([30, sh._id])");
    EXPECT_EQ(scriptError(), 0);
    EXPECT_EQ(engine::webglObjectMapFind(engine::WebGLObject::Type::SHADER, shader), nullptr);
    EXPECT_FALSE(truth("gl.isShader(sh)"));
    // A texture deleted by a batch is forgotten by its record: no second delete at collection.
    const std::string destroyLine = "Destroy WebGLTexture (" + std::to_string(int(number("t._id"))) + ")";
    eval("run([31, t._id]); t = null;");
    collect();
    ::testing::internal::CaptureStdout();
    drain();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find(destroyLine), std::string::npos) << out;
}

} // namespace
