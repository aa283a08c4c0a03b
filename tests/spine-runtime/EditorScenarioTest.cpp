// The editor-format fixtures (tests/data/spine/editor) played as
// scenarios.json says, in both file forms, against the float64 models written
// from FORMAT.md alone (tests/spine/editor_pose_model.py and
// editor_playback_model.py, whose output is tests/spine/editor_expected.json):
// bones, slot colours, dark colours, attachments, deforms, world vertices,
// draw order, constraint values and reports, within 1e-4 relative.
#include "tests/spine-runtime/SpineTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstring>
#include <map>

using namespace spinetest;

namespace {

std::string editorPath(const std::string& name) { return dataPath("editor/" + name); }

// Relative to the expected value, absolute below 1 (matrix entries near 0).
bool near(double expected, double actual) {
    // An expected 250 allows a difference of 0.025, an expected 0.002 one of 0.0001. A NaN on the
    // actual side makes the comparison false and so fails the check.
    return std::fabs(expected - actual) <= 1e-4 * std::max(1.0, std::fabs(expected));
}

// Compares a model's list with floats of the runtime. The length is asserted before any element is
// read, so the loop cannot run past either side. A failed assertion leaves only this function, and
// the caller goes on with its next check.
void expectList(const rapidjson::Value& expected, const float* actual, int count, const std::string& what) {
    ASSERT_TRUE(expected.IsArray()) << what;
    ASSERT_EQ(int(expected.Size()), count) << what << ": length";
    for (int k = 0; k < count; ++k) {
        double e = expected[unsigned(k)].GetDouble();
        EXPECT_TRUE(near(e, actual[k])) << what << "[" << k << "]: expected " << e << ", got " << actual[k];
    }
}

// Turns what the animation state reports into lines of text, and the model's records into lines of
// the same form, so that one comparison covers order, kind and values. Both functions must build
// their lines alike: a change to one needs the same change in the other.
struct Reports {
    std::vector<std::string> lines;
    static void listener(spAnimationState* state, int type, spTrackEntry* entry, spEvent* event) {
        // Indexed by the type the runtime passes, so the order must follow the runtime's numbering
        // of its event types.
        static const char* const kinds[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
        std::string line = std::string(kinds[type]) + " " + entry->animation->name;
        // Only reports that carry an event get the further fields; the others end after the
        // animation name.
        if (event) {
            char numbers[128];
            // Six significant digits hide the noise of float storage: 0.1 held as a float still
            // prints as 0.1.
            snprintf(numbers, sizeof numbers, " %d %.6g %.6g %.6g", event->intValue, double(event->floatValue),
                     double(event->volume), double(event->balance));
            line += std::string(" ") + event->data->name + numbers + " " + str(event->stringValue);
        }
        // The listener is static, so it finds its collector through rendererObject, which must be
        // set before the first report arrives.
        static_cast<Reports*>(state->rendererObject)->lines.push_back(line);
    }
    // A record holds the kind and the animation name, and for an event also its name, int, float,
    // string, volume and balance at places 2 to 7. The string is at 5, between the numbers, but
    // goes last in the line.
    static std::string expectedLine(const rapidjson::Value& r) {
        std::string line = std::string(r[0u].GetString()) + " " + r[1u].GetString();
        if (strcmp(r[0u].GetString(), "event") == 0) {
            char numbers[128];
            // The model's doubles are narrowed to float first, so both sides are rounded in the
            // same way before printing.
            snprintf(numbers, sizeof numbers, " %d %.6g %.6g %.6g", r[3u].GetInt(), float(r[4u].GetDouble()),
                     float(r[6u].GetDouble()), float(r[7u].GetDouble()));
            line += std::string(" ") + r[2u].GetString() + numbers + " " +
                    str(r[5u].IsString() ? r[5u].GetString() : nullptr);
        }
        return line;
    }
};

// World vertices of the slot's attachment as the model records them.
std::vector<float> worldVertices(const spSlot* slot) {
    // Read without a check, so the slot must have an attachment; comparePose skips empty slots
    // before it calls this.
    const spAttachment* a = slot->attachment;
    std::vector<float> out;
    if (a->type == SP_ATTACHMENT_REGION) {
        // Four corners as x, y pairs, written from offset 0 with a stride of 2.
        out.resize(8);
        spRegionAttachment_computeWorldVertices(reinterpret_cast<const spRegionAttachment*>(a), slot->bone, out.data(),
                                                0, 2);
    } else if (a->type == SP_ATTACHMENT_POINT) {
        auto* p = reinterpret_cast<const spPointAttachment*>(a);
        const spBone* b = slot->bone;
        // The local point goes through the bone's matrix, then its world position is added. With
        // m00 1, m01 0 and worldX 5, a point at x 3 lands at 8.
        out = {b->m00 * p->x + b->m01 * p->y + b->worldX, b->m10 * p->x + b->m11 * p->y + b->worldY};
    } else if (spAttachment_isVertexAttachment(a)) {
        auto* v = reinterpret_cast<const spVertexAttachment*>(a);
        // The length counts floats, not vertices, so it sizes the output directly.
        out.resize(size_t(v->worldVerticesLength));
        spVertexAttachment_computeWorldVertices(v, slot, 0, v->worldVerticesLength, out.data(), 0, 2);
    }
    // An attachment of another kind leaves the list empty, which fails on length if the model
    // recorded vertices for it.
    return out;
}

// Compares the skeleton as it stands with one recorded pose and changes nothing in it. Bones,
// slots and draw order are walked from the skeleton's side, constraints from the model's, so a
// constraint the model does not list is not looked at. The text in where opens every message and
// tells which fixture or call failed.
void comparePose(const spSkeleton* skeleton, const rapidjson::Value& pose, const std::string& where) {
    for (int i = 0; i < skeleton->boneCount; ++i) {
        const spBone* b = skeleton->bones[i];
        const rapidjson::Value& e = pose["bones"][b->data->name];
        if (e.IsNull()) {
            continue;  // never posed yet
        }
        // Row by row, each row ending with its translation; the model's six numbers are in this
        // order.
        const float world[] = {b->m00, b->m01, b->worldX, b->m10, b->m11, b->worldY};
        expectList(e, world, 6, where + " bone " + b->data->name);
    }
    for (int i = 0; i < skeleton->slotCount; ++i) {
        const spSlot* s = skeleton->slots[i];
        std::string what = where + " slot " + s->data->name;
        const rapidjson::Value& e = pose["slots"][s->data->name];
        const float color[] = {s->r, s->g, s->b, s->a};
        expectList(e["color"], color, 4, what + " color");
        // Null in the model means a slot without a dark colour, which is different from a dark
        // colour of black.
        if (e["dark"].IsNull()) {
            EXPECT_FALSE(s->hasDark) << what << " dark";
        } else {
            const float dark[] = {s->dr, s->dg, s->db};
            EXPECT_TRUE(s->hasDark) << what << " dark";
            expectList(e["dark"], dark, 3, what + " dark");
        }
        const char* name = s->attachment ? s->attachment->name : nullptr;
        // Both names pass through str, so a slot without an attachment can be compared like one
        // with a name.
        EXPECT_EQ(str(e["attachment"].IsNull() ? nullptr : e["attachment"].GetString()), str(name))
            << what << " attachment";
        // With no attachment there is no geometry to compare. With the wrong one, the check above
        // has already failed and its vertices would only repeat that. The test for null comes
        // first, so strcmp does not see a null name.
        if (!s->attachment || (e["attachment"].IsString() && strcmp(name, e["attachment"].GetString()) != 0)) {
            continue;
        }
        // Deform values count only if their number is exactly what the present attachment takes; a
        // list of another length is treated as no deform. The cast relies on the type check before
        // it, so the order of the conditions matters.
        bool fits = spAttachment_isVertexAttachment(s->attachment) && s->attachmentVerticesCount > 0 &&
                    s->attachmentVerticesCount ==
                        spVertexAttachment_deformLength(reinterpret_cast<const spVertexAttachment*>(s->attachment));
        if (e["deform"].IsNull()) {
            EXPECT_FALSE(fits) << what << ": a deform the model does not have";
        } else {
            EXPECT_TRUE(fits) << what << ": no deform";
            // The list is compared only when it belongs to this attachment, after the missing
            // deform has been reported.
            if (fits) {
                expectList(e["deform"], s->attachmentVertices, s->attachmentVerticesCount, what + " deform");
            }
        }
        if (!e["vertices"].IsNull()) {
            std::vector<float> vertices = worldVertices(s);
            expectList(e["vertices"], vertices.data(), int(vertices.size()), what + " vertices");
        }
    }
    const rapidjson::Value& order = pose["drawOrder"];
    // Asserted before the loop, which indexes the model's list by the skeleton's slot count.
    ASSERT_EQ(int(order.Size()), skeleton->slotCount) << where;
    for (int i = 0; i < skeleton->slotCount; ++i) {
        EXPECT_STREQ(order[unsigned(i)].GetString(), skeleton->drawOrder[i]->data->name) << where << " draw order " << i;
    }
    for (auto c = pose["constraints"].MemberBegin(); c != pose["constraints"].MemberEnd(); ++c) {
        std::string what = where + " constraint " + c->name.GetString();
        const rapidjson::Value& v = c->value;
        // The name is looked up as an IK constraint, then as a transform and then as a path
        // constraint, and the first hit decides which values are compared. A name shared by two
        // kinds would leave the later kind unchecked.
        if (const spIkConstraint* ik = spSkeleton_findIkConstraint(skeleton, c->name.GetString())) {
            const float values[] = {ik->mix, ik->softness};
            EXPECT_TRUE(near(v["mix"].GetDouble(), values[0])) << what << " mix " << values[0];
            EXPECT_TRUE(near(v["softness"].GetDouble(), values[1])) << what << " softness " << values[1];
            EXPECT_EQ(v["bend"].GetInt(), ik->bendDirection) << what;
            EXPECT_EQ(v["compress"].GetBool(), bool(ik->compress)) << what;
            EXPECT_EQ(v["stretch"].GetBool(), bool(ik->stretch)) << what;
        } else if (const spTransformConstraint* t = spSkeleton_findTransformConstraint(skeleton, c->name.GetString())) {
            const float values[] = {t->rotateMix, t->translateMix, t->scaleMix, t->shearMix};
            // Runs parallel to values above: the key at k must name the number at k.
            const char* const keys[] = {"rotateMix", "translateMix", "scaleMix", "shearMix"};
            for (int k = 0; k < 4; ++k) {
                EXPECT_TRUE(near(v[keys[k]].GetDouble(), values[k])) << what << " " << keys[k] << " " << values[k];
            }
        } else if (const spPathConstraint* p = spSkeleton_findPathConstraint(skeleton, c->name.GetString())) {
            const float values[] = {p->position, p->spacing, p->rotateMix, p->translateMix};
            const char* const keys[] = {"position", "spacing", "rotateMix", "translateMix"};
            for (int k = 0; k < 4; ++k) {
                EXPECT_TRUE(near(v[keys[k]].GetDouble(), values[k])) << what << " " << keys[k] << " " << values[k];
            }
        } else {
            ADD_FAILURE() << what << ": not in the skeleton";
        }
    }
}

// Runs each test once per file form: the parameter is true for binary and false for JSON. The
// expected poses are the same for both.
class SpineEditorScenarios : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Parse copies the strings it keeps, so the temporary file text may go at the end of the
        // statement.
        expected_.Parse(readAll(std::string(ENGINE_SOURCE_DIR) + "/tests/spine/editor_expected.json").c_str());
        ASSERT_FALSE(expected_.HasParseError());
        scenarios_.Parse(readAll(editorPath("scenarios.json")).c_str());
        ASSERT_FALSE(scenarios_.HasParseError());
    }

