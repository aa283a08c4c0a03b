// Skeletons as the tool exports them where the tool's shapes differ from
// ours: 4.5 flags written as texts, 4.5 slot frames with actions for the
// slot's child armature, and binary files whose arrays are in the tool's
// own layout. Playing the actions is the bundle dragonbones-45's.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dragonbones-runtime/DataParser.h"
#include "tests/dragonbones-runtime/Fixtures.h"

namespace dragonBones {
namespace {

// Changes the first match only, on a copy, so the fixture text stays as read. When the phrase is
// missing it records a failure and returns an empty string, which callers can test for before
// parsing.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
}

// Parses and answers the refusal line ("" when the data loads).
std::string refusal(const std::string& bytes) {
    // The capture surrounds just the parse and ends before the branch below, so neither outcome
    // leaves stderr redirected for the next call.
    testing::internal::CaptureStderr();
    DragonBonesData* data = parseSkeleton(bytes.data(), bytes.size());
    const std::string log = testing::internal::GetCapturedStderr();
    if (data) {
        // The caller gets only text, so data that does load has to be given back here.
        data->returnToPoolUnchecked();
        return "";
    }
    return log;
}

// Type and target are both needed: a slot such as propS has a display and a colour timeline under
// the same target. The result still belongs to the animation, so it must not be used once the data
// is pooled; null means no match.
const TimelineData* timeline(const AnimationData& animation, TimelineType type, const std::string& target) {
    for (const TimelineData* t : animation.timelines) {
        if (t->type == type && t->target == target) {
            return t;
        }
    }
    return nullptr;
}

class ToolExport : public ::testing::Test {
protected:
    void TearDown() override { BaseObject::clearPool(0); }
    // Read anew for each test, since gtest builds a fresh fixture object per test.
    const std::string actions45 = readFixture("tool/actions_45_ske.json");
};

TEST_F(ToolExport, Reads45TextFlagsAndSlotFrameActions) {
    DragonBonesData* data = parseSkeleton(actions45.data(), actions45.size());
    ASSERT_NE(data, nullptr);
    ArmatureData* rig = data->getArmature("rig");
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(rig->sortedConstraints.size(), 1u);
    // A reader that took any non-empty text as true would give true here.
    EXPECT_FALSE(rig->sortedConstraints[0]->bendPositive) << "\"false\" as text";
    const AnimationData* raise = rig->getAnimation("raise");
    ASSERT_NE(raise, nullptr);
    const TimelineData* ik = timeline(*raise, TimelineType::IKConstraint, "arm");
    ASSERT_NE(ik, nullptr);
    ASSERT_EQ(ik->frames.size(), 3u);
    // (weight, bend 1 or 0) per frame: "false", "true", "false".
    EXPECT_EQ(ik->frames[0].values, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(ik->frames[1].values, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(ik->frames[2].values, (std::vector<float>{1.0f, 0.0f}));
    // The slot frame's play is kept on the display timeline's frame at 6.
    const TimelineData* display = timeline(*raise, TimelineType::SlotDisplay, "propS");
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->frames.size(), 3u);
    EXPECT_TRUE(display->frames[0].actions.empty());
    ASSERT_EQ(display->frames[1].actions.size(), 1u);
    // The empty frame before it and this position together pin the action to the frame it was
    // written on, not just to the timeline.
    EXPECT_EQ(display->frames[1].position, 6u);
    EXPECT_EQ(display->frames[1].actions[0]->type, ActionData::Type::Play);
    EXPECT_EQ(display->frames[1].actions[0]->name, "wave");
    // The colour timeline read from the same frames carries none.
    const TimelineData* colour = timeline(*raise, TimelineType::SlotColor, "propS");
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->frames[1].actions.empty());
    // The play is meant for the slot's child, so it must not also turn up as an action of the
    // rig's own animation.
    EXPECT_EQ(raise->getActionTimeline(), nullptr);
    data->returnToPoolUnchecked();
}

TEST_F(ToolExport, RefusesWhatThe45ExportsDoNotMean) {
    const std::string v55 = R"({"name": "t", "version": "5.5", "armature": [{"name": "a", "bone": [{"name": "root"},
        {"name": "b", "parent": "root", "length": 10}, {"name": "c", "parent": "b", "length": 10}],
        "ik": [{"name": "k", "bone": "c", "target": "root", "chain": 1, "bendPositive": "false"}]}]})";
    // Each text is meant to carry a single fault, so the refusal can be tied to it. The IK frame
    // row therefore first turns the constraint's own flag into a real boolean, then swaps the
    // closing brackets for an animation whose frame holds the text flag.
    struct Case {
        const char* what;
        std::string text;
        const char* expected;
    } cases[] = {
        {"a text flag in 5.x data", v55, "\"bendPositive\" is not a boolean"},
        {"a text other than true or false",
         replaced(actions45, "\"bendPositive\": \"false\"}", "\"bendPositive\": \"no\"}"),
         "\"bendPositive\" is not a boolean"},
        {"a text flag in an IK frame of 5.x data",
         replaced(replaced(v55, "\"bendPositive\": \"false\"", "\"bendPositive\": false"), "}]}]}",
                  "}], \"animation\": [{\"name\": \"n\", \"duration\": 1, \"ik\": [{\"name\": \"k\", \"frame\": "
                  "[{\"bendPositive\": \"true\"}]}]}]}]}"),
         "\"bendPositive\" is not a boolean"},
        {"a play the child armature lacks",
         replaced(actions45, "{\"gotoAndPlay\": \"wave\"}", "{\"gotoAndPlay\": \"jump\"}"),
         "slot \"propS\" frame plays \"jump\", which no child armature of the slot has"},
        {"a play on a slot without a child armature",
         replaced(actions45, "{\"name\": \"square\"}, {\"type\": \"armature\", \"name\": \"flag\"}",
                  "{\"name\": \"square\"}, {\"name\": \"turned\"}"),
         "slot \"propS\" frame plays \"wave\", which no child armature of the slot has"},
        {"an action of another kind",
         replaced(actions45, "{\"gotoAndPlay\": \"wave\"}", "{\"type\": \"fadeIn\", \"gotoAndPlay\": \"wave\"}"),
         "action type \"fadeIn\" is unknown"},
        {"a frame key other than actions", replaced(actions45, "\"actions\":", "\"action\":"), "the unsupported key \"action\""},
    };
    for (const Case& c : cases) {
        // An empty text means a phrase was not found in its source. Stopping here keeps that from
        // showing up as a puzzling wrong refusal.
        ASSERT_FALSE(c.text.empty()) << c.what;
        const std::string line = refusal(c.text);
        EXPECT_NE(line.find("DragonBones: skeleton refused: "), std::string::npos) << c.what << ": " << line;
        EXPECT_NE(line.find(c.expected), std::string::npos) << c.what << ": " << line;
    }
}

