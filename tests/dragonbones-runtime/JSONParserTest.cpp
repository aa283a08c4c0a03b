/*
 * Feeds JSON text to the skeleton and atlas parsers and checks both outcomes: the object tree
 * built from valid input and the refusal of damaged input. The input starts as a valid fixture
 * that is used as it stands, edited in one place or cut short, while the deep-nesting text is
 * built in the test. Parsed objects come from a shared pool, so a test owns what a successful
 * parse gives it and hands it back. The tests use that pool to show that a refused parse keeps
 * nothing, and the fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/dragonbones-runtime/DataParser.h"
#include "tests/dragonbones-runtime/FaultCases.h"
#include "tests/dragonbones-runtime/Fixtures.h"

namespace dragonBones {
namespace {

class PlainTexture : public TextureData {
    DRAGONBONES_BIND_CLASS_TYPE(PlainTexture)
};

class PlainAtlas : public TextureAtlasData {
    DRAGONBONES_BIND_CLASS_TYPE(PlainAtlas)
public:
    // Regions are borrowed from the same pool as the atlas itself, with the concrete type that
    // this test binds above.
    TextureData* createTexture() const override { return borrowObject<PlainTexture>(); }
};

// The size goes along with the pointer because the text may hold zero bytes: the binary container
// built in RefusesDeepNesting has them, and a length found by scanning for a terminator would stop
// there.
DragonBonesData* parse(const std::string& text) { return parseSkeleton(text.data(), text.size()); }

// Walks the registry of objects, pooled or not, and counts those in use. The number means little
// alone; RefusesFaultyFiles takes it before and after its parses and compares the two.
std::size_t outOfPool() {
    std::size_t count = 0;
    for (BaseObject* object : BaseObject::getAllObjects()) {
        count += object->isInPool() ? 0 : 1;
    }
    return count;
}

// Every object a parse takes is pooled again, whether it succeeds or not.
class JSONParser : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test body early, so objects left in the pool by one
    // test do not carry over to the next.
    void TearDown() override { BaseObject::clearPool(0); }
};

// Spot-checks one part of the tree after another. ASSERT guards pointers and sizes that later
// lines rely on, while EXPECT lets the remaining checks still report.
TEST_F(JSONParser, HeroLoadsIntoTheDataTree) {
    DragonBonesData* data = parse(readFixture("hero.json"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->name, "hero");
    EXPECT_EQ(data->frameRate, 30u);
    EXPECT_EQ(data->getArmatureNames(), (std::vector<std::string>{"hero", "prop"}));
    ASSERT_EQ(data->embeddedAtlases.size(), 1u);

    ArmatureData* hero = data->getArmature("hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->getParent(), data);
    EXPECT_EQ(hero->frameRate, 30u);
    EXPECT_FLOAT_EQ(hero->getAABB()->height, 100.0f);
    BoneData* arm = hero->getBone("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->getParent(), hero->getBone("body"));
    EXPECT_EQ(arm->length, 0.0f);
    EXPECT_FALSE(arm->inheritScale);
    EXPECT_FLOAT_EQ(arm->getTransfrom()->scaleX, 0.5f);
    // Rotations are held in radians: -pi/2 is a quarter turn, and the guard box's pi/6 further
    // down is 30 degrees.
    EXPECT_FLOAT_EQ(hero->getBone("body")->transform.rotation, -3.14159265f / 2);

    EXPECT_EQ(hero->getSlot("glow")->getBlendMode(), 1);
    EXPECT_EQ(hero->getSlot("shade")->getBlendMode(), 10);
    EXPECT_EQ(hero->getSlot("flash")->getBlendMode(), 12);
    EXPECT_EQ(hero->getSlot("flash")->displayIndex, -1);
    EXPECT_FLOAT_EQ(hero->getSlot("glow")->getColor()->alphaMultiplier, 0.5f);
    EXPECT_EQ(hero->getSlot("glow")->getColor()->redOffset, -10);
    // This compares addresses, not colours: a slot without a colour of its own must point at the
    // shared default object, not at an equal copy.
    EXPECT_EQ(hero->getSlot("torso")->getColor(), SlotData::getDefaultColor());
    EXPECT_EQ(hero->getSlot("hitbox")->zOrder, 7);

    MeshDisplayData* cape = hero->getMesh("default", "cape", "cape");
    ASSERT_NE(cape, nullptr);
    EXPECT_FALSE(cape->weighted);
    // The last six numbers are the triangles 0-1-2 and 0-2-3, a quad over vertices 0 to 3. The 16
    // floats checked next come to four for each vertex.
    EXPECT_EQ(cape->ints, (std::vector<int>{4, 2, 0, -1, 0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(cape->floats.size(), 16u);
    MeshDisplayData* sleeve = hero->getMesh("default", "sleeve", "sleeve");
    ASSERT_NE(sleeve, nullptr);
    EXPECT_TRUE(sleeve->weighted);
    EXPECT_EQ(sleeve->weight.count, 4u);
    EXPECT_EQ(sleeve->weight.ints, (std::vector<int>{3, 2, 1, 2, 1, 0, 2, 0, 1, 1, 1}));
    // A display's path may differ from its name: "sleeve" is looked up by name but points at
    // "arm", which is also a region name in the atlas fixture.
    EXPECT_EQ(sleeve->path, "arm");
    auto* prop = hero->getDefaultSkin()->getDisplay("hand", "prop");
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->type, DisplayType::Armature);
    // getDisplay returns the base type and static_cast checks nothing, so this relies on the
    // fixture keeping a bounding box under these names.
    auto* box = static_cast<BoundingBoxDisplayData*>(hero->getDefaultSkin()->getDisplay("hitbox", "hit"));
    EXPECT_EQ(box->boxType, BoundingBoxType::Polygon);
    EXPECT_EQ(box->color, 0xFF0000u);
    auto* guard = static_cast<BoundingBoxDisplayData*>(hero->getDefaultSkin()->getDisplay("guard", "guard"));
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->boxType, BoundingBoxType::Rectangle);
    EXPECT_FLOAT_EQ(guard->width, 16.0f);
    EXPECT_FLOAT_EQ(guard->transform.x, 2.0f);
    EXPECT_FLOAT_EQ(guard->transform.rotation, 3.14159265f / 6);

    EXPECT_EQ(hero->getAnimationNames(), (std::vector<std::string>{"idle", "walk"}));
    AnimationData* idle = hero->getAnimation("idle");
    EXPECT_EQ(hero->getDefaultAnimation(), idle);
    EXPECT_EQ(idle->playTimes, 0u);
    // Durations are in seconds: 20 frames at 30 per second, about 0.667 s. PlaybackTest times its
    // idle events by the same numbers.
    EXPECT_FLOAT_EQ(idle->duration, 20.0f / 30.0f);
    // A multiplier of 150 % loads clamped to 1.
    TimelineData* glow = idle->timelines.at(1);
    EXPECT_EQ(glow->type, TimelineType::SlotColor);
    ASSERT_FALSE(glow->frames.at(0).values.empty());
    EXPECT_EQ(glow->frames.at(0).values[0], 1.0f);
    ASSERT_NE(idle->getActionTimeline(), nullptr);
    const FrameData& blink = idle->getActionTimeline()->frames.at(1);
    // Key positions are counted in frames, so frame 10 is a third of a second into idle.
    EXPECT_EQ(blink.position, 10u);
    ASSERT_EQ(blink.actions.size(), 1u);
    EXPECT_EQ(blink.actions[0]->type, ActionData::Type::Frame);
    EXPECT_EQ(blink.actions[0]->boneName, "body");
    EXPECT_EQ(blink.actions[0]->data->ints, std::vector<int>{1});

    AnimationData* walk = hero->getAnimation("walk");
    std::vector<TimelineType> kinds;
    for (TimelineData* timeline : walk->timelines) {
        kinds.push_back(timeline->type);
    }
    // The order matters in this comparison. Walk also has draw order and action timelines, but
    // they are reached through getters of their own and do not appear in this list.
    EXPECT_EQ(kinds, (std::vector<TimelineType>{TimelineType::BoneRotate, TimelineType::BoneScale,
                                                 TimelineType::SlotDisplay, TimelineType::SlotColor,
                                                 TimelineType::SlotDeform, TimelineType::SlotDeform}));
    // The tween kind belongs to a key frame, not to the timeline: key 0 of this one follows a
    // curve while key 1 does not tween.
    EXPECT_EQ(walk->timelines[0]->frames[0].tweenType, TweenType::Curve);
    EXPECT_EQ(walk->timelines[0]->frames[1].tweenType, TweenType::None);
    EXPECT_EQ(walk->timelines[3]->frames[0].tweenType, TweenType::Line);
    ASSERT_NE(walk->getZOrderTimeline(), nullptr);
    EXPECT_EQ(walk->getZOrderTimeline()->frames[0].values, (std::vector<float>{6, -5}));
    const FrameData& step = walk->getActionTimeline()->frames.at(1);
    ASSERT_EQ(step.actions.size(), 2u);
    // Actions keep their order within a frame: the sound comes first, then the action naming
    // "idle".
    EXPECT_EQ(step.actions[0]->type, ActionData::Type::Sound);
    EXPECT_EQ(step.actions[1]->name, "idle");
    EXPECT_EQ(hero->defaultActions.size(), 1u);
    EXPECT_EQ(hero->getConstraint("any"), nullptr);

    // Returning the root returns the whole tree. The objects stay allocated while pooled, so arm
    // and sleeve can still be asked for their state until TearDown clears the pool.
    data->returnToPoolUnchecked();
    EXPECT_TRUE(arm->isInPool());
    EXPECT_TRUE(sleeve->isInPool());
}

// Each case changes the valid hero file in one place; the first fault
// refuses the whole file and nothing it took stays out of the pool.
TEST_F(JSONParser, RefusesFaultyFiles) {
    const std::string hero = readFixture("hero.json");
    // A baseline is taken instead of expecting zero, so objects already in use before the loop do
    // not count against the parser.
    const std::size_t before = outOfPool();
    for (const HeroFault& c : heroFaults()) {
        std::string text = withFault(hero, c);
        // An empty text is refused as well, so without this check a case that produced none would
        // pass without testing its fault.
        ASSERT_FALSE(text.empty()) << c.what;
        DragonBonesData* data = parse(text);
        EXPECT_EQ(data, nullptr) << c.what;
        // If a faulty file does load, its tree is handed back, so the count after the loop is not
        // thrown off by a failure already reported here.
        if (data) {
            data->returnToPoolUnchecked();
        }
    }
    EXPECT_EQ(outOfPool(), before) << "objects left out of the pool";
}

// Every prefix of a valid file is refused without reading past it (the
// sanitizer build checks the reads).
TEST_F(JSONParser, RefusesEveryTruncation) {
    const std::string hero = readFixture("hero.json");
    // The longest prefix is three bytes short of the file, since dropping only the last byte or
    // two might remove mere trailing white space and leave valid JSON. Adding 2 on the left also
    // avoids unsigned wrap-around, which size() - 2 would have for a one-byte file.
    for (std::size_t length = 0; length + 2 < hero.size(); ++length) {
        std::string cut(hero.data(), length);  // owns exactly `length` bytes
        ASSERT_EQ(parse(cut), nullptr) << length;
    }
    EXPECT_EQ(parseSkeleton(nullptr, 0), nullptr);
}

// Hostile nesting is refused at a fixed depth, in the skeleton and atlas
// parsers and in the binary container's header alike.
TEST_F(JSONParser, RefusesDeepNesting) {
    // The brackets are balanced, so the text is well-formed JSON. A parser that recursed once per
    // bracket would need a million stack frames.
    const std::string deep = "{\"name\": \"x\", \"userData\": {\"ints\": " + std::string(1000000, '[') +
                             std::string(1000000, ']') + "}}";
    EXPECT_EQ(parse(deep), nullptr);
    PlainAtlas* atlas = BaseObject::borrowObject<PlainAtlas>();
    // The caller keeps the atlas whatever the result, so it is returned to the pool after the
    // refusal too.
    EXPECT_FALSE(JSONDataParser().parseTextureAtlasData(deep.data(), deep.size(), *atlas, 1.0f));
    atlas->returnToPool();
    // The container starts with a four-byte tag and two 32-bit words, the second being the byte
    // length of the JSON header that follows: 35 + 2,000,000 + 2 = 2,000,037 here.
    std::string binary = "DBDT";
    for (std::uint32_t value : {0x02000000u, std::uint32_t(deep.size())}) {
        binary.append(reinterpret_cast<const char*>(&value), 4);  // little-endian host
    }
    binary += deep;
    EXPECT_EQ(parse(binary), nullptr);
}

TEST_F(JSONParser, AtlasRegionsAndRefusals) {
    const std::string text = readFixture("hero_tex.json");
    PlainAtlas* atlas = BaseObject::borrowObject<PlainAtlas>();
    // The scale passed is 0, yet the region and frame sizes checked below are not, so a zero scale
    // must not shrink them to nothing.
    ASSERT_TRUE(JSONDataParser().parseTextureAtlasData(text.data(), text.size(), *atlas, 0.0f));
    EXPECT_EQ(atlas->name, "hero_tex");
    EXPECT_EQ(atlas->width, 128u);
    EXPECT_EQ(atlas->textures.size(), 7u);
    TextureData* arm = atlas->getTexture("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_TRUE(arm->rotated);
    EXPECT_EQ(arm->region.width, 32.0f);
    // The frame is optional and held by pointer: torso has one, while cape has none and must give
    // null.
    ASSERT_NE(atlas->getTexture("torso")->frame, nullptr);
    EXPECT_EQ(atlas->getTexture("torso")->frame->width, 36.0f);
    EXPECT_EQ(atlas->getTexture("cape")->frame, nullptr);
    atlas->returnToPool();

    struct Case {
        const char* what;
        const char* find;
        const char* replace;
    } cases[] = {
        {"a region past the edge", "\"x\": 48, \"y\": 48, \"width\": 8, \"height\": 40", "\"x\": 48, \"y\": 90, \"width\": 8, \"height\": 40"},
        {"part of a frame", ", \"frameWidth\": 36, \"frameHeight\": 48", ""},
        {"a duplicate region", "\"name\": \"cape\"", "\"name\": \"torso\""},
        {"a zero width", "\"width\": 16, \"height\": 16}", "\"width\": 0, \"height\": 16}"},
    };
    // Each edit replaces the first match in a fresh copy, so faults do not add up. The search text
    // must occur in the fixture, or replace() throws out_of_range. In the first case y + height
    // goes from 48 + 40 = 88 to 90 + 40 = 130.
    for (const Case& c : cases) {
        std::string bad = text;
        bad.replace(bad.find(c.find), std::strlen(c.find), c.replace);
        PlainAtlas* refused = BaseObject::borrowObject<PlainAtlas>();
        EXPECT_FALSE(JSONDataParser().parseTextureAtlasData(bad.data(), bad.size(), *refused, 1.0f)) << c.what;
        // A refusal must leave no partial result: regions read before the fault may not stay in
        // the atlas.
        EXPECT_TRUE(refused->textures.empty()) << c.what;
        refused->returnToPool();
    }
}

}  // namespace
}  // namespace dragonBones
