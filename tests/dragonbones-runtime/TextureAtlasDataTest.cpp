/*
 * Checks which regions a texture atlas accepts and when regions return to the object pool. Two
 * minimal subclasses make the data classes borrowable, and a helper names fresh regions. The one
 * test then adds, pools and clears them in an order where each step relies on the one before.
 */
#include <gtest/gtest.h>

#include "engine/dragonbones-runtime/TextureAtlasData.h"

namespace dragonBones {
namespace {

class PlainTextureData : public TextureData {
    DRAGONBONES_BIND_CLASS_TYPE(PlainTextureData)
};

class PlainAtlasData : public TextureAtlasData {
    DRAGONBONES_BIND_CLASS_TYPE(PlainAtlasData)
public:
    TextureData* createTexture() const override { return borrowObject<PlainTextureData>(); }
};

TextureData* region(const TextureAtlasData& atlas, const char* name) {
    TextureData* data = atlas.createTexture();
    data->name = name;
    return data;
}

// Regions join one atlas only, once per name; the atlas's clear pools them,
// and until then scripts cannot pool a region under it.
TEST(TextureAtlasData, RegionsBelongToOneAtlas) {
    PlainAtlasData* atlas = BaseObject::borrowObject<PlainAtlasData>();
    PlainAtlasData* other = BaseObject::borrowObject<PlainAtlasData>();
    TextureData* b = region(*atlas, "b");
    TextureData* a = region(*atlas, "a");
    TextureData* again = region(*atlas, "a");
    ASSERT_TRUE(atlas->addTexture(b));
    ASSERT_TRUE(atlas->addTexture(a));
    EXPECT_FALSE(atlas->addTexture(again));
    EXPECT_FALSE(other->addTexture(a));
    // b was added first, so finding a at the front shows that the map runs in name order.
    EXPECT_EQ(atlas->textures.begin()->first, "a");
    EXPECT_EQ(atlas->getTexture("b"), b);
    EXPECT_EQ(b->parent, atlas);

    a->returnToPool();
    EXPECT_FALSE(a->isInPool());
    // The refused duplicate never joined an atlas, so its own call is enough to pool it.
    again->returnToPool();
    EXPECT_TRUE(again->isInPool());

    atlas->returnToPool();
    EXPECT_TRUE(a->isInPool());
    EXPECT_TRUE(b->isInPool());
    EXPECT_TRUE(atlas->textures.empty());
    other->returnToPool();
    BaseObject::clearPool(0);
}

}  // namespace
}  // namespace dragonBones
