// The pipeline-state, framebuffer and is* wrappers: the WebGL checks and the
// emulated error, failure lines, and a scene read back through GL.

#include "WebGLTestFixture.h"

#include <GLES2/gl2ext.h>

#include <string>

namespace {

using WebGLStateTest = WebGLTest;

// One row of the table: script is a single statement without its semicolon, which the loop adds,
// and an error of 0 means the call must be accepted.
struct ValidationCase {
    const char* script;
    int error; // what getError reports next
};

// Codes as WebGL reports them (Chromium agrees on each row).
TEST_F(WebGLStateTest, ValidationTable) {
    // The objects are made and bound first so that the rows fail, or pass, on the argument under
    // test. The accepted framebufferTexture2D row, for one, needs a script framebuffer bound and a
    // real texture.
    eval("var fb = gl.createFramebuffer(); var tex = gl.createTexture(); var rb = gl.createRenderbuffer();"
         "gl.bindFramebuffer(0x8D40, fb); gl.bindTexture(0x0DE1, tex);");
    // The rows run in order in one engine and one GL context, so state set by an accepted row
    // stays in force for those after it.
    const ValidationCase cases[] = {
        {"gl.enable(0x0DE1)", GL_INVALID_ENUM},
        {"gl.enable(undefined)", GL_INVALID_ENUM},
        {"gl.enable(0x0BE2)", 0},
        {"gl.blendFunc(0x8003, 0x8002)", GL_INVALID_OPERATION},   // CONSTANT_ALPHA, ONE_MINUS_CONSTANT_COLOR
        {"gl.blendFunc(0x8001, 0x8004)", GL_INVALID_OPERATION},   // CONSTANT_COLOR, ONE_MINUS_CONSTANT_ALPHA
        {"gl.blendFunc(0x8001, 0x8002)", 0},
        {"gl.blendFuncSeparate(1, 1, 0x8001, 0x8003)", 0},        // the rule looks at RGB only
        {"gl.blendFuncSeparate(0x8004, 0x8002, 1, 1)", GL_INVALID_OPERATION},
        {"gl.blendEquation(0x8007)", GL_INVALID_ENUM},             // MIN is not WebGL 1
        {"gl.blendEquationSeparate(0x8006, 0)", GL_INVALID_ENUM},
        {"gl.depthRange(1, 0)", GL_INVALID_OPERATION},
        {"gl.depthRange(0.5, 0.5)", 0},
        {"gl.bindTexture(0x1234, tex)", GL_INVALID_ENUM},
        {"gl.bindBuffer(0x88EB, gl.createBuffer())", GL_INVALID_ENUM}, // PIXEL_PACK_BUFFER is not WebGL 1
        {"gl.bindFramebuffer(0x8D41, fb)", GL_INVALID_ENUM},       // RENDERBUFFER
        {"gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, tex, 1)", GL_INVALID_VALUE},
        {"gl.framebufferTexture2D(0x8D40, 0x821A, 0x0DE1, tex, 0)", GL_INVALID_ENUM},
        {"gl.framebufferTexture2D(0x8D41, 0x8CE0, 0x0DE1, tex, 0)", GL_INVALID_ENUM},
        {"gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, tex, 0)", 0},
        {"gl.framebufferRenderbuffer(0x8D40, 0x1234, 0x8D41, rb)", GL_INVALID_ENUM},
        {"gl.createShader(0x8B32)", GL_INVALID_ENUM},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.script);
        // Empties GL's own error flags, of which several can be set at once, so that what is read
        // next belongs to this row.
        while (glGetError() != GL_NO_ERROR) {
        }
        eval(std::string(c.script) + ";");
        EXPECT_EQ(scriptError(), c.error);
        // The second read must find nothing. Had a refused call still gone to GL and failed there,
        // GL's own error would be waiting behind the emulated one and show up here.
        EXPECT_EQ(scriptError(), 0);
    }
}

TEST_F(WebGLStateTest, GetErrorReportsTheEmulatedCodeFirst) {
    // Two failing checks: only the last code is kept.
    eval("gl.enable(0x0DE1); gl.depthRange(1, 0);");
    // enable left INVALID_ENUM and depthRange then replaced it with INVALID_OPERATION, so the
    // first code is gone and the next read gives 0.
    EXPECT_EQ(scriptError(), GL_INVALID_OPERATION);
    EXPECT_EQ(scriptError(), 0);
    // GL's own error waits behind a pending emulated one.
    eval("gl.cullFace(0); gl.enable(0x0DE1);");
    // cullFace failed first but is reported second: the emulated code takes precedence, whatever
    // the order of the calls.
    EXPECT_EQ(scriptError(), GL_INVALID_ENUM); // emulated
    // Reading the emulated code also cleared it, which is what lets the next getError reach GL.
    EXPECT_EQ(webglGetEmulatedError(), 0u);
    EXPECT_EQ(scriptError(), GL_INVALID_ENUM); // GL's, from cullFace(0)
    EXPECT_EQ(scriptError(), 0);
}

