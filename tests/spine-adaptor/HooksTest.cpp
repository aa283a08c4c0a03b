// Page textures, file reads and the attachment loader's render records.

#include "SpineAdaptorFixture.h"

#include <cstdlib>

namespace {

using namespace spinetest;

// Checks what the spine hooks do while atlases, skeleton files and attachments are loaded. Test
// textures are registered under page file names, and atlasWithTextures hands them to the pages
// through the loader callback, while each texture records the parameters it receives. The tests
// then read those records, the reference counts, the page sizes and the render records left in
// rendererObject. Runtime objects are disposed by hand, before the Textures object at the top of
// the test releases its own references.
class SpineHooksTest : public mwtest::MiddlewareTest {};

TEST_F(SpineHooksTest, PagesPassFiltersAndWrapsAndHoldTheirTextures) {
    Textures textures;
    Texture* first = textures.add("mini.png", 7, 128, 128);
    Texture* second = textures.add("mini2.png", 8, 32, 32);
    spAtlas* atlas = atlasWithTextures(dataPath("mini.atlas"));
    ASSERT_TRUE(atlas);
    ASSERT_EQ(textures.params.size(), 2u);
    // GL values of gl2.h: NEAREST 0x2600, LINEAR_MIPMAP_NEAREST 0x2701, REPEAT
    // 0x2901, CLAMP_TO_EDGE 0x812F, LINEAR 0x2601.
    const TextureParams expected[] = {{7, 0x2600, 0x2701, 0x2901, 0x812F}, {8, 0x2601, 0x2601, 0x812F, 0x812F}};
    // Parameters are recorded in the order the pages are loaded, so index 0 is mini.png and index
    // 1 is mini2.png.
    for (int i = 0; i < 2; ++i) {
        const TextureParams& p = textures.params[size_t(i)];
        EXPECT_EQ(p.index, expected[i].index);
        EXPECT_EQ(p.minFilter, expected[i].minFilter) << i;
        EXPECT_EQ(p.magFilter, expected[i].magFilter) << i;
        EXPECT_EQ(p.wrapS, expected[i].wrapS) << i;
        EXPECT_EQ(p.wrapT, expected[i].wrapT) << i;
    }
    // One reference is the test's own from creation, the other is held by the page; disposing the
    // atlas must give back just the latter.
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_EQ(second->getReferenceCount(), 2u);
    // The texture's size, not the atlas text's 64 x 64.
    EXPECT_EQ(atlas->pages->width, 128);
    EXPECT_EQ(atlas->pages->rendererObject, first);
    spAtlas_dispose(atlas);
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 1u);
}