    // Every fixture's binary form, made in one run of the encoder.
    static void SetUpTestSuite() {
        // The encoder takes pairs of input and output paths after its own name. As this is set-up
        // for the whole suite, python3 is needed even when only the JSON form is run.
        std::vector<std::string> argv = {"python3",
                                         std::string(ENGINE_SOURCE_DIR) + "/tools/skeletal/spine_binary_encode.py"};
        std::vector<std::pair<std::string, std::string>> outputs;
        for (const char* name : kFixtures) {
            outputs.emplace_back(name, testsupport::tempPath(std::string("editor-") + name + ".skel"));
            argv.push_back(editorPath(name));
            argv.push_back(outputs.back().second);
        }
        // Checked before the outputs are read, since a failed run may have left some of them
        // unwritten.
        ASSERT_EQ(testsupport::spawn(argv).status, 0);
        for (const auto& [name, path] : outputs) {
            // Kept in memory for all tests of the suite, so the temporary file can be removed at
            // once.
            binaries_[name] = readAll(path);
            std::remove(path.c_str());
        }
    }

    // The fixture in the form under test.
    std::string fixture(const std::string& name) {
        // A name not in kFixtures would add an empty entry to the map here, so a new fixture has
        // to be listed there before its binary form can be tested.
        return GetParam() ? binaries_[name] : readAll(editorPath(name));
    }