TEST_F(WebGLStateTest, FailureLinesAndEarlyResults) {
    // A boolean is not accepted as a colour component, although clear takes one as its mask
    // further down. The script sees undefined and no exception.
    std::string err = stderrOf("var r = gl.clearColor(0, 0, 0, true);");
    EXPECT_NE(err.find("jsb: ERROR: File "), std::string::npos) << err;
    EXPECT_NE(err.find(", Function: JSB_glClearColor\nError processing arguments[ERROR] Failed to invoke "
                       "JSB_glClearColor, location: "),
              std::string::npos)
        << err;
    EXPECT_TRUE(truth("r === undefined"));

    // A missing argument and a refused enum end differently: the first gives undefined and a line
    // about the argument count, the second gives 0, no such line, and an emulated error.
    err = stderrOf("var r = gl.checkFramebufferStatus();");
    EXPECT_NE(err.find("Function: JSB_glCheckFramebufferStatus\nInvalid number of arguments[ERROR] Failed to invoke"),
              std::string::npos)
        << err;
    EXPECT_TRUE(truth("r === undefined"));

    err = stderrOf("var r = gl.checkFramebufferStatus(0);");
    EXPECT_NE(err.find("Function: JSB_glCheckFramebufferStatus\n[ERROR] Failed to invoke"), std::string::npos) << err;
    EXPECT_TRUE(truth("r === 0"));
    EXPECT_EQ(scriptError(), GL_INVALID_ENUM);
    // The view framebuffer is still bound and complete, so a valid target gets a real status after
    // the refused calls.
    EXPECT_EQ(number("gl.checkFramebufferStatus(0x8D40)"), double(GL_FRAMEBUFFER_COMPLETE));

    // disable takes no check: undefined is a conversion failure, not an error code.
    err = stderrOf("gl.disable(undefined);");
    EXPECT_NE(err.find("Error processing arguments"), std::string::npos) << err;
    // A failed conversion ends the call before a code is recorded, so scripts notice it only
    // through the log.
    EXPECT_EQ(scriptError(), 0);

    // clear(true) converts the boolean to mask 1.
    err = stderrOf("gl.clear(true);");
    EXPECT_EQ(err.find("Error"), std::string::npos) << err;
}

TEST_F(WebGLStateTest, BooleansFollowScriptTruthiness) {
    // The values 256 and 0.5 are the telling ones: cut to eight bits 256 would become 0, and cut
    // to an integer 0.5 would too, yet both are truthy in script and must turn their channel on.
    eval("gl.colorMask(true, 1, 256, 0.5);");
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    // The falsy half: zero, NaN, the empty string and null must each turn a channel off, and none
    // may be rejected as a wrong type.
    eval("gl.colorMask(0, NaN, '', null);");
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0] || mask[1] || mask[2] || mask[3]);
    eval("gl.colorMask(true, true, true, true); gl.depthMask('yes');");
    GLboolean depth = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
    EXPECT_TRUE(depth);
}

TEST_F(WebGLStateTest, NullFramebufferIsTheView) {
    eval("var fb = gl.createFramebuffer(); gl.bindFramebuffer(0x8D40, fb);");
    // The wrapper's _id is the GL name, so script objects can be compared directly with what GL
    // reports.
    EXPECT_EQ(uint32_t(glInteger(GL_FRAMEBUFFER_BINDING)), uint32_t(number("fb._id")));
    eval("gl.bindFramebuffer(0x8D40, null);");
    EXPECT_EQ(uint32_t(glInteger(GL_FRAMEBUFFER_BINDING)), viewFramebuffer());
    // Only a non-zero view name tells the two cases apart: with 0, passing null straight through
    // to GL would look just as right.
    EXPECT_NE(viewFramebuffer(), 0u);
}

TEST_F(WebGLStateTest, DepthStencilAttachmentAndStorage) {
    eval("var fb = gl.createFramebuffer(); var color = gl.createRenderbuffer(); var ds = gl.createRenderbuffer();"
         "gl.bindFramebuffer(0x8D40, fb);"
         "gl.bindRenderbuffer(0x8D41, color); gl.renderbufferStorage(0x8D41, 0x8056, 4, 4);" // RGBA4
         "gl.framebufferRenderbuffer(0x8D40, 0x8CE0, 0x8D41, color);"
         "gl.bindRenderbuffer(0x8D41, ds); gl.renderbufferStorage(0x8D41, 0x84F9, 4, 4);"  // DEPTH_STENCIL
         "gl.framebufferRenderbuffer(0x8D40, 0x821A, 0x8D41, ds);");
    // Core ES 2 has no combined depth-stencil attachment point, so the single script call has to
    // be turned into calls GL knows without leaving an error behind.
    EXPECT_EQ(scriptError(), 0);
    GLint depth = 0, stencil = 0;
    // Asks GL for the object behind each of the two points. Both must name the one renderbuffer,
    // ds.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencil);
    EXPECT_EQ(depth, GLint(number("ds._id")));
    EXPECT_EQ(stencil, depth);
    // Completeness also depends on the sizes: colour and depth-stencil storage are both 4 x 4.
    EXPECT_EQ(number("gl.checkFramebufferStatus(0x8D40)"), double(GL_FRAMEBUFFER_COMPLETE));
}

