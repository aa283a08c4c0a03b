// The fixtures in the tool's export shapes (tests/data/dragonbones/tool),
// each in its 5.5 JSON, 4.5 JSON and binary form, played as their
// scenarios.json says: every form of a fixture gives the same pose (bone
// matrices, display indices, colours, deform offsets, draw order, IK weight
// and bend) at every step. Against the independent model's poses
// (tests/dragonbones/tool_expected.json): the bone matrices through the
// script API (bundle dragonbones-tool), the slots (display, colour, mesh
// vertices in armature space), draw order and IK here. Also: every
// prefix of each file is refused, and corrupted bytes are refused or read
// without reaching outside the buffer (the sanitizer build checks).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/dragonbones-runtime/BaseFactory.h"
#include "engine/dragonbones-runtime/DataParser.h"
#include "tests/dragonbones-runtime/Fixtures.h"
#include "tests/dragonbones-runtime/PlainParts.h"

namespace dragonBones {
namespace {

std::string tool(const std::string& name) { return readFixture(("tool/" + name).c_str()); }

std::size_t outOfPool() {
    std::size_t count = 0;
    for (BaseObject* object : BaseObject::getAllObjects()) {
        count += object->isInPool() ? 0 : 1;
    }
    return count;
}

// One pose as numbers and names, for comparing the forms.
struct Pose {
    std::vector<double> numbers;
    std::vector<std::string> names;
};

Pose record(Armature* armature) {
    Pose pose;
    for (Bone* bone : armature->getBones()) {
        const Matrix& m = bone->globalTransformMatrix;
        pose.numbers.insert(pose.numbers.end(), {m.a, m.b, m.c, m.d, m.tx, m.ty});
    }
    for (Slot* slot : armature->getSetupSlots()) {
        const ColorTransform& c = slot->getColorTransform();
        pose.numbers.insert(pose.numbers.end(),
                            {double(slot->getDisplayIndex()), c.alphaMultiplier, c.redMultiplier, c.greenMultiplier,
                             c.blueMultiplier, double(c.alphaOffset), double(c.redOffset), double(c.greenOffset),
                             double(c.blueOffset)});
        const std::vector<float>& deform = slot->getDeformVertices().vertices;
        pose.numbers.push_back(double(deform.size()));
        pose.numbers.insert(pose.numbers.end(), deform.begin(), deform.end());
        // The mesh shown as the engine's slot reads it: vertices (or, when
        // weighted, each pair's bone, position in its bind space and weight).
        if (const MeshDisplayData* mesh = slot->getDeformVertices().verticesData) {
            pose.numbers.insert(pose.numbers.end(), mesh->floats.begin(), mesh->floats.end());
            pose.numbers.insert(pose.numbers.end(), mesh->weight.ints.begin(), mesh->weight.ints.end());
            pose.numbers.insert(pose.numbers.end(), mesh->weight.floats.begin(), mesh->weight.floats.end());
        }
    }
    for (Slot* slot : armature->getSlots()) {
        pose.names.push_back(slot->getName());
    }
    for (const Armature::ConstraintPose& ik : armature->_constraintPoses()) {
        pose.numbers.insert(pose.numbers.end(), {ik.weight, ik.bendPositive ? 1.0 : 0.0});
    }
    return pose;
}

// The poses of one file through a scenario's calls, one per step.
std::vector<Pose> play(const std::string& file, const rapidjson::Value& scenario) {
    plain::PlainFactory factory;
    const std::string skeleton = tool(file), atlas = tool("tool_tex.json");
    std::vector<Pose> poses;
    EXPECT_NE(factory.parseDragonBonesData(skeleton.data(), skeleton.size(), "fixture"), nullptr) << file;
    EXPECT_NE(factory.parseTextureAtlasData(atlas.data(), atlas.size(), nullptr, "fixture"), nullptr);
    Armature* armature = factory.buildArmature(scenario["armature"].GetString(), "fixture");
    if (!armature) {
        ADD_FAILURE() << file << ": no armature";
        return poses;
    }
    for (const rapidjson::Value& call : scenario["calls"].GetArray()) {
        const std::string what = call[0].GetString();
        if (what == "play") {
            armature->getAnimation()->play(call[1].GetString(), call[2].GetInt());
        } else if (what == "gotoAndStopByFrame") {
            armature->getAnimation()->gotoAndStopByFrame(call[1].GetString(), call[2].GetInt());
        } else if (what == "flip") {
            armature->setFlipX(call[1].GetBool());
            armature->setFlipY(call[2].GetBool());
        } else if (what == "step") {
            armature->advanceTime(float(call[1].GetDouble()));
            poses.push_back(record(armature));
        }
    }
    armature->dispose();
    factory.instance->advanceTime(0.0f);
    factory.clear(true);
    return poses;
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(a)); }

TEST(ToolFixtures, EveryFormGivesTheSamePose) {
    rapidjson::Document scenarios;
    const std::string text = tool("scenarios.json");
    ASSERT_FALSE(scenarios.Parse(text.c_str()).HasParseError());
    for (const rapidjson::Value& scenario : scenarios.GetArray()) {
        const std::string name = scenario["name"].GetString();
        const rapidjson::Value& files = scenario["files"];
        ASSERT_GE(files.Size(), 2u) << name;
        const std::vector<Pose> first = play(files[0].GetString(), scenario);
        ASSERT_FALSE(first.empty()) << name;
        for (rapidjson::SizeType f = 1; f < files.Size(); ++f) {
            const std::vector<Pose> other = play(files[f].GetString(), scenario);
            ASSERT_EQ(other.size(), first.size()) << name << " " << files[f].GetString();
            for (std::size_t step = 0; step < first.size(); ++step) {
                const std::string where = name + " " + files[f].GetString() + " step " + std::to_string(step);
                EXPECT_EQ(other[step].names, first[step].names) << where;
                ASSERT_EQ(other[step].numbers.size(), first[step].numbers.size()) << where;
                for (std::size_t i = 0; i < first[step].numbers.size(); ++i) {
                    if (!near(first[step].numbers[i], other[step].numbers[i])) {
                        ADD_FAILURE() << where << " value " << i << ": " << first[step].numbers[i] << " vs "
                                      << other[step].numbers[i];
                        break;
                    }
                }
            }
        }
    }
}

// The slots' display indices and colours, the draw order and the IK weight
// and bend, which the script API does not reach, against the independent
// model's poses (tests/dragonbones/tool_expected.json); the bone matrices
// are compared through the script API (bundle dragonbones-tool).
// The shown mesh's vertices in armature space with the deform, read from
// the slot's mesh data as the engine's slot reads it (weighted: per pair its
// bone, bind-space position and weight; else the slot's matrix); empty
// without a mesh.
std::vector<double> meshInArmature(Slot* slot) {
    std::vector<double> out;
    const MeshDisplayData* mesh = slot->getDeformVertices().verticesData;
    if (!mesh) return out;
    const std::vector<float>& deform = slot->getDeformVertices().vertices;
    const std::size_t n = std::size_t(mesh->ints[0]);
    if (mesh->weighted) {
        const auto& ints = mesh->weight.ints;
        const auto& floats = mesh->weight.floats;
        const std::vector<Bone*>& bones = slot->getDeformVertices().bones;
        std::size_t cursor = 2 + std::size_t(ints[1]), floatAt = 0, deformAt = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int k = ints[cursor++];
            double x = 0, y = 0;
            for (int j = 0; j < k; ++j) {
                const Matrix& m = bones[std::size_t(ints[cursor++])]->globalTransformMatrix;
                double vx = floats[floatAt], vy = floats[floatAt + 1];
                const double w = floats[floatAt + 2];
                floatAt += 3;
                if (deformAt + 2 <= deform.size()) {
                    vx += deform[deformAt];
                    vy += deform[deformAt + 1];
                }
                deformAt += 2;
                x += w * (m.a * vx + m.c * vy + m.tx);
                y += w * (m.b * vx + m.d * vy + m.ty);
            }
            out.insert(out.end(), {x, y});
        }
        return out;
    }
    const std::size_t p = std::size_t(mesh->ints[2]);
    const Matrix& m = slot->globalTransformMatrix;
    for (std::size_t i = 0; i < n; ++i) {
        const double vx = mesh->floats[p + 2 * i] + (2 * i < deform.size() ? deform[2 * i] : 0.0f);
        const double vy = mesh->floats[p + 2 * i + 1] + (2 * i + 1 < deform.size() ? deform[2 * i + 1] : 0.0f);
        out.insert(out.end(), {m.a * vx + m.c * vy + m.tx, m.b * vx + m.d * vy + m.ty});
    }
    return out;
}

