/*
 * Checks that the JSON and binary skeleton readers agree on good input and refuse faulty input
 * with a message that names the fault. Most tests start from the text of mini.json, replace a
 * piece of it, read the result through Loaded and look at data and error. Binary input comes from
 * the Python encoder or, for damage below the level of values, from bytes written by hand. The
 * tests on truncation, file paths and scale drive the reader objects directly, since they need a
 * reader that is used repeatedly or has its fields set.
 */
#include "tests/spine-runtime/SpineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace spinetest;

namespace {

std::string miniJson() { return readAll(dataPath("mini.json")); }

// The two loads have different pointers throughout, so they are compared as text, in which
// references appear as names. A field that dump leaves out is not compared here.
TEST(SpineReaders, JsonAndBinaryFormsReadIntoTheSameData) {
    std::string json = miniJson();
    Loaded fromJson(json);
    ASSERT_TRUE(fromJson.data) << fromJson.error;
    // The bytes travel in a std::string, and the last argument selects the binary reader.
    Loaded fromBinary(encodeBinary(dataPath("mini.json")), "mini.atlas", true);
    ASSERT_TRUE(fromBinary.data) << fromBinary.error;
    std::string text = dump(fromJson.data);
    EXPECT_EQ(text, dump(fromBinary.data));
    // The dump covers what was read: every timeline kind and attachment type.
    for (const char* part : {"timeline 0 ", "timeline 1 ", "timeline 2 ", "timeline 3 ", "timeline 4 ", "timeline 5 ",
                             "timeline 6 ", "timeline 7 ", "timeline 8 ", "type 0", "type 1", "type 2", "type 4",
                             "type 5", "type 6", "parent \"cape\"", "event \"footstep\" 4 \"right\""}) {
        // Two equal but nearly empty dumps would satisfy the comparison above, so these parts must
        // be present. The space after each timeline number keeps "timeline 1" from matching a
        // number with more digits. The event text proves that a key can override its setup values,
        // which are 3 and "left".
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

TEST(SpineReaders, SetupDataOfTheMiniSkeleton) {
    Loaded loaded(miniJson());
    const spSkeletonData* d = loaded.data;
    ASSERT_TRUE(d) << loaded.error;
    ASSERT_EQ(d->bonesCount, 4);
    EXPECT_EQ(d->bones[3]->transformMode, SP_TRANSFORMMODE_ONLYTRANSLATION);
    EXPECT_EQ(d->bones[2]->parent, d->bones[1]);
    // Colours are hex bytes, each / 255.
    const spSlotData* body = spSkeletonData_findSlot(d, "body");
    // The slot's colour is "ff8040ff": ff gives 1, 80 is 128 and 40 is 64. Exact comparison works
    // because the expected side is the same float division.
    EXPECT_EQ(body->r, 1.0f);
    EXPECT_EQ(body->g, 128 / 255.0f);
    EXPECT_EQ(body->b, 64 / 255.0f);
    // The file says "3.7.94", and 307 is 3 * 100 + 7, with the last part left out.
    EXPECT_EQ(d->version, 307);
    const int blend[] = {0, 0, 1, 2, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d->slots[i]->blendMode, blend[i]) << d->slots[i]->name;
    }
    const spEventData* footstep = spSkeletonData_findEvent(d, "footstep");
    ASSERT_TRUE(footstep);
    EXPECT_EQ(footstep->intValue, 3);
    EXPECT_EQ(footstep->floatValue, 0.5f);
    EXPECT_STREQ(footstep->stringValue, "left");
    const spAnimation* idle = spSkeletonData_findAnimation(d, "idle");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->duration, 1.0f);
    const spAnimation* run = spSkeletonData_findAnimation(d, "run");
    ASSERT_TRUE(run);
    // 0.6 has no exact float form, so this allows a few units in the last place. The values
    // compared exactly here, such as 0.5 and 1, do have one.
    EXPECT_FLOAT_EQ(run->duration, 0.6f);
    // Takes the last timeline of the animation, so this also requires the reader to put the draw
    // order after the others.
    const spTimeline* order = run->timelines[run->timelineCount - 1];
    ASSERT_EQ(order->type, SP_TIMELINE_DRAWORDER);
    ASSERT_EQ(order->slotCount, 10);
    // -2 is no slot index, so an entry that the call leaves unwritten shows up in the comparison.
    std::vector<int> drawOrder(10, -2);
    EXPECT_TRUE(spTimeline_getDrawOrder(order, 0, drawOrder.data()));
    // Position p holds the index of the slot drawn there. Slot 3 has the offset -3 and goes to
    // position 0, slot 0 goes to position 2, and slots 1 and 2 fill the free positions 1 and 3 in
    // their old order.
    EXPECT_EQ(drawOrder, (std::vector<int>{3, 1, 0, 2, 4, 5, 6, 7, 8, 9}));
    // False means that the frame asks for the setup order, which is how dump reads it too.
    EXPECT_FALSE(spTimeline_getDrawOrder(order, 1, drawOrder.data()));
}

TEST(SpineReaders, SkinsAndAttachmentLookup) {
    Loaded loaded(miniJson());
    ASSERT_TRUE(loaded.data) << loaded.error;
    spSkeleton* skeleton = spSkeleton_create(loaded.data);
    // The slot is dereferenced without a check, so pass only names of slots that exist.
    auto shown = [&](const char* slot) {
        const spAttachment* a = spSkeleton_findSlot(skeleton, slot)->attachment;
        return a;
    };
    const spSkin* def = spSkeletonData_findSkin(loaded.data, "default");
    const spSkin* alt = spSkeletonData_findSkin(loaded.data, "alt");
    int arm = spSkeletonData_findSlotIndex(loaded.data, "arm");
    int cape = spSkeletonData_findSlotIndex(loaded.data, "cape");
    // These compare addresses, not names. With no skin set, a slot shows the very object held by
    // the default skin.
    EXPECT_EQ(shown("arm"), spSkin_getAttachment(def, arm, "arm"));
    EXPECT_EQ(shown("cape"), spSkin_getAttachment(def, cape, "cape"));

    // An unknown name returns 0 and leaves the skeleton without a skin, which the next step needs
    // as its start.
    EXPECT_EQ(spSkeleton_setSkinByName(skeleton, "nothing"), 0);
    EXPECT_FALSE(skeleton->skin);
    // From no skin: slots take the new skin's attachment of their setup name.
    EXPECT_EQ(spSkeleton_setSkinByName(skeleton, "alt"), 1);
    EXPECT_EQ(shown("arm"), spSkin_getAttachment(alt, arm, "arm"));
    EXPECT_EQ(shown("cape"), spSkin_getAttachment(alt, cape, "cape"));
    // The alt skin has no torso for this slot, so the slot keeps the attachment of the default
    // skin.
    EXPECT_EQ(shown("body"), spSkin_getAttachment(def, 0, "torso"));
    // Lookups try the skin, then the default skin.
    EXPECT_EQ(spSkeleton_getAttachmentForSlotName(skeleton, "arm", "arm"), spSkin_getAttachment(alt, arm, "arm"));
    EXPECT_EQ(spSkeleton_getAttachmentForSlotName(skeleton, "body", "torso"), spSkin_getAttachment(def, 0, "torso"));
    // The default skin does hold an "arm", but under another slot. A lookup has to match slot and
    // name together.
    EXPECT_FALSE(spSkeleton_getAttachmentForSlotName(skeleton, "body", "arm"));
    EXPECT_FALSE(spSkeleton_getAttachmentForSlotName(skeleton, "nothing", "arm"));

    struct SetCase {
        const char* slot;
        const char* attachment;
        int result;
        const char* shownAfter;
    } sets[] = {
        {"nothing", "arm", 0, nullptr},
        {"face", "missing", 0, "head"},
        {"face", nullptr, 1, nullptr},
        {"face", "head", 1, "head"},
    };
    // The rows share one skeleton, so their order counts. A missing attachment leaves "head" in
    // place, null then empties the slot, and the last row fills it again.
    for (const SetCase& c : sets) {
        EXPECT_EQ(spSkeleton_setAttachment(skeleton, c.slot, c.attachment), c.result) << c.slot;
        // The first row names a slot that does not exist, and shown would dereference null for it.
        if (spSkeleton_findSlot(skeleton, c.slot)) {
            const spAttachment* a = shown(c.slot);
            // EXPECT_STREQ treats two null pointers as equal, which is what the row with the
            // emptied slot relies on.
            EXPECT_STREQ(a ? a->name : nullptr, c.shownAfter) << c.slot;
        }
    }
    // The linked mesh shares its parent's geometry, with UVs of its own region.
    auto* linked = reinterpret_cast<const spMeshAttachment*>(shown("cape"));
    auto* parent = reinterpret_cast<const spMeshAttachment*>(spSkin_getAttachment(def, cape, "cape"));
    // The alt skin is still set and the rows above touched only "face", so linked is the cape of
    // alt and parent the one of the default skin. Equal triangle pointers mean one shared array,
    // not two arrays with the same content.
    EXPECT_EQ(linked->parentMesh, parent);
    EXPECT_EQ(linked->triangles, parent->triangles);
    EXPECT_NE(linked->uvs[0], parent->uvs[0]);

    // Null removes the skin and keeps what the slots show.
    EXPECT_EQ(spSkeleton_setSkinByName(skeleton, nullptr), 1);
    EXPECT_FALSE(skeleton->skin);
    // Removing the skin does not look the attachments up again, so the linked mesh stays. Only the
    // return to the setup pose does that, and with no skin set it finds the default cape.
    EXPECT_EQ(shown("cape"), &linked->super.super);
    spSkeleton_setToSetupPose(skeleton);
    EXPECT_EQ(shown("cape"), &parent->super.super);
    spSkeleton_dispose(skeleton);
}

// Replaces the first occurrence of from in the mini skeleton.
std::string miniWith(const char* from, const char* to) {
    // Only the first match changes, so from needs enough surrounding text to hit the intended
    // place.
    std::string text = miniJson();
    size_t at = text.find(from);
    // An ASSERT macro cannot be used in a function that returns a value. When the text is not
    // found, the unchanged skeleton is returned, and a case that expects a refusal then fails as
    // well.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, strlen(from), to);
}

// Faults inside bone timelines name their whole path, built only when the
// fault happens: each text in full.
TEST(SpineReaders, TimelineFaultsNameTheirWholePath) {
    // Indexes in the paths count from 0. The rotation frame at 0.5 is rotate[1], so moving the
    // frame after it from 1 to 0.25 makes the times fall and the message names rotate[2]. Every
    // row edits one place only, so the fault it names is the only one in the file.
    const struct {
        const char* from;
        const char* to;
        const char* error;
    } cases[] = {
        {"{ \"time\": 0.5, \"angle\": 10 }", "{ \"time\": 0.5, \"angle\": \"10\" }",
         "animations.idle.bones.torso.rotate[1].angle: expected a number"},
        {"{ \"time\": 0.5, \"angle\": 10 }", "{ \"time\": true, \"angle\": 10 }",
         "animations.idle.bones.torso.rotate[1].time: expected a number"},
        {"{ \"time\": 1, \"x\": 2, \"y\": -1 }", "{ \"time\": 1, \"x\": 2, \"y\": -1, \"z\": 0 }",
         "animations.idle.bones.torso.translate[1]: unknown key \"z\""},
        {"{ \"time\": 1, \"x\": 2, \"y\": -1 }", "{ \"time\": 1, \"x\": 2, \"x\": -1 }",
         "animations.idle.bones.torso.translate[1]: key given twice: x"},
        {"{ \"time\": 1, \"angle\": 0 }", "{ \"time\": 0.25, \"angle\": 0 }",
         "animations.idle.bones.torso.rotate[2]: frame times must start at 0 or later and never decrease"},
        {"\"curve\": [0.25, 0, 0.75, 1]", "\"curve\": 0.25, \"c3\": 0.75",
         "animations.idle.bones.torso.rotate[0]: c2, c3, c4 belong to a 3.8 curve number"},
        {"\"translate\": [ { \"time\": 0, \"x\": 0, \"y\": 0, \"curve\": \"stepped\" }, { \"time\": 1, \"x\": 2, \"y\": -1 } ]",
         "\"translate\": []", "animations.idle.bones.torso.translate: a timeline needs a frame"},
        {"\"translate\": [", "\"bend\": [], \"translate\": [", "animations.idle.bones.torso: unknown key \"bend\""},
        {"\"bones\": {\n        \"torso\"", "\"bones\": {\n        \"tail\"", "animations.idle.bones.tail: bone not found"},
    };
    for (const auto& c : cases) {
        Loaded loaded(miniWith(c.from, c.to));
        EXPECT_FALSE(loaded.data) << c.error;
        // The whole text has to match, so a wrong index or a lost part of the path fails even when
        // the reason is right.
        EXPECT_EQ(loaded.error, c.error);
    }
}

// The other timelines, the meshes' lists and the curves build their fault
// paths only on a fault too: each text in full. Each case replaces text in
// the mini skeleton, in order.
TEST(SpineReaders, FaultsOutsideBoneTimelinesNameTheirWholePath) {
    // Replaces the opening of the setup slots and ends with that same opening, so the list behind
    // it stays intact. The IK timeline cases need this edit, because a timeline can only name a
    // constraint that was declared.
    const char* ik = "\"ik\": [{\"name\": \"k\", \"bones\": [\"head\"], \"target\": \"root\"}], \"slots\": [";
    const struct {
        // A bracket after "slots" finds the setup list and a brace finds the animation's map,
        // which lets two edits reach different places. The case on two-colour timelines first
        // gives the slot a dark colour, since without one the reader would refuse the timeline for
        // that reason and never reach the short hex text.
        std::vector<std::pair<const char*, const char*>> edits;
        const char* error;
    } cases[] = {
        {{{"\"color\": \"ff80ffff\" }", "\"color\": \"ff80fff\" }"}},
         "animations.idle.slots.body.color[1].color: expected 8 hex digits"},
        {{{"{ \"time\": 0, \"color\": \"ffffffff\" }", "{ \"time\": 0, \"color\": \"ffffffff\", \"angle\": 1 }"}},
         "animations.idle.slots.body.color[0]: unknown key \"angle\""},
        {{{"{ \"time\": 0.75, \"name\": \"head\" }", "{ \"time\": 0.75, \"name\": 3 }"}},
         "animations.idle.slots.face.attachment[1].name: expected a string"},
        {{{"\"offset\": 2, \"vertices\": [1, -1, 0.5]", "\"offset\": -1, \"vertices\": [1, -1, 0.5]"}},
         "animations.run.deform.default.cape.cape[1].offset: integer out of range"},
        {{{"\"offset\": 2, \"vertices\": [1, -1, 0.5]", "\"offset\": 2, \"vertices\": 1"}},
         "animations.run.deform.default.cape.cape[1].vertices: expected a list"},
        {{{"{ \"time\": 0.6 } ] },", "{ \"time\": \"x\" } ] },"}},
         "animations.run.deform.default.cape.cape[2].time: expected a number"},
        {{{"\"curve\": [0.25, 0, 0.75, 1]", "\"curve\": [0.25, 0, \"a\", 1]"}},
         "animations.idle.bones.torso.rotate[0].curve: expected a number"},
        {{{"[0, 4, 1, 1, 4, 2", "[0, 5, 1, 1, 4, 2"}}, "skins.default.cape.cape.triangles: integer out of range"},
        {{{"1, 1, 10, 5, 1,", "1, 4, 10, 5, 1,"}}, "skins.default.belly.belly.vertices bone index: integer out of range"},
        {{{"\"slots\": [", ik}, {"\"slots\": {", "\"ik\": {\"k\": [{\"time\": 0, \"mix\": \"1\"}]}, \"slots\": {"}},
         "animations.idle.ik.k[0].mix: expected a number"},
        {{{"\"slots\": [", ik}, {"\"slots\": {", "\"ik\": {\"k\": [{\"time\": 0, \"bendPositive\": 1}]}, \"slots\": {"}},
         "animations.idle.ik.k[0].bendPositive: expected true or false"},
        {{{"\"slots\": [", ik}, {"\"slots\": {", "\"ik\": {\"k\": [{\"time\": 0, \"angle\": 1}]}, \"slots\": {"}},
         "animations.idle.ik.k[0]: unknown key \"angle\""},
        {{{"\"color\": \"ff8040ff\" }", "\"color\": \"ff8040ff\", \"dark\": \"000000\" }"},
          {"\"body\": { \"color\"", "\"body\": { \"twoColor\": [{\"time\": 0, \"light\": \"ffffffff\", \"dark\": \"0000\"}], \"color\""}},
         "animations.idle.slots.body.twoColor[0].dark: expected 6 hex digits"},
    };
    for (const auto& c : cases) {
        std::string text = miniJson();
        for (const auto& [from, to] : c.edits) {
            // Each search runs on the text as the earlier edits left it, so an edit may also match
            // what an earlier one inserted.
            size_t at = text.find(from);
            // Stops the whole test, since at would otherwise be npos and replace would throw.
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, strlen(from), to);
        }
        Loaded loaded(text);
        EXPECT_FALSE(loaded.data) << c.error;
        EXPECT_EQ(loaded.error, c.error);
    }
}

