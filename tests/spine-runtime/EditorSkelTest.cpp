// The editor's binary skeleton (.skel 3.8): refusals, each naming its place.
#include "tests/spine-runtime/SpineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace spinetest;

namespace {

// Bytes of the file's types, for small fixtures that show one fault each.
std::string varint(uint32_t v) {
    std::string out;
    do {
        unsigned char b = v & 0x7f;
        v >>= 7;
        out += char(v ? b | 0x80 : b);
    } while (v);
    return out;
}
std::string int32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string f32(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return int32(bits);
}
std::string text(const std::string& s) { return varint(uint32_t(s.size()) + 1) + s; }
std::string floats(std::initializer_list<float> values) {
    std::string out;
    for (float f : values) {
        out += f32(f);
    }
    return out;
}

// A root bone and an arm, one slot showing the region "head" of mini.atlas.
struct Fixture {
    std::string header = text("hash") + text("3.8.99") + floats({0, 0, 10, 20}) + std::string(1, '\0');
    std::string strings = varint(1) + text("head");
    std::string bones = varint(2) + text("root") + floats({0, 0, 0, 1, 1, 0, 0, 0}) + varint(0) + '\0' +
                        text("arm") + varint(0) + floats({90, 5, 0, 1, 1, 0, 0, 10}) + varint(0) + '\0';
    std::string slots = varint(1) + text("s") + varint(1) + int32(0xffffffff) + int32(0xffffffff) + varint(1) +
                        varint(0);
    std::string constraints = varint(0) + varint(0) + varint(0);
    std::string skins = varint(1) + varint(0) + varint(1) + varint(1) + varint(0) + '\0' + varint(0) +
                        floats({0, 0, 0, 1, 1, 12, 10}) + int32(0xffffffff) + varint(0);
    std::string events = varint(0);
    std::string animations = varint(0);

    std::string bytes() const { return header + strings + bones + slots + constraints + skins + events + animations; }
};

TEST(EditorSkel, TheFixtureReads) {
    Loaded loaded(Fixture().bytes(), "mini.atlas", true);
    ASSERT_TRUE(loaded.data) << loaded.error;
    EXPECT_EQ(loaded.data->version, 308);
    EXPECT_EQ(loaded.data->bonesCount, 2);
    EXPECT_STREQ(loaded.data->slots[0]->attachmentName, "head");
    ASSERT_TRUE(loaded.data->defaultSkin);
    EXPECT_TRUE(spSkin_getAttachment(loaded.data->defaultSkin, 0, "head"));
}

TEST(EditorSkel, RefusalsNameTheirPlace) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    auto with = [](auto edit) {
        Fixture f;
        edit(f);
        return f.bytes();
    };
    const Case cases[] = {
        {"a later export", std::string("\x21\x4c\x50\xd8\xb9\x75\x4f\x27", 8) + text("4.1.19") + std::string(40, '\0'),
         "Skeleton version not supported: 4.1.19"},
        {"an earlier export", with([](Fixture& f) { f.header = text("hash") + text("3.7.94") + f.header.substr(12); }),
         "Skeleton version not supported: 3.7.94"},
        {"no version text", std::string("\x03xy\x00", 4) + std::string(30, '\0'),
         "Skeleton version not supported: no version text"},
        {"a slot's bone index", with([](Fixture& f) { f.slots[3] = 7; }),
         "binary skeleton: slots[0]: bone index 7 out of range (2) (byte "},
        {"a later bone as parent", with([](Fixture& f) { f.bones[44] = 1; }),
         "binary skeleton: bones[1]: parent index 1 out of range (1) (byte "},
        {"a bone count past the end", with([](Fixture& f) { f.bones[0] = 100; }),
         "binary skeleton: bones: count 100 exceeds the data (byte "},
        {"a string table count past the end", with([](Fixture& f) { f.strings = varint(1000) + text("head"); }),
         "binary skeleton: strings: count 1000 exceeds the data (byte "},
        {"a string longer than the file", with([](Fixture& f) { f.strings = varint(1) + varint(5000) + "head"; }),
         "binary skeleton: strings[0]: string of 4999 bytes exceeds the data (byte "},
        {"a string reference past the table", with([](Fixture& f) { f.slots[f.slots.size() - 2] = 2; }),
         "binary skeleton: slots[0]: string reference 2 past the table of 1 (byte "},
        {"an attachment type", with([](Fixture& f) { f.skins[5] = 9; }),
         "binary skeleton: skins[0].slots[0].attachments[0]: attachment type 9 unknown (byte "},
        {"a transform mode", with([](Fixture& f) { f.bones[38] = 5; }),
         "binary skeleton: bones[0]: transform 5 unknown (byte "},
        {"a boolean", with([](Fixture& f) { f.header.back() = 2; }),
         "binary skeleton: header: boolean byte 2 is not 0 or 1 (byte "},
        {"a number that is not finite", with([](Fixture& f) { f.bones.replace(6, 4, f32(INFINITY)); }),
         "binary skeleton: bones[0]: number not finite (byte "},
        {"bytes after the animations", Fixture().bytes() + '\0',
         "binary skeleton: bytes after the last animation (byte "},
        // What the JSON builder refuses keeps its text and path.
        {"an attachment the atlas lacks", with([](Fixture& f) { f.strings = varint(1) + text("nope"); }),
         "skins.default.s.nope: "},
    };
    for (const Case& c : cases) {
        Loaded loaded(c.bytes, "mini.atlas", true);
        EXPECT_FALSE(loaded.data) << c.what;
        EXPECT_EQ(loaded.error.rfind(c.error, 0), 0u) << c.what << ": " << loaded.error;
    }
}

