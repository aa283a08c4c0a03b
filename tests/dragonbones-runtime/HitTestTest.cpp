// Hit tests on "hero"'s bounding boxes (a polygon on the turned body bone,
// a turned and moved rectangle on the root, an ellipse on the scaled arm)
// against the
// float64 geometry of hit_model.py, written from FORMAT.md's rules.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dragonbones-runtime/Fixtures.h"
#include "tests/dragonbones-runtime/PlainParts.h"
#include "tests/support/Spawn.h"

namespace dragonBones {
namespace {

using plain::PlainFactory;

class HitTest : public ::testing::Test {
protected:
    void SetUp() override {
        hero = readFixture("hero.json");
        factory = std::make_unique<PlainFactory>();
        ASSERT_NE(factory->parseDragonBonesData(hero.data(), hero.size()), nullptr);
        armature = factory->buildArmature("hero");
        ASSERT_NE(armature, nullptr);
        factory->instance->getClock()->add(armature);
    }
    void TearDown() override {
        factory.reset();
        BaseObject::clearPool(0);
    }
    // Turns bones by extra degrees ("bone=degrees,..."), as the model does.
    void turn(const std::string& moves) {
        std::istringstream items(moves);
        std::string item;
        while (std::getline(items, item, ',')) {
            const std::size_t at = item.find('=');
            Bone* bone = armature->getBone(item.substr(0, at));
            ASSERT_NE(bone, nullptr) << item;
            bone->offset.rotation = float(std::stod(item.substr(at + 1)) * M_PI / 180.0);
            bone->invalidUpdate();
        }
    }
    // The runtime's answer in the model's line format.
    std::string answer(const std::string& query) {
        std::istringstream fields(query);
        std::string kind;
        float v[4] = {};
        fields >> kind >> v[0] >> v[1] >> v[2] >> v[3];
        const bool point = kind == "point";
        Slot* top = point ? armature->containsPoint(v[0], v[1]) : armature->intersectsSegment(v[0], v[1], v[2], v[3]);
        std::string line = top ? top->getName() : "-";
        for (Slot* slot : armature->getSlots()) {
            if (!slot->getBoundingBoxData()) continue;
            const int value = point ? int(slot->containsPoint(v[0], v[1])) : slot->intersectsSegment(v[0], v[1], v[2], v[3]);
            line += " " + slot->getName() + "=" + std::to_string(value);
        }
        return line;
    }