    static constexpr const char* kFixtures[] = {
        "attachments.json",    "events_audio.json",   "ik_nonuniform.json",   "ik_one_bone.json", "ik_two_bones.json",
        "mixing.json",         "path_chain.json",     "path_tangent.json",    "skins_list.json",  "skins_object.json",
        "transform_local.json", "transform_modes.json", "transform_world.json", "two_color.json"};
    // Static because it is filled before any test object exists.
    static inline std::map<std::string, std::string> binaries_;

    rapidjson::Document expected_;
    rapidjson::Document scenarios_;
};

TEST_P(SpineEditorScenarios, SetupPoses) {
    for (auto f = expected_["setup"].MemberBegin(); f != expected_["setup"].MemberEnd(); ++f) {
        std::string name = f->name.GetString();
        Loaded loaded(fixture(name), "editor/fixtures.atlas", GetParam());
        ASSERT_NE(loaded.data, nullptr) << name << ": " << loaded.error;
        spSkeleton* skeleton = spSkeleton_create(loaded.data);
        // Compared straight after creation, with no update call, so spSkeleton_create alone has to
        // leave the world transforms computed.
        comparePose(skeleton, f->value, name + " setup");
        // The skeleton goes before loaded, whose data it was created from, leaves scope.
        spSkeleton_dispose(skeleton);
    }
}