// The fixture with one animation keying the arm's rotation: two frames,
// a bezier curve between them. `bones` is the animation's bone group.
std::string animated(const std::string& bones) {
    Fixture f;
    f.animations = varint(1) + text("turn") + varint(0) + bones + varint(0) + varint(0) + varint(0) + varint(0) +
                   varint(0) + varint(0);
    return f.bytes();
}
std::string frames(std::initializer_list<float> first, std::initializer_list<float> curve,
                   std::initializer_list<float> last) {
    return varint(2) + floats(first) + '\x02' + floats(curve) + floats(last);
}
std::string rotate(const std::string& frames) { return varint(1) + '\0' + frames; }
const std::string kTurn = frames({0, 10}, {0.25f, 0, 0.75f, 1}, {1, 90});

// The bone timelines are made straight from the bytes: what the builder
// checks in the tree is checked there, each fault naming its place.
TEST(EditorSkel, BoneTimelinesAreCheckedAsTheyAreMade) {
    {
        Loaded loaded(animated(varint(1) + varint(1) + rotate(kTurn)), "mini.atlas", true);
        ASSERT_TRUE(loaded.data) << loaded.error;
        ASSERT_EQ(loaded.data->animationsCount, 1);
        const spAnimation* turn = loaded.data->animations[0];
        EXPECT_EQ(turn->duration, 1.0f);
        ASSERT_EQ(turn->timelineCount, 1);
        const spTimeline* t = turn->timelines[0];
        EXPECT_EQ(t->type, SP_TIMELINE_ROTATE);
        EXPECT_EQ(t->targetIndex, 1);
        EXPECT_EQ(std::vector<float>(t->frames, t->frames + 4), (std::vector<float>{0, 10, 1, 90}));
        EXPECT_EQ(std::vector<float>(t->curves, t->curves + 10),
                  (std::vector<float>{SP_CURVE_BEZIER, 0.25f, 0, 0.75f, 1, 0, 0, 0, 0, 0}));
    }
    struct Case {
        const char* what;
        std::string bones;
        const char* error;
    };
    const std::string arm = varint(1) + varint(1);
    const Case cases[] = {
        {"a bone past the table", varint(1) + varint(5) + rotate(kTurn),
         "binary skeleton: animations[0].bones[0]: bone index 5 out of range (2) (byte "},
        {"a bone keyed twice", varint(2) + varint(1) + rotate(kTurn) + varint(1) + rotate(kTurn),
         "binary skeleton: animations[0].bones[1]: bone \"arm\" keyed twice (byte "},
        {"a timeline kind twice", arm + varint(2) + '\0' + kTurn + '\0' + kTurn,
         "binary skeleton: animations[0].bones[0].timelines[1]: bone timeline type 0 given twice (byte "},
        {"an unknown timeline kind", arm + varint(1) + '\x04' + kTurn,
         "binary skeleton: animations[0].bones[0].timelines[0]: bone timeline type 4 unknown (byte "},
        {"no frames", arm + varint(1) + '\0' + varint(0),
         "binary skeleton: animations[0].bones[0].timelines[0].frames: a timeline needs a frame (byte "},
        {"a time that falls", arm + rotate(frames({2, 10}, {0.25f, 0, 0.75f, 1}, {1, 90})),
         "binary skeleton: animations[0].bones[0].timelines[0].frames[1]: frame times must start at 0 or later "
         "and never decrease (byte "},
        {"a time below 0", arm + rotate(frames({-1, 10}, {0.25f, 0, 0.75f, 1}, {1, 90})),
         "binary skeleton: animations[0].bones[0].timelines[0].frames[0]: frame times must start at 0 or later "
         "and never decrease (byte "},
        {"a curve's x past 1", arm + rotate(frames({0, 10}, {1.5f, 0, 0.75f, 1}, {1, 90})),
         "binary skeleton: animations[0].bones[0].timelines[0].frames[0]: curve: x control values must lie in 0 "
         "to 1 (byte "},
        {"an unknown curve type", arm + varint(1) + '\0' + varint(2) + floats({0, 10}) + '\x03' + floats({1, 90}),
         "binary skeleton: animations[0].bones[0].timelines[0].frames[0]: curve type 3 unknown (byte "},
        {"an angle that is not finite", arm + rotate(frames({0, INFINITY}, {0.25f, 0, 0.75f, 1}, {1, 90})),
         "binary skeleton: animations[0].bones[0].timelines[0].frames[0]: number not finite (byte "},
    };
    for (const Case& c : cases) {
        Loaded loaded(animated(c.bones), "mini.atlas", true);
        EXPECT_FALSE(loaded.data) << c.what;
        EXPECT_EQ(loaded.error.rfind(c.error, 0), 0u) << c.what << ": " << loaded.error;
    }
    // Timelines made before the builder refuses the rest are disposed.
    std::string bytes = animated(varint(1) + varint(1) + rotate(kTurn));
    bytes.replace(bytes.find("head"), 4, "nope");
    Loaded refused(bytes, "mini.atlas", true);
    EXPECT_FALSE(refused.data);
    EXPECT_EQ(refused.error.rfind("skins.default.s.nope: ", 0), 0u) << refused.error;
}

