// Uniforms, vertex attributes and draws through `__gl`: the argument and
// count checks, the draw checks against each attribute's own buffer and the
// largest index, and scenes read back with readPixels.

#include "WebGLTestHarnessPrelude.h"

#include <GLES2/gl2.h>

#include <string>

namespace {

using WebGLDrawTest = WebGLScriptTest;

// One row of a table: a script, which may be several statements, and the code gl.getError() must
// give after it. Rows run in order on one context, so later rows use the bindings and script
// variables that earlier ones left; moving or removing a row can change what the next ones test.
struct Case {
    const char* call;
    int error;
};

// Declared here because the tests call it and its body stands at the end of the file. The range is
// half open: `end` is not read.
void expectErrors(WebGLDrawTest* test, const Case* begin, const Case* end);

// Checks the setters from both sides: the error the script sees, and the value GL holds, read back
// with native calls.
TEST_F(WebGLDrawTest, UniformArraysCountWholeVectors) {
    // The fragment shader reads every uniform, and all three elements of `u`. A compiler may drop
    // a uniform that does not affect the output, and its location would then be null.
    eval("var p = makeProgram('attribute vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }',"
         "  'precision mediump float; uniform vec4 u[3]; uniform float f; uniform mat2 m; uniform ivec2 iv;"
         "   void main() { gl_FragColor = u[0] + u[1] + u[2] + vec4(f) + vec4(m[0], m[1]) + vec4(vec2(iv), 0.0, 0.0); }',"
         "  ['pos']);"
         "gl.useProgram(p);"
         "var u = gl.getUniformLocation(p, 'u'), f = gl.getUniformLocation(p, 'f'),"
         "    m = gl.getUniformLocation(p, 'm'), iv = gl.getUniformLocation(p, 'iv');");
    // `_id` is the GL name of the script's program, which lets the native queries below look at
    // the same object.
    GLuint program = GLuint(number("p._id"));
    ASSERT_TRUE(truth("typeof u === 'number' && typeof f === 'number'"));
    EXPECT_TRUE(truth("gl.getUniformLocation(p, 'nothing') === null"));

    // Eight floats at four per vector make a count of 2, so u[0] and u[1] are written and u[2]
    // keeps the zeros it got at link time.
    EXPECT_EQ(number("gl.uniform4fv(u, new Float32Array([1, 2, 3, 4, 5, 6, 7, 8])); err()"), 0);
    GLfloat second[4] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "u[1]"), second);
    EXPECT_EQ(second[0], 5.0f);
    EXPECT_EQ(second[3], 8.0f);
    GLfloat third[4] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "u[2]"), third);
    EXPECT_EQ(third[0], 0.0f) << "two vec4 values were set, not three";

    // Other element types are converted by value, never reinterpreted.
    EXPECT_EQ(number("gl.uniform1fv(f, new Int32Array([3])); err()"), 0);
    // The integer 3 read as float bits would be about 4e-45, so getting 3.0 proves a conversion.
    // The 64-bit array below would likewise give wrong bits or a wrong count if it were taken as
    // floats.
    GLfloat value = 0;
    glGetUniformfv(program, glGetUniformLocation(program, "f"), &value);
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(number("gl.uniform1fv(f, new Float64Array([2.5])); err()"), 0);
    glGetUniformfv(program, glGetUniformLocation(program, "f"), &value);
    EXPECT_EQ(value, 2.5f);
    // Going from float to int drops the fraction: 7.9 becomes 7, not 8.
    EXPECT_EQ(number("gl.uniform2iv(iv, new Float32Array([7.9, -2])); err()"), 0);
    GLint ints[2] = {};
    glGetUniformiv(program, glGetUniformLocation(program, "iv"), ints);
    EXPECT_EQ(ints[0], 7);
    EXPECT_EQ(ints[1], -2);

    // Three values do not fill a vec4, and seven leave half a vec2. `u` is a vec4, so uniform2fv
    // would be an invalid operation in GL; GL_INVALID_VALUE shows that the count is judged first.
    // A transpose of 256 must count as true, though its low byte is 0 and a cut to 8 bits would
    // make it false.
    const Case cases[] = {
        {"gl.uniform4fv(u, [1, 2, 3])", GL_INVALID_VALUE},
        {"gl.uniform2fv(u, [1, 2, 3, 4, 5, 6, 7])", GL_INVALID_VALUE},
        {"gl.uniformMatrix2fv(m, false, [1, 2, 3, 4])", 0},
        {"gl.uniformMatrix2fv(m, true, [1, 2, 3, 4])", GL_INVALID_VALUE},
        {"gl.uniformMatrix2fv(m, 256, [1, 2, 3, 4])", GL_INVALID_VALUE},
        {"gl.uniformMatrix2fv(m, false, [1, 2, 3])", GL_INVALID_VALUE},
        {"gl.uniform1i(f, true)", GL_INVALID_OPERATION}, // GL's own: an int setter on a float
        {"gl.uniform4f(u, 1, 2, 3, 4)", 0},
    };
    expectErrors(this, std::begin(cases), std::end(cases));

    // An empty array and a string given for a number are refused while the arguments are
    // converted. They are reported on stderr, and the check at the end wants no script error left
    // from them.
    std::string lines = stderrOf("gl.uniform1fv(f, [])");
    EXPECT_NE(lines.find("Failed to get array data"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Error processing arguments"), std::string::npos) << lines;
    lines = stderrOf("gl.uniform1f(f, 'x')");
    EXPECT_NE(lines.find("Error processing arguments"), std::string::npos) << lines;
    EXPECT_EQ(scriptError(), 0);
}

// Three attributes in three states: 1 has a constant value, 2 has a pointer into a buffer, and 3
// is left untouched to show the defaults.
TEST_F(WebGLDrawTest, ConstantAttributesAndTheirQueries) {
    // Stride 16, offset 4 and normalized true all differ from GL's defaults, so the queries below
    // cannot pass on values that were never stored.
    eval("var b = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, b);"
         "gl.bufferData(GL.ARRAY_BUFFER, 64, GL.STATIC_DRAW);"
         "gl.vertexAttribPointer(2, 3, GL.FLOAT, true, 16, 4); gl.enableVertexAttribArray(2);");
    // Too few values are an error, but extra ones are not: the 7 passed to the two-component
    // setter is ignored.
    EXPECT_EQ(number("gl.vertexAttrib4fv(1, [1]); err()"), GL_INVALID_VALUE);
    EXPECT_EQ(number("gl.vertexAttrib2fv(1, new Float32Array([5, 6, 7])); err()"), 0);
    // GL fills the components the setter did not give with 0 for z and 1 for w.
    EXPECT_EQ(text("Array.from(gl.getVertexAttrib(1, GL.CURRENT_VERTEX_ATTRIB)).join()"), "5,6,0,1");
    // Each query answers a new array, so a script that writes into one answer does not alter the
    // next.
    EXPECT_TRUE(truth("var a = gl.getVertexAttrib(1, GL.CURRENT_VERTEX_ATTRIB);"
                      "a instanceof Float32Array && a !== gl.getVertexAttrib(1, GL.CURRENT_VERTEX_ATTRIB)"));
    // Compared with ===, since the query must give back the script's own object and not a second
    // wrapper of the same GL name.
    EXPECT_TRUE(truth("gl.getVertexAttrib(2, GL.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) === b"));
    EXPECT_TRUE(truth("gl.getVertexAttrib(3, GL.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) === null"));
    EXPECT_TRUE(truth("gl.getVertexAttrib(2, GL.VERTEX_ATTRIB_ARRAY_ENABLED) === true"));
    EXPECT_TRUE(truth("gl.getVertexAttrib(2, GL.VERTEX_ATTRIB_ARRAY_NORMALIZED) === true"));
    EXPECT_EQ(number("gl.getVertexAttrib(2, GL.VERTEX_ATTRIB_ARRAY_STRIDE)"), 16);
    EXPECT_EQ(number("gl.getVertexAttribOffset(2, GL.VERTEX_ATTRIB_ARRAY_POINTER)"), 4);
    // The offset query knows only the pointer name. Another attribute name answers undefined, even
    // one that getVertexAttrib accepts.
    EXPECT_TRUE(truth("gl.getVertexAttribOffset(2, GL.VERTEX_ATTRIB_ARRAY_STRIDE) === undefined"));
    EXPECT_EQ(scriptError(), 0);
    // Once the buffer is gone GL reports binding 0.
    EXPECT_TRUE(truth("gl.deleteBuffer(b); gl.getVertexAttrib(2, GL.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) === null"));
}

// Argument checks alone: nothing is drawn, so a pointer may pass here that a draw would refuse.
TEST_F(WebGLDrawTest, VertexAttribPointerTable) {
    eval("var b = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, b);"
         "gl.bufferData(GL.ARRAY_BUFFER, 64, GL.STATIC_DRAW);");
    // Stride and offset must be multiples of the component size: offset 2 fails for 4-byte floats,
    // and offset 3 fails for 2-byte shorts although stride 6 is fine, while bytes take any value.
    // WebGL limits the stride to 255, so 256 is one too many. The last two rows both run with no
    // array buffer bound.
    const Case cases[] = {
        {"gl.vertexAttribPointer(0, 3, GL.FLOAT, false, 12, 2)", GL_INVALID_OPERATION},
        {"gl.vertexAttribPointer(0, 3, GL.FLOAT, false, 12, 4)", 0},
        {"gl.vertexAttribPointer(0, 3, GL.FLOAT, false, 256, 0)", GL_INVALID_VALUE},
        {"gl.vertexAttribPointer(0, 3, GL.FLOAT, false, -4, 0)", GL_INVALID_VALUE},
        {"gl.vertexAttribPointer(0, 3, GL.FLOAT, false, 0, -4)", GL_INVALID_VALUE},
        {"gl.vertexAttribPointer(0, 3, GL.INT, false, 0, 0)", GL_INVALID_ENUM},
        {"gl.vertexAttribPointer(0, 5, GL.FLOAT, false, 0, 0)", GL_INVALID_VALUE},
        {"gl.vertexAttribPointer(0, 2, GL.SHORT, false, 6, 3)", GL_INVALID_OPERATION},
        {"gl.vertexAttribPointer(0, 3, GL.UNSIGNED_BYTE, false, 3, 3)", 0},
        {"gl.vertexAttribPointer(16, 3, GL.FLOAT, false, 0, 0)", 0},
        // With no array buffer only offset 0 (a null pointer) is taken, as WebGL takes it.
        {"gl.bindBuffer(GL.ARRAY_BUFFER, null); gl.vertexAttribPointer(0, 3, GL.FLOAT, false, 0, 0)", 0},
        {"gl.vertexAttribPointer(0, 3, GL.FLOAT, false, 0, 8)", GL_INVALID_OPERATION},
    };
    expectErrors(this, std::begin(cases), std::end(cases));
    // Asks the driver directly, where the rows asked through the script's getError.
    EXPECT_EQ(int(glGetError()), GL_NO_ERROR) << "a refused pointer reached GL";
}

// Attribute 0: vec3 floats from buffer `vb` (36 bytes, three vertices).
constexpr const char* kThreeVertices =
    "var prog = flatProgram(); gl.useProgram(prog);"
    "var vb = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, vb);"
    "gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-1, -1, 0, 1, -1, 0, -1, 1, 0]), GL.STATIC_DRAW);"
    "gl.vertexAttribPointer(0, 3, GL.FLOAT, false, 0, 0); gl.enableVertexAttribArray(0);"
    "var eb = gl.createBuffer(); gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, eb);"
    "gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2]), GL.STATIC_DRAW);";

// The rule behind the table: offset + (first + count - 1) x stride + the attribute's size must not
// pass the end of the buffer that the attribute was pointed at. A stride of 0 means tightly
// packed, here 12 bytes.
TEST_F(WebGLDrawTest, DrawArraysChecksEachAttributesOwnBuffer) {
    eval(std::string("makeTarget(8, 8);") + kThreeVertices);
    // With 36 bytes, first 1 and count 3 would end at 3 x 12 + 12 = 48 and is refused. A count of
    // 0 reads nothing, so first 5 passes. With stride 16 and offset 8, two vertices end at 8 + 16
    // + 12 = 36, an exact fit, and must be accepted. The pointer set in that row stays in force
    // until a later row sets it back.
    const Case cases[] = {
        {"gl.drawArrays(GL.TRIANGLES, 0, 3)", 0},
        {"gl.drawArrays(GL.TRIANGLES, 1, 3)", GL_INVALID_OPERATION},
        {"gl.drawArrays(GL.TRIANGLES, -1, 3)", GL_INVALID_VALUE},
        {"gl.drawArrays(GL.TRIANGLES, 0, -1)", GL_INVALID_VALUE},
        {"gl.drawArrays(GL.TRIANGLES, 5, 0)", 0},
        // Stride and offset count: the third vertex would end at byte 8 + 2 x 16 + 12.
        {"gl.vertexAttribPointer(0, 3, GL.FLOAT, false, 16, 8); gl.drawArrays(GL.TRIANGLES, 0, 3)",
         GL_INVALID_OPERATION},
        {"gl.drawArrays(GL.TRIANGLES, 0, 2)", 0},
        // The attribute reads vb even while another buffer is bound.
        {"var other = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, other);"
         "gl.bufferData(GL.ARRAY_BUFFER, 4096, GL.STATIC_DRAW); gl.drawArrays(GL.TRIANGLES, 0, 3)",
         GL_INVALID_OPERATION},
        // An enabled attribute the program does not read is not in the way.
        {"gl.bindBuffer(GL.ARRAY_BUFFER, vb); gl.vertexAttribPointer(0, 3, GL.FLOAT, false, 0, 0);"
         "gl.bindBuffer(GL.ARRAY_BUFFER, other); gl.vertexAttribPointer(5, 4, GL.FLOAT, false, 0, 4000);"
         "gl.enableVertexAttribArray(5); gl.drawArrays(GL.TRIANGLES, 0, 3)",
         0},
        {"gl.useProgram(null); gl.drawArrays(GL.TRIANGLES, 0, 3)", GL_INVALID_OPERATION},
    };
    expectErrors(this, std::begin(cases), std::end(cases));
    // `other` is the buffer the rows bound last, while the draws had to measure `vb`.
    EXPECT_EQ(glInteger(GL_ARRAY_BUFFER_BINDING), int(number("other._id")))
        << "measuring another buffer left a different binding behind";

    // A pointer set with no array buffer is accepted, but nothing draws from it:
    // GL would read vertices from address 0.
    const Case noBuffer[] = {
        {"gl.useProgram(prog); gl.bindBuffer(GL.ARRAY_BUFFER, null);"
         "gl.vertexAttribPointer(0, 3, GL.FLOAT, false, 0, 0)",
         0},
        {"gl.drawArrays(GL.TRIANGLES, 0, 3)", GL_INVALID_OPERATION},
        {"gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 0)", GL_INVALID_OPERATION},
        {"gl.disableVertexAttribArray(0); gl.drawArrays(GL.TRIANGLES, 0, 3)", 0},
    };
    // The element buffer is valid here, so drawElements is refused for the attribute alone. Once
    // attribute 0 is disabled the shader gets its constant value, no buffer is read, and the same
    // draw passes.
    expectErrors(this, std::begin(noBuffer), std::end(noBuffer));
}

// The checks keep program attributes and buffer sizes between draws: a new
// store, a reused name and a relink must each be seen by the next draw.
TEST_F(WebGLDrawTest, DrawChecksSeeNewStoresReusedNamesAndRelinks) {
    // `prog` and `vb` are script globals, so the rows can relink the one and replace the other.
    eval(std::string("makeTarget(8, 8);") + kThreeVertices);
    // The first draw must come first: it lets the checks store the sizes and attributes that later
    // rows make stale. Six floats are 24 bytes, two vertices, so three are refused; nine fit
    // again. The buffer made after the delete may get the old GL name, and has 12 bytes where the
    // old one had 36. bindAttribLocation takes effect only at the link; from then on the program
    // reads attribute 3, whose 12 bytes hold one vertex, so count 1 passes and count 3 does not.
    const Case cases[] = {
        {"gl.drawArrays(GL.TRIANGLES, 0, 3)", 0},
        {"gl.bindBuffer(GL.ARRAY_BUFFER, vb); gl.bufferData(GL.ARRAY_BUFFER, new Float32Array(6), GL.STATIC_DRAW);"
         "gl.drawArrays(GL.TRIANGLES, 0, 3)",
         GL_INVALID_OPERATION},
        {"gl.bufferData(GL.ARRAY_BUFFER, new Float32Array(9), GL.STATIC_DRAW); gl.drawArrays(GL.TRIANGLES, 0, 3)", 0},
        {"gl.deleteBuffer(vb); vb = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, vb);"
         "gl.bufferData(GL.ARRAY_BUFFER, 12, GL.STATIC_DRAW); gl.vertexAttribPointer(0, 3, GL.FLOAT, false, 0, 0);"
         "gl.drawArrays(GL.TRIANGLES, 0, 3)",
         GL_INVALID_OPERATION},
        {"gl.bufferData(GL.ARRAY_BUFFER, 36, GL.STATIC_DRAW); gl.drawArrays(GL.TRIANGLES, 0, 3)", 0},
        // Attribute 3 holds one vertex; the program reads only location 0 ...
        {"var small = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, small);"
         "gl.bufferData(GL.ARRAY_BUFFER, 12, GL.STATIC_DRAW); gl.vertexAttribPointer(3, 3, GL.FLOAT, false, 0, 0);"
         "gl.enableVertexAttribArray(3); gl.drawArrays(GL.TRIANGLES, 0, 3)",
         0},
        // ... until a relink moves its attribute there.
        {"gl.bindAttribLocation(prog, 3, 'pos'); gl.linkProgram(prog); gl.drawArrays(GL.TRIANGLES, 0, 3)",
         GL_INVALID_OPERATION},
        {"gl.drawArrays(GL.TRIANGLES, 0, 1)", 0},
        // A program deleted while in use stays in use.
        {"gl.deleteProgram(prog); gl.drawArrays(GL.TRIANGLES, 0, 3)", GL_INVALID_OPERATION},
        {"gl.drawArrays(GL.TRIANGLES, 0, 1)", 0},
        // GL keeps the current program when asked to use one that failed to link.
        {"var broken = gl.createProgram(); gl.linkProgram(broken); gl.useProgram(broken)", GL_INVALID_OPERATION},
        {"gl.drawArrays(GL.TRIANGLES, 0, 3)", GL_INVALID_OPERATION},
        {"gl.useProgram(null); gl.drawArrays(GL.TRIANGLES, 0, 1)", GL_INVALID_OPERATION},
    };
    expectErrors(this, std::begin(cases), std::end(cases));
}

// Two separate checks: the index range must lie inside the element buffer, and the largest index
// within that range must lie inside each vertex buffer the program reads.
TEST_F(WebGLDrawTest, DrawElementsChecksRangeAndLargestIndex) {
    eval(std::string("makeTarget(8, 8);") + kThreeVertices);
    // Three shorts fill 6 bytes. Four would need 8, and offset 1 is not a multiple of 2, but two
    // from offset 2 end exactly at 6. An undefined offset counts as 0. Writing 3 at byte 4
    // replaces the third index, and vertex 3 would end at 48 of 36 bytes; the two-point draw stops
    // before it and still passes.
    const Case cases[] = {
        {"gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 0)", 0},
        {"gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, undefined)", 0},
        {"gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 1)", GL_INVALID_OPERATION},
        {"gl.drawElements(GL.TRIANGLES, 4, GL.UNSIGNED_SHORT, 0)", GL_INVALID_OPERATION},
        {"gl.drawElements(GL.TRIANGLES, 2, GL.UNSIGNED_SHORT, 2)", 0},
        {"gl.drawElements(GL.TRIANGLES, 3, GL.FLOAT, 0)", GL_INVALID_ENUM},
        {"gl.drawElements(GL.TRIANGLES, -3, GL.UNSIGNED_SHORT, 0)", GL_INVALID_VALUE},
        {"gl.drawElements(GL.TRIANGLES, 0, GL.UNSIGNED_SHORT, 0)", 0},
        // Index 3 is one vertex past the buffer; only the range that holds it is refused.
        {"gl.bufferSubData(GL.ELEMENT_ARRAY_BUFFER, 4, new Uint16Array([3]));"
         "gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 0)",
         GL_INVALID_OPERATION},
        {"gl.drawElements(GL.POINTS, 2, GL.UNSIGNED_SHORT, 0)", 0},
        {"gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_BYTE, 0)", 0}, // bytes 0,0,1 of the same data
        {"gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, 6, GL.STATIC_DRAW);"
         "gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 0)",
         0}, // a sized store holds zeros
        {"gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, null); gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 0)",
         GL_INVALID_OPERATION},
        // Vertex data uploaded through the array target has no index copy.
        {"gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, vb); gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 0)",
         GL_INVALID_OPERATION},
    };
    expectErrors(this, std::begin(cases), std::end(cases));
    // No error may wait in the driver either, after the refused draws.
    EXPECT_EQ(int(glGetError()), GL_NO_ERROR);
}

// The sampler is set to unit 1 while unit 0 is active at the draw, so the texture must be found
// through the uniform. NEAREST is needed: the default minifying filter wants mipmaps, and without
// them the texture would sample as black. The draw starts at byte 2 to skip two indices of 9,
// which lie past the four vertices; ignoring the offset would get it refused.
TEST_F(WebGLDrawTest, TexturedQuadAndIndexedDrawReadBack) {
    // A 2x2 texture (red, green / blue, white) on a quad of the whole 8x8 target,
    // drawn with four indexed vertices of interleaved position and texture coordinate.
    eval("var target = makeTarget(8, 8); gl.clearColor(0, 0, 0, 1); gl.clear(GL.COLOR_BUFFER_BIT);"
         "var prog = makeProgram("
         "  'attribute vec2 pos; attribute vec2 uv; varying vec2 v;"
         "   void main() { v = uv; gl_Position = vec4(pos, 0.0, 1.0); }',"
         "  'precision mediump float; uniform sampler2D s; uniform vec4 tint; varying vec2 v;"
         "   void main() { gl_FragColor = texture2D(s, v) * tint; }', ['pos', 'uv']);"
         "gl.useProgram(prog);"
         "gl.uniform1i(gl.getUniformLocation(prog, 's'), 1);"
         "gl.uniform4fv(gl.getUniformLocation(prog, 'tint'), [1, 1, 1, 1]);"
         "var tex = gl.createTexture(); gl.activeTexture(GL.TEXTURE0 + 1); gl.bindTexture(GL.TEXTURE_2D, tex);"
         "gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE,"
         "  new Uint8Array([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255]), 0);"
         "gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);"
         "gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);"
         "gl.activeTexture(GL.TEXTURE0);"
         "var vb = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, vb);"
         "gl.bufferData(GL.ARRAY_BUFFER, new Float32Array("
         "  [-1, -1, 0, 0,  1, -1, 1, 0,  -1, 1, 0, 1,  1, 1, 1, 1]), GL.STATIC_DRAW);"
         "gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 16, 0); gl.enableVertexAttribArray(0);"
         "gl.vertexAttribPointer(1, 2, GL.FLOAT, false, 16, 8); gl.enableVertexAttribArray(1);"
         "var eb = gl.createBuffer(); gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, eb);"
         "gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, new Uint8Array([9, 9, 0, 1, 2, 2, 1, 3]), GL.STATIC_DRAW);"
         "gl.drawElements(GL.TRIANGLES, 6, GL.UNSIGNED_BYTE, 2);"
         "var px = new Uint8Array(8 * 8 * 4); gl.readPixels(0, 0, 8, 8, GL.RGBA, GL.UNSIGNED_BYTE, px);"
         "function at(x, y) { return Array.from(px.subarray((y * 8 + x) * 4, (y * 8 + x) * 4 + 4)).join(); }");
    EXPECT_EQ(scriptError(), 0);
    // Each texel covers a 4x4 block, and the samples lie inside the blocks, away from their edges.
    // Both the upload and readPixels start at the bottom row, so the first texel, red, is at the
    // lower left and blue is above it.
    EXPECT_EQ(text("at(1, 1)"), "255,0,0,255");
    EXPECT_EQ(text("at(6, 1)"), "0,255,0,255");
    EXPECT_EQ(text("at(1, 6)"), "0,0,255,255");
    EXPECT_EQ(text("at(6, 6)"), "255,255,255,255");

    // The same quad again with a uniform tint and drawArrays over a strip.
    eval("gl.uniform4f(gl.getUniformLocation(prog, 'tint'), 0, 1, 1, 1);"
         "gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);"
         "gl.readPixels(0, 0, 8, 8, GL.RGBA, GL.UNSIGNED_BYTE, px);");
    EXPECT_EQ(scriptError(), 0);
    // The tint multiplies red by 0: the red texel turns black and the white one cyan. The four
    // vertices are stored in strip order, so the strip covers the whole target and no clear is
    // needed in between.
    EXPECT_EQ(text("at(1, 1)"), "0,0,0,255");
    EXPECT_EQ(text("at(6, 6)"), "0,255,255,255");
}

// The assertions return from this function only, so after a script that does not run the remaining
// rows are skipped, while the calling test goes on.
void expectErrors(WebGLDrawTest* test, const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        se::Value result;
        // A script's value is that of its last expression, so the appended getError() becomes the
        // result. It also clears the code it returns, which keeps one row's error out of the next.
        std::string script = std::string(c->call) + "; gl.getError()";
        ASSERT_TRUE(se::ScriptEngine::getInstance()->evalString(script.c_str(), -1, &result, "draw-test.js"))
            << c->call;
        ASSERT_TRUE(result.isNumber()) << c->call;
        // A wrong code does not stop the loop, so one run reports every row that differs.
        EXPECT_EQ(int(result.asDouble()), c->error) << c->call;
    }
}

} // namespace
