// Loads that replace a loaded skeleton, in a test process that creates no GL
// surface: leak tracking stops for the GL thread once a process makes one,
// so only here would LeakSanitizer see what a replaced load left behind.

#include "SpineAdaptorFixture.h"

#include "engine/script-engine/ScriptEngine.h"
#include "engine/spine-adaptor/AttachmentVertices.h"
#include "engine/spine-adaptor/EngineAttachmentLoader.h"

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

// Every region and mesh attachment of mini (a linked mesh too) gets a render
// record and the other kinds none; disposing the data deletes exactly those
// records: LeakSanitizer sees a record left, AddressSanitizer a record
// looked for where a bounding box, point, path or clipping has none.
TEST(SpineRendererWithoutGL, DisposeDeletesRecordsOfRegionsAndMeshesOnly) {
    Textures textures;
    textures.add("mini.png", 1, 64, 64);
    textures.add("mini2.png", 2, 32, 32);
    spAtlas* atlas = atlasWithTextures(dataPath("mini.atlas"));
    ASSERT_TRUE(atlas);
    EngineAttachmentLoader* loader = EngineAttachmentLoader_create(atlas);
    spSkeletonJson* reader = spSkeletonJson_create(&loader->super);
    spSkeletonData* data = spSkeletonJson_readSkeletonDataFile(reader, dataPath("mini.json").c_str());
    spSkeletonJson_dispose(reader);
    ASSERT_TRUE(data);
    int records = 0, others = 0;
    for (int s = 0; s < data->skinsCount; ++s) {
        for (int e = 0; e < data->skins[s]->entriesCount; ++e) {
            spAttachment* a = data->skins[s]->entries[e].attachment;
            EXPECT_EQ(a->attachmentLoader, &loader->super);
            if (a->type == SP_ATTACHMENT_REGION) {
                auto* record = static_cast<spine::AttachmentVertices*>(
                    reinterpret_cast<spRegionAttachment*>(a)->rendererObject);
                ASSERT_TRUE(record);
                EXPECT_EQ(record->_triangles->vertCount, 4);
                ++records;
            } else if (a->type == SP_ATTACHMENT_MESH) {
                auto* mesh = reinterpret_cast<spMeshAttachment*>(a);
                auto* record = static_cast<spine::AttachmentVertices*>(mesh->rendererObject);
                ASSERT_TRUE(record);
                EXPECT_EQ(record->_triangles->vertCount, mesh->super.worldVerticesLength / 2);
                ++records;
            } else {
                ++others;
            }
        }
    }
    EXPECT_EQ(records, 8) << "5 regions, 2 meshes and a linked mesh";
    EXPECT_EQ(others, 4) << "a bounding box, a point, a path and a clipping";
    spSkeletonData_dispose(data);
    spAttachmentLoader_dispose(&loader->super);
    spAtlas_dispose(atlas);
}

} // namespace
