// The runtime plays the scenario table of playback_model.py (an independent
// float64 model of the playback rules) and must show, at every sample, the
// model's bone matrices, display indices, colours, deform offsets and draw
// order: within 1e-5 relative for numbers, exactly for indices and order.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/dragonbones-runtime/BaseFactory.h"
#include "tests/dragonbones-runtime/Fixtures.h"
#include "tests/dragonbones-runtime/PlainParts.h"
#include "tests/support/Spawn.h"

namespace dragonBones {
namespace {

// Replays each scenario on a freshly built armature and compares it with figures worked out by a
// separate Python process. The fixture runs that process once and keeps its parsed JSON; run()
// turns each operation into a call on the animation, and each "sample" operation hands the next
// entry of the samples array to compare(). Operations and samples are matched by order alone, so
// both lists have to be produced in step. The tolerance scales with the expected value but never
// drops below 1e-5, so numbers near zero are compared absolutely.
bool near(double got, double want) { return std::fabs(got - want) <= 1e-5 * std::fmax(1.0, std::fabs(want)); }

class PlaybackModelTest : public ::testing::Test {
protected:
    void TearDown() override { BaseObject::clearPool(0); }

    // The local static is filled by the lambda on first use, so Python runs once however many
    // scenarios follow. Errors are not reported here: if the output does not parse, the document
    // is not an object, and the test checks that before it reads anything.
    static const rapidjson::Document& model() {
        static rapidjson::Document doc = [] {
            const std::string dir = std::string(ENGINE_SOURCE_DIR) + "/tests/";
            auto run = testsupport::spawn(
                {"python3", dir + "dragonbones/playback_model.py", dir + "data/dragonbones"});
            rapidjson::Document d;
            // Parse() copies strings into the document's own allocator, so the result does not
            // depend on run.out, which dies with the lambda.
            d.Parse(run.out.c_str());
            return d;
        }();
        return doc;
    }

    // Checks the armature against one sample of the model.
    static void compare(Armature* armature, const rapidjson::Value& want) {
        const std::string label = want["label"].GetString();
        const auto& bones = want["bones"];
        // Bones are looked up by name below, so the two sides may list them in different orders.
        // The count check catches a bone that the model has and the armature lacks, which that
        // loop would never visit.
        ASSERT_EQ(armature->getBones().size(), bones.MemberCount()) << label;
        for (Bone* bone : armature->getBones()) {
            const auto& m = bones[bone->getName().c_str()];
            const Matrix& g = bone->globalTransformMatrix;
            // The order a, b, c, d, tx, ty has to match the model's six-element arrays, since
            // entries are compared by index.
            const float got[6] = {g.a, g.b, g.c, g.d, g.tx, g.ty};
            for (unsigned k = 0; k < 6; ++k) {
                EXPECT_PRED2(near, got[k], m[k].GetDouble())
                    << label << ": bone " << bone->getName() << " [" << k << "]";
            }
        }
        for (Slot* slot : armature->getSetupSlots()) {
            const auto& s = want["slots"][slot->getName().c_str()];
            const std::string at = label + ": slot " + slot->getName();
            EXPECT_EQ(slot->getDisplayIndex(), s["displayIndex"].GetInt()) << at;
            const ColorTransform& c = slot->getColorTransform();
            // Four multipliers, then four offsets, alpha first in both groups; the model's colour
            // array is read by the same index.
            const double colour[8] = {c.alphaMultiplier, c.redMultiplier, c.greenMultiplier, c.blueMultiplier,
                                      double(c.alphaOffset), double(c.redOffset), double(c.greenOffset),
                                      double(c.blueOffset)};
            for (unsigned k = 0; k < 8; ++k) {
                EXPECT_PRED2(near, colour[k], s["colour"][k].GetDouble()) << at << " colour " << k;
            }
            const std::vector<float>& deform = slot->getDeformVertices().vertices;
            // Fatal, because the loop below indexes the model's array up to the runtime's size. A
            // slot without offsets passes with two empty lists.
            ASSERT_EQ(deform.size(), s["deform"].Size()) << at << " deform";
            for (unsigned k = 0; k < deform.size(); ++k) {
                EXPECT_PRED2(near, deform[k], s["deform"][k].GetDouble()) << at << " deform " << k;
            }
        }
        // Comparing whole name lists checks length and position together, and a failure prints
        // both orders.
        std::vector<std::string> order, wantOrder;
        for (Slot* slot : armature->getSlots()) order.push_back(slot->getName());
        for (const auto& name : want["drawOrder"].GetArray()) wantOrder.push_back(name.GetString());
        EXPECT_EQ(order, wantOrder) << label << ": draw order";
    }