// Goes through the faults twice: once as JSON against the expected text, then in binary form
// against the message that the JSON reader gave. The encoder runs between the two loops, so a
// process is started once and not for each case.
TEST(SpineReaders, RefuseFilesTheFormatDoesNotAllow) {
    // Several rows sit right at a limit. The cape has five vertices, so triangle index 5 is the
    // first bad one, and with four bones so is bone index 4. In the draw order, slot 3 with the
    // offset -1 goes to position 2, which slot 0 already takes, while the offset 7 gives 10, one
    // past the last of ten positions.
    struct Case {
        const char* what;
        std::string json;
        // Only a part of the message, which is searched for. The full text is compared later
        // between the two readers.
        const char* error;
    } cases[] = {
        {"transform mode not listed", miniWith("\"transform\": \"onlyTranslation\"", "\"transform\": \"inheritNone\""),
         "transform mode not supported: inheritNone"},
        // Keys that change the pose and that the runtime does not apply name themselves.
        {"bone key not applied", miniWith("\"length\": 20,", "\"length\": 20, \"inheritScale\": false,"),
         "bones[1]: unknown key \"inheritScale\""},
        {"IK key not applied", miniWith("\"slots\": [", "\"ik\": [{\"name\": \"k\", \"bones\": [\"head\"], \"target\": \"root\", \"mixRotate\": 1}], \"slots\": ["),
         "ik[0]: unknown key \"mixRotate\""},
        {"slot timeline not applied", miniWith("\"face\": { \"attachment\"", "\"face\": { \"rgba2\": [], \"attachment\""),
         "unknown key \"rgba2\""},
        {"attachment key not applied", miniWith("\"x\": 4, \"width\": 12", "\"x\": 4, \"sequence\": {\"count\": 2}, \"width\": 12"),
         "unknown key \"sequence\""},
        {"version 4", miniWith("\"spine\": \"3.7.94\"", "\"spine\": \"4.0.64\""), "Skeleton version not supported: 4.0.64"},
        {"version 3.5", miniWith("\"spine\": \"3.7.94\"", "\"spine\": \"3.5.51\""), "Skeleton version not supported: 3.5.51"},
        {"no version", miniWith("\"spine\": \"3.7.94\", ", ""), "Skeleton version not supported: no \"spine\""},
        {"3.8 curve in a 3.7 file", miniWith("\"curve\": [0.25, 0, 0.75, 1]", "\"curve\": 0.25, \"c3\": 0.75"), "c2, c3, c4"},
        {"skins list in a 3.7 file", "{\"skeleton\": {\"spine\": \"3.7.94\"}, \"bones\": [{\"name\": \"root\"}], \"skins\": []}", "a list of skins needs a 3.8 file"},
        {"IK on three bones", miniWith("\"slots\": [", "\"ik\": [{\"name\": \"k\", \"bones\": [\"torso\", \"head\", \"hat\"], \"target\": \"root\"}], \"slots\": ["),
         "IK takes one or two bones"},
        {"IK target below its bone", miniWith("\"slots\": [", "\"ik\": [{\"name\": \"k\", \"bones\": [\"torso\"], \"target\": \"hat\"}], \"slots\": ["),
         "the target is a constrained bone or below one"},
        {"constraint name twice", miniWith("\"slots\": [", "\"ik\": [{\"name\": \"k\", \"bones\": [\"head\"], \"target\": \"root\"}], \"transform\": [{\"name\": \"k\", \"bones\": [\"hat\"], \"target\": \"root\"}], \"slots\": ["),
         "constraint name given twice: k"},
        {"two-colour timeline on a slot without dark", miniWith("\"face\": { \"attachment\"", "\"face\": { \"twoColor\": [{\"light\": \"ffffffff\", \"dark\": \"000000\"}], \"attachment\""),
         "the slot has no dark colour"},
        {"parent cycle", miniWith("{ \"name\": \"root\" }", "{ \"name\": \"root\", \"parent\": \"hat\" }"),
         "the first bone has no parent"},
        {"parent after child", miniWith("\"parent\": \"torso\", \"length\": 8", "\"parent\": \"hat\", \"length\": 8"),
         "parent not found: hat"},
        {"slot bone missing", miniWith("\"bone\": \"torso\", \"attachment\": \"torso\"", "\"bone\": \"tail\""),
         "bone not found: tail"},
        {"blend mode", miniWith("\"blend\": \"screen\"", "\"blend\": \"overlay\""), "blend mode not supported"},
        {"triangle index equal to vertex count", miniWith("[0, 4, 1, 1, 4, 2", "[0, 5, 1, 1, 4, 2"),
         "triangles: integer out of range"},
        {"triangles not in threes", miniWith("[0, 1, 2, 2, 3, 0]", "[0, 1, 2, 2, 3]"), "multiple of 3"},
        {"weight bone out of range", miniWith("1, 1, 10, 5, 1,", "1, 4, 10, 5, 1,"), "bone index: integer out of range"},
        {"weighted list too short", miniWith("2, 1, 1, 0.5\n", "2, 1, 1\n"), "vertices"},
        {"attachment region missing", miniWith("\"path\": \"arm-alt\"", "\"path\": \"leg\""), "Region not found: leg"},
        {"linked parent missing", miniWith("\"parent\": \"cape\"", "\"parent\": \"cloak\""), "parent mesh not found"},
        {"attachment type", miniWith("\"type\": \"point\"", "\"type\": \"sprite\""), "attachment type not supported"},
        {"skin slot missing", miniWith("\"hitbox\": { \"hitbox\"", "\"tail\": { \"hitbox\""), "slot not found"},
        {"path lengths", miniWith("\"lengths\": [7, 9]", "\"lengths\": [7]"), "lengths"},
        {"event missing", miniWith("\"name\": \"footstep\" }", "\"name\": \"jump\" }"), "event not found: jump"},
        {"times fall", miniWith("{ \"time\": 1, \"angle\": 0 }", "{ \"time\": 0.25, \"angle\": 0 }"), "never decrease"},
        {"deform too long", miniWith("\"offset\": 2, \"vertices\": [1, -1, 0.5]", "\"offset\": 9, \"vertices\": [1, -1]"),
         "exceed the deform length"},
        {"draw order collision", miniWith("\"offset\": -3", "\"offset\": -1"), "onto another"},
        {"draw order out of range", miniWith("\"offset\": -3", "\"offset\": 7"), "out of range"},
        {"curve", miniWith("\"curve\": [0.25, 0, 0.75, 1]", "\"curve\": [1.25, 0, 0.75, 1]"), "curve"},
        {"colour not hex", miniWith("\"ff8040ff\"", "\"ff80g0ff\""), "8 hex digits"},
        {"colour of six digits", miniWith("\"ff8040ff\"", "\"ff8040\""), "8 hex digits"},
        {"bone name twice", miniWith("\"name\": \"hat\"", "\"name\": \"head\""), "given twice"},
        {"key twice", miniWith("\"length\": 20,", "\"length\": 20, \"length\": 20,"), "key given twice"},
        {"not an object", "[1, 2, 3]", "expected an object"},
        {"deep nesting", std::string(40, '[') + std::string(40, ']'), "nested too deeply"},
    };
    // The binary form of each faulty tree, encoded in one run of the encoder.
    std::vector<std::string> argv = {"python3", std::string(ENGINE_SOURCE_DIR) + "/tools/skeletal/spine_binary_encode.py"};
    std::vector<std::string> outputs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Loaded fromJson(c.json);
        EXPECT_FALSE(fromJson.data) << c.what;
        EXPECT_NE(fromJson.error.find(c.error), std::string::npos) << c.what << ": " << fromJson.error;
        // The case number keeps the files apart, as they all exist at the same time until the
        // encoder has run.
        std::string input = testsupport::tempPath("spine-case-" + std::to_string(i) + ".json");
        // Added for every case, even those not encoded, so that outputs[i] belongs to cases[i] in
        // the second loop.
        outputs.push_back(input + ".skel");
        FILE* file = fopen(input.c_str(), "wb");
        fwrite(c.json.data(), 1, c.json.size(), file);
        fclose(file);
        // Trees the encoder cannot write: not an object, or a key given twice
        // (Python's dictionaries keep one).
        if (c.json.front() == '{' && strcmp(c.error, "key given twice") != 0) {
            // After the script's path the arguments come in pairs, input first and output second.
            // Breaking a pair would shift all that follow.
            argv.push_back(input);
            argv.push_back(outputs.back());
        }
    }
    // If the encoder fails, the test ends here and does not go on to compare files that may not
    // exist.
    ASSERT_EQ(testsupport::spawn(argv).status, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // A case that was not encoded has no output file, and readAll then gives an empty string.
        std::string bytes = readAll(outputs[i]);
        // Cutting the five characters of ".skel" gives back the input path. Both files are removed
        // before the check for empty bytes, so the inputs of skipped cases go too.
        std::remove(outputs[i].substr(0, outputs[i].size() - 5).c_str());
        std::remove(outputs[i].c_str());
        if (bytes.empty()) {
            continue;
        }
        // The results of the first loop were not kept, so the JSON is read again for its full
        // message.
        Loaded fromJson(c.json);
        Loaded fromBinary(bytes, "mini.atlas", true);
        EXPECT_FALSE(fromBinary.data) << c.what;
        // Both readers must report the same fault in the same words, path included. A check made
        // in only one of them would show here.
        EXPECT_EQ(fromBinary.error, fromJson.error) << c.what;
    }
}

