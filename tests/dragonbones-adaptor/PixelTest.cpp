// "hero" built by the factory, rendered by one manager update and drawn
// from the shared GL buffers by the middleware's native twin of the script
// renderer into a 128 x 128 RGBA8 target: inside each region the region's
// flat colour shows where the float64 oracle puts it (child armature,
// rotated region, meshes), and the add, multiply and screen slots mix with
// what lies below as GL blending says.

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "engine/dragonbones-adaptor/CCFactory.h"
#include "tests/dragonbones-runtime/Fixtures.h"
#include "tests/middleware/MiddlewareFixture.h"
#include "tests/support/MiddlewareRendererTwin.h"

namespace {

using namespace dragonBones;
using engine::middleware::MiddlewareManager;
using engine::middleware::Vertex;

constexpr int kTarget = 128;
const std::array<float, 3> kBackground{64, 128, 192};

// hero_tex.json's regions, each in a flat colour of its own.
struct Region {
    const char* name;
    int x, y, w, h;
    std::array<uint8_t, 4> rgba;
};
const Region kRegions[] = {
    {"torso", 0, 0, 32, 48, {200, 40, 40, 255}},  {"cape", 32, 0, 32, 32, {40, 200, 40, 255}},
    {"arm", 64, 0, 32, 16, {40, 40, 200, 255}},   {"glow", 0, 48, 16, 16, {220, 220, 40, 255}},
    {"shade", 16, 48, 16, 16, {128, 64, 255, 255}}, {"flash", 32, 48, 16, 16, {250, 100, 30, 255}},
    {"sword", 48, 48, 8, 40, {40, 200, 200, 255}},
};

std::array<float, 3> colourOf(const char* name) {
    for (const Region& r : kRegions)
        if (std::string(name) == r.name) return {float(r.rgba[0]), float(r.rgba[1]), float(r.rgba[2])};
    return {0, 0, 0};
}

// Armature space (y up) to clip space: the scene spans x -48..20, y -8..54.
float clipX(float x) { return (x + 14) / 36; }
float clipY(float y) { return (y - 25) / 36; }

class DragonBonesPixelTest : public mwtest::MiddlewareTest {
protected:
    void TearDown() override {
        CCFactory::destroyFactory();
        BaseObject::clearPool(0);
        mwtest::MiddlewareTest::TearDown();
    }
};

TEST_F(DragonBonesPixelTest, RegionsShowTheirColoursWhereTheOraclePutsThem) {
    std::vector<uint8_t> image(128 * 128 * 4, 0);
    for (const Region& r : kRegions)
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                std::memcpy(&image[size_t(y * 128 + x) * 4], r.rgba.data(), 4);
    GLuint glTexture = 0;
    glGenTextures(1, &glTexture);
    glBindTexture(GL_TEXTURE_2D, glTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 128, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    auto* texture = new engine::middleware::Texture2D();
    texture->setRealTextureIndex(9);
    texture->setPixelsWide(128);
    texture->setPixelsHigh(128);
    CCFactory* factory = CCFactory::getFactory();
    std::string hero = readFixture("hero.json"), atlas = readFixture("hero_tex.json");
    ASSERT_NE(factory->parseDragonBonesData(hero.data(), hero.size()), nullptr);
    ASSERT_NE(factory->BaseFactory::parseTextureAtlasData(atlas.data(), atlas.size(), texture, "hero_tex"), nullptr);
    CCArmatureDisplay* display = factory->buildArmatureDisplay("hero");
    ASSERT_NE(display, nullptr);
    display->getArmature()->getSlot("flash")->setDisplayIndex(0);  // the screen slot
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(0);

    // The twin draws positions as clip coordinates: map the frame's
    // vertices into the target, as a script's view matrix would.
    std::vector<Vertex> vertices(manager->getVB().length() / sizeof(Vertex));
    std::memcpy(vertices.data(), manager->getVB().getBuffer(), vertices.size() * sizeof(Vertex));
    for (Vertex& v : vertices) {
        v.x = clipX(v.x);
        v.y = clipY(v.y);
    }
    glBindBuffer(GL_ARRAY_BUFFER, manager->getGLVBID());
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    GLuint target = 0, framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTarget, kTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kTarget, kTarget);
    glClearColor(kBackground[0] / 255, kBackground[1] / 255, kBackground[2] / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    {
        testsupport::MiddlewareRendererTwin twin;
        twin.setTexture(9, glTexture);
        EXPECT_EQ(twin.draw(display->getMaterialData()->getBuffer(), manager->getGLVBID(), manager->getGLIBID()),
                  5u);
    }
    std::vector<uint8_t> pixels(size_t(kTarget * kTarget * 4));
    glReadPixels(0, 0, kTarget, kTarget, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer());
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glDeleteTextures(1, &glTexture);
    glStateCacheReset();

    auto at = [&](float x, float y) {
        int px = int((clipX(x) + 1) * kTarget / 2), py = int((clipY(y) + 1) * kTarget / 2);
        const uint8_t* p = &pixels[size_t(py * kTarget + px) * 4];
        return std::array<float, 3>{float(p[0]), float(p[1]), float(p[2])};
    };
    auto expectNear = [](std::array<float, 3> got, std::array<float, 3> want, const char* what) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 1.5) << what << " channel " << c;
    };
    // Points inside each quad or triangle as the oracle lays them out
    // (setup_pose.py), away from later slots: torso x -48..0 y 4..36; cape
    // x -16..16 y 4..36; sleeve (0,20) (16,37.5) (4,52); glow x -8..8 y
    // 46..54; shade x -8..8 y 12..28; sword x -20..20 y 50..54; flash x
    // -8..8 y -8..8.
    expectNear(at(-32, 20), colourOf("torso"), "torso");
    expectNear(at(12, 8), colourOf("cape"), "cape");
    expectNear(at(7, 36), colourOf("arm"), "sleeve (rotated region, weighted mesh)");
    expectNear(at(15, 52), colourOf("sword"), "sword (child armature)");
    expectNear(at(-30, 0), kBackground, "outside");
    // Add, slot alpha 0.5 (byte 127): src * a + dst.
    const float a = 127.0f / 255;
    std::array<float, 3> glow = colourOf("glow"), add{}, multiply{}, screen{};
    std::array<float, 3> shade = colourOf("shade"), cape = colourOf("cape"), flash = colourOf("flash");
    for (size_t c = 0; c < 3; ++c) {
        add[c] = std::fmin(glow[c] * a + kBackground[c], 255);
        multiply[c] = shade[c] * cape[c] / 255;  // (DST_COLOR, ONE_MINUS_SRC_ALPHA), opaque source
        screen[c] = flash[c] + kBackground[c] * (1 - flash[c] / 255);  // (ONE, ONE_MINUS_SRC_COLOR)
    }
    expectNear(at(-6, 48), add, "glow (add)");
    expectNear(at(0, 20), multiply, "shade (multiply over the cape)");
    expectNear(at(0, -4), screen, "flash (screen)");
    texture->release();
}

}  // namespace