std::vector<Pose> slotsAndIK(const std::string& file, const rapidjson::Value& scenario) {
    plain::PlainFactory factory;
    const std::string skeleton = tool(file), atlas = tool("tool_tex.json");
    std::vector<Pose> poses;
    EXPECT_NE(factory.parseDragonBonesData(skeleton.data(), skeleton.size(), "fixture"), nullptr) << file;
    EXPECT_NE(factory.parseTextureAtlasData(atlas.data(), atlas.size(), nullptr, "fixture"), nullptr);
    Armature* armature = factory.buildArmature(scenario["armature"].GetString(), "fixture");
    if (!armature) {
        ADD_FAILURE() << file << ": no armature";
        return poses;
    }
    auto record = [&] {
        Pose pose;
        for (Slot* slot : armature->getSetupSlots()) {
            const ColorTransform& c = slot->getColorTransform();
            pose.numbers.insert(pose.numbers.end(),
                                {double(slot->getDisplayIndex()), c.alphaMultiplier, c.redMultiplier,
                                 c.greenMultiplier, c.blueMultiplier, double(c.alphaOffset), double(c.redOffset),
                                 double(c.greenOffset), double(c.blueOffset)});
            const std::vector<double> shown = meshInArmature(slot);
            pose.numbers.push_back(double(shown.size()));
            pose.numbers.insert(pose.numbers.end(), shown.begin(), shown.end());
        }
        for (const Armature::ConstraintPose& ik : armature->_constraintPoses()) {
            pose.numbers.insert(pose.numbers.end(), {ik.weight, ik.bendPositive ? 1.0 : 0.0});
        }
        for (Slot* slot : armature->getSlots()) {
            pose.names.push_back(slot->getName());
        }
        poses.push_back(pose);
    };
    for (const rapidjson::Value& call : scenario["calls"].GetArray()) {
        const std::string what = call[0].GetString();
        if (what == "play") {
            armature->getAnimation()->play(call[1].GetString(), call[2].GetInt());
        } else if (what == "gotoAndStopByFrame") {
            armature->getAnimation()->gotoAndStopByFrame(call[1].GetString(), call[2].GetInt());
        } else if (what == "flip") {
            armature->setFlipX(call[1].GetBool());
            armature->setFlipY(call[2].GetBool());
        } else if (what == "step") {
            armature->advanceTime(float(call[1].GetDouble()));
            record();
        }
    }
    armature->dispose();
    factory.instance->advanceTime(0.0f);
    factory.clear(true);
    return poses;
}

