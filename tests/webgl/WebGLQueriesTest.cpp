// Shader and program queries, info logs and getParameter, against Mesa.

#include "WebGLTestFixture.h"

#include <string>

namespace {

using WebGLQueriesTest = WebGLTest;

// Leaves compile, vs, fs and prog as globals for the tests that evaluate it. Both attributes feed
// the output, so both stay active, which the attribute count below relies on.
const char* const kProgramScript = R"(
    function compile(type, source) {
        var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s;
    }
    var vs = compile(0x8B31, 'attribute vec2 a_pos; attribute vec4 a_color; varying vec4 v_color;' +
                             'void main() { v_color = a_color; gl_Position = vec4(a_pos, 0.0, 1.0); }');
    var fs = compile(0x8B30, 'precision mediump float; varying vec4 v_color;' +
                             'void main() { gl_FragColor = v_color; }');
    var prog = gl.createProgram();
    gl.attachShader(prog, vs); gl.attachShader(prog, fs); gl.linkProgram(prog);
)";

// The status queries are compared with === because GL answers them as integers, and a 1 or 0
// passed through unchanged would not equal true or false.
TEST_F(WebGLQueriesTest, ShaderAndProgramParameters) {
    eval(kProgramScript);
    EXPECT_TRUE(truth("gl.getShaderParameter(vs, 0x8B81) === true"));  // COMPILE_STATUS
    EXPECT_TRUE(truth("gl.getShaderParameter(vs, 0x8B80) === false")); // DELETE_STATUS
    EXPECT_EQ(number("gl.getShaderParameter(fs, 0x8B4F)"), double(GL_FRAGMENT_SHADER)); // SHADER_TYPE
    EXPECT_TRUE(truth("gl.getProgramParameter(prog, 0x8B82) === true"));                 // LINK_STATUS
    EXPECT_EQ(number("gl.getProgramParameter(prog, 0x8B85)"), 2);                        // ATTACHED_SHADERS
    EXPECT_EQ(number("gl.getProgramParameter(prog, 0x8B89)"), 2);                        // ACTIVE_ATTRIBUTES
    EXPECT_TRUE(truth("gl.getProgramParameter(prog, 0x8B84) === null")); // INFO_LOG_LENGTH is not asked
    // The source comes back exactly as given. The script joins its two string parts without a
    // space or newline, hence "v_color;void".
    EXPECT_EQ(text("gl.getShaderSource(fs)"),
              "precision mediump float; varying vec4 v_color;void main() { gl_FragColor = v_color; }");

    std::string err = stderrOf("var r = gl.getShaderParameter(null, 0x8B81);");
    EXPECT_NE(err.find("Error processing arguments"), std::string::npos) << err;
    EXPECT_TRUE(truth("r === null"));
}

// The failing shader calls a function that does not exist, and linking with it fails in turn. The
// wording of the logs is the driver's own, so the tests ask merely that they are not empty.
TEST_F(WebGLQueriesTest, LogsOfAFailedCompileAndLink) {
    eval(kProgramScript);
    eval("var bad = compile(0x8B30, 'void main() { undefined_call(); }');");
    EXPECT_TRUE(truth("gl.getShaderParameter(bad, 0x8B81) === false"));
    EXPECT_FALSE(text("gl.getShaderInfoLog(bad)").empty());
    eval("var badProgram = gl.createProgram(); gl.attachShader(badProgram, vs); gl.attachShader(badProgram, bad);"
         "gl.linkProgram(badProgram);");
    EXPECT_TRUE(truth("gl.getProgramParameter(badProgram, 0x8B82) === false"));
    EXPECT_FALSE(text("gl.getProgramInfoLog(badProgram)").empty());
    // A successful link may leave an empty log, so just the type is checked. A null shader also
    // gives an empty string instead of null.
    EXPECT_TRUE(truth("typeof gl.getProgramInfoLog(prog) === 'string'"));
    EXPECT_TRUE(truth("gl.getShaderInfoLog(null) === ''"));
}