TEST_P(SpineEditorScenarios, PlayedPoses) {
    for (const rapidjson::Value& scenario : scenarios_.GetArray()) {
        std::string name = scenario["name"].GetString();
        // Found by the scenario's name; the entries here belong to the step calls alone, not to
        // every call.
        const rapidjson::Value& steps = expected_["scenarios"][name.c_str()]["steps"];
        Loaded loaded(fixture(scenario["skeleton"].GetString()), "editor/fixtures.atlas", GetParam());
        ASSERT_NE(loaded.data, nullptr) << name << ": " << loaded.error;
        spSkeleton* skeleton = spSkeleton_create(loaded.data);
        spAnimationStateData* mixes = spAnimationStateData_create(loaded.data);
        spAnimationState* state = spAnimationState_create(mixes);
        // Lives to the end of the iteration, past the disposal of the state that points to it.
        Reports reports;
        state->rendererObject = &reports;
        state->listener = Reports::listener;
        unsigned step = 0;
        const rapidjson::Value& calls = scenario["calls"];
        for (unsigned i = 0; i < calls.Size(); ++i) {
            const rapidjson::Value& c = calls[i];
            // Each call is an array: the operation's name first, then its arguments in the order
            // the runtime function takes them.
            std::string op = c[0u].GetString();
            if (op == "mix") {
                spAnimationStateData_setMixByName(mixes, c[1u].GetString(), c[2u].GetString(), c[3u].GetFloat());
            } else if (op == "set") {
                spAnimationState_setAnimationByName(state, c[1u].GetInt(), c[2u].GetString(), c[3u].GetBool());
            } else if (op == "add") {
                spAnimationState_addAnimationByName(state, c[1u].GetInt(), c[2u].GetString(), c[3u].GetBool(),
                                                    c[4u].GetFloat());
            } else if (op == "clear") {
                spAnimationState_clearTrack(state, c[1u].GetInt());
            } else if (op == "clearAll") {
                spAnimationState_clearTracks(state);
            } else if (op == "entryAlpha") {
                // The entry is used without a null check, so a scenario may name only a track that
                // is playing at this point. The same goes for entryTimeScale.
                spAnimationState_getCurrent(state, c[1u].GetInt())->alpha = c[2u].GetFloat();
            } else if (op == "entryTimeScale") {
                spAnimationState_getCurrent(state, c[1u].GetInt())->timeScale = c[2u].GetFloat();
            } else if (op == "timeScale") {
                state->timeScale = c[1u].GetFloat();
            } else if (op == "skin") {
                EXPECT_TRUE(spSkeleton_setSkinByName(skeleton, c[1u].GetString())) << name;
            } else if (op == "flip") {
                skeleton->flipX = c[1u].GetBool(), skeleton->flipY = c[2u].GetBool();
            } else if (op == "step") {
                // The order matters: update moves the time on, apply writes the animated values
                // into the skeleton, and only then can the world transforms be computed from them.
                // comparePose reads the results of all three.
                spAnimationState_update(state, c[1u].GetFloat());
                spAnimationState_apply(state, skeleton);
                spSkeleton_updateWorldTransform(skeleton);
                // Guards the index on the next line when the scenario has more steps than the
                // model recorded.
                ASSERT_LT(step, steps.Size()) << name;
                const rapidjson::Value& expected = steps[step++];
                // Names the call's place in the whole list, which differs from the step number
                // once other calls come between.
                std::string where = name + " call " + std::to_string(i);
                comparePose(skeleton, expected, where);
                std::vector<std::string> wanted;
                for (const rapidjson::Value& r : expected["reports"].GetArray()) {
                    wanted.push_back(Reports::expectedLine(r));
                }
                // Covers everything reported since the previous step, including what the set, add
                // and clear calls in between caused.
                EXPECT_EQ(wanted, reports.lines) << where << " reports";
                // Emptied so that the next step sees only its own reports.
                reports.lines.clear();
            } else {
                ADD_FAILURE() << "unknown call " << op;
            }
        }
        // Catches the opposite case, a scenario that ends before all of the model's steps were
        // compared.
        EXPECT_EQ(step, steps.Size()) << name;
        // Taken down in reverse of creation: the state was made from mixes, and both mixes and the
        // skeleton from the loaded data, which goes last at the end of the scope.
        spAnimationState_dispose(state);
        spAnimationStateData_dispose(mixes);
        spSkeleton_dispose(skeleton);
    }
}

// The names replace the bare parameter index, so a failure tells which file form it came from.
INSTANTIATE_TEST_SUITE_P(Forms, SpineEditorScenarios, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Binary" : "Json"; });

} // namespace