// A slot's dark colour: all ones is none, else 00RRGGBB.
TEST(EditorSkel, DarkColourIsTheLowerThreeBytes) {
    struct Case {
        uint32_t bytes;
        bool hasDark;
        float r, g, b;
    };
    const Case cases[] = {
        {0xffffffff, false, 0, 0, 0},
        {0x00ffffff, true, 1, 1, 1},
        {0x00402010, true, 0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f},
        {0x00000000, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.slots.replace(8, 4, int32(c.bytes));
        Loaded loaded(f.bytes(), "mini.atlas", true);
        ASSERT_TRUE(loaded.data) << loaded.error;
        const spSlotData* slot = loaded.data->slots[0];
        EXPECT_EQ(slot->hasDark, c.hasDark ? 1 : 0) << std::hex << c.bytes;
        EXPECT_EQ(std::vector<float>({slot->dr, slot->dg, slot->db}), std::vector<float>({c.r, c.g, c.b}))
            << std::hex << c.bytes;
    }
}

std::string hexBytes(const char* text) {
    std::string out;
    unsigned byte;
    int used;
    while (sscanf(text, " %2x%n", &byte, &used) == 1) {
        out += char(byte);
        text += used;
    }
    return out;
}

// The bytes of an editor 3.8.55 export: slot "eyeball" and a two-colour
// key, beside what the export's JSON says of them.
TEST(EditorSkel, DarkColoursOfARealExportReadAsItsJson) {
    Fixture f;
    f.slots = varint(1) + text("eyeball") + varint(1) + hexBytes("df a9 21 ff 00 c5 7c 1e") + varint(1) + varint(0);
    f.animations = varint(1) + text("tint") + varint(1) + varint(0) + varint(1) + '\x02' + varint(1) + floats({0}) +
                   hexBytes("aa ff 80 ff 00 08 3e 00") + std::string(7, '\0');
    const std::string json = R"({"skeleton": {"hash": "hash", "spine": "3.8.99", "width": 10, "height": 20},
        "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "rotation": 90, "x": 5, "length": 10}],
        "slots": [{"name": "eyeball", "bone": "arm", "color": "dfa921ff", "dark": "c57c1e", "attachment": "head"}],
        "skins": [{"name": "default", "attachments": {"eyeball": {"head": {"width": 12, "height": 10}}}}],
        "animations": {"tint": {"slots": {"eyeball": {"twoColor": [{"light": "aaff80ff", "dark": "083e00"}]}}}}})";
    Loaded fromSkel(f.bytes(), "mini.atlas", true);
    Loaded fromJson(json, "mini.atlas");
    ASSERT_TRUE(fromSkel.data) << fromSkel.error;
    ASSERT_TRUE(fromJson.data) << fromJson.error;
    const spSlotData* slot = fromSkel.data->slots[0];
    EXPECT_EQ(slot->hasDark, 1);
    EXPECT_EQ(std::vector<float>({slot->dr, slot->dg, slot->db}),
              std::vector<float>({0xc5 / 255.0f, 0x7c / 255.0f, 0x1e / 255.0f}));
    ASSERT_EQ(fromSkel.data->animationsCount, 1);
    const spTimeline* key = fromSkel.data->animations[0]->timelines[0];
    ASSERT_EQ(key->type, SP_TIMELINE_TWOCOLOR);
    EXPECT_EQ(std::vector<float>(key->frames + 5, key->frames + 8),
              std::vector<float>({0x08 / 255.0f, 0x3e / 255.0f, 0}));
    EXPECT_EQ(dump(fromSkel.data), dump(fromJson.data));
}

