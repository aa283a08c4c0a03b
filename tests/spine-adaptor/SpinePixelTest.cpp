// A loaded skeleton rendered by one manager update and drawn from the
// shared GL buffers by the middleware's native twin of the script renderer:
// each attachment shows its region's colour where its quad lies, and the
// four blend modes mix with a known background as GL blending says.

#include "SpineAdaptorFixture.h"
#include "tests/support/MiddlewareRendererTwin.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstring>
#include <map>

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
// quarter of the target; slot alpha 128/255.
std::string skeleton() {
    const char* blends[] = {"normal", "additive", "multiply", "screen"};
    const float centres[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    std::string slots, skins;
    for (int i = 0; i < 4; ++i) {
        std::string name = "s" + std::to_string(i);
        slots += std::string(i ? "," : "") + "{\"name\": \"" + name + "\", \"bone\": \"root\", \"attachment\": \"r\", " +
                 "\"blend\": \"" + blends[i] + "\", \"color\": \"ffffff80\"}";
        skins += std::string(i ? "," : "") + "\"" + name + "\": {\"r\": {\"x\": " + std::to_string(centres[i][0]) +
                 ", \"y\": " + std::to_string(centres[i][1]) + ", \"width\": 0.5, \"height\": 0.5}}";
    }
    return "{\"skeleton\": {\"spine\": \"3.7.94\"}, \"bones\": [{\"name\": \"root\"}], \"slots\": [" + slots +
           "], \"skins\": {\"default\": {" + skins + "}}}";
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

// The mini skeleton in its setup pose, read at a scale that puts it in clip
// space: each region of its pages is a flat colour of its own, and a pixel
// inside each attachment that no other comes near (spine_pixel_points.py
// picks it from its own pose maths) shows that colour times the vertex
// colour, blended with the slot's mode over the background.
TEST_F(SpinePixelTest, MiniShowsEachAttachmentWhereThePoseSays) {
    constexpr int kTarget = 128;
    const float scale = 1.0f / 26, offsetX = -0.5f, offsetY = -0.42f;
    auto run = testsupport::spawn({"python3", std::string(ENGINE_SOURCE_DIR) + "/tests/spine-adaptor/spine_pixel_points.py",
                                   dataPath("mini.json"), dataPath("mini.atlas"), std::to_string(scale),
                                   std::to_string(offsetX), std::to_string(offsetY), std::to_string(kTarget)});
    ASSERT_EQ(run.status, 0);
    rapidjson::Document predicted;
    predicted.Parse(run.out.c_str());
    ASSERT_FALSE(predicted.HasParseError());

    Textures textures;
    std::map<std::string, GLuint> pages;
    int32_t index = 1;
    for (auto it = predicted["pages"].MemberBegin(); it != predicted["pages"].MemberEnd(); ++it, ++index) {
        const rapidjson::Value& page = it->value;
        int w = page[0].GetInt(), h = page[1].GetInt();
        std::vector<uint8_t> pixels(size_t(w * h) * 4, 0);
        for (const rapidjson::Value& r : page[2].GetArray()) {
            for (int y = r[1].GetInt(); y < r[1].GetInt() + r[3].GetInt(); ++y) {
                for (int x = r[0].GetInt(); x < r[0].GetInt() + r[2].GetInt(); ++x) {
                    uint8_t* p = &pixels[size_t(y * w + x) * 4];
                    p[0] = uint8_t(r[5][0].GetInt()), p[1] = uint8_t(r[5][1].GetInt()), p[2] = uint8_t(r[5][2].GetInt());
                    p[3] = 255;
                }
            }
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        pages[it->name.GetString()] = texture;
        textures.add(it->name.GetString(), index, w, h);
    }

    auto* node = new spine::SpineRenderer();
    ASSERT_TRUE(node->initWithJsonFile(dataPath("mini.json"), atlasWithTextures(dataPath("mini.atlas")), scale));
    node->getSkeleton()->x = offsetX;
    node->getSkeleton()->y = offsetY;
    node->updateWorldTransform();
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(0);
    uint8_t* record = nullptr;
    size_t length = 0;
    ASSERT_TRUE(node->getMaterialData()->getTypedArrayBytes(&record, &length));

    GLuint target = 0, framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTarget, kTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, kTarget, kTarget);
    const rapidjson::Value& background = predicted["background"];
    glClearColor(background[0].GetFloat() / 255, background[1].GetFloat() / 255, background[2].GetFloat() / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    {
        testsupport::MiddlewareRendererTwin twin;
        twin.setTexture(1, pages["mini.png"]);
        twin.setTexture(2, pages["mini2.png"]);
        EXPECT_GT(twin.draw(record, manager->getGLVBID(), manager->getGLIBID()), 0u);
    }
    std::vector<uint8_t> image(size_t(kTarget * kTarget) * 4);
    glReadPixels(0, 0, kTarget, kTarget, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer());
    glViewport(0, 0, kSize, kSize);
    glStateCacheReset();

    const rapidjson::Value& points = predicted["points"];
    EXPECT_GE(points.Size(), 4u) << "body, arm, face and belly have a pixel of their own";
    for (const rapidjson::Value& point : points.GetArray()) {
        const uint8_t* p = &image[size_t(point[2].GetInt() * kTarget + point[1].GetInt()) * 4];
        for (unsigned c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], point[3][c].GetDouble(), 2.0)
                << point[0].GetString() << " at " << point[1].GetInt() << ", " << point[2].GetInt() << " channel " << c;
        }
    }

    node->release();
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    for (auto& [name, texture] : pages) {
        glDeleteTextures(1, &texture);
    }
}

} // namespace
