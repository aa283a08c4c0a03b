// Armatures built from the "hero" fixture by a factory whose hooks make
// recording slots and proxies: setup pose against a float64 oracle, the
// slot hook order, the refusals, nested advances and instance deletion.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dragonbones-runtime/BaseFactory.h"
#include "tests/dragonbones-runtime/Fixtures.h"
#include "tests/support/Spawn.h"

namespace dragonBones {
namespace {

// Null means hooks are not recorded. A test points this at a vector on its own stack, so TearDown
// clears it before anything else can run a hook and write to the dead vector.
std::vector<std::string>* hookLog = nullptr;

class RecTexture : public TextureData {
    DRAGONBONES_BIND_CLASS_TYPE(RecTexture)
};

class RecAtlas : public TextureAtlasData {
    DRAGONBONES_BIND_CLASS_TYPE(RecAtlas)
public:
    TextureData* createTexture() const override { return borrowObject<RecTexture>(); }
};

// Records each hook as "slot:hook" when a log is set.
class RecSlot : public Slot {
    DRAGONBONES_BIND_CLASS_TYPE(RecSlot)
protected:
    void note(const char* hook) {
        if (hookLog) hookLog->push_back(getName() + ":" + hook);
    }
    void _initDisplay(void*, bool) override { note("initDisplay"); }
    // This hook, _removeDisplay and _identityTransform stay silent, so the expected hook lists
    // below say nothing about whether they ran.
    void _disposeDisplay(void*, bool) override {}
    void _onUpdateDisplay() override { note("onUpdateDisplay"); }
    void _addDisplay() override { note("addDisplay"); }
    void _replaceDisplay(void*, bool) override { note("replaceDisplay"); }
    void _removeDisplay() override {}
    void _updateZOrder() override { note("zOrder"); }
    void _updateFrame() override { note("frame"); }
    void _updateMesh() override { note("mesh"); }
    void _updateTransform() override { note("transform"); }
    void _identityTransform() override {}
    void _updateVisible() override { note("visible"); }
    void _updateBlendMode() override { note("blendMode"); }
    void _updateColor() override { note("color"); }
};

// Counts the calls an armature makes on its proxy. The armature pointer is set by dbInit and
// dropped by dbClear, so a null pointer means never bound or already cleared.
class RecProxy : public IArmatureProxy {
public:
    Armature* armature = nullptr;
    int inits = 0, clears = 0, updates = 0;
    std::function<void()> onUpdate;

    bool hasDBEventListener(const std::string&) const override { return false; }
    void dispatchDBEvent(const std::string&, EventObject*) override {}
    void addDBEventListener(const std::string&, const std::function<void(EventObject*)>&) override {}
    void removeDBEventListener(const std::string&, const std::function<void(EventObject*)>&) override {}
    void dbInit(Armature* value) override { armature = value; ++inits; }
    void dbClear() override { armature = nullptr; ++clears; }
    void dbUpdate() override {
        // Counted before the callback runs, so an update started from inside onUpdate would raise
        // the count to 2 instead of hiding.
        ++updates;
        if (onUpdate) onUpdate();
    }
    void dispose(bool) override {
        // Passes the request on only while bound. After dbClear the pointer is null, so a late
        // dispose does not reach an armature that has gone back to the pool.
        if (armature) armature->dispose();
        armature = nullptr;
    }
    Armature* getArmature() const override { return armature; }
    Animation* getAnimation() const override { return armature ? armature->getAnimation() : nullptr; }
};

// Owns the runtime instance and every proxy it hands out, while armatures and slots come from the
// object pool. Proxies live as long as the factory, so their counters can still be read after
// their armatures were cleared.
class RecFactory : public BaseFactory {
public:
    // The base class builds through _dragonBones; both names point to the same object and have to
    // be set and cleared together.
    RecFactory() { _dragonBones = instance = new DragonBones(nullptr); }
    ~RecFactory() override { deleteInstance(); }
    // Can run twice, once from a test and again from the destructor: the second run deletes null,
    // which does nothing. A test that gives the instance away must null `instance` first, or it
    // would be deleted twice.
    void deleteInstance() {
        delete instance;
        instance = _dragonBones = nullptr;
    }
    // The cast holds only for armatures built by this factory, since _buildArmature gives each of
    // them a RecProxy.
    RecProxy* proxyOf(Armature* armature) { return static_cast<RecProxy*>(armature->getProxy()); }

