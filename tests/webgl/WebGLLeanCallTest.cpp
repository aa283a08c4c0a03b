// The hottest `__gl` functions (bindTexture, uniform1f..4f, uniform1i..4i)
// make plain calls without the wrappers' frame; every other call takes the
// frame. Both kinds of call, side by side, give the same bindings, values,
// failure lines and error codes. Each case runs three times, since the
// frame remembers the WebGL objects it has seen and the lean path takes
// only remembered ones.

#include "WebGLTestHarnessPrelude.h"

#include <GLES2/gl2.h>

#include <string>

namespace {

using WebGLLeanCallTest = WebGLScriptTest;

// An empty line demands an empty standard error. Any other text is looked for as a substring,
// together with the "Failed to invoke" line. The error code is checked apart from it, since a
// refusal can print a line and still leave the code at 0, as the '3553' row does.
struct BindCase {
    const char* call;
    const char* bound; // script expression of what TEXTURE_BINDING_2D holds afterwards
    const char* line;  // expected in standard error ("" for nothing at all)
    int error;
};

TEST_F(WebGLLeanCallTest, BindTexturePlainAndOtherCalls) {
    // bind is taken off the context so that rows can call it with another this. gone is deleted
    // before the first row, so it is an object without a live texture.
    eval("var tex = gl.createTexture(), other = gl.createTexture(), buf = gl.createBuffer();"
         "var gone = gl.createTexture(); gl.deleteTexture(gone); var bind = gl.bindTexture;");
    // A bound of "other" means the call left the 2D binding as the loop had set it. 3553.5 - 0.5
    // comes out as exactly 3553, the value of TEXTURE_2D, and binds. true is taken as a number but
    // is no valid target, so it ends in INVALID_ENUM, while the string '3553' is refused as an
    // argument.
    const BindCase cases[] = {
        {"gl.bindTexture(GL.TEXTURE_2D, tex)", "tex", "", 0},
        {"gl.bindTexture(GL.TEXTURE_2D, null)", "null", "", 0},
        {"gl.bindTexture(GL.TEXTURE_2D, undefined)", "null", "", 0},
        {"gl.bindTexture(GL.TEXTURE_2D, gone)", "null", "", 0},
        {"gl.bindTexture(3553.5 - 0.5, tex)", "tex", "", 0}, // a double target
        {"gl.bindTexture(0x8513, null)", "other", "", 0},
        {"bind.call({}, GL.TEXTURE_2D, tex)", "tex", "", 0},
        {"bind.call(WebGLRenderingContext.prototype, GL.TEXTURE_2D, tex)", "other", "", 0},
        {"gl.bindTexture(0x1234, tex)", "other", "Function: JSB_glBindTexture\n", GL_INVALID_ENUM},
        {"gl.bindTexture(-3553, tex)", "other", "Function: JSB_glBindTexture\n", GL_INVALID_ENUM},
        {"gl.bindTexture(true, tex)", "other", "Function: JSB_glBindTexture\n", GL_INVALID_ENUM},
        {"gl.bindTexture('3553', tex)", "other", "Error processing arguments", 0},
        {"gl.bindTexture(GL.TEXTURE_2D, buf)", "other", "Error processing arguments", GL_INVALID_OPERATION},
        {"gl.bindTexture(GL.TEXTURE_2D, {})", "other", "Error processing arguments", 0},
        {"gl.bindTexture(GL.TEXTURE_2D)", "other", "Invalid number of arguments", 0},
        {"gl.bindTexture(GL.TEXTURE_2D, tex, 0)", "other", "Invalid number of arguments", 0},
    };
    for (const BindCase& c : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(c.call) + ", round " + std::to_string(round));
            // Starting from other, which no row binds, makes a call that did nothing differ from
            // one that bound tex or null.
            eval("gl.bindTexture(GL.TEXTURE_2D, other);");
            std::string err = stderrOf(std::string("var r = ") + c.call + ";");
            if (*c.line) {
                EXPECT_NE(err.find(c.line), std::string::npos) << err;
                EXPECT_NE(err.find("Failed to invoke JSB_glBindTexture"), std::string::npos) << err;
            } else {
                EXPECT_EQ(err, "");
            }
            EXPECT_TRUE(truth("r === undefined"));
            EXPECT_EQ(scriptError(), c.error);
            // The strict comparison needs the script's own object back from getParameter; another
            // wrapper with the same GL name would fail.
            EXPECT_TRUE(truth(std::string("gl.getParameter(0x8069) === ") + c.bound));
        }
    }
}

struct UniformCase {
    const char* call;
    // The text starts with the script variable that holds the location, then a colon:
    // "iv:1,-2,1,0" reads the uniform at iv.
    const char* value; // the uniform afterwards, as "x,y,z,w"
    const char* line;
    int error;
};

