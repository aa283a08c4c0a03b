// Loads that replace a loaded skeleton, in a test process that creates no GL
// surface: leak tracking stops for the GL thread once a process makes one,
// so only here would LeakSanitizer see what a replaced load left behind.

#include "SpineAdaptorFixture.h"

#include "engine/script-engine/ScriptEngine.h"

namespace {

using namespace spinetest;

TEST(SpineRendererWithoutGL, ReplacedLoadsLeaveNothingBehind) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    ASSERT_TRUE(engine->init());
    {
        Textures textures;
        textures.add("mini.png", 1, 64, 64);
        textures.add("mini2.png", 2, 32, 32);
        auto* node = new spine::SpineRenderer();
        ASSERT_TRUE(node->initWithJsonFile(dataPath("mini.json"), atlasWithTextures(dataPath("mini.atlas"))));
        ASSERT_TRUE(node->initWithJsonFile(dataPath("mini.json"), atlasWithTextures(dataPath("mini.atlas")), 2));
        // A failed load in between keeps the second skeleton and frees its own.
        EXPECT_FALSE(node->initWithBinaryFile(dataPath("mini.json"), atlasWithTextures(dataPath("mini.atlas"))));
        EXPECT_EQ(node->findBone("torso")->data->length, 40.0f) << "the scaled second load";
        EXPECT_EQ(textures.byName["mini.png"]->getReferenceCount(), 2u);
        node->release();
        EXPECT_EQ(textures.byName["mini.png"]->getReferenceCount(), 1u);
    }
    ::engine::middleware::MiddlewareManager::destroyInstance();
    engine->cleanup();
    se::ScriptEngine::destroyInstance();
}

} // namespace