    DragonBones* instance;
    // Mutable because _buildArmature is const. Each proxy has its own allocation, so the raw
    // pointers held by armatures stay valid when the vector grows.
    mutable std::vector<std::unique_ptr<RecProxy>> proxies;

protected:
    TextureAtlasData* _buildTextureAtlasData(TextureAtlasData* data, void*) const override {
        // Atlas data passed in is returned as it is; only a null asks for a new object from the
        // pool.
        return data ? data : BaseObject::borrowObject<RecAtlas>();
    }
    Armature* _buildArmature(const BuildArmaturePackage& dataPackage) const override {
        auto* armature = BaseObject::borrowObject<Armature>();
        proxies.push_back(std::make_unique<RecProxy>());
        RecProxy* proxy = proxies.back().get();
        // The same proxy goes in twice, so one pointer serves in both roles; tests later hand it
        // to setDisplay and find slots by it.
        armature->init(dataPackage.armature, proxy, proxy, _dragonBones);
        return armature;
    }
    Slot* _buildSlot(const BuildArmaturePackage&, SlotData* slotData, Armature* armature) const override {
        auto* slot = BaseObject::borrowObject<RecSlot>();
        // The slot stands in as its own display object, which is why tests expect getDisplay() to
        // return the slot itself while it shows an image.
        slot->init(slotData, armature, slot, slot);
        return slot;
    }
};

class ArmatureTest : public ::testing::Test {
protected:
    // Both the skeleton and the atlas are parsed before any test body, so build() can find "hero"
    // by name and its slots can find their textures. A failed ASSERT here skips the test body.
    void SetUp() override {
        hero = readFixture("hero.json");
        atlasText = readFixture("hero_tex.json");
        factory = std::make_unique<RecFactory>();
        ASSERT_NE(factory->parseDragonBonesData(hero.data(), hero.size()), nullptr);
        ASSERT_NE(factory->parseTextureAtlasData(atlasText.data(), atlasText.size(), nullptr, "hero_tex"), nullptr);
    }
    // The order matters: logging stops first, then the factory goes with its instance, which
    // clears the armatures still in use, and only then is the pool emptied.
    void TearDown() override {
        hookLog = nullptr;
        factory.reset();
        BaseObject::clearPool(0);
    }
    // Puts the armature on the instance's clock, so that advancing the instance also advances it.
    // A test that wants an armature without a clock calls factory->buildArmature directly. Null is
    // passed through when nothing was built.
    Armature* build(const std::string& name = "hero") {
        Armature* armature = factory->buildArmature(name);
        if (armature) factory->instance->getClock()->add(armature);
        return armature;
    }