Pose modelPose(const rapidjson::Value& pose) {
    Pose out;
    for (const rapidjson::Value& slot : pose["slots"].GetArray()) {
        out.numbers.push_back(slot["displayIndex"].GetDouble());
        for (const rapidjson::Value& v : slot["colorMultiplier"].GetArray()) out.numbers.push_back(v.GetDouble());
        for (const rapidjson::Value& v : slot["colorOffset"].GetArray()) out.numbers.push_back(v.GetDouble());
        const rapidjson::Value& shown = slot["vertices"];
        out.numbers.push_back(shown.IsNull() ? 0.0 : double(shown.Size()));
        if (!shown.IsNull()) {
            for (const rapidjson::Value& v : shown.GetArray()) out.numbers.push_back(v.GetDouble());
        }
    }
    for (const rapidjson::Value& ik : pose["ik"].GetArray()) {
        out.numbers.insert(out.numbers.end(), {ik["weight"].GetDouble(), ik["bendPositive"].GetBool() ? 1.0 : 0.0});
    }
    for (const rapidjson::Value& name : pose["drawOrder"].GetArray()) out.names.push_back(name.GetString());
    return out;
}

void compare(const Pose& model, const Pose& runtime, const std::string& where) {
    EXPECT_EQ(runtime.names, model.names) << where << " draw order";
    ASSERT_EQ(runtime.numbers.size(), model.numbers.size()) << where;
    for (std::size_t i = 0; i < model.numbers.size(); ++i) {
        EXPECT_TRUE(near(model.numbers[i], runtime.numbers[i]))
            << where << " value " << i << ": model " << model.numbers[i] << ", runtime " << runtime.numbers[i];
    }
}