TEST(SpineReaders, RefuseCorruptBinaryData) {
    std::string good = encodeBinary(dataPath("mini.json"));
    // Overwrites as many bytes as it is given and keeps the total length, so what follows stays at
    // its offset. With at = 4 and four bytes, offsets 4 to 7 change.
    auto patched = [&](size_t at, std::string bytes) { return good.substr(0, at) + bytes + good.substr(at + bytes.size()); };
    // The patched rows damage one header field each, at offsets 0, 4, 8 and 12, and leave the rest
    // of a good file. The others are small files written out whole. Byte strings with zeros in
    // them carry an explicit length, because building a std::string from a plain literal would
    // stop at the first zero. Change that number whenever the bytes change.
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        // Without our magic the bytes are read as the editor's export.
        {"magic", patched(0, "SPKC"), "Skeleton version not supported"},
        {"version", patched(4, std::string("\2\0\0\0", 4)), "version"},
        {"string count", patched(8, std::string("\xff\xff\xff\x0f", 4)), "string table count"},
        {"string length", patched(12, std::string("\xff\xff\0\0", 4)), "string exceeds"},
        {"trailing byte", good + std::string(1, '\0'), "bytes after the root"},
        {"root not object", std::string("SPKB\1\0\0\0\0\0\0\0\6\0\0\0\0", 17), "root is not an object"},
        {"unknown tag", std::string("SPKB\1\0\0\0\0\0\0\0\x09", 13), "unknown value tag"},
        {"string index", std::string("SPKB\1\0\0\0\0\0\0\0\7\1\0\0\0\0\0\0\0\0", 22), "string index out of range"},
        {"list count", std::string("SPKB\1\0\0\0\0\0\0\0\6\xff\0\0\0\0", 18), "count exceeds"},
        {"not finite", std::string("SPKB\1\0\0\0\1\0\0\0\1\0\0\0a\7\1\0\0\0\0\0\0\0\4\0\0\x80\x7f", 31), "not finite"},
    };
    for (const Case& c : cases) {
        Loaded loaded(c.bytes, "mini.atlas", true);
        EXPECT_FALSE(loaded.data) << c.what;
        // Also catches a refusal for the wrong reason, for example when a damaged count is noticed
        // only as a later fault.
        EXPECT_NE(loaded.error.find(c.error), std::string::npos) << c.what << ": " << loaded.error;
    }
    std::string nested("SPKB\1\0\0\0\0\0\0\0", 12);
    // Forty levels, as in the JSON case on deep nesting. Each level adds the same five bytes, and
    // a single byte closes the innermost one.
    for (int i = 0; i < 40; ++i) {
        nested += std::string("\6\1\0\0\0", 5);
    }
    nested += std::string(1, '\0');
    Loaded tooDeep(nested, "mini.atlas", true);
    EXPECT_NE(tooDeep.error.find("nested too deeply"), std::string::npos) << tooDeep.error;
}