    // Runs one scenario's operations on a fresh armature, comparing at each sample.
    static void run(const rapidjson::Value& scenario) {
        const std::string skeleton = readFixture(scenario["file"].GetString());
        // Each scenario gets its own factory, so parsed data and clock time do not carry over. The
        // skeleton bytes are declared first and so outlive the factory.
        auto factory = std::make_unique<plain::PlainFactory>();
        ASSERT_NE(factory->parseDragonBonesData(skeleton.data(), skeleton.size()), nullptr);
        Armature* armature = factory->buildArmature(scenario["armature"].GetString());
        ASSERT_NE(armature, nullptr);
        // The advance operation moves the factory's instance, not the armature, so the armature
        // has to be on that instance's clock to animate.
        factory->instance->getClock()->add(armature);
        Animation* animation = armature->getAnimation();
        // The state that the modifier operations (weight, additive and so on) act on: the one from
        // the latest play, fade or goto. A stop leaves it as it is.
        AnimationState* last = nullptr;
        // Moves only on sample operations: play, sample, advance, sample reads samples[0] and then
        // samples[1].
        std::size_t sample = 0;
        for (const auto& op : scenario["ops"].GetArray()) {
            const std::string kind = op[0].GetString();
            if (kind == "play") {
                last = animation->play(op[1].GetString(), op[2].GetInt());
            } else if (kind == "fadeIn") {
                last = animation->fadeIn(op[1].GetString(), float(op[2].GetDouble()), op[3].GetInt(), op[4].GetInt(),
                                         op[5].GetString(), op[6].GetInt());
            } else if (kind == "gotoAndPlayByFrame") {
                last = animation->gotoAndPlayByFrame(op[1].GetString(), op[2].GetInt(), op[3].GetInt());
            } else if (kind == "gotoAndStopByFrame") {
                // The result is used only as a success check; the state itself is then read back
                // from the animation.
                ASSERT_TRUE(animation->gotoAndStopByFrame(op[1].GetString(), op[2].GetInt()));
                last = animation->getLastAnimationState();
            } else if (kind == "stop") {
                animation->stop(op[1].GetString());
            } else if (kind == "advance") {
                factory->instance->advanceTime(float(op[1].GetDouble()));
            } else if (kind == "sample") {
                compare(armature, scenario["samples"][rapidjson::SizeType(sample++)]);
            } else {
                // Every kind not handled above needs a state, so one null check covers them. An
                // unknown kind also comes through here and reaches FAIL() once something has
                // played.
                ASSERT_NE(last, nullptr) << kind;
                if (kind == "weight") {
                    last->weight = float(op[1].GetDouble());
                } else if (kind == "additive") {
                    last->additiveBlending = op[1].GetBool();
                } else if (kind == "displayControl") {
                    last->displayControl = op[1].GetBool();
                } else if (kind == "addBoneMask") {
                    last->addBoneMask(op[1].GetString(), true);
                } else {
                    FAIL() << "unknown operation " << kind;
                }
            }
        }
        // Disposed while the factory is still alive; the unique_ptr releases the factory when this
        // function returns.
        armature->dispose();
    }
};

TEST_F(PlaybackModelTest, RuntimeShowsWhatTheModelPredictsAtEverySample) {
    const rapidjson::Document& doc = model();
    // Stops here if Python did not start or printed no usable JSON. HasMember() may only be asked
    // of an object, hence the order of the two conditions.
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("scenarios")) << "python3 model failed";
    for (const auto& scenario : doc["scenarios"].GetArray()) {
        // Adds the scenario's name to failures inside run() and compare(). A fatal failure there
        // leaves only that function, so the remaining scenarios still run.
        SCOPED_TRACE(scenario["name"].GetString());
        run(scenario);
    }
}

}  // namespace
}  // namespace dragonBones