TEST(ToolFixtures, SlotsAndIKAgreeWithTheModel) {
    rapidjson::Document scenarios, expected;
    const std::string text = tool("scenarios.json");
    ASSERT_FALSE(scenarios.Parse(text.c_str()).HasParseError());
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/tests/dragonbones/tool_expected.json");
    std::ostringstream model;
    model << in.rdbuf();
    ASSERT_FALSE(expected.Parse(model.str().c_str()).HasParseError());
    for (const rapidjson::Value& scenario : scenarios.GetArray()) {
        const std::string name = scenario["name"].GetString();
        ASSERT_TRUE(expected["scenarios"].HasMember(name.c_str())) << name;
        const rapidjson::Value& steps = expected["scenarios"][name.c_str()]["steps"];
        for (const rapidjson::Value& file : scenario["files"].GetArray()) {
            const std::vector<Pose> poses = slotsAndIK(file.GetString(), scenario);
            ASSERT_EQ(poses.size(), steps.Size()) << name << " " << file.GetString();
            for (rapidjson::SizeType step = 0; step < steps.Size(); ++step) {
                compare(modelPose(steps[step]), poses[step],
                        name + " " + file.GetString() + " step " + std::to_string(step));
            }
            // The file's setup pose: built, advanced by 0.
            rapidjson::Document setupCalls;
            setupCalls.Parse(("{\"armature\": \"" + std::string(scenario["armature"].GetString()) +
                              "\", \"calls\": [[\"step\", 0]]}").c_str());
            ASSERT_TRUE(expected["setup"].HasMember(file.GetString())) << file.GetString();
            const std::vector<Pose> setup = slotsAndIK(file.GetString(), setupCalls);
            ASSERT_EQ(setup.size(), 1u);
            compare(modelPose(expected["setup"][file.GetString()]), setup[0], std::string("setup ") + file.GetString());
        }
    }
}

// In reach and at full weight, a two-bone chain puts the tip of its bone
// (its length along its x axis) on the target, and a one-bone aim at half
// weight turns half way; the bone below the chain follows.
TEST(ToolFixtures, IKReachesTheTarget) {
    for (const char* file : {"ik_55_ske.json", "ik_45_ske.json", "ik_55_ske.dbbin"}) {
        plain::PlainFactory factory;
        const std::string skeleton = tool(file);
        ASSERT_NE(factory.parseDragonBonesData(skeleton.data(), skeleton.size(), "ik"), nullptr) << file;
        Armature* armature = factory.buildArmature("ik", "ik");
        ASSERT_NE(armature, nullptr);
        armature->advanceTime(0.0f);
        const Matrix& lower = armature->getBone("lower")->globalTransformMatrix;
        const Matrix& target = armature->getBone("target")->globalTransformMatrix;
        const Matrix& hand = armature->getBone("hand")->globalTransformMatrix;
        const double length = armature->getBone("lower")->getBoneData()->length;
        const double unit = std::hypot(lower.a, lower.b);
        EXPECT_NEAR(lower.tx + length * lower.a, target.tx, 1e-3) << file;
        EXPECT_NEAR(lower.ty + length * lower.b, target.ty, 1e-3) << file;
        EXPECT_NEAR(unit, 1.2, 1e-5) << file;
        // The hand sits at the lower bone's x = 25 (its local position).
        EXPECT_NEAR(hand.tx, lower.tx + 25 * lower.a, 1e-3) << file;
        EXPECT_NEAR(hand.ty, lower.ty + 25 * lower.b, 1e-3) << file;
        // Bending negative: the elbow lies on the negative side of the
        // shoulder → target line.
        const Matrix& upper = armature->getBone("upper")->globalTransformMatrix;
        const double cross = (target.tx - upper.tx) * (lower.ty - upper.ty) - (target.ty - upper.ty) * (lower.tx - upper.tx);
        EXPECT_GT(cross, 0.0) << file;
        // The head at (-20, -20) aims half way from 0 to the target's angle.
        const Matrix& head = armature->getBone("head")->globalTransformMatrix;
        const double full = std::atan2(target.ty - head.ty, target.tx - head.tx);
        EXPECT_NEAR(std::atan2(head.b, head.a), full / 2, 1e-5) << file;
        armature->dispose();
        factory.instance->advanceTime(0.0f);
        factory.clear(true);
    }
}

