// Playback of the animation state against the float64 model written from
// FORMAT.md alone (tests/spine/playback_model.py): poses and report order of
// the scenarios in tests/spine/playback_scenarios.json.
#include "tests/spine-runtime/SpineTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>

using namespace spinetest;

namespace {

std::string scenarioPath() { return std::string(ENGINE_SOURCE_DIR) + "/tests/spine/playback_scenarios.json"; }

void expectNear(double expected, double actual, const std::string& what) {
    EXPECT_LE(std::fabs(expected - actual), 1e-5 * std::max(1.0, std::fabs(expected)))
        << what << ": expected " << expected << ", got " << actual;
}

struct Trace {
    std::vector<std::string> lines;
    static std::string line(int type, const spTrackEntry* entry, const spEvent* event) {
        std::string text = std::to_string(type) + " " + entry->animation->name;
        if (event) {
            text += std::string(" ") + event->data->name;
        }
        return text;
    }
    static void listener(spAnimationState* state, int type, spTrackEntry* entry, spEvent* event) {
        static_cast<Trace*>(state->rendererObject)->lines.push_back(line(type, entry, event));
    }
};

class SpinePlayback : public testing::Test {
protected:
    void SetUp() override {
        auto run = testsupport::spawn({"python3", std::string(ENGINE_SOURCE_DIR) + "/tests/spine/playback_model.py",
                                       dataPath("mini.json"), scenarioPath()});
        ASSERT_EQ(run.status, 0);
        model_.Parse(run.out.c_str());
        ASSERT_FALSE(model_.HasParseError());
        scenarios_.Parse(readAll(scenarioPath()).c_str());
        ASSERT_FALSE(scenarios_.HasParseError());
    }

    void comparePose(const spSkeleton* skeleton, const rapidjson::Value& pose, const std::string& where) {
        for (int i = 0; i < skeleton->boneCount; ++i) {
            const spBone* b = skeleton->bones[i];
            std::string name = where + " bone " + b->data->name;
            const float locals[] = {b->x, b->y, b->rotation, b->scaleX, b->scaleY, b->shearX, b->shearY};
            const float world[] = {b->m00, b->m01, b->worldX, b->m10, b->m11, b->worldY};
            for (unsigned k = 0; k < 7; ++k) {
                expectNear(pose["locals"][unsigned(i)][k].GetDouble(), locals[k], name + " local " + std::to_string(k));
            }
            for (unsigned k = 0; k < 6; ++k) {
                expectNear(pose["world"][unsigned(i)][k].GetDouble(), world[k], name + " world " + std::to_string(k));
            }
        }
        for (int i = 0; i < skeleton->slotCount; ++i) {
            const spSlot* s = skeleton->slots[i];
            std::string name = where + " slot " + s->data->name;
            const float colour[] = {s->r, s->g, s->b, s->a};
            for (unsigned k = 0; k < 4; ++k) {
                expectNear(pose["colors"][unsigned(i)][k].GetDouble(), colour[k], name + " colour");
            }
            const rapidjson::Value& attachment = pose["attachments"][unsigned(i)];
            EXPECT_EQ(attachment.IsNull() ? std::string("(none)") : attachment.GetString(),
                      s->attachment ? s->attachment->name : "(none)")
                << name;
            const rapidjson::Value& deform = pose["deforms"][unsigned(i)];
            if (deform.IsNull()) {
                EXPECT_EQ(s->attachmentVerticesCount, 0) << name << " deform";
                continue;
            }
            ASSERT_EQ(int(deform.Size()), s->attachmentVerticesCount) << name << " deform";
            for (unsigned k = 0; k < deform.Size(); ++k) {
                expectNear(deform[k].GetDouble(), s->attachmentVertices[k], name + " deform " + std::to_string(k));
            }
        }
        for (int i = 0; i < skeleton->slotCount; ++i) {
            EXPECT_STREQ(pose["order"][unsigned(i)].GetString(), skeleton->drawOrder[i]->data->name)
                << where << " draw order " << i;
        }
    }