// The info log and source queries run while an error is pending; afterwards that error must still
// be readable, once, and no other may have joined it.
TEST_F(WebGLQueriesTest, LogsLeaveAPendingGLErrorInPlace) {
    eval(kProgramScript);
    eval("gl.cullFace(0);"); // GL records INVALID_ENUM
    EXPECT_TRUE(truth("typeof gl.getShaderInfoLog(vs) === 'string'"));
    EXPECT_TRUE(truth("typeof gl.getProgramInfoLog(prog) === 'string'"));
    EXPECT_EQ(text("gl.getShaderSource(vs)").substr(0, 9), "attribute");
    EXPECT_EQ(scriptError(), GL_INVALID_ENUM);
    EXPECT_EQ(scriptError(), 0);
}

// Each state is set first and then read back, to pin the JavaScript type that goes with each kind
// of parameter: typed arrays, booleans, plain arrays, numbers, strings and the script's own
// objects.
TEST_F(WebGLQueriesTest, GetParameterKinds) {
    eval(kProgramScript);
    eval("gl.viewport(1, 2, 30, 29); gl.enable(0x0BE2); gl.clearColor(0.25, 0.5, 0.75, 1);"
         "gl.useProgram(prog); gl.colorMask(true, false, true, false);");
    EXPECT_EQ(text("var v = gl.getParameter(0x0BA2); (v instanceof Int32Array) + ':' + Array.from(v).join(',')"),
              "true:1,2,30,29");
    EXPECT_TRUE(truth("gl.getParameter(0x0BE2) === true"));
    EXPECT_TRUE(truth("gl.getParameter(0x0B71) === false"));
    // 0.25, 0.5 and 0.75 are exact in binary floating point, so the text compares equal; a value
    // such as 0.1 would come back with rounding digits.
    EXPECT_EQ(text("Array.from(gl.getParameter(0x0C22)).join(',')"), "0.25,0.5,0.75,1");
    EXPECT_EQ(text("JSON.stringify(gl.getParameter(0x0C23))"), "[true,false,true,false]");
    EXPECT_GE(number("gl.getParameter(0x0D33)"), 64);
    eval("gl.stencilMask(0xFFFFFFFF);");
    // Read as a signed integer, a mask of all ones would be -1 and fail this check. The bound is
    // 255 so that a driver keeping just 8 stencil bits passes too.
    EXPECT_GE(number("gl.getParameter(0x0B98)"), 255); // STENCIL_WRITEMASK, unsigned
    EXPECT_TRUE(truth("typeof gl.getParameter(0x1F02) === 'string'"));
    EXPECT_TRUE(truth("gl.getParameter(0x8B8D) === prog")); // the identical object
    eval("gl.useProgram(null);");
    // With no program in use, GL's name 0 has to become null, not a number or the object returned
    // before. The framebuffer binding below follows the same rule.
    EXPECT_TRUE(truth("gl.getParameter(0x8B8D) === null"));
    eval("var fb = gl.createFramebuffer(); gl.bindFramebuffer(0x8D40, fb);");
    EXPECT_TRUE(truth("gl.getParameter(0x8CA6) === fb"));
    eval("gl.bindFramebuffer(0x8D40, null);");
    EXPECT_TRUE(truth("gl.getParameter(0x8CA6) === null"));
    EXPECT_TRUE(truth("gl.getParameter(0x9243) === false"));
    EXPECT_TRUE(truth("gl.getParameter(0x86A3).length === 0"));

    ::testing::internal::CaptureStdout();
    // An unknown name is reported on stdout, unlike the refused calls, whose lines stderrOf
    // collects, so it needs its own capture. The name is printed in hex without padding, 0x0D52 as
    // 0xd52.
    EXPECT_TRUE(truth("gl.getParameter(0x0D52) === null"));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("glGetIntegerv: pname: 0xd52\n"), std::string::npos) << out;

    std::string err = stderrOf("var r = gl.getParameter();");
    EXPECT_NE(err.find("Wrong argument count passed to gl.getParameter, expected: 1, get: 0\n"), std::string::npos)
        << err;
    // A missing argument gives undefined, while a name that is not supported gives null.
    EXPECT_TRUE(truth("r === undefined"));
}

} // namespace