// A bone added below a chain after the armature first advanced follows the
// chain as the bones built with it do: the constraint pass finds the bones
// it recomputes again.
TEST(ToolFixtures, IKMovesABoneAddedLater) {
    plain::PlainFactory factory;
    const std::string skeleton = tool("ik_55_ske.json");
    ASSERT_NE(factory.parseDragonBonesData(skeleton.data(), skeleton.size(), "ik"), nullptr);
    Armature* armature = factory.buildArmature("ik", "ik");
    ASSERT_NE(armature, nullptr);
    armature->advanceTime(0.0f);
    // A second hand where the first sits: x = 25 along the lower bone.
    auto* data = BaseObject::borrowObject<BoneData>();
    data->name = "late";
    data->parent = armature->getArmatureData()->getBone("lower");
    data->transform = armature->getBone("hand")->getBoneData()->transform;
    auto* late = BaseObject::borrowObject<Bone>();
    ASSERT_TRUE(late->init(data, armature));
    armature->advanceTime(0.0f);
    const Matrix& hand = armature->getBone("hand")->globalTransformMatrix;
    const Matrix& added = late->globalTransformMatrix;
    for (auto [ours, theirs] : {std::pair{added.a, hand.a}, {added.b, hand.b}, {added.c, hand.c},
                                {added.d, hand.d}, {added.tx, hand.tx}, {added.ty, hand.ty}})
        EXPECT_NEAR(ours, theirs, 1e-4);
    armature->dispose();
    factory.instance->advanceTime(0.0f);
    factory.clear(true);
    data->returnToPool();
}

const char* const kFiles[] = {"inherit_55_ske.json", "inherit_45_ske.json", "inherit_55_ske.dbbin",
                              "mesh_55_ske.json",    "mesh_45_ske.json",    "mesh_55_ske.dbbin",
                              "ik_55_ske.json",      "ik_45_ske.json",      "ik_55_ske.dbbin"};

// Every prefix is refused (a JSON file's last two bytes are "}\n"); each
// prefix owns exactly its bytes, so a read past it is caught.
TEST(ToolFixtures, RefusesEveryTruncation) {
    const std::size_t before = outOfPool();
    for (const char* file : kFiles) {
        const std::string whole = tool(file);
        const bool binary = whole.compare(0, 4, "DBDT") == 0;
        DragonBonesData* data = parseSkeleton(whole.data(), whole.size());
        ASSERT_NE(data, nullptr) << file;
        data->returnToPoolUnchecked();
        const std::size_t keep = binary ? 1 : 2;
        for (std::size_t length = 0; length + keep <= whole.size(); ++length) {
            std::vector<char> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            EXPECT_EQ(parseSkeleton(cut.data(), cut.size()), nullptr) << file << " cut at " << length;
        }
    }
    EXPECT_EQ(outOfPool(), before) << "objects left out of the pool";
}

// Each byte of the binary files (and every 7th of the JSON files) changed
// to a few values: refused, or read whole; nothing stays out of the pool.
TEST(ToolFixtures, CorruptedBytesAreReadSafely) {
    const std::size_t before = outOfPool();
    std::size_t refused = 0, tried = 0;
    for (const char* file : kFiles) {
        const std::string whole = tool(file);
        const bool binary = whole.compare(0, 4, "DBDT") == 0;
        for (std::size_t at = 0; at < whole.size(); at += binary ? 1 : 7) {
            const unsigned char flipped = static_cast<unsigned char>(whole[at] ^ 0x01);
            for (unsigned char value : {static_cast<unsigned char>(0x00), static_cast<unsigned char>(0x7F),
                                        static_cast<unsigned char>(0xFF), flipped}) {
                std::vector<char> bytes(whole.begin(), whole.end());
                bytes[at] = char(value);
                ++tried;
                if (DragonBonesData* data = parseSkeleton(bytes.data(), bytes.size())) {
                    data->returnToPoolUnchecked();
                } else {
                    ++refused;
                }
            }
        }
    }
    EXPECT_GT(refused, tried / 4);
    EXPECT_EQ(outOfPool(), before) << "objects left out of the pool";
}

}  // namespace
}  // namespace dragonBones