// An event without a string: the editor's binary writes the empty one
// where its JSON leaves "string" out; both give the empty string, in the
// event's data and in a key that does not set one.
TEST(EditorSkel, AnEventWithoutAStringIsEmptyInBothForms) {
    Fixture f;
    f.strings = varint(2) + text("head") + text("mark");
    f.events = varint(1) + varint(2) + varint(0) + floats({0}) + varint(1) + varint(0);
    f.animations = varint(1) + text("fire") + std::string(7, '\0') + varint(1) + floats({0}) + varint(0) +
                   varint(0) + floats({0}) + '\0';
    const std::string json = R"({"skeleton": {"hash": "hash", "spine": "3.8.99", "width": 10, "height": 20},
        "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "rotation": 90, "x": 5, "length": 10}],
        "slots": [{"name": "s", "bone": "arm", "attachment": "head"}],
        "skins": [{"name": "default", "attachments": {"s": {"head": {"width": 12, "height": 10}}}}],
        "events": {"mark": {}},
        "animations": {"fire": {"events": [{"name": "mark"}]}}})";
    for (bool binary : {false, true}) {
        Loaded loaded(binary ? f.bytes() : json, "mini.atlas", binary);
        ASSERT_TRUE(loaded.data) << loaded.error;
        ASSERT_EQ(loaded.data->eventsCount, 1);
        EXPECT_STREQ(loaded.data->events[0]->stringValue, "") << (binary ? "skel" : "json");
        const spTimeline* keys = loaded.data->animations[0]->timelines[0];
        ASSERT_EQ(keys->type, SP_TIMELINE_EVENT);
        EXPECT_STREQ(keys->events[0]->stringValue, "") << (binary ? "skel" : "json");
    }
    EXPECT_EQ(dump(Loaded(f.bytes(), "mini.atlas", true).data), dump(Loaded(json, "mini.atlas").data));
}

// A twin read by one reader over the fixtures' atlas.
struct Read : Loaded {
    Read(const std::string& bytes, bool binary) : Loaded(bytes, "editor/fixtures.atlas", binary) {}
};

const char* const kTwins[] = {"bones",  "slots",     "constraints", "attachments",      "skins",
                              "events", "timelines", "essential",   "deform_draworder", "walker"};

std::string twin(const char* name, const char* extension) {
    return readAll(dataPath(std::string("skel38/") + name + extension));
}

