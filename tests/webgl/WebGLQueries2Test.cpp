// The remaining value queries against Mesa: the extension list, active
// attributes and uniforms, uniform values, attached shaders, precision
// formats and the texture, framebuffer, buffer and renderbuffer parameters.

#include "WebGLTestHarnessPrelude.h"

#include <GLES2/gl2.h>

#include <sstream>
#include <string>
#include <vector>

namespace jsb::gl {
// Defined with getSupportedExtensions; not part of the bindings' header.
std::vector<std::string> webglExtensionNames(const char* glExtensions);
} // namespace jsb::gl

namespace {

using WebGLQueries2Test = WebGLScriptTest;

// Every uniform type getUniform answers for, each one used so that it stays active.
const char* const kUniformProgram = R"JS(
var prog = makeProgram(
  'attribute vec2 a_pos; attribute vec4 a_color; varying vec4 v;' +
  'uniform mat2 um2; uniform mat3 um3; uniform mat4 um4;' +
  'void main() { v = a_color + vec4(um2[0], um3[1].xy) + um4[2]; gl_Position = vec4(a_pos, 0.0, 1.0); }',
  'precision mediump float; varying vec4 v;' +
  'uniform float uf; uniform vec2 uv2; uniform vec3 uv3; uniform vec4 uv4;' +
  'uniform int ui; uniform ivec2 ui2; uniform ivec3 ui3; uniform ivec4 ui4;' +
  'uniform bool ub; uniform bvec2 ub2; uniform bvec3 ub3; uniform bvec4 ub4;' +
  'uniform sampler2D us; uniform samplerCube uc; uniform float u2[4];' +
  'void main() {' +
  '  vec4 c = v + vec4(uf) + vec4(uv2, uv3.x, uv4.y) + vec4(float(ui + ui2.x + ui3.y + ui4.z));' +
  '  if (ub || ub2.x || ub3.y || ub4.w) c += texture2D(us, vec2(0.5)) + textureCube(uc, vec3(1.0));' +
  '  gl_FragColor = c + vec4(u2[0], u2[1], u2[2], u2[3]);' +
  '}', ['a_pos', 'a_color']);
gl.useProgram(prog);
function loc(name) { return gl.getUniformLocation(prog, name); }
)JS";

// Object.keys gives string keys in insertion order, so these indices and slices pin the order in
// which the bindings register their functions. Index 134 is the last of 135 keys; a function added
// anywhere shifts the count, and one added inside a checked run breaks that slice too.
TEST_F(WebGLQueries2Test, AllQueriesAreInstalledInOrder) {
    EXPECT_EQ(number("Object.keys(__gl).length"), 135);
    EXPECT_EQ(text("Object.keys(__gl)[134]"), "_flushCommands");
    EXPECT_EQ(text("Object.keys(__gl)[0]"), "getSupportedExtensions");
    // slice leaves out its end index, so getError closes the run without being part of it. The
    // global k made here is read by the next two expectations, which therefore have to stay below
    // this one.
    EXPECT_EQ(text("var k = Object.keys(__gl); k.slice(k.indexOf('generateMipmap'), k.indexOf('getError')).join()"),
              "generateMipmap,getActiveAttrib,getActiveUniform,getAttachedShaders,getAttribLocation");
    EXPECT_EQ(text("k.slice(k.indexOf('getShaderParameter'), k.indexOf('hint')).join()"),
              "getShaderParameter,getTexParameter,getFramebufferAttachmentParameter,getUniformLocation,getUniform");
    EXPECT_EQ(text("k.slice(k.indexOf('getParameter'), k.indexOf('getParameter') + 4).join()"),
              "getParameter,getShaderPrecisionFormat,getBufferParameter,getRenderbufferParameter");
}