// A container in the layout FORMAT.md gives, with empty arrays.
std::string container(const std::string& header) {
    std::string bytes = "DBDT";
    // The explicit count of 4 keeps the zero bytes; built from the bare literal, the string would
    // end at the first zero and be empty.
    bytes += std::string("\0\0\0\x02", 4);
    const std::uint32_t length = std::uint32_t(header.size());
    // Writes the length low byte first: a header of 300 bytes (0x012C) gives 2C 01 00 00.
    for (int i = 0; i < 4; ++i) {
        bytes += char(length >> (8 * i));
    }
    return bytes + header;
}

TEST_F(ToolExport, RefusesTheToolsBinaryArraysWithOneText) {
    // This list belongs to the root of the header and is present in every row, so it is not what
    // gets refused; the rows vary what the mesh or animation holds.
    const std::string offsets = R"("offset": [0,0,0,0,0,0,0,0,0,0,0,0,0,0])";
    // Left open inside the armature object: each row appends its skin or animation and closes the
    // brackets itself.
    const std::string head = R"({"name": "t", "version": "5.5", )" + offsets +
                             R"(, "armature": [{"name": "a", "bone": [{"name": "root"}], "slot": [{"name": "s",
        "parent": "root"}], )";
    const std::string mesh = R"("skin": [{"slot": [{"name": "s", "display": [{"type": "mesh", "name": "hand", )";
    struct Case {
        const char* what;
        std::string header;
        // The part of the message that differs between rows; the rest of the sentence is the same
        // for all of them.
        const char* place;
    } cases[] = {
        {"a mesh whose lists are the tool's offset", head + mesh + R"("offset": 0}]}]}]}]})", "mesh \"hand\""},
        {"a mesh without uvs",
         head + mesh + R"("vertices": [0, 2], "triangles": [0, 1]}]}]}]}]})", "mesh \"hand\""},
        {"an animation with the tool's offsets",
         head + R"("animation": [{"name": "walk", "duration": 4, "offset": [0, 0, 0]}]}]})", "animation \"walk\""},
        {"an animation whose timelines are the tool's",
         head + R"("animation": [{"name": "walk", "duration": 4, "bone": {"root": [0, 0]}}]}]})",
         "animation \"walk\""},
    };
    for (const Case& c : cases) {
        const std::string line = refusal(container(c.header));
        EXPECT_NE(line.find("DragonBones: skeleton refused: the binary arrays of this file are not read (" +
                            std::string(c.place) + " is in the tool's binary layout); export JSON"),
                  std::string::npos)
            << c.what << ": " << line;
        // The mesh row without uvs must get the layout message, not a complaint about its uv
        // count.
        EXPECT_EQ(line.find("uv values"), std::string::npos) << c.what;
    }
    // The same keys in JSON text are the JSON form's faults, named as such.
    const std::string json = R"({"name": "t", "version": "5.5", "armature": [{"name": "a", "bone": [{"name": "root"}],
        "animation": [{"name": "walk", "duration": 4, "offset": [0, 0, 0]}]}]})";
    const std::string line = refusal(json);
    EXPECT_NE(line.find("offset"), std::string::npos) << line;
    // Advice to export JSON would be no help for a file that already is JSON.
    EXPECT_EQ(line.find("binary arrays"), std::string::npos) << line;
}

}  // namespace
}  // namespace dragonBones