TEST(SpineReaders, EveryTruncationIsRefusedWithinTheBuffer) {
    std::string json = miniJson();
    std::string binary = encodeBinary(dataPath("mini.json"));
    spAtlas* atlas = spAtlas_createFromFile(dataPath("mini.atlas").c_str(), nullptr);
    spSkeletonJson* jsonReader = spSkeletonJson_createWithAtlas(atlas);
    // One reader of each kind serves all lengths, so a failed read must leave it fit for the next
    // call.
    spSkeletonBinary* binaryReader = spSkeletonBinary_createWithAtlas(atlas);
    // JSON ends at its last closing brace; shorter texts are cut inside it.
    size_t jsonEnd = json.find_last_of('}');
    // Runs to the larger of the two sizes, and the checks inside stop the shorter input at its own
    // end. It starts at 0, so both readers also have to refuse empty input.
    for (size_t n = 0; n < std::max(jsonEnd, binary.size()); ++n) {
        if (n < jsonEnd) {
            // The copy is exactly n bytes long. A read past the cut thus leaves the allocation,
            // where a memory checker can see it, and does not quietly find the rest of the good
            // text.
            std::vector<char> copy(json.begin(), json.begin() + long(n));
            EXPECT_FALSE(spSkeletonJson_readSkeletonData(jsonReader, copy.data(), int(n))) << n;
        }
        if (n < binary.size()) {
            std::vector<unsigned char> copy(binary.begin(), binary.begin() + long(n));
            EXPECT_FALSE(spSkeletonBinary_readSkeletonData(binaryReader, copy.data(), int(n))) << n;
            // A refusal without a message would leave the caller with nothing to report.
            EXPECT_TRUE(binaryReader->error) << n;
        }
    }
    spSkeletonJson_dispose(jsonReader);
    spSkeletonBinary_dispose(binaryReader);
    spAtlas_dispose(atlas);
}

