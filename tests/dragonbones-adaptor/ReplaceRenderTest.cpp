// A skin replaced through the engine's factory changes what the renderer
// draws: the regions' texture coordinates and the blend segments.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dragonbones-adaptor/CCFactory.h"
#include "tests/dragonbones-runtime/Fixtures.h"
#include "tests/middleware/MiddlewareFixture.h"

namespace {

using namespace dragonBones;
using engine::middleware::MiddlewareManager;
using engine::middleware::Texture2D;
using engine::middleware::Vertex;

class DragonBonesReplaceRenderTest : public mwtest::MiddlewareTest {
protected:
    void TearDown() override {
        CCFactory::destroyFactory();
        BaseObject::clearPool(0);
        mwtest::MiddlewareTest::TearDown();
    }
};

// The four vertices' texture coordinates lie on the region's corners
// (hero_tex.json is 128 × 128).
void expectRegion(const Vertex* quad, float x, float y, float w, float h, const char* what) {
    float u0 = 1, u1 = 0, v0 = 1, v1 = 0;
    for (int i = 0; i < 4; ++i) {
        u0 = std::min(u0, quad[i].u);
        u1 = std::max(u1, quad[i].u);
        v0 = std::min(v0, quad[i].v);
        v1 = std::max(v1, quad[i].v);
    }
    EXPECT_FLOAT_EQ(u0, x / 128) << what;
    EXPECT_FLOAT_EQ(u1, (x + w) / 128) << what;
    EXPECT_FLOAT_EQ(v0, y / 128) << what;
    EXPECT_FLOAT_EQ(v1, (y + h) / 128) << what;
}

TEST_F(DragonBonesReplaceRenderTest, AnOverridingSkinDrawsItsRegionsAndTheExcludedChild) {
    auto* texture = new Texture2D();
    texture->setRealTextureIndex(7);
    texture->setPixelsWide(128);
    texture->setPixelsHigh(128);
    CCFactory* factory = CCFactory::getFactory();
    std::string hero = readFixture("hero.json"), atlas = readFixture("hero_tex.json");
    DragonBonesData* data = factory->parseDragonBonesData(hero.data(), hero.size());
    ASSERT_NE(data, nullptr);
    ASSERT_NE(factory->BaseFactory::parseTextureAtlasData(atlas.data(), atlas.size(), texture, "hero_tex"), nullptr);
    CCArmatureDisplay* display = factory->buildArmatureDisplay("hero");
    ASSERT_NE(display, nullptr);
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(0);
    // Torso, plate (shade's region), drawn first; spark (flash's region)
    // keeps glow's additive blending; the excluded hand keeps its sword.
    const std::vector<std::string> keep = {"hand"};
    ASSERT_TRUE(factory->replaceSkin(display->getArmature(), data->getArmature("hero")->getSkin("armor"), true, &keep));
    manager->update(0);
    ASSERT_EQ(manager->getVB().length(), 12 * sizeof(Vertex));
    const auto* vertices = reinterpret_cast<const Vertex*>(manager->getVB().getBuffer());
    expectRegion(vertices, 16, 48, 16, 16, "torso shows plate");
    expectRegion(vertices + 4, 32, 48, 16, 16, "glow shows spark");
    expectRegion(vertices + 8, 48, 48, 8, 40, "hand's sword");
    uint32_t segments = 0;
    std::memcpy(&segments, display->getMaterialData()->getBuffer(), 4);
    EXPECT_EQ(segments, 3u);  // normal, add, normal
    texture->release();
}

}  // namespace