TEST_F(SpineHooksTest, FilterTableCoversEveryRuntimeValue) {
    const unsigned expected[] = {GL_LINEAR, GL_NEAREST, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST_MIPMAP_NEAREST,
                                 GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR};
    // Runs one step past the runtime's filter values at the top; 0 (unknown) and 8 must both fall
    // back to GL_LINEAR.
    for (int value = 0; value <= 8; ++value) {
        EXPECT_EQ(spine::glFilter(value), expected[value]) << value;
    }
    EXPECT_EQ(spine::glWrap(SP_ATLAS_CLAMPTOEDGE), unsigned(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(spine::glWrap(SP_ATLAS_REPEAT), unsigned(GL_REPEAT));
}

TEST_F(SpineHooksTest, PageWithoutTextureRetainsAndAsksNothing) {
    Textures textures;
    // Only the first page's texture is registered, so the loader returns null for the second page.
    textures.add("mini.png", 7, 64, 64);
    spAtlas* atlas = atlasWithTextures(dataPath("mini.atlas"));
    ASSERT_TRUE(atlas);
    const spAtlasPage* second = atlas->pages->next;
    EXPECT_FALSE(second->rendererObject);
    EXPECT_EQ(second->width, 32) << "keeps the atlas text's size";
    EXPECT_EQ(textures.params.size(), 1u);
    spAtlas_dispose(atlas);
}

TEST_F(SpineHooksTest, ReadSkeletonFileGivesTheBytesAndATerminator) {
    int length = -1;
    EXPECT_FALSE(spine::readSkeletonFile(dataPath("missing.json").c_str(), &length));
    // A failed read leaves the caller's length untouched, hence the -1 it was seeded with.
    EXPECT_EQ(length, -1);
    // The explicit length 5 keeps the bytes after the embedded zero; built from the bare literal,
    // the string would end after "ab".
    std::string path = writeFile("spine-five.bin", std::string("ab\0cd", 5));
    char* bytes = spine::readSkeletonFile(path.c_str(), &length);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(bytes, 5), std::string("ab\0cd", 5));
    // The terminator lies just past the data and is not counted in length.
    EXPECT_EQ(bytes[5], 0);
    // The caller owns the buffer and gives it back with free, not delete.
    free(bytes);
    std::string empty = writeFile("spine-empty.bin", "");
    // An empty file gives null, just like a missing one.
    EXPECT_FALSE(spine::readSkeletonFile(empty.c_str(), &length));
    std::remove(path.c_str());
    std::remove(empty.c_str());
}

TEST_F(SpineHooksTest, RegionAndMeshRecordsCarryUVsAndTriangles) {
    Textures textures;
    Texture* page = textures.add("mini.png", 7, 64, 64);
    spAtlas* atlas = atlasWithTextures(dataPath("mini.atlas"));
    EngineAttachmentLoader* loader = EngineAttachmentLoader_create(atlas);
    spSkeletonJson* json = spSkeletonJson_create(&loader->super);
    spSkeletonData* data = spSkeletonJson_readSkeletonDataFile(json, dataPath("mini.json").c_str());
    ASSERT_TRUE(data) << json->error;
    // The reader can go once the data is built, but not before the check above, which prints
    // json->error.
    spSkeletonJson_dispose(json);

    auto* head = reinterpret_cast<spRegionAttachment*>(
        spSkin_getAttachment(data->defaultSkin, spSkeletonData_findSlotIndex(data, "face"), "head"));
    auto* record = static_cast<spine::AttachmentVertices*>(head->rendererObject);
    EXPECT_EQ(head->super.attachmentLoader, &loader->super);
    EXPECT_EQ(record->_texture, page);
    ASSERT_EQ(record->_triangles->vertCount, 4);
    ASSERT_EQ(record->_triangles->indexCount, 6);
    // Two triangles, 0-1-2 and 2-3-0, share the diagonal between corners 0 and 2.
    const uint16_t quad[] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(record->_triangles->indices[i], quad[i]);
    }
    for (int k = 0; k < 4; ++k) {
        // uvs is a flat list of u, v pairs, so vertex 3 takes uvs[6] and uvs[7].
        EXPECT_EQ(record->_triangles->vertices[k].u, head->uvs[2 * k]) << k;
        EXPECT_EQ(record->_triangles->vertices[k].v, head->uvs[2 * k + 1]) << k;
    }
    // Rotated head region: bottom-left corner at (u, v) of the page rectangle.
    EXPECT_FLOAT_EQ(record->_triangles->vertices[0].u, 16 / 64.f);
    EXPECT_FLOAT_EQ(record->_triangles->vertices[0].v, 0);

    // The 2 x 2 "belly" mesh: 8 floats, 4 vertices.
    auto* belly = reinterpret_cast<spMeshAttachment*>(
        spSkin_getAttachment(data->defaultSkin, spSkeletonData_findSlotIndex(data, "belly"), "belly"));
    ASSERT_EQ(belly->super.worldVerticesLength, 8);
    auto* meshRecord = static_cast<spine::AttachmentVertices*>(belly->rendererObject);
    ASSERT_EQ(meshRecord->_triangles->vertCount, 4);
    EXPECT_EQ(meshRecord->_triangles->indices, belly->triangles) << "the mesh's own triangles, not a copy";
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(meshRecord->_triangles->vertices[k].u, belly->uvs[2 * k]) << k;
        EXPECT_EQ(meshRecord->_triangles->vertices[k].v, belly->uvs[2 * k + 1]) << k;
    }
    // Points and bounding boxes get no record.
    auto* tip = reinterpret_cast<spPointAttachment*>(
        spSkin_getAttachment(data->defaultSkin, spSkeletonData_findSlotIndex(data, "marker"), "tip"));
    EXPECT_EQ(tip->super.attachmentLoader, &loader->super);
    // Attachments point to their loader, as checked above, so the data goes before the loader, and
    // the atlas both were built from goes last.
    spSkeletonData_dispose(data);
    spAttachmentLoader_dispose(&loader->super);
    spAtlas_dispose(atlas);
}

} // namespace
