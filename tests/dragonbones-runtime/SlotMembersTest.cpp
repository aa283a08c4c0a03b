// The slot members scripts reach besides the runtime's own update:
// `_setZorder`, `replaceDisplayData`, `updateTransformAndMatrix` and the
// `displayController` text, on the mesh fixture in the tool's shape.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dragonbones-runtime/BaseFactory.h"
#include "tests/dragonbones-runtime/Fixtures.h"
#include "tests/dragonbones-runtime/PlainParts.h"

namespace dragonBones {
namespace {

// The armature is not put on the factory's clock here; tests advance it directly, so nothing
// updates between their steps unless they ask for it.
class SlotMembers : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string skeleton = readFixture("tool/mesh_55_ske.json");
        const std::string atlas = readFixture("tool/tool_tex.json");
        ASSERT_NE(factory.parseDragonBonesData(skeleton.data(), skeleton.size(), "mesh"), nullptr);
        ASSERT_NE(factory.parseTextureAtlasData(atlas.data(), atlas.size(), nullptr, "mesh"), nullptr);
        armature = factory.buildArmature("mesh", "mesh");
        ASSERT_NE(armature, nullptr);
        armature->advanceTime(0.0f);
    }
    void TearDown() override {
        // The armature is disposed of first and the advance completes that, so it no longer uses
        // the skeleton and atlas data when clear() drops them.
        armature->dispose();
        factory.instance->advanceTime(0.0f);
        factory.clear(true);
    }
    // A name's position in this list is the index that _setZorder() takes.
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (Slot* slot : armature->getSlots()) names.push_back(slot->getName());
        return names;
    }
    plain::PlainFactory factory;
    Armature* armature = nullptr;
};

TEST_F(SlotMembers, SetZorderMovesOneSlotAndKeepsTheOthersOrder) {
    Slot* pic = armature->getSlot("pic");
    EXPECT_EQ(order(), (std::vector<std::string>{"body", "patch", "pic"}));
    // pic goes from 2 to 0, and body and patch each move up by one without changing places.
    EXPECT_TRUE(pic->_setZorder(0));
    EXPECT_EQ(order(), (std::vector<std::string>{"pic", "body", "patch"}));
    EXPECT_FALSE(pic->_setZorder(0)) << "already there";
    // Three slots leave 0 to 2 as the valid positions.
    EXPECT_FALSE(pic->_setZorder(3)) << "past the end";
    EXPECT_FALSE(pic->_setZorder(-1));
    EXPECT_TRUE(armature->getSlot("body")->_setZorder(2));
    EXPECT_EQ(order(), (std::vector<std::string>{"pic", "patch", "body"}));
    // The order holds over advances until a z-order timeline sets another.
    armature->advanceTime(0.1f);
    EXPECT_EQ(order(), (std::vector<std::string>{"pic", "patch", "body"}));
    // Frame 0 of "order" carries its own z-order, which replaces the one set by hand at the next
    // advance, even one of zero length.
    armature->getAnimation()->gotoAndStopByFrame("order", 0);
    armature->advanceTime(0.0f);
    EXPECT_EQ(order(), (std::vector<std::string>{"patch", "pic", "body"}));
}

TEST_F(SlotMembers, ReplaceDisplayDataEmptiesAPlaceAndRefusesData) {
    Slot* pic = armature->getSlot("pic");
    ASSERT_EQ(pic->getDisplayList().size(), 2u);
    ASSERT_NE(pic->getDisplayList()[1].data, nullptr);
    EXPECT_TRUE(pic->replaceDisplayData(nullptr, 1));
    EXPECT_EQ(pic->getDisplayList()[1].data, nullptr);
    EXPECT_NE(pic->getDisplayList()[0].data, nullptr);
    // Place 0 is the one shown, so -1 empties that, as the next check confirms.
    EXPECT_TRUE(pic->replaceDisplayData(nullptr, -1)) << "the shown place";
    EXPECT_EQ(pic->getDisplayList()[0].data, nullptr);
    // Unlike an index of 256, one moderately past the end grows the list: from 2 places to 5, so
    // that index 4 exists.
    EXPECT_TRUE(pic->replaceDisplayData(nullptr, 4));
    EXPECT_EQ(pic->getDisplayList().size(), 5u);
    EXPECT_FALSE(pic->replaceDisplayData(nullptr, 256));
    // Real display data from another slot, so the refusal is due to passing data at all and not to
    // a bad index.
    DisplayData* other = armature->getSlot("patch")->getDisplayList()[0].data;
    EXPECT_FALSE(pic->replaceDisplayData(other, 0)) << "display data is built by the factory";
    EXPECT_EQ(pic->getDisplayList().size(), 5u);
}

TEST_F(SlotMembers, UpdateTransformAndMatrixFollowsTheBoneNow) {
    Bone* b = armature->getBone("b");
    Slot* patch = armature->getSlot("patch");
    // Moves the bone and recalculates its matrix alone. invalidUpdate() marks the bone as changed,
    // without which update() could keep the old matrix.
    b->offset.x = 7.0f;
    b->invalidUpdate();
    b->update();
    // A copy, so it keeps the slot's matrix from before the call.
    const Matrix before = patch->globalTransformMatrix;
    patch->updateTransformAndMatrix();
    Matrix expected;
    expected.fromTransform(patch->getDisplayData()->transform);
    Matrix global;
    // The bone's matrix comes first and the display's own transform second; swapped, the product
    // would differ.
    global.multiply(b->globalTransformMatrix, expected);
    // Shows that the slot was out of date before the call. Without this, the checks below could
    // pass even if the call did nothing.
    EXPECT_NE(before.tx, global.tx);
    EXPECT_FLOAT_EQ(patch->globalTransformMatrix.tx, global.tx);
    EXPECT_FLOAT_EQ(patch->globalTransformMatrix.ty, global.ty);
    EXPECT_FLOAT_EQ(patch->globalTransformMatrix.a, global.a);
}

// The text must come through an advance unchanged, so scripts can rely on reading back what they
// stored.
TEST_F(SlotMembers, DisplayControllerIsKept) {
    Slot* pic = armature->getSlot("pic");
    EXPECT_EQ(pic->displayController, "");
    pic->displayController = "walk";
    armature->advanceTime(0.1f);
    EXPECT_EQ(pic->displayController, "walk");
}

}  // namespace
}  // namespace dragonBones
