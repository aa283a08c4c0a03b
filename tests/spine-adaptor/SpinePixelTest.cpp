// A loaded skeleton rendered by one manager update and drawn from the
// shared GL buffers by the middleware's native twin of the script renderer:
// each attachment shows its region's colour where its quad lies, and the
// four blend modes mix with a known background as GL blending says.

#include "SpineAdaptorFixture.h"
#include "tests/support/MiddlewareRendererTwin.h"

#include <cmath>
#include <cstring>

namespace {

using namespace spinetest;
using ::engine::middleware::MiddlewareManager;

// A 16 x 16 page: region "r" (the top-left 8 x 8) in one flat colour, the
// rest in another, so that wrong texture coordinates show.
const char kAtlas[] = "q.png\nsize: 16, 16\nfilter: Nearest, Nearest\nr\n  xy: 0, 0\n  size: 8, 8\n";
const uint8_t kRegion[4] = {200, 40, 90, 255};
const uint8_t kElsewhere[4] = {0, 255, 0, 255};
const float kBackground[3] = {64, 128, 192};

// Four quads of 0.5 x 0.5 clip units, one per blend mode, each in its own
// quarter of the target; slot alpha 0.5.
std::string skeleton() {
    const char* blends[] = {"normal", "additive", "multiply", "screen"};
    const float centres[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    std::string slots, skins;
    for (int i = 0; i < 4; ++i) {
        std::string name = "s" + std::to_string(i);
        slots += std::string(i ? "," : "") + "{\"name\": \"" + name + "\", \"bone\": \"root\", \"attachment\": \"r\", " +
                 "\"blend\": \"" + blends[i] + "\", \"color\": [1, 1, 1, 0.5]}";
        skins += std::string(i ? "," : "") + "\"" + name + "\": {\"r\": {\"x\": " + std::to_string(centres[i][0]) +
                 ", \"y\": " + std::to_string(centres[i][1]) + ", \"width\": 0.5, \"height\": 0.5}}";
    }
    return "{\"bones\": [{\"name\": \"root\"}], \"slots\": [" + slots + "], \"skins\": {\"default\": {" + skins + "}}}";
}

class SpinePixelTest : public mwtest::MiddlewareTest {};

TEST_F(SpinePixelTest, AttachmentsShowTheirRegionsInEveryBlendMode) {
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            memcpy(&pixels[size_t(y * 16 + x) * 4], x < 8 && y < 8 ? kRegion : kElsewhere, 4);
        }
    }
    GLuint glTexture = 0;
    glGenTextures(1, &glTexture);
    glBindTexture(GL_TEXTURE_2D, glTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    Textures textures;
    textures.add("q.png", 5, 16, 16);
    std::string atlasPath = writeFile("spine-pixels.atlas", kAtlas);
    std::string jsonPath = writeFile("spine-pixels.json", skeleton());
    auto* node = new spine::SpineRenderer();
    ASSERT_TRUE(node->initWithJsonFile(jsonPath, atlasWithTextures(atlasPath)));
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(0);

    uint8_t* record = nullptr;
    size_t length = 0;
    ASSERT_TRUE(node->getMaterialData()->getTypedArrayBytes(&record, &length));
    glClearColor(kBackground[0] / 255, kBackground[1] / 255, kBackground[2] / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    {
        testsupport::MiddlewareRendererTwin twin;
        twin.setTexture(5, glTexture);
        EXPECT_EQ(twin.draw(record, manager->getGLVBID(), manager->getGLIBID()), 4u);
    }
    glStateCacheReset();

    // Fragment colour: the region's colour times the vertex colour (alpha 127).
    const float alpha = 127.0f / 255;
    auto expected = [&](int mode, int channel) {
        float f = kRegion[channel] / 255.0f, bg = kBackground[channel] / 255.0f;
        float out = 0;
        switch (mode) {
        case 0: out = f * alpha + bg * (1 - alpha); break;
        case 1: out = f * alpha + bg; break;
        case 2: out = f * bg + bg * (1 - alpha); break;
        default: out = f + bg * (1 - f); break;
        }
        return std::fmin(out, 1.0f) * 255;
    };
    // Quad centres in pixels of the 32 x 32 target (clip -0.5 is pixel 8).
    const int at[4][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
    for (int mode = 0; mode < 4; ++mode) {
        auto p = pixel(at[mode][0], at[mode][1]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[size_t(c)], expected(mode, c), 1.5) << "blend mode " << mode << " channel " << c;
        }
    }
    // Outside the quads: the background.
    auto outside = pixel(16, 16);
    EXPECT_EQ(outside[0], 64);
    EXPECT_EQ(outside[1], 128);
    EXPECT_EQ(outside[2], 192);

    node->release();
    glDeleteTextures(1, &glTexture);
    std::remove(atlasPath.c_str());
    std::remove(jsonPath.c_str());
}

} // namespace