TEST_F(WebGLLeanCallTest, UniformScalarsPlainAndOtherCalls) {
    // The fragment shader adds both uniforms into its output, so the linker keeps both active and
    // each has a location to look up.
    eval("var p = makeProgram('attribute vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }',"
         "  'precision mediump float; uniform vec4 v; uniform ivec4 iv;"
         "   void main() { gl_FragColor = v + vec4(iv); }', ['pos']);"
         "gl.useProgram(p); var v = gl.getUniformLocation(p, 'v'), iv = gl.getUniformLocation(p, 'iv');"
         "var set4f = gl.uniform4f;"
         "function value(loc) { return Array.from(gl.getUniform(p, loc)).join(); }");
    // Rows with 9,9,9,9 expect the uniform untouched. In the float rows 1e40 overflows to
    // Infinity, 2147483647 rounds to the nearest float, 2147483648, and -0 prints as 0 through
    // join. The integer rows truncate towards zero, 1.9 to 1 and -2.9 to -2, and take true as 1,
    // which uniform4f refuses.
    const UniformCase cases[] = {
        {"gl.uniform4f(v, 1, 0.5, -2, 3)", "v:1,0.5,-2,3", "", 0},
        {"gl.uniform4f(v, 1e40, -0, 0.25, 2147483647)", "v:Infinity,0,0.25,2147483648", "", 0},
        {"gl.uniform1f(v, 2)", "v:9,9,9,9", "", GL_INVALID_OPERATION}, // GL's own: size mismatch
        {"gl.uniform4i(iv, 1, -2, 3, 2147483647)", "iv:1,-2,3,2147483647", "", 0},
        {"gl.uniform4i(iv, 1.9, -2.9, true, false)", "iv:1,-2,1,0", "", 0},
        {"gl.uniform4f(v + 0.5, 1, 2, 3, 4)", "v:1,2,3,4", "", 0}, // a double location, truncated
        {"gl.uniform4f(-1, 1, 2, 3, 4)", "v:9,9,9,9", "", 0},      // GL ignores location -1
        {"gl.uniform4f(null, 1, 2, 3, 4)", "v:9,9,9,9", "Error processing arguments", 0},
        {"set4f.call({}, v, 5, 6, 7, 8)", "v:5,6,7,8", "", 0},
        {"set4f.call(WebGLRenderingContext.prototype, v, 5, 6, 7, 8)", "v:9,9,9,9", "", 0},
        {"gl.uniform4f(v, 1, 2, 3, NaN)", "v:9,9,9,9", "Error processing arguments", 0},
        {"gl.uniform4f(v, 1, 2, 3, true)", "v:9,9,9,9", "Error processing arguments", 0},
        {"gl.uniform4f(v, 1, 2, 3, '4')", "v:9,9,9,9", "Error processing arguments", 0},
        {"gl.uniform4f(v, 1, 2, 3)", "v:9,9,9,9", "Invalid number of arguments", 0},
        {"gl.uniform4f(v, 1, 2, 3, 4, 5)", "v:9,9,9,9", "Invalid number of arguments", 0},
        {"gl.uniform4i(iv, 1, 2, 3, 'x')", "iv:9,9,9,9", "Error processing arguments", 0},
    };
    for (const UniformCase& c : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(c.call) + ", round " + std::to_string(round));
            // No row passes 9, so a value left over from this line can't be mistaken for one the
            // call wrote.
            eval("gl.uniform4f(v, 9, 9, 9, 9); gl.uniform4i(iv, 9, 9, 9, 9);");
            // An error still pending here would be blamed on the call under test, so the case
            // stops.
            ASSERT_EQ(scriptError(), 0);
            std::string err = stderrOf(std::string("var r = ") + c.call + ";");
            if (*c.line) {
                EXPECT_NE(err.find(c.line), std::string::npos) << err;
                // The name is cut before its last letter to fit both uniform4f and uniform4i, the
                // functions of the rows that expect a failure line.
                EXPECT_NE(err.find("Failed to invoke JSB_glUniform4"), std::string::npos) << err;
            } else {
                EXPECT_EQ(err, "");
            }
            EXPECT_TRUE(truth("r === undefined"));
            EXPECT_EQ(scriptError(), c.error);
            const std::string expected = c.value;
            // For "iv:1,-2,1,0" the colon is at 2: the script evaluates value(iv) and the result
            // must be "1,-2,1,0".
            const size_t colon = expected.find(':');
            EXPECT_EQ(text("value(" + expected.substr(0, colon) + ")"), expected.substr(colon + 1));
        }
    }
}

} // namespace
