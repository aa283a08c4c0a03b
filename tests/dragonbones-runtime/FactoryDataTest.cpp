#include <gtest/gtest.h>

#include <string>

#include "engine/dragonbones-runtime/BaseFactory.h"
#include "tests/dragonbones-runtime/Fixtures.h"

namespace dragonBones {
namespace {

class FactoryTexture : public TextureData {
    DRAGONBONES_BIND_CLASS_TYPE(FactoryTexture)
};

class FactoryAtlas : public TextureAtlasData {
    DRAGONBONES_BIND_CLASS_TYPE(FactoryAtlas)
public:
    void* texture = nullptr;
    TextureData* createTexture() const override { return borrowObject<FactoryTexture>(); }
};

// The atlas hook takes the adaptor's atlas data from the pool.
class TestFactory : public BaseFactory {
protected:
    TextureAtlasData* _buildTextureAtlasData(TextureAtlasData* data, void* texture) const override {
        if (!data) {
            return BaseObject::borrowObject<FactoryAtlas>();
        }
        static_cast<FactoryAtlas*>(data)->texture = texture;
        return data;
    }
};

class FactoryData : public ::testing::Test {
protected:
    void SetUp() override {
        hero = readFixture("hero.json");
        atlas = readFixture("hero_tex.json");
    }
    void TearDown() override { BaseObject::clearPool(0); }

    DragonBonesData* parseHero(TestFactory& factory, const std::string& name = "") {
        return factory.parseDragonBonesData(hero.data(), hero.size(), name);
    }

    std::string hero;
    std::string atlas;
};

TEST_F(FactoryData, RegisterLookUpAndRemove) {
    TestFactory factory;
    DragonBonesData* data = parseHero(factory);
    ASSERT_NE(data, nullptr);
    // An empty name registers under the data's own name.
    EXPECT_EQ(factory.getDragonBonesData("hero"), data);
    EXPECT_EQ(factory.getArmatureData("prop"), data->getArmature("prop"));
    EXPECT_EQ(factory.getArmatureData("prop", "hero"), data->getArmature("prop"));
    EXPECT_EQ(factory.getArmatureData("prop", "other"), nullptr);
    EXPECT_EQ(factory.getArmatureData("ghost"), nullptr);

    // Held by the factory: the script path cannot pool it, nor can it be
    // registered twice or in a second factory.
    data->returnToPool();
    EXPECT_FALSE(data->isInPool());
    EXPECT_FALSE(factory.addDragonBonesData(data, "again"));
    TestFactory other;
    EXPECT_FALSE(other.addDragonBonesData(data));
    EXPECT_EQ(other.getDragonBonesData("hero"), nullptr);

    // Without dispose the data becomes the caller's again.
    factory.removeDragonBonesData("hero", false);
    EXPECT_EQ(factory.getDragonBonesData("hero"), nullptr);
    EXPECT_FALSE(data->isInPool());
    ASSERT_TRUE(other.addDragonBonesData(data, "renamed"));
    EXPECT_EQ(other.getDragonBonesData("renamed"), data);
    other.removeDragonBonesData("renamed");
    EXPECT_TRUE(data->isInPool());

    // The same name with other data keeps the first.
    DragonBonesData* first = parseHero(factory, "x");
    DragonBonesData* second = parseHero(factory, "x");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(factory.getDragonBonesData("x"), first);
    second->returnToPool();
    EXPECT_TRUE(second->isInPool());
}

TEST_F(FactoryData, RemoveWhileInUseWaitsForTheLastArmature) {
    TestFactory factory;
    DragonBonesData* data = parseHero(factory);
    TextureAtlasData* atlasData = factory.parseTextureAtlasData(atlas.data(), atlas.size(), nullptr, "hero");
    ASSERT_NE(data, nullptr);
    ASSERT_NE(atlasData, nullptr);
    data->retainUse();
    data->retainUse();
    atlasData->retainUse();

    factory.removeDragonBonesData("hero");
    factory.removeTextureAtlasData("hero");
    EXPECT_EQ(factory.getDragonBonesData("hero"), nullptr);
    EXPECT_EQ(factory.getTextureAtlasData("hero"), nullptr);
    EXPECT_FALSE(data->isInPool());
    EXPECT_FALSE(atlasData->isInPool());
    data->returnToPool();  // refused while armatures use it
    EXPECT_FALSE(data->isInPool());

    data->releaseUse();
    EXPECT_FALSE(data->isInPool());
    data->releaseUse();
    EXPECT_TRUE(data->isInPool());
    atlasData->releaseUse();
    EXPECT_TRUE(atlasData->isInPool());

    // clear behaves the same.
    DragonBonesData* again = parseHero(factory);
    again->retainUse();
    factory.clear();
    EXPECT_EQ(factory.getDragonBonesData("hero"), nullptr);
    EXPECT_FALSE(again->isInPool());
    again->releaseUse();
    EXPECT_TRUE(again->isInPool());

    // Without dispose nothing waits: the caller owns the data again.
    DragonBonesData* kept = parseHero(factory);
    kept->retainUse();
    factory.removeDragonBonesData("hero", false);
    kept->releaseUse();
    EXPECT_FALSE(kept->isInPool());
    kept->returnToPool();
    EXPECT_TRUE(kept->isInPool());
}

TEST_F(FactoryData, AtlasesByNameAndEmbeddedOnes) {
    TestFactory factory;
    int texture = 0;
    TextureAtlasData* unnamed = factory.parseTextureAtlasData(atlas.data(), atlas.size(), &texture);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(static_cast<FactoryAtlas*>(unnamed)->texture, &texture);
    // The empty name is a name like any other.
    ASSERT_NE(factory.getTextureAtlasData(""), nullptr);
    EXPECT_EQ(factory.getTextureAtlasData("")->front(), unnamed);
    EXPECT_EQ(factory.getTextureAtlasData("hero_tex"), nullptr);

    // With no text, the next atlas embedded in the last parsed skeleton.
    EXPECT_EQ(factory.parseTextureAtlasData(nullptr, 0, nullptr, "e"), nullptr);
    ASSERT_NE(parseHero(factory), nullptr);
    TextureAtlasData* embedded = factory.parseTextureAtlasData(nullptr, 0, nullptr, "e");
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->name, "hero_tex");
    EXPECT_NE(embedded->getTexture("torso"), nullptr);
    EXPECT_EQ(factory.parseTextureAtlasData(nullptr, 0, nullptr, "e"), nullptr);