TEST(SpineReaders, UnreadableFileNamesThePath) {
    spAtlas* atlas = spAtlas_createFromFile(dataPath("mini.atlas").c_str(), nullptr);
    spSkeletonJson* json = spSkeletonJson_createWithAtlas(atlas);
    spSkeletonBinary* binary = spSkeletonBinary_createWithAtlas(atlas);
    std::string path = dataPath("missing.json");
    EXPECT_FALSE(spSkeletonJson_readSkeletonDataFile(json, path.c_str()));
    // error belongs to the reader, so it is compared while the reader still exists.
    EXPECT_EQ(std::string(json->error), "Unable to read skeleton file: " + path);
    EXPECT_FALSE(spSkeletonBinary_readSkeletonDataFile(binary, path.c_str()));
    EXPECT_EQ(std::string(binary->error), "Unable to read skeleton file: " + path);
    // A readable file clears the error.
    spSkeletonData* data = spSkeletonJson_readSkeletonDataFile(json, dataPath("mini.json").c_str());
    EXPECT_TRUE(data);
    // A null pointer, not an empty string, stands for no error. This is why Loaded tests the
    // pointer before it copies the text.
    EXPECT_FALSE(json->error);
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spSkeletonBinary_dispose(binary);
    spAtlas_dispose(atlas);
}