    std::string hero;
    std::unique_ptr<PlainFactory> factory;
    Armature* armature = nullptr;
};

std::vector<std::string> model(const std::string& moves, const std::vector<std::string>& queries) {
    const std::string dir = std::string(ENGINE_SOURCE_DIR) + "/tests/";
    std::vector<std::string> argv = {"python3", dir + "dragonbones-runtime/hit_model.py",
                                     dir + "data/dragonbones/hero.json", "hero", moves};
    argv.insert(argv.end(), queries.begin(), queries.end());
    auto run = testsupport::spawn(argv);
    std::vector<std::string> lines;
    std::istringstream out(run.out);
    std::string line;
    while (std::getline(out, line)) lines.push_back(line);
    return lines;
}

// Points: inside, outside, on edges (the rectangle's side, the turned
// polygon's slanted edge and vertex, the ellipse's ends), just outside.
// Segments: crossing, entering, leaving, inside, missing, touching an edge
// or the ellipse's side, through several boxes, of zero length.
const std::vector<std::string> kQueries = {
    "point 0 0", "point 8 0", "point 8.01 0", "point -8 -4", "point 8.928203 4", "point 0 3.4641016",
    "point 0 3.47", "point 6.9282032 7.4641016", "point -5 -20", "point -10 -20",
    "point 0 -15", "point 10 -20", "point 10.001 -20", "point 0 -50", "point 0 -65", "point 0 -65.01",
    "point 10 -50", "point 10.01 -50", "point 7 -58", "point 100 100", "point 3 -12",
    "segment -20 0 20 0", "segment 0 0 20 0", "segment 20 0 0 0", "segment -1 -1 1 1",
    "segment -20 10 20 10", "segment -20 4 20 4", "segment -20 -20 20 -20", "segment 0 -80 0 0",
    "segment 10 -80 10 0", "segment 0 -50 0 -50", "segment 30 -90 -30 30", "segment -30 -40 30 -40",
    "segment 11 -90 11 -10",
};

TEST_F(HitTest, BoxesAnswerAsTheGeometryModel) {
    // Setup pose (body turned by -90 degrees in the data), then the body and
    // arm turned further, which moves the polygon and the ellipse.
    for (const std::string moves : {"", "body=30", "body=-20,arm=75", "root=90"}) {
        SCOPED_TRACE("moves " + moves);
        turn(moves);
        factory->instance->advanceTime(0.0f);
        const std::vector<std::string> want = model(moves, kQueries);
        ASSERT_EQ(want.size(), kQueries.size()) << "python3 model failed";
        for (std::size_t i = 0; i < kQueries.size(); ++i) {
            EXPECT_EQ(answer(kQueries[i]), want[i]) << kQueries[i];
        }
        turn("root=0,body=0,arm=0");
    }
}

TEST_F(HitTest, OnlyTheBoxShownAtTheLastAdvanceAnswers) {
    // Nothing is shown before the first advance.
    EXPECT_EQ(armature->containsPoint(0.0f, 0.0f), nullptr);
    factory->instance->advanceTime(0.0f);
    Slot* guard = armature->getSlot("guard");
    EXPECT_EQ(armature->containsPoint(0.0f, 0.0f), guard);
    // Hidden: answers until the next advance applies it, then not.
    guard->setDisplayIndex(-1);
    EXPECT_EQ(armature->containsPoint(0.0f, 0.0f), guard);
    factory->instance->advanceTime(0.0f);
    EXPECT_EQ(armature->containsPoint(0.0f, 0.0f), nullptr);
    EXPECT_EQ(guard->getBoundingBoxData(), nullptr);
    EXPECT_EQ(guard->intersectsSegment(-20.0f, 0.0f, 20.0f, 0.0f), 0);
    // A slot showing an image has no box.
    EXPECT_EQ(armature->getSlot("torso")->getBoundingBoxData(), nullptr);
    EXPECT_FALSE(armature->getSlot("torso")->containsPoint(0.0f, -20.0f));
}

TEST_F(HitTest, PointsAreLeftUntouchedWithoutABoundaryMeeting) {
    // The points written where a segment meets a boundary are checked
    // through the script API (bundle "dragonbones", hit tests).
    factory->instance->advanceTime(0.0f);
    Point a{7.0f, 8.0f}, b{9.0f, 10.0f}, normal{11.0f, 12.0f};
    Slot* guard = armature->getSlot("guard");
    EXPECT_EQ(guard->intersectsSegment(1.0f, 0.0f, 3.0f, 0.0f, &a, &b, &normal), 4);
    EXPECT_EQ(guard->intersectsSegment(-30.0f, 30.0f, 30.0f, 30.0f, &a, &b, &normal), 0);
    EXPECT_EQ(armature->intersectsSegment(-30.0f, 30.0f, 30.0f, 30.0f, &a, &b, &normal), nullptr);
    EXPECT_EQ(a.x, 7.0f);
    EXPECT_EQ(a.y, 8.0f);
    EXPECT_EQ(b.x, 9.0f);
    EXPECT_EQ(b.y, 10.0f);
    EXPECT_EQ(normal.x, 11.0f);
    EXPECT_EQ(normal.y, 12.0f);
}

TEST_F(HitTest, AFlattenedBoneAndNonFiniteQueriesAnswerNothing) {
    armature->getBone("root")->offset.scaleY = 0.0f;
    armature->getBone("root")->invalidUpdate();
    factory->instance->advanceTime(0.0f);
    Slot* guard = armature->getSlot("guard");
    ASSERT_NE(guard->getBoundingBoxData(), nullptr);
    EXPECT_FALSE(guard->containsPoint(0.0f, 0.0f));
    EXPECT_EQ(guard->intersectsSegment(-20.0f, 0.0f, 20.0f, 0.0f), 0);
    armature->getBone("root")->offset.scaleY = 1.0f;
    armature->getBone("root")->invalidUpdate();
    factory->instance->advanceTime(0.0f);
    EXPECT_TRUE(guard->containsPoint(0.0f, 0.0f));
    EXPECT_EQ(armature->containsPoint(NAN, 0.0f), nullptr);
    EXPECT_EQ(armature->intersectsSegment(NAN, 0.0f, 0.0f, 0.0f), nullptr);
    EXPECT_EQ(guard->intersectsSegment(0.0f, 0.0f, INFINITY, 0.0f), 0);
}

}  // namespace
}  // namespace dragonBones
