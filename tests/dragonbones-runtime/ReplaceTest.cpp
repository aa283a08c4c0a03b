// The factory's replacements on "hero": what each slot shows after
// replaceSkin, changeSkin, replaceSlotDisplay and replaceDisplay, the
// animations known after replaceAnimation, the refusals, and skeleton data
// kept alive while an armature shows parts of it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/dragonbones-runtime/Fixtures.h"
#include "tests/dragonbones-runtime/PlainParts.h"

namespace dragonBones {
namespace {

using plain::PlainFactory;
using Shown = std::map<std::string, std::string>;

// Every test starts from a fresh factory holding "hero", with one armature built, put on the
// factory's clock and advanced once. The raw pointers lead into objects the factory manages, so
// they are stale once TearDown() has run. SetUp() assigns all members again, which lets a test
// call the pair itself to start over.
class Replace : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept as a member because later tests edit this text to parse a second skeleton from it.
        hero = readFixture("hero.json");
        const std::string atlas = readFixture("hero_tex.json");
        factory = std::make_unique<PlainFactory>();
        data = factory->parseDragonBonesData(hero.data(), hero.size());
        ASSERT_NE(data, nullptr);
        ASSERT_NE(factory->parseTextureAtlasData(atlas.data(), atlas.size(), nullptr, "hero"), nullptr);
        armature = factory->buildArmature("hero");
        ASSERT_NE(armature, nullptr);
        // shown() advances the factory's instance rather than the armature, so the armature must
        // be on that clock to be updated.
        factory->instance->getClock()->add(armature);
        factory->instance->advanceTime(0.0f);
        armor = data->getArmature("hero")->getSkin("armor");
        ASSERT_NE(armor, nullptr);
    }
    void TearDown() override {
        // The factory goes first: clearPool() deletes only objects already in a pool and leaves
        // borrowed ones alone.
        factory.reset();
        BaseObject::clearPool(0);
    }
    // What each slot shows after an advance: a region name, "@" and a
    // child armature's name, "#" and a bounding box's name, or "-".
    Shown shown() {
        // A step of zero lets pending display changes reach the slots without moving any animation
        // on.
        factory->instance->advanceTime(0.0f);
        Shown out;
        for (Slot* slot : armature->getSlots()) {
            std::string what = "-";
            // The first match wins, so a slot with a child armature is reported by that, whatever
            // texture or box it may also have.
            if (slot->getChildArmature()) {
                what = "@" + slot->getChildArmature()->getName();
            } else if (slot->getTextureData()) {
                what = slot->getTextureData()->name;
            } else if (slot->getBoundingBoxData()) {
                what = "#" + slot->getBoundingBoxData()->name;
            }
            // Keyed by slot name, so the z-order of the slots plays no part in a comparison.
            out[slot->getName()] = what;
        }
        return out;
    }

    std::string hero;
    std::unique_ptr<PlainFactory> factory;
    DragonBonesData* data = nullptr;
    Armature* armature = nullptr;
    SkinData* armor = nullptr;
};

// The look of "hero" before any replacement. Values are region names, not slot names: "sleeve"
// shows the region "arm". "flash" starts out empty, which the index -1 case below relies on.
const Shown kSetup = {{"torso", "torso"}, {"cape", "cape"},   {"sleeve", "arm"},   {"glow", "glow"},
                      {"shade", "shade"}, {"flash", "-"},     {"hand", "@prop"},   {"hitbox", "#hit"},
                      {"guard", "#guard"}, {"reach", "#reach"}};

// Takes the base by value, so kSetup itself stays as it is. A slot name missing from the base is
// added rather than ignored, so a misspelt one makes the comparison fail.
Shown with(Shown base, const Shown& changes) {
    for (const auto& change : changes) base[change.first] = change.second;
    return base;
}