// Splitting happens at a space or a comma, and renaming applies to a whole name. That is why the
// _srgb variant keeps its GL name although it begins with one that is renamed.
TEST(WebGLExtensionNames, SplitsAndRenames) {
    struct Case {
        const char* gl;
        std::vector<std::string> names;
    };
    // A separator at the very end adds nothing, yet an empty string still yields one empty name.
    // The fourth row shows the scan: the comma ends GL_A, the space after it is taken unchecked as
    // the first character, and the result is " GL_B".
    const Case cases[] = {
        {"GL_A GL_B ", {"GL_A", "GL_B"}}, // Mesa's trailing space adds no name
        {"GL_A GL_B", {"GL_A", "GL_B"}},
        {"GL_A,GL_B,", {"GL_A", "GL_B"}},
        {"GL_A, GL_B", {"GL_A", " GL_B"}}, // the character after a separator starts a name
        {"", {""}},
        {"GL_EXT_texture_compression_s3tc GL_OES_compressed_ETC1_RGB8_texture GL_IMG_texture_compression_pvrtc",
         {"WEBGL_compressed_texture_s3tc", "WEBGL_compressed_texture_etc1", "WEBGL_compressed_texture_pvrtc"}},
        {"GL_EXT_texture_compression_s3tc_srgb", {"GL_EXT_texture_compression_s3tc_srgb"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsb::gl::webglExtensionNames(c.gl), c.names) << '"' << c.gl << '"';
    }
    // A null list differs from an empty one: it gives no names at all, where "" above gives a
    // single empty name.
    EXPECT_TRUE(jsb::gl::webglExtensionNames(nullptr).empty());
}

// The expected list is built from the driver's own string by a second, independent splitter, so
// that the binding is not compared with itself. It holds for whatever extensions the driver
// reports.
TEST_F(WebGLQueries2Test, SupportedExtensionsOfTheRealContext) {
    const std::string raw = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_FALSE(raw.empty());
    std::vector<std::string> expected;
    // Stream extraction skips whitespace, so a trailing space in the driver's string adds no empty
    // word here.
    std::istringstream words(raw);
    for (std::string word; words >> word;) {
        if (word == "GL_EXT_texture_compression_s3tc") word = "WEBGL_compressed_texture_s3tc";
        if (word == "GL_OES_compressed_ETC1_RGB8_texture") word = "WEBGL_compressed_texture_etc1";
        expected.push_back(word);
    }
    std::string joined;
    // Joining with newlines compares content, order and count in one string, and a mismatch prints
    // one name per line.
    for (const std::string& name : expected) joined += (joined.empty() ? "" : "\n") + name;

    eval("var ext = gl.getSupportedExtensions();");
    EXPECT_TRUE(truth("Array.isArray(ext) && ext.every(function (e) { return typeof e === 'string' && e.length; })"));
    EXPECT_EQ(text("ext.join('\\n')"), joined);
    EXPECT_TRUE(truth("ext.indexOf('GL_EXT_texture_compression_s3tc') < 0"));
    EXPECT_TRUE(truth("ext.indexOf('GL_OES_compressed_ETC1_RGB8_texture') < 0"));
    EXPECT_TRUE(truth("ext.every(function (e) { return e.indexOf('pvrtc') < 0; })"));
    // The space in the search string keeps the longer _srgb name from counting as a match. Without
    // it, a driver offering just that variant would be expected to list the renamed extension.
    if (raw.find("GL_EXT_texture_compression_s3tc ") != std::string::npos) {
        EXPECT_TRUE(truth("ext.indexOf('WEBGL_compressed_texture_s3tc') >= 0"));
    }
    EXPECT_NE(stderrOf("gl.getSupportedExtensions(1);").find("Invalid number of arguments"), std::string::npos);
}

// Both queries are driven by the counts that getProgramParameter reports (0x8B89 for attributes,
// 0x8B86 for uniforms), the way a script would enumerate them. 0x8B82 is the link status; it is
// asserted first because an unlinked program would make every later answer meaningless.
TEST_F(WebGLQueries2Test, ActiveAttributesAndUniforms) {
    eval(kUniformProgram);
    ASSERT_TRUE(truth("gl.getProgramParameter(prog, 0x8B82)"));
    // The driver chooses the order of active attributes, so the entries are sorted before
    // comparing. 35666 is FLOAT_VEC4 and 35664 is FLOAT_VEC2, both with size 1.
    EXPECT_EQ(text("var attribs = [];"
                   "for (var i = 0; i < gl.getProgramParameter(prog, 0x8B89); ++i) {"
                   "  var a = gl.getActiveAttrib(prog, i); attribs.push(a.name + ':' + a.size + ':' + a.type); }"
                   "attribs.sort().join()"),
              "a_color:1:35666,a_pos:1:35664");
    eval("var uniforms = {}; var count = gl.getProgramParameter(prog, 0x8B86);"
         "for (var i = 0; i < count; ++i) { var u = gl.getActiveUniform(prog, i); uniforms[u.name] = u; }");
    // An array counts once: 3 matrices, 4 floats and float vectors, 4 ints, 4 bools, 2 samplers
    // and the array u2 make 18. A uniform dropped from the shader's main would become inactive and
    // lower this number.
    EXPECT_EQ(number("count"), 18);
    EXPECT_TRUE(truth("uniforms['u2[0]'] instanceof WebGLActiveInfo"));
    // An array is reported under the name of its first element, with its length as the size and
    // the element type 5126, FLOAT, as the type.
    EXPECT_EQ(text("var u = uniforms['u2[0]']; u.size + ':' + u.type"), "4:5126");
    EXPECT_EQ(text("[uniforms.um3.type, uniforms.us.type, uniforms.uc.type, uniforms.ub4.type].join()"),
              "35675,35678,35680,35673");

    // A negative index is WebGL's error; one past the end is GL's.
    std::string err = stderrOf("var r = gl.getActiveUniform(prog, -1);");
    EXPECT_NE(err.find("Function: JSB_glGetActiveUniform"), std::string::npos) << err;
    EXPECT_TRUE(truth("r === null"));
    EXPECT_EQ(scriptError(), GL_INVALID_VALUE);
    EXPECT_TRUE(truth("gl.getActiveAttrib(prog, -1) === null"));
    EXPECT_EQ(scriptError(), GL_INVALID_VALUE);
    // The program has two active attributes, at indices 0 and 1, so 2 is the first index out of
    // range. In the same way count is the first bad index for uniforms.
    EXPECT_TRUE(truth("gl.getActiveAttrib(prog, 2) === null"));
    EXPECT_EQ(scriptError(), GL_INVALID_VALUE);
    EXPECT_TRUE(truth("gl.getActiveUniform(prog, count) === null"));
    EXPECT_EQ(scriptError(), GL_INVALID_VALUE);
    // Every refused call above left exactly one error; a call that recorded its error twice, once
    // in the bindings and once in GL, would show up here.
    EXPECT_EQ(scriptError(), 0);
}

// The JavaScript type of the answer follows the uniform's declared type: numbers for scalars and
// samplers, true or false for bool, typed arrays for vectors and matrices, and plain arrays of
// booleans for bvec.
TEST_F(WebGLQueries2Test, UniformValuesByType) {
    eval(kUniformProgram);
    // The uniform calls write to the current program, which is why kUniformProgram ends with
    // useProgram. Bools are set through the integer calls, and the samplers get the unit numbers 3
    // and 5; no texture is needed there because nothing is drawn. show() puts the constructor's
    // name in front of typed arrays, so a Float32Array cannot pass for an Int32Array with equal
    // values.
    eval("gl.uniform1f(loc('uf'), 0.5); gl.uniform2f(loc('uv2'), 1, 2); gl.uniform3f(loc('uv3'), 1, 2, 3);"
         "gl.uniform4f(loc('uv4'), 1, 2, 3, 4); gl.uniform1i(loc('ui'), -7); gl.uniform2i(loc('ui2'), 1, 2);"
         "gl.uniform3i(loc('ui3'), 1, 2, 3); gl.uniform4i(loc('ui4'), 1, 2, 3, 4); gl.uniform1i(loc('ub'), 1);"
         "gl.uniform2i(loc('ub2'), 1, 0); gl.uniform3i(loc('ub3'), 0, 1, 0); gl.uniform4i(loc('ub4'), 1, 1, 0, 1);"
         "gl.uniform1i(loc('us'), 3); gl.uniform1i(loc('uc'), 5);"
         "gl.uniformMatrix2fv(loc('um2'), false, [1, 2, 3, 4]);"
         "gl.uniformMatrix3fv(loc('um3'), false, [1, 2, 3, 4, 5, 6, 7, 8, 9]);"
         "gl.uniformMatrix4fv(loc('um4'), false, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]);"
         "gl.uniform1fv(loc('u2'), [10, 11, 12, 13]);"
         "function show(v) {"
         "  if (ArrayBuffer.isView(v)) return v.constructor.name + '(' + Array.from(v).join(',') + ')';"
         "  return JSON.stringify(v); }");
    struct Case {
        const char* name;
        const char* value;
    };
    // The u2 rows ask for one element at a time: the plain name means element 0 and gives 10,
    // u2[3] gives 13, and the whole array is never returned.
    const Case cases[] = {
        {"uf", "0.5"},
        {"uv2", "Float32Array(1,2)"},
        {"uv3", "Float32Array(1,2,3)"},
        {"uv4", "Float32Array(1,2,3,4)"},
        {"ui", "-7"},
        {"ui2", "Int32Array(1,2)"},
        {"ui3", "Int32Array(1,2,3)"},
        {"ui4", "Int32Array(1,2,3,4)"},
        {"ub", "true"},
        {"ub2", "[true,false]"},
        {"ub3", "[false,true,false]"},
        {"ub4", "[true,true,false,true]"},
        {"us", "3"},
        {"uc", "5"},
        {"um2", "Float32Array(1,2,3,4)"},
        {"um3", "Float32Array(1,2,3,4,5,6,7,8,9)"},
        {"um4", "Float32Array(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)"},
        {"u2", "10"},
        {"u2[0]", "10"},
        {"u2[1]", "11"},
        {"u2[3]", "13"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(std::string("show(gl.getUniform(prog, loc('") + c.name + "')))"), c.value) << c.name;
    }
    EXPECT_EQ(scriptError(), 0);

    // A location no active uniform owns.
    std::string err = stderrOf("var r = gl.getUniform(prog, 9999);");
    EXPECT_NE(err.find("glGetUniformfv: Uniform Type (-1) not supported\n"), std::string::npos) << err;
    EXPECT_TRUE(truth("r === null"));
    // A null location is refused while the arguments are converted, so the message differs from
    // that of an unknown location, which gets as far as the type lookup and finds -1.
    err = stderrOf("var r = gl.getUniform(prog, null);");
    EXPECT_NE(err.find("Error processing arguments"), std::string::npos) << err;
    EXPECT_TRUE(truth("r === null"));
    err = stderrOf("var gone = flatProgram(); gl.deleteProgram(gone); var r = gl.getUniform(gone, 0);");
    EXPECT_NE(err.find("WebGLProgram is null!"), std::string::npos) << err;
    EXPECT_TRUE(truth("r === null"));
}

// Reading the attached shaders must not consume or hide an error that the script has not fetched
// yet. The errors live in two places, one kept by the bindings and one in GL, and scriptError()
// hands out the bindings' one first.
TEST_F(WebGLQueries2Test, AttachedShadersLeavePendingErrorsAlone) {
    eval("function compile(type, source) {"
         "  var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s; }"
         "var vs = compile(GL.VERTEX_SHADER, 'void main() { gl_Position = vec4(0.0); }');"
         "var fs = compile(GL.FRAGMENT_SHADER, 'void main() { gl_FragColor = vec4(1.0); }');"
         "var prog = gl.createProgram(); gl.attachShader(prog, vs); gl.attachShader(prog, fs);");
    // The error state has to be empty here, or a leftover from compiling would be taken for one of
    // the two raised below.
    ASSERT_EQ(scriptError(), 0);

    // One emulated and one GL error wait for the script.
    eval("gl.enable(0x0DE1); gl.cullFace(0);");
    EXPECT_TRUE(truth("var shaders = gl.getAttachedShaders(prog);"
                      "shaders.length === 2 && shaders.indexOf(vs) >= 0 && shaders.indexOf(fs) >= 0"));
    EXPECT_EQ(scriptError(), GL_INVALID_ENUM); // the emulated one
    // Both pending errors have the same code, so asking GL directly is what proves that the second
    // one still sits in the driver. This call also clears it, hence the 0 on the next read.
    EXPECT_EQ(int(glGetError()), GL_INVALID_ENUM);
    EXPECT_EQ(scriptError(), 0);

    // The order of reporting is not the order of occurrence: cullFace fails first, in GL, but the
    // INVALID_VALUE recorded afterwards for the null program is read before it.
    eval("gl.cullFace(0);");
    EXPECT_TRUE(truth("gl.getAttachedShaders(null) === null"));
    EXPECT_EQ(scriptError(), GL_INVALID_VALUE);
    EXPECT_EQ(scriptError(), GL_INVALID_ENUM); // GL's, still there

    // A deleted shader stays attached in GL but has no object left.
    eval("gl.deleteShader(fs);");
    // GL still counts two shaders, so the array has length 2. The slot of the deleted one is a
    // hole, not a stored null or undefined, which is what (1 in after) tells apart.
    EXPECT_EQ(text("var after = gl.getAttachedShaders(prog); after.length + ':' + (after[0] === vs) + ':' + "
                   "(1 in after)"),
              "2:true:false");
    eval("gl.deleteProgram(prog);");
    EXPECT_TRUE(truth("gl.getAttachedShaders(prog) === null"));
    EXPECT_EQ(scriptError(), GL_INVALID_VALUE);
    EXPECT_EQ(scriptError(), 0);
}

TEST_F(WebGLQueries2Test, PrecisionFormatsAreTheDriversOwn) {
    for (GLenum shader : {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER}) {
        // The six precision enums are consecutive, from LOW_FLOAT 0x8DF0 to HIGH_INT 0x8DF5, so a
        // plain increment visits them all, twelve combinations with the two shader types.
        for (GLenum precision = GL_LOW_FLOAT; precision <= GL_HIGH_INT; ++precision) {
            GLint range[2] = {-1, -1};
            GLint bits = -1;
            glGetShaderPrecisionFormat(shader, precision, range, &bits);
            const std::string expected =
                std::to_string(range[0]) + "," + std::to_string(range[1]) + "," + std::to_string(bits);
            EXPECT_EQ(text("var f = gl.getShaderPrecisionFormat(" + std::to_string(shader) + ", " +
                           std::to_string(precision) + "); [f.rangeMin, f.rangeMax, f.precision].join()"),
                      expected)
                << std::hex << shader << " " << precision;
        }
    }
    // A fixed value beside the driver comparison: highp float in a fragment shader is an IEEE
    // single here, with 23 mantissa bits and a range of 2 to the power 127.
    EXPECT_EQ(text("var f = gl.getShaderPrecisionFormat(0x8B30, 0x8DF2); [f.rangeMin, f.rangeMax, f.precision].join()"),
              "127,127,23");

    struct Case {
        const char* call;
        const char* line;
    };
    // The messages print enums in decimal: 0x8DF6, one above HIGH_INT, appears as 36342 and 0x0DE1
    // as 3553. These failures return undefined rather than null and, as the last check shows,
    // record no GL error.
    const Case failures[] = {
        {"gl.getShaderPrecisionFormat(0x8B30)",
         "Wrong argument count passed to gl.getShaderPrecisionFormat, expected: 2, get: 1\n"},
        {"gl.getShaderPrecisionFormat(0x8B31, 0x8DF6)", "Unsupported precisiontype: 36342\n"},
        {"gl.getShaderPrecisionFormat(0x0DE1, 0x8DF0)", "Unsupported shadertype: 3553\n"},
        {"gl.getShaderPrecisionFormat('x', 0x8DF0)", "Convert shadertype failed!\n"},
    };
    for (const Case& c : failures) {
        std::string err = stderrOf(std::string("var r = ") + c.call + ";");
        EXPECT_NE(err.find(c.line), std::string::npos) << c.call << ": " << err;
        EXPECT_TRUE(truth("r === undefined")) << c.call;
    }
    EXPECT_EQ(scriptError(), 0);
}

TEST_F(WebGLQueries2Test, TextureFramebufferBufferAndRenderbufferParameters) {
    eval("var target = makeTarget(8, 4);"
         "gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);");
    // NEAREST was set by makeTarget, since GL's default minifying filter is a mipmapped one. The
    // target's texture and framebuffer must still be bound for the queries here.
    EXPECT_EQ(number("gl.getTexParameter(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER)"), GL_NEAREST);
    EXPECT_EQ(number("gl.getTexParameter(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S)"), GL_CLAMP_TO_EDGE);
    EXPECT_TRUE(truth("gl.getTexParameter(GL.TEXTURE_2D, 0x813D) === undefined")); // TEXTURE_MAX_LEVEL
    EXPECT_EQ(scriptError(), GL_INVALID_ENUM);
    EXPECT_NE(stderrOf("gl.getTexParameter(GL.TEXTURE_2D);").find("JSB_glGetTexParameterfv: Invalid number of arguments"),
              std::string::npos);

    const char* attachment = "gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, ";
    // 0x8CD1 asks for the attached object, and the answer has to be the script's own texture
    // object, not its number or a new wrapper. 0x8CD0 is the object's type and 0x8CD2 the mipmap
    // level.
    EXPECT_TRUE(truth(std::string(attachment) + "0x8CD1) === target.texture"));
    EXPECT_EQ(number(std::string(attachment) + "0x8CD0)"), GL_TEXTURE);
    EXPECT_EQ(number(std::string(attachment) + "0x8CD2)"), 0);
    EXPECT_TRUE(truth("gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, 0x8D00, 0x8CD1) === null")); // no depth
    EXPECT_TRUE(truth(std::string(attachment) + "0x8CD4) === undefined"));
    EXPECT_EQ(scriptError(), GL_INVALID_ENUM);

    eval("var rb = gl.createRenderbuffer(); gl.bindRenderbuffer(0x8D41, rb);"
         "gl.renderbufferStorage(0x8D41, 0x81A5, 8, 4);" // DEPTH_COMPONENT16
         "gl.framebufferRenderbuffer(GL.FRAMEBUFFER, 0x8D00, 0x8D41, rb);");
    // The same question gave null before the renderbuffer was attached, so this shows that the
    // answer follows the current attachment and works for renderbuffers as well as textures.
    EXPECT_TRUE(truth("gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, 0x8D00, 0x8CD1) === rb"));
    EXPECT_EQ(number("gl.getRenderbufferParameter(0x8D41, 0x8D42)"), 8); // WIDTH
    EXPECT_EQ(number("gl.getRenderbufferParameter(0x8D41, 0x8D43)"), 4); // HEIGHT
    // Unknown names give null for renderbuffers and buffers, but undefined for textures and
    // framebuffer attachments above; the error code is INVALID_ENUM in all four.
    EXPECT_TRUE(truth("gl.getRenderbufferParameter(0x8D41, 0x1234) === null"));
    EXPECT_EQ(scriptError(), GL_INVALID_ENUM); // GL's own

    eval("var buf = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, buf);"
         "gl.bufferData(GL.ARRAY_BUFFER, new Float32Array(4), GL.DYNAMIC_DRAW);");
    // The size is in bytes: four floats of 4 bytes each.
    EXPECT_EQ(number("gl.getBufferParameter(GL.ARRAY_BUFFER, 0x8764)"), 16); // BUFFER_SIZE
    EXPECT_EQ(number("gl.getBufferParameter(GL.ARRAY_BUFFER, 0x8765)"), GL_DYNAMIC_DRAW);
    EXPECT_TRUE(truth("gl.getBufferParameter(GL.ARRAY_BUFFER, 0x1234) === null"));
    EXPECT_EQ(scriptError(), GL_INVALID_ENUM);
    EXPECT_EQ(scriptError(), 0);
}

} // namespace
