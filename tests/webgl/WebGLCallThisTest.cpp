// Which `this` a `__gl` function runs its body for: `__gl` itself, any other
// object that is not a bound class's prototype, and none at all; a prototype
// returns silently.

#include "WebGLTestFixture.h"

#include <string>

namespace {

using WebGLCallThisTest = WebGLTest;

struct ThisCase {
    const char* call; // binds `tex` to TEXTURE_2D, or is refused
    bool binds;
};

TEST_F(WebGLCallThisTest, BodyRunsForEveryThisButAPrototype) {
    eval("var tex = gl.createTexture(); var other = gl.createTexture(); var bind = gl.bindTexture;");
    const ThisCase cases[] = {
        {"gl.bindTexture(0x0DE1, tex)", true},
        {"bind.call(gl, 0x0DE1, tex)", true},
        {"bind.call({}, 0x0DE1, tex)", true},
        {"bind.call(other, 0x0DE1, tex)", true},     // an instance, not a prototype
        {"bind(0x0DE1, tex)", true},                 // no `this`
        {"bind.call(WebGLTexture.prototype, 0x0DE1, tex)", false},
        {"bind.call(WebGLRenderingContext.prototype, 0x0DE1, tex)", false},
    };
    for (const ThisCase& c : cases) {
        SCOPED_TRACE(c.call);
        eval("gl.bindTexture(0x0DE1, other);");
        std::string err = stderrOf(std::string(c.call) + ";");
        EXPECT_TRUE(err.empty()) << err;
        EXPECT_EQ(truth("gl.getParameter(0x8069) === tex"), c.binds); // TEXTURE_BINDING_2D
        EXPECT_EQ(scriptError(), 0);
    }
}

} // namespace