// Each case performs its replacement through `run`, which reports success, and then the whole slot
// table is compared. Slots a replacement should not touch are thereby checked as well.
TEST_F(Replace, SlotsShowWhatTheTableExpects) {
    struct Case {
        const char* what;
        std::function<bool(BaseFactory&, Armature*, SkinData*)> run;
        Shown want;
    };
    // Declared outside the cases because the lambdas capture these by reference and pass their
    // addresses on; they must live until the loop has finished.
    const std::vector<std::string> glowOnly = {"glow"}, glowAndHand = {"glow", "hand"}, torsoOnly = {"torso"};
    const std::vector<Case> cases = {
        {"replaceSkin keeps unlisted slots", [](BaseFactory& f, Armature* a, SkinData* s) { return f.replaceSkin(a, s); },
         with(kSetup, {{"torso", "shade"}, {"glow", "flash"}, {"guard", "#shield"}})},
        {"replaceSkin with override empties unlisted slots",
         [](BaseFactory& f, Armature* a, SkinData* s) { return f.replaceSkin(a, s, true); },
         {{"torso", "shade"}, {"cape", "-"}, {"sleeve", "-"}, {"glow", "flash"}, {"shade", "-"}, {"flash", "-"},
          {"hand", "-"}, {"hitbox", "-"}, {"guard", "#shield"}, {"reach", "-"}}},
        {"the exclusion list leaves its slots alone",
         [&](BaseFactory& f, Armature* a, SkinData* s) { return f.replaceSkin(a, s, false, &glowOnly); },
         with(kSetup, {{"torso", "shade"}, {"guard", "#shield"}})},
        {"excluded slots survive an override",
         [&](BaseFactory& f, Armature* a, SkinData* s) { return f.replaceSkin(a, s, true, &glowAndHand); },
         {{"torso", "shade"}, {"cape", "-"}, {"sleeve", "-"}, {"glow", "glow"}, {"shade", "-"}, {"flash", "-"},
          {"hand", "@prop"}, {"hitbox", "-"}, {"guard", "#shield"}, {"reach", "-"}}},
        {"an empty exclusion list excludes nothing",
         [](BaseFactory& f, Armature* a, SkinData* s) {
             // A non-null pointer to an empty list, unlike the first case, which passes no list at
             // all. Both must give the same look.
             const std::vector<std::string> none;
             return f.replaceSkin(a, s, false, &none);
         },
         with(kSetup, {{"torso", "shade"}, {"glow", "flash"}, {"guard", "#shield"}})},
        {"changeSkin is replaceSkin without override",
         [&](BaseFactory& f, Armature* a, SkinData* s) { return f.changeSkin(a, s, &torsoOnly); },
         with(kSetup, {{"glow", "flash"}, {"guard", "#shield"}})},
        {"the default skin brings the setup look back",
         [](BaseFactory& f, Armature* a, SkinData* s) {
             // The first call empties slots such as "cape" and "hand", so the second has to refill
             // them from the default skin and not merely leave them alone.
             return f.replaceSkin(a, s, true) && f.replaceSkin(a, a->getArmatureData()->defaultSkin, true);
         },
         kSetup},
        {"replaceSlotDisplay at the current index",
         [](BaseFactory& f, Armature* a, SkinData*) {
             return f.replaceSlotDisplay("hero", "hero", "glow", "glow", a->getSlot("torso"));
         },
         with(kSetup, {{"torso", "glow"}})},
        {"replaceSlotDisplay grows the list; the index shows it once chosen",
         [](BaseFactory& f, Armature* a, SkinData*) {
             // Index 2 makes the list three places long. The slot goes on showing its old display
             // until setDisplayIndex(2) picks the new one.
             if (!f.replaceSlotDisplay("hero", "prop", "sword", "sword", a->getSlot("glow"), 2)) return false;
             a->getSlot("shade")->setDisplayIndex(1);  // past its list: nothing
             a->getSlot("glow")->setDisplayIndex(2);
             return a->getSlot("glow")->getDisplayList().size() == 3;
         },
         with(kSetup, {{"glow", "sword"}, {"shade", "-"}})},
        {"a slot showing nothing takes the display at index 0",
         [](BaseFactory& f, Armature* a, SkinData*) {
             // -1 stands for the place shown now. "flash" shows none, so the display lands at 0
             // and still has to be chosen by the next call.
             if (!f.replaceSlotDisplay("hero", "hero", "hand", "prop", a->getSlot("flash"), -1)) return false;
             a->getSlot("flash")->setDisplayIndex(0);
             return true;
         },
         with(kSetup, {{"flash", "@prop"}})},
        {"null display data empties its place",
         [](BaseFactory& f, Armature* a, SkinData*) { return f.replaceDisplay(a->getSlot("torso"), nullptr, 0); },
         with(kSetup, {{"torso", "-"}})},
        {"an image in place of a child armature",
         [](BaseFactory& f, Armature* a, SkinData*) {
             // The hand shows the child armature "prop" at its current place, so -1 puts the image
             // exactly there and the child armature must give way.
             DisplayData* torso = a->getArmatureData()->defaultSkin->getDisplay("torso", "torso");
             return f.replaceDisplay(a->getSlot("hand"), torso, -1);
         },
         with(kSetup, {{"hand", "torso"}})},
        {"a bounding box from another slot",
         [](BaseFactory& f, Armature* a, SkinData* s) {
             return f.replaceDisplay(a->getSlot("reach"), s->getDisplay("guard", "shield"));
         },
         with(kSetup, {{"reach", "#shield"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the SetUp() already made, by the framework or by the previous case, so no
        // replacement leaks into the next one. The framework's own TearDown() then matches the
        // last SetUp(). As the armature and skin are new each time, they are passed to `run` as
        // arguments.
        TearDown();
        SetUp();
        ASSERT_EQ(shown(), kSetup);
        EXPECT_TRUE(c.run(*factory, armature, armor));
        EXPECT_EQ(shown(), c.want);
    }
}

// The calls run one after another on the same armature, and its look and animation names are
// compared once after all of them.
TEST_F(Replace, MissingObjectsAndUnknownNamesChangeNothing) {
    DisplayData* torso = armature->getArmatureData()->defaultSkin->getDisplay("torso", "torso");
    Slot* glow = armature->getSlot("glow");
    EXPECT_FALSE(factory->replaceSkin(nullptr, armor));
    // Override is on, yet a missing skin must not empty the slots.
    EXPECT_FALSE(factory->replaceSkin(armature, nullptr, true));
    EXPECT_FALSE(factory->changeSkin(nullptr, armor));
    EXPECT_FALSE(factory->replaceDisplay(nullptr, torso, 0));
    // Refused instead of growing the list up to that index.
    EXPECT_FALSE(factory->replaceDisplay(glow, torso, 256));
    EXPECT_FALSE(factory->replaceSlotDisplay("hero", "hero", "torso", "torso", nullptr));
    EXPECT_FALSE(factory->replaceSlotDisplay("hero", "hero", "torso", "nothing", glow));
    EXPECT_FALSE(factory->replaceSlotDisplay("nobody", "hero", "torso", "torso", glow));
    EXPECT_FALSE(factory->replaceAnimation(nullptr, data->getArmature("prop")));
    EXPECT_FALSE(factory->replaceAnimation(armature, nullptr));
    // Skin data that belongs to no skeleton data.
    auto* loose = BaseObject::borrowObject<SkinData>();
    EXPECT_FALSE(factory->replaceSkin(armature, loose));
    // The refused skin was never taken over, so the test still has to give it back.
    loose->returnToPool();
    EXPECT_EQ(shown(), kSetup);
    EXPECT_EQ(armature->getAnimation()->getAnimationNames(), (std::vector<std::string>{"idle", "walk"}));
    // A box replaced by a larger one answers at once after the next advance.
    EXPECT_FALSE(armature->getSlot("guard")->containsPoint(0.0f, 10.0f));
    ASSERT_TRUE(factory->replaceSkin(armature, armor));
    // Called only for its advance, which brings the new box into use; the result is not needed.
    // The point (0, 10) lies outside the setup box and inside the armor skin's larger one.
    shown();
    EXPECT_TRUE(armature->getSlot("guard")->containsPoint(0.0f, 10.0f));
}

TEST_F(Replace, AnimationsKnownAfterReplaceAnimation) {
    Animation* animation = armature->getAnimation();
    ArmatureData* prop = data->getArmature("prop");
    const std::vector<std::string> own = {"idle", "walk"};
    // Without override the new names are added, the armature's stay its own.
    ASSERT_TRUE(factory->replaceAnimation(armature, prop, false));
    EXPECT_EQ(animation->getAnimationNames(), (std::vector<std::string>{"idle", "walk", "swing"}));
    // Compares pointers: "idle" must still be the very object in the hero's own data.
    EXPECT_EQ(animation->getAnimationData("idle"), data->getArmature("hero")->getAnimation("idle"));
    // The taken animation drives the armature's own bone of that name.
    ASSERT_NE(animation->play("swing"), nullptr);
    factory->instance->advanceTime(0.0f);
    const Matrix& root = armature->getBone("root")->globalTransformMatrix;
    // atan2(b, a) reads the rotation from the matrix. At 45 degrees with no scaling a and b are
    // both about 0.7071, which gives pi/4.
    EXPECT_NEAR(std::atan2(root.b, root.a), M_PI / 4, 1e-5);
    // With override only the data's animations are known; play() takes its default.
    ASSERT_TRUE(factory->replaceAnimation(armature, prop));
    EXPECT_EQ(animation->getAnimationNames(), (std::vector<std::string>{"swing"}));
    EXPECT_FALSE(animation->hasAnimation("walk"));
    EXPECT_EQ(animation->play("walk"), nullptr);
    // Clears what was played before, so that play() without a name falls to the default animation
    // instead of an earlier state.
    animation->reset();
    AnimationState* state = animation->play();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->name, "swing");
    // The armature's own data brings its animations back.
    ASSERT_TRUE(factory->replaceAnimation(armature, data->getArmature("hero")));
    EXPECT_EQ(animation->getAnimationNames(), own);
    EXPECT_NE(animation->play("walk"), nullptr);
    // Data at another frame rate: refused.
    std::string other = hero;
    // The search text runs on into the "version" line to hit the skeleton's name and not another
    // "hero" in the file. Only the 14 characters of `"name": "hero"` are replaced, so the version
    // stays.
    other.replace(other.find("\"name\": \"hero\",\n  \"version\""), 14, "\"name\": \"other\"");
    other.replace(other.find("\"frameRate\": 30"), 15, "\"frameRate\": 24");
    DragonBonesData* slower = factory->parseDragonBonesData(other.data(), other.size());
    ASSERT_NE(slower, nullptr);
    EXPECT_FALSE(factory->replaceAnimation(armature, slower->getArmature("prop")));
    EXPECT_EQ(animation->getAnimationNames(), own);
}

// Both a skin and an animation are taken from the second skeleton, which is then removed from the
// factory. Its data must stay out of the pool as long as the armature uses it.
TEST_F(Replace, DataAnArmatureShowsOutlivesItsRemoval) {
    std::string other = hero;
    other.replace(other.find("\"name\": \"hero\",\n  \"version\""), 14, "\"name\": \"other\"");
    DragonBonesData* second = factory->parseDragonBonesData(other.data(), other.size());
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(factory->replaceSkin(armature, second->getArmature("hero")->getSkin("armor")));
    ASSERT_TRUE(factory->replaceAnimation(armature, second->getArmature("prop"), false));
    ASSERT_NE(armature->getAnimation()->play("swing"), nullptr);
    factory->removeDragonBonesData("other");
    EXPECT_FALSE(second->isInPool());
    // The advance in here runs "swing" and shows the armor parts, so it reads the removed
    // skeleton's data.
    EXPECT_EQ(shown(), with(kSetup, {{"torso", "shade"}, {"glow", "flash"}, {"guard", "#shield"}}));
    armature->dispose();
    // Disposal is completed by this advance; only then is the last use of the data gone and the
    // data back in its pool.
    factory->instance->advanceTime(0.0f);
    EXPECT_TRUE(second->isInPool());
}

}  // namespace
}  // namespace dragonBones