    rapidjson::Document model_;
    rapidjson::Document scenarios_;
};

TEST_F(SpinePlayback, PosesAndReportsMatchTheModel) {
    Loaded loaded(readAll(dataPath("mini.json")));
    ASSERT_TRUE(loaded.data) << loaded.error;
    ASSERT_EQ(scenarios_.Size(), model_.Size());
    for (unsigned s = 0; s < scenarios_.Size(); ++s) {
        const rapidjson::Value& scenario = scenarios_[s];
        const rapidjson::Value& expected = model_[s];
        std::string name = scenario["name"].GetString();
        spSkeleton* skeleton = spSkeleton_create(loaded.data);
        spAnimationStateData* data = spAnimationStateData_create(loaded.data);
        spAnimationState* state = spAnimationState_create(data);
        Trace trace;
        state->rendererObject = &trace;
        state->listener = Trace::listener;
        unsigned step = 0;
        for (const rapidjson::Value& call : scenario["calls"].GetArray()) {
            std::string op = call[0].GetString();
            if (op == "mix") {
                spAnimationStateData_setMixByName(data, call[1].GetString(), call[2].GetString(), call[3].GetFloat());
            } else if (op == "set") {
                ASSERT_TRUE(spAnimationState_setAnimationByName(state, call[1].GetInt(), call[2].GetString(),
                                                                call[3].GetBool()));
            } else if (op == "add") {
                ASSERT_TRUE(spAnimationState_addAnimationByName(state, call[1].GetInt(), call[2].GetString(),
                                                                call[3].GetBool(), call[4].GetFloat()));
            } else if (op == "clear") {
                spAnimationState_clearTrack(state, call[1].GetInt());
            } else if (op == "clearAll") {
                spAnimationState_clearTracks(state);
            } else if (op == "step") {
                spAnimationState_update(state, call[1].GetFloat());
                spAnimationState_apply(state, skeleton);
                spSkeleton_updateWorldTransform(skeleton);
                comparePose(skeleton, expected["poses"][step], name + " step " + std::to_string(step));
                ++step;
            }
        }
        std::vector<std::string> expectedTrace;
        for (const rapidjson::Value& r : expected["reports"].GetArray()) {
            std::string line = std::to_string(r[0].GetInt()) + " " + r[1].GetString();
            if (!r[2].IsNull()) {
                line += std::string(" ") + r[2].GetString();
            }
            expectedTrace.push_back(line);
        }
        EXPECT_EQ(trace.lines, expectedTrace) << name;
        spAnimationState_dispose(state);
        spAnimationStateData_dispose(data);
        spSkeleton_dispose(skeleton);
    }
}

// A colour bezier whose control values leave 0 to 1 overshoots; the channel
// is clamped, so the renderer's byte (value x 255, low 8 bits) is 255 or 0.
TEST_F(SpinePlayback, ColourBezierOvershootIsClamped) {
    const std::string json = R"({"skeleton": {"spine": "3.7.94"}, "bones": [{"name": "root"}],
      "slots": [{"name": "s", "bone": "root"}],
      "animations": {"flash": {"slots": {"s": {"color": [
        {"time": 0, "color": "00ff80ff", "curve": [0.5, 3, 0.5, 3]},
        {"time": 1, "color": "ff0080ff"}]}}}}})";
    Loaded loaded(json);
    ASSERT_TRUE(loaded.data) << loaded.error;
    spSkeleton* skeleton = spSkeleton_create(loaded.data);
    spAnimationStateData* data = spAnimationStateData_create(loaded.data);
    spAnimationState* state = spAnimationState_create(data);
    spAnimationState_setAnimationByName(state, 0, "flash", 0);
    spAnimationState_update(state, 0.5f);
    spAnimationState_apply(state, skeleton);
    const spSlot* slot = skeleton->slots[0];
    // Unclamped the curve gives 2.125 of the way: r 2.125, g -1.125.
    EXPECT_EQ(slot->r, 1.0f);
    EXPECT_EQ(slot->g, 0.0f);
    EXPECT_EQ(slot->b, 128 / 255.0f);
    EXPECT_EQ(uint8_t(int32_t(slot->r * 255.0f)), 255);
    EXPECT_EQ(uint8_t(int32_t(slot->g * 255.0f)), 0);
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(data);
    spSkeleton_dispose(skeleton);
}

} // namespace
