// The shared script renderer (tests/bundles/common/middleware-renderer.js)
// and its native twin draw a node's quads onto the expected pixels.

#include "MiddlewareFixture.h"
#include "tests/support/MiddlewareRendererTwin.h"
#include "tests/webgl/WebGLTestHarnessPrelude.h"

#include <fstream>
#include <sstream>

namespace {

using namespace mwtest;

// Renders one node's two quads into a 32 by 32 target, first with the script renderer and then
// with its native twin, and compares the pixels. update() fills the node's record and uploads the
// shared buffers; a renderer then reads the record and draws its segments from those buffers, so
// update() must come before any draw. The helper scripts are read from the source tree as text; a
// path that cannot be opened yields an empty string here, not an error.
std::string source(const std::string& path) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RendererTest : public MiddlewareTest {
protected:
    void SetUp() override {
        MiddlewareTest::SetUp();
        // The order matters: the setup script below already uses makeTarget and
        // MiddlewareRenderer, so these sources have to be evaluated first.
        eval(kWebGLPrelude);
        eval(source("tests/webgl/scenes/lib/batch-decoder.js"));
        eval(source("tests/webgl/scenes/lib/batch-encoder.js"));
        eval(source("tests/bundles/common/middleware-renderer.js"));
        // A red and a green 1x1 texture under the scripts' indices 1 and 2,
        // and an RGBA8 target cleared to black.
        eval(R"(
            function solid(rgba) {
                var t = gl.createTexture();
                gl.bindTexture(GL.TEXTURE_2D, t);
                gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1, 1, 0, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(rgba), 0);
                gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
                gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
                return t;
            }
            var red = solid([255, 0, 0, 255]), green = solid([0, 255, 0, 255]);
            var target = makeTarget(32, 32);
            var renderer = new MiddlewareRenderer(gl);
            renderer.setTexture(1, red);
            renderer.setTexture(2, green);
            function clearTarget() { gl.clearColor(0, 0, 0, 1); gl.clear(GL.COLOR_BUFFER_BIT); }
            true;
        )");
        // Positions are in clip space. The first quad spans -1 to 0 on both axes, pixels 0 to 15
        // of 32, and the second 0 to 1, pixels 16 to 31. They touch only at the centre, so the
        // other two corners keep the clear colour.
        node = std::make_unique<QuadNode>(MiddlewareManager::getInstance());
        // Left half red, right half green, each a quad of its own segment.
        node->quads = {Quad{1, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, -1, -1, 1}, Quad{2, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, 0, 0, 1}};
        MiddlewareManager::getInstance()->addTimer(node.get());
    }

    std::array<uint8_t, 4> at(int x, int y) { return pixel(x, y); }

    std::unique_ptr<QuadNode> node;
};

using Pixel = std::array<uint8_t, 4>;
const Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

TEST_F(RendererTest, ScriptRendererDrawsEachSegment) {
    MiddlewareManager::getInstance()->update(0);
    ASSERT_EQ(node->word(0), 2u);
    engine->getGlobalObject()->setProperty("record", se::Value(node->material->getTypedArray()));
    // draw returns the number of segments it drew, one for each texture.
    EXPECT_EQ(number("clearTarget(); renderer.draw(record)"), 2);
    EXPECT_EQ(scriptError(), GL_NO_ERROR);
    EXPECT_EQ(at(8, 8), kRed) << "bottom-left quad";
    EXPECT_EQ(at(24, 24), kGreen) << "top-right quad";
    EXPECT_EQ(at(8, 24), kBlack);
    EXPECT_EQ(at(24, 8), kBlack);
}

TEST_F(RendererTest, NativeTwinDrawsTheSamePixels) {
    MiddlewareManager::getInstance()->update(0);
    engine->getGlobalObject()->setProperty("record", se::Value(node->material->getTypedArray()));
    eval("clearTarget(); renderer.draw(record); true");
    // The twin draws into the same target, so the script's pixels are copied out first, row by
    // row: pixel x, y is at y * 32 + x.
    std::vector<Pixel> script;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) script.push_back(at(x, y));

    testsupport::MiddlewareRendererTwin twin;
    GLuint red = 0, green = 0;
    // Each entry joins a texture index used in the record with its colour and the variable that
    // receives the GL name.
    for (auto [index, colour, name] : {std::tuple{1u, kRed, &red}, {2u, kGreen, &green}}) {
        glGenTextures(1, name);
        glBindTexture(GL_TEXTURE_2D, *name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        twin.setTexture(index, *name);
    }
    // Without this clear the script's picture would remain, and a twin that drew nothing would
    // still match.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    EXPECT_EQ(twin.draw(node->material->getBuffer(), manager->getGLVBID(), manager->getGLIBID()), 2u);
    size_t differ = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) differ += at(x, y) != script[size_t(y * 32 + x)];
    EXPECT_EQ(differ, 0u);
    glDeleteTextures(1, &red);
    glDeleteTextures(1, &green);
    // The textures were bound and deleted with direct GL calls, which the state cache did not see,
    // so its stored state is dropped.
    glStateCacheReset();
}

} // namespace