    std::string hero, atlasText;
    std::unique_ptr<RecFactory> factory;
};

// Runs the Python reference script and reads its output into records keyed by kind and names, such
// as "bone hero body", each holding the numbers that follow. Without output the map is empty,
// which the caller checks before comparing.
std::map<std::string, std::vector<double>> oracle(const std::string& moves = "") {
    const std::string dir = std::string(ENGINE_SOURCE_DIR) + "/tests/";
    auto run = testsupport::spawn({"python3", dir + "dragonbones-runtime/setup_pose.py",
                                   dir + "data/dragonbones/hero.json", dir + "data/dragonbones/hero_tex.json",
                                   "hero", moves});
    std::map<std::string, std::vector<double>> records;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, a, b;
        fields >> kind >> a;
        // Only bone and slot lines carry a second name. Reading one for another kind would swallow
        // its first number as text.
        if (kind == "bone" || kind == "slot") fields >> b;
        std::vector<double> values;
        double v;
        while (fields >> v) values.push_back(v);
        records[kind + " " + a + (b.empty() ? "" : " " + b)] = values;
    }
    return records;
}

// The size check catches a missing record, which arrives as an empty vector. Its ASSERT leaves
// only this helper, so the caller goes on to the next bone or slot.
void expectMatrix(const Matrix& m, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(want.size(), 6u) << what;
    const float got[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (int i = 0; i < 6; ++i) {
        // The tolerance is absolute up to magnitude 1 and relative above it: a wanted 0.3 allows
        // 0.00001, a wanted 200 allows 0.002.
        EXPECT_NEAR(got[i], want[size_t(i)], 1e-5 * std::fmax(1.0, std::fabs(want[size_t(i)]))) << what << " [" << i << "]";
    }
}

TEST_F(ArmatureTest, SetupPoseMatchesTheFloat64Oracle) {
    Armature* armature = build();
    ASSERT_NE(armature, nullptr);
    // A zero step computes the pose without moving time, so the matrices can be compared with the
    // setup pose.
    factory->instance->advanceTime(0.0f);
    auto want = oracle();
    ASSERT_FALSE(want.empty()) << "python3 oracle failed";
    int compared = 0;
    // A std::function rather than a plain lambda, because it calls itself for the child armature
    // of a slot.
    std::function<void(Armature*)> check = [&](Armature* at) {
        for (Bone* bone : at->getBones()) {
            // Looking up a missing bone with [] inserts an empty vector, which then fails the size
            // check: a bone without a record is an error, unlike a slot.
            expectMatrix(bone->globalTransformMatrix, want["bone " + at->getName() + " " + bone->getName()],
                         "bone " + bone->getName());
            ++compared;
        }
        for (Slot* slot : at->getSlots()) {
            auto found = want.find("slot " + at->getName() + " " + slot->getName());
            // A slot without a record is accepted only if it shows no texture.
            if (found == want.end()) {
                EXPECT_EQ(slot->getTextureData(), nullptr) << slot->getName();
                continue;
            }
            expectMatrix(slot->globalTransformMatrix, found->second, "slot " + slot->getName());
            ++compared;
            if (slot->getChildArmature()) check(slot->getChildArmature());
        }
    };
    check(armature);
    // The fixed total keeps the test from passing with little or nothing compared, for example if
    // the child armature were never entered.
    EXPECT_EQ(compared, 3 + 6 + 1 + 1);
    ASSERT_NE(armature->getSlot("hand")->getChildArmature(), nullptr);
    EXPECT_EQ(armature->getSlot("hand")->getChildArmature()->getParent(), armature->getSlot("hand"));
}

TEST_F(ArmatureTest, SlotHooksRunInTheirOrderAndAHiddenSlotDropsItsTexture) {
    std::vector<std::string> log;
    // Set before build(), because the first hooks already run while the armature is being built.
    hookLog = &log;
    Armature* armature = build();
    ASSERT_NE(armature, nullptr);
    // Picks one slot's entries in order and strips the name: for "torso", "torso:frame" becomes
    // "frame". The colon in the prefix keeps a slot whose name merely begins the same from
    // matching.
    auto of = [&](const std::string& slot) {
        std::vector<std::string> mine;
        for (auto& entry : log)
            if (entry.rfind(slot + ":", 0) == 0) mine.push_back(entry.substr(slot.size() + 1));
        return mine;
    };
    using V = std::vector<std::string>;
    // Building only creates and adds the display. Frame, colour, transform and the rest wait for
    // the first advance.
    EXPECT_EQ(of("torso"), (V{"initDisplay", "onUpdateDisplay", "addDisplay"}));
    log.clear();
    factory->instance->advanceTime(0.0f);
    EXPECT_EQ(of("torso"), (V{"onUpdateDisplay", "replaceDisplay", "frame", "zOrder", "visible", "blendMode", "color",
                              "transform"}));
    EXPECT_EQ(of("cape"), (V{"onUpdateDisplay", "replaceDisplay", "frame", "zOrder", "visible", "blendMode", "color",
                             "mesh", "transform"}));
    // A weighted mesh keeps its identity matrix: no transform hook.
    EXPECT_EQ(of("sleeve"), (V{"onUpdateDisplay", "replaceDisplay", "frame", "zOrder", "visible", "blendMode",
                               "color", "mesh"}));
    Slot* torso = armature->getSlot("torso");
    ASSERT_NE(torso->getTextureData(), nullptr);
    EXPECT_EQ(torso->getTextureData()->name, "torso");
    // The hidden slot "flash" shows nothing.
    EXPECT_EQ(armature->getSlot("flash")->getTextureData(), nullptr);
    EXPECT_EQ(armature->getSlot("flash")->getDisplay(), nullptr);

    log.clear();
    // Index -1 selects no display. The change is picked up by the next advance, not by this call.
    torso->setDisplayIndex(-1);
    factory->instance->advanceTime(0.0f);
    // Only what depends on the display runs again. Z order, visibility, blend mode and colour did
    // not change, so their hooks are absent.
    EXPECT_EQ(of("torso"), (V{"onUpdateDisplay", "replaceDisplay", "frame", "transform"}));
    EXPECT_EQ(torso->getTextureData(), nullptr);
    EXPECT_EQ(torso->getDisplay(), nullptr);
    torso->setDisplayIndex(1);
    factory->instance->advanceTime(0.0f);
    EXPECT_EQ(torso->getTextureData()->name, "torso");
    // A settled armature calls no hook.
    log.clear();
    factory->instance->advanceTime(0.0f);
    EXPECT_TRUE(log.empty());
}

TEST_F(ArmatureTest, AColourMultiplierIsClampedWhenSet) {
    Armature* armature = build();
    Slot* glow = armature->getSlot("glow");
    // The setup colour of the fixture has reached the slot without an advance.
    EXPECT_FLOAT_EQ(glow->getColorTransform().alphaMultiplier, 0.5f);
    EXPECT_EQ(glow->getColorTransform().redOffset, -10);
    ColorTransform color;
    // One value just above the range and one below it: 1.01 has to come back as 1 and -0.5 as 0.
    color.redMultiplier = 1.01f;
    color.greenMultiplier = -0.5f;
    glow->setColorTransform(color);
    EXPECT_FLOAT_EQ(glow->getColorTransform().redMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(glow->getColorTransform().greenMultiplier, 0.0f);
}

// The slot keeps its display's matrix between advances: a display transform
// changed afterwards (and changed back) still reaches the slot's matrix.
TEST_F(ArmatureTest, AChangedDisplayTransformMovesItsSlot) {
    Armature* armature = build();
    ASSERT_NE(armature, nullptr);
    factory->instance->advanceTime(0.0f);
    Slot* torso = armature->getSlot("torso");
    ASSERT_NE(torso->getDisplayData(), nullptr);
    // A reference into the skeleton data, so the edits below change what the slot reads. The copy
    // on the next line is what restores it.
    Transform& transform = torso->getDisplayData()->transform;
    const Transform original = transform;
    const Matrix before = torso->globalTransformMatrix;
    // Computes the slot's matrix from scratch, parent bone times display, using the runtime's own
    // matrix code on the current values.
    auto expected = [&](const Transform& t) {
        Matrix display, out;
        display.fromTransform(t);
        out.multiply(torso->getParent()->globalTransformMatrix, display);
        return out;
    };
    // Exact equality, not a tolerance: a matrix rebuilt from the same floats has to give the same
    // floats.
    auto expectSame = [](const Matrix& got, const Matrix& want, const char* what) {
        EXPECT_EQ(got.a, want.a) << what;
        EXPECT_EQ(got.b, want.b) << what;
        EXPECT_EQ(got.c, want.c) << what;
        EXPECT_EQ(got.d, want.d) << what;
        EXPECT_EQ(got.tx, want.tx) << what;
        EXPECT_EQ(got.ty, want.ty) << what;
    };
    transform.x += 7.0f;
    transform.rotation += 0.5f;
    transform.skew = 0.25f;
    // Writing the fields of the transform runs no slot code, so the slot has to be told that its
    // matrix is out of date.
    torso->invalidUpdate();
    factory->instance->advanceTime(0.0f);
    expectSame(torso->globalTransformMatrix, expected(transform), "changed");
    // Shows that the edit really moved the slot; without it, two equally stale matrices could
    // pass.
    EXPECT_NE(torso->globalTransformMatrix.tx, before.tx);
    transform = original;
    torso->invalidUpdate();
    factory->instance->advanceTime(0.0f);
    // Back at the original values the first matrix has to return exactly, so no part of the change
    // may have accumulated.
    expectSame(torso->globalTransformMatrix, before, "changed back");
}

// A slot's global transform is the decomposition of its matrix when asked,
// and keeps following it afterwards through the pointer first handed out.
TEST_F(ArmatureTest, ASlotsGlobalTransformFollowsItsMatrix) {
    Armature* armature = build();
    ASSERT_NE(armature, nullptr);
    Slot* torso = armature->getSlot("torso");
    ASSERT_NE(torso, nullptr);
    Bone* bone = torso->getParent();
    // Recomputes the parts from the matrix. With a=0, b=2, c=-1, d=0 both angles are a quarter
    // turn, so the skew is 0, scaleX is 2 and scaleY is 1.
    auto expectDecomposed = [](const Transform& g, const Matrix& m, const char* what) {
        const float rotation = std::atan2(m.b, m.a);
        EXPECT_EQ(g.x, m.tx) << what;
        EXPECT_EQ(g.y, m.ty) << what;
        EXPECT_FLOAT_EQ(g.rotation, rotation) << what;
        // The skew is a difference of two angles and often close to zero, where EXPECT_FLOAT_EQ
        // would demand more than float rounding can give.
        EXPECT_NEAR(g.skew, std::atan2(-m.c, m.d) - rotation, 1e-6) << what;
        EXPECT_FLOAT_EQ(g.scaleX, std::sqrt(m.a * m.a + m.b * m.b)) << what;
        EXPECT_FLOAT_EQ(g.scaleY, std::sqrt(m.c * m.c + m.d * m.d)) << what;
    };
    struct Move {
        float x, rotation, skew, scaleY;
    };
    // Moves before the first ask, then with the pointer held.
    const Move moves[] = {{5, 0.7f, 0, 1}, {-3, -2.0f, 0.3f, 1}, {0, 0.4f, 0, 2.5f}, {1, 0, 0, 1}};
    Transform* held = nullptr;
    for (std::size_t i = 0; i < std::size(moves); ++i) {
        // Each move sets all four offset fields, so it replaces the previous move instead of
        // adding to it.
        bone->offset.x = moves[i].x;
        bone->offset.rotation = moves[i].rotation;
        bone->offset.skew = moves[i].skew;
        bone->offset.scaleY = moves[i].scaleY;
        bone->invalidUpdate();
        factory->instance->advanceTime(0.0f);
        // Asked only after move 1 was applied: the first call has to decompose a matrix computed
        // before anyone wanted the parts. Moves 2 and 3 then test that the held pointer is kept up
        // to date.
        if (i == 1) {
            held = torso->getGlobal();
        }
        const std::string what = "move " + std::to_string(i);
        if (held) {
            // Read through the pointer before asking again.
            expectDecomposed(*held, torso->globalTransformMatrix, what.c_str());
            // Asking again must return the same address, since callers may keep the pointer.
            EXPECT_EQ(held, torso->getGlobal());
        }
    }
    ASSERT_NE(held, nullptr);
    // Guards against a transform that was never filled in and is still zero.
    EXPECT_NE(held->x, 0.0f);
}

TEST_F(ArmatureTest, RefusalsLeaveTheStructureUnchanged) {
    Armature* armature = build();
    Armature* other = build();
    ASSERT_NE(other, nullptr);
    factory->instance->advanceTime(0.0f);
    Slot* hand = armature->getSlot("hand");
    Armature* prop = hand->getChildArmature();
    ASSERT_NE(prop, nullptr);
    Bone* body = armature->getBone("body");
    // Taken before the refused calls and compared after them, to show that none of them added a
    // bone or slot halfway.
    const size_t bones = armature->getBones().size(), slots = armature->getSlots().size();

    // Initialising live objects again.
    EXPECT_FALSE(body->init(armature->getArmatureData()->getBone("arm"), armature));
    EXPECT_FALSE(hand->init(armature->getArmatureData()->getSlot("torso"), armature, hand, hand));
    EXPECT_FALSE(armature->init(other->getArmatureData(), nullptr, nullptr, nullptr));
    // Adding a bone or slot of an armature, here or elsewhere.
    EXPECT_FALSE(armature->_addBone(body));
    EXPECT_FALSE(other->_addBone(body));
    EXPECT_FALSE(other->_addSlot(hand));
    Bone* loose = BaseObject::borrowObject<Bone>();
    EXPECT_FALSE(armature->_addBone(loose));
    // A bone that was never initialised belongs to no armature, so the test hands it back itself.
    loose->returnToPool();
    EXPECT_EQ(armature->getBones().size(), bones);
    EXPECT_EQ(armature->getSlots().size(), slots);
    EXPECT_EQ(body->getArmature(), armature);

    // Child armature cycles and a child armature shown twice.
    RecProxy* self = factory->proxyOf(armature);
    RecProxy* propProxy = factory->proxyOf(prop);
    EXPECT_FALSE(hand->setDisplay(self, DisplayType::Armature));
    // A cycle over two levels: prop is already shown by the hand slot of this armature, so showing
    // the armature inside prop would make it its own ancestor.
    EXPECT_FALSE(prop->getSlot("sword")->setDisplay(self, DisplayType::Armature));
    EXPECT_FALSE(other->getSlot("hand")->setDisplay(propProxy, DisplayType::Armature));
    EXPECT_EQ(hand->getChildArmature(), prop);
    EXPECT_EQ(prop->getParent(), hand);
    EXPECT_EQ(other->getSlot("hand")->getChildArmature()->getParent(), other->getSlot("hand"));

    // A clock may not advance itself or a child armature.
    WorldClock outer, inner;
    EXPECT_TRUE(outer.add(&inner));
    // outer already advances inner, so the reverse would make each advance the other without end.
    EXPECT_FALSE(inner.add(&outer));
    EXPECT_FALSE(outer.add(&outer));
    EXPECT_FALSE(outer.add(prop));
    EXPECT_FALSE(outer.add(nullptr));

    // Held armatures are not pooled from the script path.
    armature->returnToPool();
    EXPECT_FALSE(armature->isInPool());
    prop->returnToPool();
    EXPECT_FALSE(prop->isInPool());
    body->returnToPool();
    EXPECT_FALSE(body->isInPool());
    // Once off the clock, and shown by no slot, the armature is held by nothing, so the same
    // returnToPool call now pools it at once.
    factory->instance->getClock()->remove(other);
    other->returnToPool();
    EXPECT_TRUE(other->isInPool());
}

TEST_F(ArmatureTest, NestedAdvancesDoNothing) {
    Armature* armature = build();
    RecProxy* proxy = factory->proxyOf(armature);
    int inner = 0;
    // Runs in the middle of the outer advance and tries to advance again at three levels:
    // armature, clock and instance. If one got through, the callback would run again and raise
    // both counts above 1.
    proxy->onUpdate = [&] {
        ++inner;
        armature->advanceTime(0.1f);
        factory->instance->getClock()->advanceTime(0.1f);
        factory->instance->advanceTime(0.1f);
    };
    factory->instance->advanceTime(0.0f);
    EXPECT_EQ(proxy->updates, 1);
    EXPECT_EQ(inner, 1);
    // The refused clock calls must not add their 0.1 to the time either.
    EXPECT_FLOAT_EQ(factory->instance->getClock()->time, 0.0f);
    // The child armature renders inside its parent's advance only.
    EXPECT_EQ(factory->proxyOf(armature->getSlot("hand")->getChildArmature())->updates, 1);
}

TEST_F(ArmatureTest, DisplaysAreFoundByPointer) {
    Armature* armature = build();
    factory->instance->advanceTime(0.0f);
    Slot* hand = armature->getSlot("hand");
    void* propDisplay = hand->getChildArmature()->getDisplay();
    EXPECT_EQ(hand->getDisplay(), propDisplay);
    EXPECT_EQ(armature->getSlotByDisplay(propDisplay), hand);
    EXPECT_EQ(armature->getBoneByDisplay(propDisplay), armature->getBone("arm"));
    Slot* torso = armature->getSlot("torso");
    // An image slot is its own display here, so it is found by its own address.
    EXPECT_EQ(armature->getSlotByDisplay(torso), torso);
    // The address of a plain int matches no display. The lookups may compare such a pointer but
    // must not follow it.
    int unrelated = 0;
    EXPECT_EQ(armature->getSlotByDisplay(&unrelated), nullptr);
    EXPECT_EQ(armature->getBoneByDisplay(&unrelated), nullptr);
    EXPECT_EQ(armature->getSlotByDisplay(nullptr), nullptr);
    EXPECT_EQ(armature->getBoneByDisplay(nullptr), nullptr);
}

int textureRefs = 0;
TEST_F(ArmatureTest, TheReplacedTextureIsHeldOnce) {
    // Textures are stood in for by ints used as reference counts: the first hook takes a
    // reference, the second gives one back.
    Armature::setReplacedTextureHooks([](void* t) { ++*static_cast<int*>(t); },
                                      [](void* t) { --*static_cast<int*>(t); });
    // Both counts start at 1, the reference of an outside owner, so 2 means held by the armature
    // and 1 means let go.
    int first = 1, second = 1;
    Armature* armature = build();
    armature->setReplacedTexture(&first);
    // Setting the same texture again must not take a second reference: the count stays at 2.
    armature->setReplacedTexture(&first);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(armature->getReplacedTexture(), &first);
    armature->setReplacedTexture(&second);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    armature->setReplacedTexture(nullptr);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(armature->getReplacedTexture(), nullptr);
    armature->setReplacedTexture(&first);
    armature->dispose();
    // Disposal keeps the reference until the next advance clears the armature, which then brings
    // the count from 2 back to 1.
    EXPECT_EQ(first, 2);
    factory->instance->advanceTime(0.0f);
    EXPECT_EQ(first, 1);
    // The hooks are shared by all armatures, so they are removed before other tests run.
    Armature::setReplacedTextureHooks(nullptr, nullptr);
}

TEST_F(ArmatureTest, SetDisplayTakesABoundProxyOfTheArmatureType) {
    Armature* armature = build();
    // Built without a clock, so it is free to be taken over as a child armature.
    Armature* loose = factory->buildArmature("prop");
    ASSERT_NE(loose, nullptr);
    factory->instance->advanceTime(0.0f);
    Slot* torso = armature->getSlot("torso");
    // dbInit never ran on this proxy, so it has no armature to show.
    RecProxy unbound;
    // An unbound proxy and a wrong type change nothing.
    EXPECT_FALSE(torso->setDisplay(&unbound, DisplayType::Armature));
    EXPECT_FALSE(torso->setDisplay(factory->proxyOf(loose), DisplayType::Image));
    factory->instance->advanceTime(0.0f);
    EXPECT_EQ(torso->getDisplay(), torso);
    // Null shows nothing until the display index changes.
    EXPECT_TRUE(torso->setDisplay(nullptr, DisplayType::Image));
    factory->instance->advanceTime(0.0f);
    EXPECT_EQ(torso->getDisplay(), nullptr);
    EXPECT_EQ(torso->getTextureData(), nullptr);
    torso->setDisplayIndex(1);
    factory->instance->advanceTime(0.0f);
    EXPECT_EQ(torso->getDisplay(), torso);
    // A bound proxy: the slot shows its armature as child armature.
    EXPECT_TRUE(torso->setDisplay(factory->proxyOf(loose), DisplayType::Armature));
    factory->instance->advanceTime(0.0f);
    // The slot takes the armature itself, not just its proxy: from here on the two point to each
    // other as child and parent.
    EXPECT_EQ(torso->getChildArmature(), loose);
    EXPECT_EQ(torso->getDisplay(), loose->getDisplay());
    EXPECT_EQ(loose->getParent(), torso);
    EXPECT_EQ(torso->getTextureData(), nullptr);
    // The child armature leaves with its parent.
    armature->dispose();
    factory->instance->advanceTime(0.0f);
    EXPECT_TRUE(loose->isInPool());
}

TEST_F(ArmatureTest, DisposeLeavesTheClockAndTheSlotThenClearsAtTheNextAdvance) {
    Armature* armature = build();
    factory->instance->advanceTime(0.0f);
    Armature* prop = armature->getSlot("hand")->getChildArmature();
    RecProxy* propProxy = factory->proxyOf(prop);
    prop->dispose();
    // The links between slot and child are cut at once, but the object stays out of the pool until
    // the next advance, so code still holding the pointer in this frame does not meet a reused
    // object.
    EXPECT_EQ(prop->getParent(), nullptr);
    EXPECT_EQ(armature->getSlot("hand")->getChildArmature(), nullptr);
    EXPECT_FALSE(prop->isInPool());
    factory->instance->advanceTime(0.0f);
    EXPECT_TRUE(prop->isInPool());
    EXPECT_EQ(propProxy->clears, 1);
    RecProxy* proxy = factory->proxyOf(armature);
    armature->dispose();
    EXPECT_FALSE(factory->instance->getClock()->contains(armature));
    factory->instance->advanceTime(0.0f);
    EXPECT_EQ(proxy->clears, 1);
    // One update for each of the two advances before disposal. The third advance only clears the
    // armature and does not update it.
    EXPECT_EQ(proxy->updates, 2);
}

TEST_F(ArmatureTest, DeletingTheInstanceClearsItsArmatures) {
    Armature* armature = build();
    factory->instance->advanceTime(0.0f);
    RecProxy* proxy = factory->proxyOf(armature);
    Armature* prop = armature->getSlot("hand")->getChildArmature();
    // This clock belongs to the test and outlives the instance, so deletion has to detach it or it
    // would keep a pointer to a dead parent clock.
    WorldClock scripts;
    factory->instance->getClock()->add(&scripts);
    factory->deleteInstance();
    EXPECT_TRUE(armature->isInPool());
    EXPECT_TRUE(prop->isInPool());
    EXPECT_EQ(proxy->clears, 1);
    EXPECT_EQ(scripts.getClock(), nullptr);
    // Later disposals touch nothing of the deleted instance.
    proxy->dispose(true);
    armature->dispose();
    // With the instance gone the factory has nothing to bind an armature to and returns null.
    EXPECT_EQ(factory->buildArmature("hero"), nullptr);
}

TEST_F(ArmatureTest, DeletingTheInstanceDuringAnAdvanceWaitsForTheOutermost) {
    Armature* armature = build();
    RecProxy* proxy = factory->proxyOf(armature);
    bool deletedInside = false;
    proxy->onUpdate = [&] {
        DragonBones* instance = factory->instance;
        // Cleared first because requestDelete takes over the deletion; otherwise the factory's
        // destructor would delete the same instance again.
        factory->instance = nullptr;
        DragonBones::requestDelete(instance);
        // Read while the callback is still inside the advance: true here would mean that the
        // armature was cleared while its own update was running.
        deletedInside = proxy->clears > 0;
    };
    WorldClock* clock = factory->instance->getClock();
    clock->advanceTime(0.1f);  // a direct advance of the instance's clock
    EXPECT_FALSE(deletedInside);
    EXPECT_EQ(proxy->clears, 1);
    EXPECT_TRUE(armature->isInPool());
}

TEST_F(ArmatureTest, MembersScriptsReach) {
    Armature* armature = build();
    factory->instance->advanceTime(0.0f);
    EXPECT_EQ(armature->getName(), "hero");
    EXPECT_EQ(armature->getCacheFrameRate(), 30u);  // the data's frame rate
    armature->setCacheFrameRate(24);
    EXPECT_EQ(armature->getCacheFrameRate(), 24u);
    // The child was built with the data's rate of 30, so 24 here shows that the new rate was
    // passed down.
    EXPECT_EQ(armature->getSlot("hand")->getChildArmature()->getCacheFrameRate(), 24u);  // reaches children
    EXPECT_EQ(armature->getParent(), nullptr);
    EXPECT_EQ(armature->getClock(), factory->instance->getClock());
    EXPECT_EQ(armature->getAnimation()->getArmature(), armature);
    EXPECT_EQ(armature->getEventDispatcher(), armature->getProxy());
    EXPECT_FALSE(armature->_addConstraint(nullptr));
    // A flip marks every bone: the next advance mirrors the root's children.
    const float bodyY = armature->getBone("body")->globalTransformMatrix.ty;
    armature->setFlipY(true);
    EXPECT_TRUE(armature->getFlipY());
    factory->instance->advanceTime(0.0f);
    EXPECT_FLOAT_EQ(armature->getBone("body")->globalTransformMatrix.ty, -bodyY);
    // An offset applies after invalidUpdate of its bone only.
    Bone* arm = armature->getBone("arm");
    const float armX = arm->globalTransformMatrix.tx;
    arm->offset.x = 5;
    factory->instance->advanceTime(0.0f);
    EXPECT_FLOAT_EQ(arm->globalTransformMatrix.tx, armX);
    // The offset was already written before the previous advance; marking the bone by name is what
    // makes the next advance read it.
    armature->invalidUpdate("arm");
    factory->instance->advanceTime(0.0f);
    EXPECT_NE(arm->globalTransformMatrix.tx, armX);
    EXPECT_TRUE(armature->getBone("body")->contains(arm));
    EXPECT_FALSE(arm->contains(arm));
    // Buffered actions wait for animations; the next advance lets them go.
    EventObject* action = BaseObject::borrowObject<EventObject>();
    armature->_bufferAction(action, true);
    armature->_bufferAction(action, false);
    // The same event was buffered twice and counts once, whichever flag came with it.
    EXPECT_EQ(armature->bufferedActionCount(), 1u);
    factory->instance->advanceTime(0.0f);
    EXPECT_EQ(armature->bufferedActionCount(), 0u);
    action->returnToPool();
}

TEST_F(ArmatureTest, SkeletonDataRemovedWhileInUseIsPooledWhenTheLastArmatureClears) {
    Armature* armature = build();
    // Fetched before the removal, since the name no longer finds it afterwards.
    DragonBonesData* data = factory->getDragonBonesData("hero");
    factory->removeDragonBonesData("hero");
    EXPECT_EQ(factory->getDragonBonesData("hero"), nullptr);
    // Removal takes away the name at once, but the armature still reads this data, so it has to
    // survive the advances below.
    EXPECT_FALSE(data->isInPool());
    factory->instance->advanceTime(0.0f);
    factory->instance->advanceTime(0.0f);
    EXPECT_FALSE(data->isInPool());
    armature->dispose();
    // Disposal alone does not release the data. That happens when this advance clears the
    // armature, its last user.
    factory->instance->advanceTime(0.0f);
    EXPECT_TRUE(data->isInPool());
}

}  // namespace
}  // namespace dragonBones
