// Registration of `__gl`: its functions in their fixed order, the class
// chains, and what a restart renews (default framebuffer, emulated error,
// shader objects).

#include "WebGLTestFixture.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// Every function of `__gl`, in the order scripts enumerate them: the
// committed list, one name a line.
std::vector<std::string> allFunctions() {
    // The list is read from the source tree at run time. If it can't be opened the result is
    // simply empty, which the size assertion in the test then catches.
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/tests/webgl/gl-functions.txt");
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

// Built with the pipeline-state, object and query wrappers.
const std::vector<std::string> kCoreFunctions = {
    "activeTexture", "attachShader", "bindFramebuffer", "blendFunc", "checkFramebufferStatus", "clear",
    "createProgram", "createShader", "createTexture", "deleteTexture", "deleteShader", "enable", "getError",
    "getParameter", "getProgramInfoLog", "getShaderParameter", "isBuffer", "scissor", "shaderSource", "viewport",
};

using WebGLRegistrationTest = WebGLTest;

TEST_F(WebGLRegistrationTest, FunctionsAreInstalledInTheirFixedOrder) {
    std::string keys = text("Object.keys(__gl).join(',')");
    std::vector<std::string> installed;
    // Splits the joined keys at each comma. The bound is <= so that the last name, which has no
    // comma after it, is still taken: for "a,b" the starts are 0 and 2, and the next start, 4, is
    // past the size 3.
    for (size_t start = 0; start <= keys.size();) {
        size_t comma = keys.find(',', start);
        if (comma == std::string::npos) comma = keys.size();
        installed.push_back(keys.substr(start, comma - start));
        start = comma + 1;
    }
    const std::vector<std::string> expected = allFunctions();
    // Checked before the comparison, and fatally, so that an unreadable list can't match an
    // equally empty result.
    ASSERT_EQ(expected.size(), 135u);
    EXPECT_EQ(installed, expected);
    for (const std::string& name : expected) {
        EXPECT_TRUE(truth("typeof __gl['" + name + "'] === 'function'")) << name;
    }
    for (const std::string& name : kCoreFunctions) {
        EXPECT_TRUE(truth("typeof __gl." + name + " === 'function'")) << name;
    }
    EXPECT_TRUE(truth("__gl.getExtension === undefined"));
}

TEST_F(WebGLRegistrationTest, KindClassesDeriveFromWebGLObject) {
    // Two prototype steps lead from an object through its kind's prototype to
    // WebGLObject.prototype, so each kind sits exactly one level below the base. The shader type
    // falls back to its number where gl carries no constants.
    for (const char* create : {"createTexture()", "createBuffer()", "createRenderbuffer()", "createFramebuffer()",
                               "createProgram()", "createShader(gl.VERTEX_SHADER || 0x8B31)"}) {
        EXPECT_TRUE(truth(std::string("(function () { var o = gl.") + create +
                          "; return Object.getPrototypeOf(Object.getPrototypeOf(o)) === WebGLObject.prototype &&"
                          " o instanceof WebGLObject; })()"))
            << create;
    }
    EXPECT_TRUE(truth("gl.createTexture() instanceof WebGLTexture"));
    EXPECT_TRUE(truth("Object.getPrototypeOf(WebGLActiveInfo.prototype) !== WebGLObject.prototype"));
    EXPECT_TRUE(truth("Object.getPrototypeOf(WebGLTexture.prototype) === WebGLObject.prototype"));
    // Only the create functions make objects with a GL object behind them.
    std::string err = stderrOf("gl.deleteTexture(new WebGLTexture());");
    EXPECT_NE(err.find("Error processing arguments"), std::string::npos) << err;
}

TEST_F(WebGLRegistrationTest, RestartTakesTheViewFramebufferWhateverIsBound) {
    // A script framebuffer is bound while the engine restarts.
    eval("var fb = gl.createFramebuffer(); gl.bindFramebuffer(0x8D40, fb);");
    // Without this precondition the test would prove nothing: a restart that merely took the
    // current binding would give the same answer.
    ASSERT_NE(uint32_t(glInteger(GL_FRAMEBUFFER_BINDING)), viewFramebuffer());
    restart();
    EXPECT_EQ(engine::webglDefaultFramebuffer(), viewFramebuffer());
    eval("gl.bindFramebuffer(0x8D40, null);");
    EXPECT_EQ(uint32_t(glInteger(GL_FRAMEBUFFER_BINDING)), viewFramebuffer());
}

TEST_F(WebGLRegistrationTest, WithoutAViewNameTheBindingAtStartIsTheDefault) {
    // SetUp has registered the view's name, so it must be withdrawn before the restart for the
    // current binding to count. The next test's SetUp registers it again.
    engine::webglClearViewFramebuffer();
    restart();
    EXPECT_EQ(engine::webglDefaultFramebuffer(), uint32_t(glInteger(GL_FRAMEBUFFER_BINDING)));
}

TEST_F(WebGLRegistrationTest, RestartClearsAPendingEmulatedError) {
    eval("gl.enable(0x0DE1);");
    ASSERT_EQ(webglGetEmulatedError(), uint32_t(GL_INVALID_ENUM));
    restart();
    EXPECT_EQ(scriptError(), 0);
}

TEST_F(WebGLRegistrationTest, UndeletedShadersAreDestroyedByTheCleanup) {
    // The global variable keeps the wrapper reachable, so the collection and drain that follow
    // must leave the GL shader alone.
    uint32_t name = uint32_t(number("var kept = gl.createShader(0x8B31); kept._id"));
    collect();
    drain();
    // The script keeps the shader alive until the cleanup.
    EXPECT_TRUE(glIsShader(name));
    ::testing::internal::CaptureStdout();
    // Output is captured around the restart alone, because the destroy line is expected from its
    // cleanup or the drain after it.
    restart();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Destroy WebGLShader (" + std::to_string(name) + ") by GC\n"), std::string::npos) << out;
    // The GL context outlives the engine, so the old name can still be queried here.
    EXPECT_FALSE(glIsShader(name));
}

} // namespace