TEST(SpineReaders, ScaleAppliesToLengthsAndPositions) {
    spAtlas* atlas = spAtlas_createFromFile(dataPath("mini.atlas").c_str(), nullptr);
    spSkeletonJson* json = spSkeletonJson_createWithAtlas(atlas);
    // Has to be set before the read, because the values are scaled as they are read and the checks
    // below look at stored data.
    json->scale = 2;
    spSkeletonData* data = spSkeletonJson_readSkeletonDataFile(json, dataPath("mini.json").c_str());
    ASSERT_TRUE(data) << json->error;
    const spBoneData* torso = spSkeletonData_findBone(data, "torso");
    // The file has the length 20, which doubles to 40, and the x of 3 comes from 1.5. The rotation
    // of 15 is an angle and stays as it is.
    EXPECT_EQ(torso->length, 40.0f);
    EXPECT_EQ(torso->x, 3.0f);
    EXPECT_EQ(torso->rotation, 15.0f);
    auto* cape = reinterpret_cast<const spMeshAttachment*>(
        spSkin_getAttachment(data->defaultSkin, spSkeletonData_findSlotIndex(data, "cape"), "cape"));
    // The stored coordinate is -4 without scale. The texture coordinate below stays at 1, since it
    // is a fraction of the region and no length.
    EXPECT_EQ(cape->super.vertices[0], -8.0f);
    EXPECT_EQ(cape->regionUVs[2], 1.0f);
    // Same order as in the destructor of Loaded: the data goes first and the atlas last.
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
}

} // namespace