TEST_F(WebGLStateTest, IsQueriesAnswerOnlyForTheirKind) {
    // The buffer and the texture are bound because GL counts a generated name as an object only
    // after its first bind. Programs and shaders exist from their creation and need no such step.
    eval("var t = gl.createTexture(); var b = gl.createBuffer(); gl.bindBuffer(0x8892, b);"
         "gl.bindTexture(0x0DE1, t); var p = gl.createProgram(); var s = gl.createShader(0x8B31);");
    EXPECT_FALSE(truth("gl.isBuffer(t)"));
    EXPECT_TRUE(truth("gl.isBuffer(b)"));
    EXPECT_TRUE(truth("gl.isTexture(t)"));
    EXPECT_FALSE(truth("gl.isTexture(null)"));
    EXPECT_TRUE(truth("gl.isProgram(p)"));
    EXPECT_TRUE(truth("gl.isShader(s)"));
    EXPECT_TRUE(truth("!gl.isProgram(s) && !gl.isShader(p)"));
    eval("gl.deleteBuffer(b);");
    // The script still holds b, but once deleted it no longer counts as a buffer.
    EXPECT_FALSE(truth("gl.isBuffer(b)"));
    EXPECT_EQ(scriptError(), 0); // a wrong kind is a plain false here
    // A plain object is no WebGL object at all, so it fails conversion, unlike a texture or null,
    // which are answered with false.
    std::string err = stderrOf("gl.isBuffer({});");
    EXPECT_NE(err.find("Error processing arguments"), std::string::npos) << err;
    EXPECT_TRUE(truth("gl.isEnabled(0x0BE2) === false"));
}

TEST_F(WebGLStateTest, ClearAndScissorScene) {
    // The whole view is cleared to red, then a scissored rectangle to blue. The scissor starts at
    // (8, 4) and is 16 x 8, so it covers x from 8 to 23 and y from 4 to 11.
    eval("gl.viewport(0, 0, 32, 32);"
         "gl.clearColor(1, 0, 0, 1); gl.clear(0x4000);"
         "gl.enable(0x0C11); gl.scissor(8, 4, 16, 8);"
         "gl.clearColor(0, 0, 1, 1); gl.clear(0x4000);"
         "gl.disable(0x0C11);");
    EXPECT_EQ(scriptError(), 0);
    EXPECT_EQ(uint32_t(glInteger(GL_FRAMEBUFFER_BINDING)), viewFramebuffer());
    using Px = std::array<uint8_t, 4>;
    EXPECT_EQ(pixel(0, 0), (Px{255, 0, 0, 255}));
    // The samples sit on the edges, where an error of one would show: (8, 4) and (23, 11) are the
    // first and last pixels inside, (24, 11) and (8, 12) are just outside.
    EXPECT_EQ(pixel(8, 4), (Px{0, 0, 255, 255}));
    EXPECT_EQ(pixel(23, 11), (Px{0, 0, 255, 255}));
    EXPECT_EQ(pixel(24, 11), (Px{255, 0, 0, 255}));
    EXPECT_EQ(pixel(8, 12), (Px{255, 0, 0, 255}));
    EXPECT_EQ(pixel(31, 31), (Px{255, 0, 0, 255}));
    // The same through a framebuffer of the script's own.
    eval("var fb = gl.createFramebuffer(); var rb = gl.createRenderbuffer(); gl.bindRenderbuffer(0x8D41, rb);"
         "gl.renderbufferStorage(0x8D41, 0x8058, 4, 4); gl.bindFramebuffer(0x8D40, fb);" // RGBA8
         "gl.framebufferRenderbuffer(0x8D40, 0x8CE0, 0x8D41, rb);"
         "gl.clearColor(0, 1, 0, 1); gl.clear(0x4000);");
    // pixel reads whichever framebuffer is bound, here the script's own 4 x 4 one, so (3, 3) is
    // its far corner.
    EXPECT_EQ(pixel(3, 3), (Px{0, 255, 0, 255}));
    // null is bound before the deletion. GL falls back to framebuffer 0 when a bound one is
    // deleted, and that is not the view here.
    eval("gl.bindFramebuffer(0x8D40, null); gl.deleteFramebuffer(fb); gl.deleteRenderbuffer(rb);");
    // Still red: the green clear reached only the script's framebuffer.
    EXPECT_EQ(pixel(0, 0), (Px{255, 0, 0, 255}));
}

TEST_F(WebGLStateTest, PrototypeThisReturnsSilently) {
    // The prototype has the class's shape but is not an object made by a create function. The
    // argument is one that enable refuses with INVALID_ENUM, so the 0 read below shows that the
    // call ended before its check.
    std::string err = stderrOf("var r = gl.enable.call(WebGLTexture.prototype, 0x0DE1);");
    EXPECT_TRUE(err.empty()) << err;
    EXPECT_TRUE(truth("r === undefined"));
    EXPECT_EQ(scriptError(), 0);
}

} // namespace