// Each .skel twin (made by an encoder written from the format's facts, not
// from this reader) and its JSON give the same data, field by field.
TEST(EditorSkel, TwinsReadIntoTheSameDataAsTheirJson) {
    std::string all;
    int compared = 0;
    for (const char* name : kTwins) {
        Read fromJson(twin(name, ".json"), false);
        Read fromSkel(twin(name, ".skel"), true);
        EXPECT_EQ(fromJson.error, "") << name;
        EXPECT_EQ(fromSkel.error, "") << name;
        if (fromJson.data && fromSkel.data) {
            std::string text = dump(fromJson.data);
            EXPECT_EQ(text, dump(fromSkel.data)) << name;
            all += text;
            ++compared;
        }
    }
    EXPECT_EQ(compared, int(std::size(kTwins)));
    // Between them the twins hold every timeline, constraint kind and
    // attachment type, linked meshes, a dark colour, skin lists, audio and a
    // setup draw-order key.
    for (int type = 0; type <= 14; ++type) {
        EXPECT_NE(all.find(" timeline " + std::to_string(type) + " "), std::string::npos) << type;
    }
    for (const char* part : {"constraint \"", " type 1 index", " type 2 index", "type 1 worldVerticesLength",
                             "type 2 path", "type 4 closed", "type 5 placement", "type 6 end", " parent \"", " dark[",
                             "constraints \"", " audio \"", "order setup", "version 308", " skin 1"}) {
        EXPECT_NE(all.find(part), std::string::npos) << part;
    }
}

// At another scale too: translations (made from the bytes) and the rest
// (built from the tree) scale as the JSON's do.
TEST(EditorSkel, TwinsReadIntoTheSameDataAtAScale) {
    spAtlas* atlas = spAtlas_createFromFile(dataPath("editor/fixtures.atlas").c_str(), nullptr);
    spSkeletonJson* json = spSkeletonJson_createWithAtlas(atlas);
    spSkeletonBinary* binary = spSkeletonBinary_createWithAtlas(atlas);
    json->scale = binary->scale = 2.5f;
    for (const char* name : kTwins) {
        std::string text = twin(name, ".json"), bytes = twin(name, ".skel");
        spSkeletonData* fromJson = spSkeletonJson_readSkeletonData(json, text.data(), int(text.size()));
        spSkeletonData* fromSkel = spSkeletonBinary_readSkeletonData(
            binary, reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
        ASSERT_TRUE(fromJson && fromSkel) << name << ": " << (json->error ? json->error : "")
                                          << (binary->error ? binary->error : "");
        EXPECT_EQ(dump(fromJson), dump(fromSkel)) << name;
        spSkeletonData_dispose(fromJson);
        spSkeletonData_dispose(fromSkel);
    }
    spSkeletonJson_dispose(json);
    spSkeletonBinary_dispose(binary);
    spAtlas_dispose(atlas);
}

// Every cut of every twin is refused, naming the section it is cut in; the
// cuts reach every section.
TEST(EditorSkel, EveryTruncationIsRefusedNamingItsSection) {
    std::set<std::string> sections;
    spAtlas* atlas = spAtlas_createFromFile(dataPath("editor/fixtures.atlas").c_str(), nullptr);
    spSkeletonBinary* reader = spSkeletonBinary_createWithAtlas(atlas);
    for (const char* name : kTwins) {
        std::string bytes = twin(name, ".skel");
        for (size_t n = 1; n < bytes.size(); ++n) {
            std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + long(n));
            ASSERT_FALSE(spSkeletonBinary_readSkeletonData(reader, cut.data(), int(n))) << name << " " << n;
            std::string error = reader->error ? reader->error : "";
            ASSERT_EQ(error.rfind("binary skeleton: ", 0), 0u) << name << " " << n << ": " << error;
            EXPECT_TRUE(error.find("truncated") != std::string::npos || error.find(" exceed") != std::string::npos)
                << name << " " << n << ": " << error;
            std::string where = error.substr(17);
            sections.insert(where.substr(0, where.find_first_of(".[:")));
        }
    }
    spSkeletonBinary_dispose(reader);
    spAtlas_dispose(atlas);
    for (const char* section :
         {"header", "strings", "bones", "slots", "ik", "transform", "path", "skins", "events", "animations"}) {
        EXPECT_TRUE(sections.count(section)) << section;
    }
}

} // namespace