    TextureAtlasData* second = factory.parseTextureAtlasData(atlas.data(), atlas.size(), nullptr, "e");
    ASSERT_EQ(factory.getTextureAtlasData("e")->size(), 2u);
    EXPECT_TRUE(factory.addTextureAtlasData(second, "e"));  // already listed
    EXPECT_EQ(factory.getTextureAtlasData("e")->size(), 2u);
    EXPECT_FALSE(factory.addTextureAtlasData(second, "f"));

    const std::string broken = atlas.substr(0, atlas.size() / 2);
    EXPECT_EQ(factory.parseTextureAtlasData(broken.data(), broken.size(), nullptr, "g"), nullptr);
    EXPECT_EQ(factory.getTextureAtlasData("g"), nullptr);

    factory.clear();
    EXPECT_TRUE(unnamed->isInPool());
    EXPECT_TRUE(embedded->isInPool());
    EXPECT_TRUE(second->isInPool());
    EXPECT_EQ(factory.getDragonBonesData("hero"), nullptr);
}

// The engine's cleanup pools and deletes every object before the factory
// goes: its destructor must touch none of them.
TEST_F(FactoryData, FactoryOutlivedByTheCleanup) {
    auto* factory = new TestFactory();
    ASSERT_NE(parseHero(*factory), nullptr);
    std::vector<BaseObject*> all = BaseObject::getAllObjects();
    for (BaseObject* object : all) {
        object->returnToPoolUnchecked();
    }
    BaseObject::clearPool(0);
    delete factory;
}

}  // namespace
}  // namespace dragonBones
