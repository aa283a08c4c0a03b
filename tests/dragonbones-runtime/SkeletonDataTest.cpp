/*
 * Builds small skeleton data trees by hand from pooled objects and checks what the tree accepts,
 * finds and owns. Adding an object to a parent hands it over: from then on it goes back to the
 * pool with its owner and not by its own returnToPool(). The tests read isInPool() on returned
 * objects, which works because a pool keeps them in existence until clearPool(). That call
 * therefore comes last in both tests.
 */
#include <gtest/gtest.h>

#include "engine/dragonbones-runtime/SkeletonData.h"

namespace dragonBones {
namespace {

// The name is set before the object is added anywhere, because the tree finds its parts and
// refuses duplicates by name.
template <class T>
T* named(const char* name) {
    T* object = BaseObject::borrowObject<T>();
    object->name = name;
    return object;
}

// Operations scripts can reach that would break the tree's own structure
// leave everything unchanged.
TEST(SkeletonData, StructureBreakingCallsAreRefused) {
    DragonBonesData* data = named<DragonBonesData>("hero");
    DragonBonesData* other = named<DragonBonesData>("other");
    ArmatureData* armature = named<ArmatureData>("body");
    ASSERT_TRUE(data->addArmature(armature));
    BoneData* root = named<BoneData>("root");
    BoneData* arm = named<BoneData>("arm");
    // The link alone does not add the bone. addBone() wants the parent in the armature already, so
    // root is added before arm.
    arm->parent = root;
    BoneData* stray = named<BoneData>("stray");
    BoneData* orphan = named<BoneData>("orphan");
    orphan->parent = stray;
    ASSERT_TRUE(armature->addBone(root));
    ASSERT_TRUE(armature->addBone(arm));

    // The calls run while this array is being filled, from top to bottom; the loop below only
    // reports their results. The checks after it see the state left by all five.
    struct Case {
        const char* what;
        bool result;
    } cases[] = {
        {"armature added to a second tree", other->addArmature(armature)},
        {"duplicate armature name", data->addArmature(named<ArmatureData>("body"))},
        {"bone whose parent is outside the armature", armature->addBone(orphan)},
        {"parent that makes a cycle", root->setParent(arm)},
        {"bone as its own parent", root->setParent(root)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result) << c.what;
    }
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(other->getArmatureNames().size(), 0u);
    EXPECT_EQ(data->getArmatureNames(), std::vector<std::string>{"body"});
    EXPECT_EQ(armature->getParent(), data);

    // Owned data returned from the script path stays put.
    arm->returnToPool();
    // Both still have an owner, so these two calls must do nothing.
    armature->returnToPool();
    EXPECT_FALSE(arm->isInPool());
    EXPECT_FALSE(armature->isInPool());
    EXPECT_EQ(armature->getBone("arm"), arm);

    // Returning the top of the tree takes the armature with it, and the armature takes its bones.
    data->returnToPool();
    EXPECT_TRUE(armature->isInPool());
    EXPECT_TRUE(arm->isInPool());
    EXPECT_TRUE(root->isInPool());
    // None of these was accepted by an owner, so each is returned singly. Being the parent of
    // orphan does not make stray its owner.
    for (BaseObject* free : std::initializer_list<BaseObject*>{other, stray, orphan}) {
        free->returnToPool();
        EXPECT_TRUE(free->isInPool());
    }
    BaseObject::clearPool(0);
}

TEST(SkeletonData, LookupsDefaultsAndColours) {
    ArmatureData* armature = named<ArmatureData>("a");
    EXPECT_EQ(armature->getConstraint("ik"), nullptr);
    ConstraintData* ik = named<ConstraintData>("ik");
    EXPECT_TRUE(armature->addConstraint(ik));
    EXPECT_FALSE(armature->addConstraint(named<ConstraintData>("ik")));
    EXPECT_EQ(armature->getConstraint("ik"), ik);
    armature->setType(77);
    EXPECT_EQ(armature->getType(), 77);
    EXPECT_EQ(armature->getAABB(), armature->getAABB());

    SkinData* skin = named<SkinData>("default");
    ASSERT_TRUE(armature->addSkin(skin));
    MeshDisplayData* mesh = named<MeshDisplayData>("m");
    ImageDisplayData* image = named<ImageDisplayData>("i");
    ASSERT_TRUE(skin->addDisplay("s", image));
    ASSERT_TRUE(skin->addDisplay("s", mesh));
    // getMesh() answers only for mesh displays: "m" is found, while the image "i" in the same slot
    // gives null.
    mesh->type = DisplayType::Mesh;
    EXPECT_EQ(armature->getDefaultSkin(), skin);
    EXPECT_EQ(armature->getMesh("default", "s", "m"), mesh);
    EXPECT_EQ(armature->getMesh("default", "s", "i"), nullptr);
    EXPECT_EQ(skin->getDisplay("s", "none"), nullptr);
    EXPECT_EQ(skin->getDisplay("none", "m"), nullptr);

    ColorTransform* made = SlotData::createColor();
    EXPECT_EQ(made->alphaMultiplier, 1.0f);
    EXPECT_EQ(made->redOffset, 0);
    // Two calls must give the same shared colour, while createColor() makes one for the slot to
    // own.
    EXPECT_EQ(SlotData::getDefaultColor(), SlotData::getDefaultColor());
    SlotData* slot = named<SlotData>("s");
    slot->setColor(SlotData::getDefaultColor());
    slot->setColor(made);  // the default colour is never freed, this one is
    slot->returnToPool();
    // Read after the slot is back in its pool, to see that the shared colour outlived it
    // unchanged.
    EXPECT_EQ(SlotData::getDefaultColor()->alphaMultiplier, 1.0f);

    // The return passes down through the skin to its displays and also reaches the constraints.
    armature->returnToPool();
    EXPECT_TRUE(mesh->isInPool());
    EXPECT_TRUE(ik->isInPool());
    BaseObject::clearPool(0);
}

}  // namespace
}  // namespace dragonBones
