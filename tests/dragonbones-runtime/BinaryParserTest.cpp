/*
 * Checks that a binary skeleton reads into the same data as its JSON text and that damaged input
 * is refused without leaving objects behind. The fixture has a Python script encode the hero
 * skeleton, and the tests compare text dumps of the parsed data, encode faulty JSON, or take the
 * container apart, change one thing and put it together again. Tests of faults count the objects
 * outside the pool before and after parsing, so a refusal that abandons a half-built tree fails
 * too. Data a parse does return must therefore be pooled again by the test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dragonbones-runtime/DataParser.h"
#include "tests/dragonbones-runtime/DataDump.h"
#include "tests/dragonbones-runtime/FaultCases.h"
#include "tests/dragonbones-runtime/Fixtures.h"
#include "tests/support/Spawn.h"

namespace dragonBones {
namespace {

// A file that cannot be opened gives an empty string, so a failed encoding shows up later in the
// size checks.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The binary skeletons of the given skeleton texts, made in one run of the
// Python encoder (written from FORMAT.md, not from the parser).
std::vector<std::string> encode(const std::vector<std::string>& texts) {
    // The arguments are pairs of input and output path, so a single Python process encodes all
    // texts.
    std::vector<std::string> argv = {"python3", std::string(ENGINE_SOURCE_DIR) + "/tests/dragonbones/dbbin_encode.py"};
    std::vector<std::string> outputs;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string input = testsupport::tempPath("dbdt-" + std::to_string(i) + ".json");
        // The temporary stream closes at the end of this statement, so the text is fully on disk
        // before the encoder starts.
        std::ofstream(input, std::ios::binary) << texts[i];
        argv.push_back(input);
        argv.push_back(input + ".dbbin");
        outputs.push_back(input + ".dbbin");
    }
    // Does not stop on failure: the function returns a value, which ASSERT does not allow, and the
    // loop below still removes the files.
    EXPECT_EQ(testsupport::spawn(argv).status, 0) << "encoder failed";
    std::vector<std::string> result;
    for (const std::string& output : outputs) {
        result.push_back(readFile(output));
        std::remove(output.c_str());
        // Cuts the six characters of ".dbbin" to get the input path back: "dbdt-0.json.dbbin"
        // gives "dbdt-0.json".
        std::remove(output.substr(0, output.size() - 6).c_str());
    }
    return result;
}

// Counts objects of all types currently in use. Only the difference between two calls means
// anything, since other objects may be in use as well.
std::size_t outOfPool() {
    std::size_t count = 0;
    for (BaseObject* object : BaseObject::getAllObjects()) {
        count += object->isInPool() ? 0 : 1;
    }
    return count;
}

// The dump has to be taken first, because returning the data to the pool clears its contents. Null
// is dumped but not pooled.
std::string dumpAndPool(DragonBonesData* data) {
    std::string text = dumpData(data);
    if (data) {
        data->returnToPoolUnchecked();
    }
    return text;
}

class BinaryParser : public ::testing::Test {
protected:
    void SetUp() override {
        hero = readFixture("hero.json");
        heroBinary = encode({hero}).at(0);
        // Twelve bytes are the fixed start: magic, version and header length, four each. A failed
        // encoding would be empty and stop here.
        ASSERT_GT(heroBinary.size(), 12u);
    }
    void TearDown() override { BaseObject::clearPool(0); }
    std::string hero;
    std::string heroBinary;
};

// Both forms read into the same data tree, at any scale.
TEST_F(BinaryParser, ReadsTheSameDataAsJSON) {
    for (float scale : {1.0f, 2.0f}) {
        // The JSON form is parsed and pooled first, so the binary parse can be handed the same
        // recycled objects; leftovers in them would show up in the dump.
        const std::string fromJson = dumpAndPool(parseSkeleton(hero.data(), hero.size(), scale));
        DragonBonesData* data = parseSkeleton(heroBinary.data(), heroBinary.size(), scale);
        ASSERT_NE(data, nullptr);
        // The data keeps its own copy of the container, freed with it.
        EXPECT_EQ(std::string(data->binary.begin(), data->binary.end()), heroBinary);
        // Pooled objects stay allocated until clearPool runs in TearDown, so the data can still be
        // inspected after its return.
        DragonBonesData* pooled = data;
        EXPECT_EQ(dumpAndPool(data), fromJson) << "scale " << scale;
        EXPECT_TRUE(pooled->binary.empty());
        // The dump holds what the arrays carried: a mesh, weights, a curve.
        EXPECT_NE(fromJson.find("ints [4 2 0 -1 0 1 2 0 2 3]"), std::string::npos);
        EXPECT_NE(fromJson.find("curve [0.25 0 0.75 1]"), std::string::npos);
        EXPECT_NE(fromJson.find("values [6 -5]"), std::string::npos);
    }
    EXPECT_EQ(BinaryDataParser().parseDragonBonesData(hero.data(), hero.size()), nullptr) << "JSON is not binary";
}

// Every fault of the JSON table, encoded, is refused the same way.
TEST_F(BinaryParser, RefusesTheFaultsOfTheJSONForm) {
    std::vector<std::string> texts;
    std::vector<const char*> names;
    for (const HeroFault& fault : heroFaults()) {
        if (!fault.jsonOnly) {
            texts.push_back(withFault(hero, fault));
            names.push_back(fault.what);
            ASSERT_FALSE(texts.back().empty()) << fault.what;
        }
    }
    const std::vector<std::string> binaries = encode(texts);
    ASSERT_EQ(binaries.size(), texts.size());
    // Counted after encoding and right before the first parse, so the final comparison covers the
    // parser alone.
    const std::size_t before = outOfPool();
    for (std::size_t i = 0; i < binaries.size(); ++i) {
        // An empty or stunted binary would be refused for the wrong reason and let the test pass,
        // so a real container is required first.
        ASSERT_GT(binaries[i].size(), 12u) << names[i];
        DragonBonesData* data = parseSkeleton(binaries[i].data(), binaries[i].size());
        EXPECT_EQ(data, nullptr) << names[i];
        // A wrongly accepted skeleton is pooled, so that the count at the end reports only objects
        // the parser itself lost.
        if (data) {
            data->returnToPoolUnchecked();
        }
    }
    EXPECT_EQ(outOfPool(), before) << "objects left out of the pool";
}

// Reads four bytes, lowest first: 2C 01 00 00 gives 44 + 256 = 300. The cast through uint8_t is
// needed where char is signed, as a byte of FF would otherwise widen to all ones.
std::uint32_t u32(const std::string& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = char(value >> (8 * i));
    }
}

// The container split into its header text and the bytes after it, to be
// changed and put together again with a consistent header length.
struct Container {
    std::string header;
    std::string arrays;
    // Seven pairs of start and size in bytes, counted from the start of `arrays`. Pair 0 is the
    // int array, pair 1 the float array and pair 6 the colour array.
    std::vector<std::uint64_t> offset;

    explicit Container(const std::string& bytes) {
        const std::uint32_t length = u32(bytes, 8);
        header = bytes.substr(12, length);
        arrays = bytes.substr(12 + length);
        // The 10 skips the text "offset":[ itself. The loop then reads a number and drops one
        // comma at a time, and stops after fourteen.
        std::istringstream list(header.substr(header.find("\"offset\":[") + 10));
        for (std::uint64_t value = 0; offset.size() < 14 && list >> value; list.ignore(1)) {
            offset.push_back(value);
        }
    }
    std::string bytes() const {
        std::string out = "DBDT";
        out.append(8, '\0');
        // Byte 7 is the last of the four version bytes, giving 00 00 00 02. The length at byte 8
        // is computed from the current header, so edits to the text stay consistent.
        out[7] = 2;
        putU32(out, 8, std::uint32_t(header.size()));
        return out + header + arrays;
    }
    // Replaces the value of the first `key` (a list) with `value`.
    Container& set(const std::string& key, const std::string& value) {
        const std::size_t at = header.find("\"" + key + "\":[");
        EXPECT_NE(at, std::string::npos) << key;
        // Two quotes and a colon make the 3, so this is the position of the opening bracket. The
        // replacement covers both brackets, and the value has to bring its own.
        const std::size_t from = at + key.size() + 3;
        header.replace(from, header.find(']', from) + 1 - from, value);
        return *this;
    }
    // Replaces the number of the first `key` with `value`.
    Container& setNumber(const std::string& key, const std::string& value) {
        const std::size_t at = header.find("\"" + key + "\":");
        EXPECT_NE(at, std::string::npos) << key;
        const std::size_t from = at + key.size() + 3;
        // The number ends at the next comma or closing brace, which stays in place.
        header.replace(from, header.find_first_of(",}", from) - from, value);
        return *this;
    }
    // Rewrites only the header text. The `offset` member keeps the encoder's values, so array()
    // and putFloat() still start from the real positions.
    Container& offsets(std::vector<std::uint64_t> values) {
        std::string text = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            text += (i ? "," : "") + std::to_string(values[i]);
        }
        return set("offset", text + "]");
    }
    // The offset list with pair `index` set to (at, size).
    Container& array(std::size_t index, std::uint64_t at, std::uint64_t size) {
        std::vector<std::uint64_t> values = offset;
        values[2 * index] = at;
        values[2 * index + 1] = size;
        return offsets(values);
    }
    // Takes raw bits instead of a float, so that NaN and infinity can be written exactly. The
    // index counts floats: index 2 lies 8 bytes into the float array.
    void putFloat(std::size_t index, std::uint32_t bits) { putU32(arrays, offset[2] + 4 * index, bits); }
};

// Faults of the container itself, each on the valid hero container.
TEST_F(BinaryParser, RefusesBrokenContainers) {
    const Container valid(heroBinary);
    ASSERT_EQ(valid.offset.size(), 14u);
    // Without this check, a mistake in taking the container apart could make the cases below fail
    // to parse for a reason of its own.
    ASSERT_EQ(valid.bytes(), heroBinary) << "the test's reassembly must match the encoder";
    const auto& v = valid.offset;
    // The size is in bytes, so 32 means 8 floats. The case "a range past its array" then starts at
    // 8 - 7 = 1 and asks for 8, ending at 9; a smaller array would make the unsigned subtraction
    // wrap.
    ASSERT_GE(v[3], 32u) << "the hero's float array holds its meshes";
    // With 16 bytes there are 8 two-byte values, so the colour index v[13] / 2 - 7 is at least 1,
    // and bytes 10 and 11 of the first colour exist.
    ASSERT_GE(v[13], 16u) << "the hero's colour array holds two colours";
    const std::uint64_t rest = valid.arrays.size();
    // Each maker changes its own copy of the valid container or of its bytes, so no case sees the
    // fault of another.
    struct Case {
        const char* what;
        std::function<std::string()> make;
    } cases[] = {
        {"magic only", [] { return std::string("DBDT"); }},
        {"version bytes 00 00 00 01", [&] { std::string b = heroBinary; b[7] = 1; return b; }},
        {"version bytes 02 00 00 00", [&] { std::string b = heroBinary; b[4] = 2; b[7] = 0; return b; }},
        {"header length 0", [&] { std::string b = heroBinary; putU32(b, 8, 0); return b; }},
        {"header length past the end", [&] { std::string b = heroBinary; putU32(b, 8, std::uint32_t(b.size())); return b; }},
        {"header length short by one", [&] { std::string b = heroBinary; putU32(b, 8, u32(b, 8) - 1); return b; }},
        {"header length of 4 GiB", [&] { std::string b = heroBinary; putU32(b, 8, 0xFFFFFFFFu); return b; }},
        {"header not an object", [&] { Container c = valid; c.header = "[1]"; return c.bytes(); }},
        {"no offset list",
         [&] {
             Container c = valid;
             const std::size_t at = c.header.find(",\"offset\":[");
             // Removes the comma before the key along with the list, so that the header is still
             // well-formed JSON and only the missing list can be the fault.
             c.header.erase(at, c.header.find(']', at) + 1 - at);
             return c.bytes();
         }},
        {"offset list of thirteen",
         [&] { Container c = valid; return c.offsets(std::vector<std::uint64_t>(v.begin(), v.end() - 1)).bytes(); }},
        {"offset list of six (the earlier container)",
         [&] { Container c = valid; return c.offsets(std::vector<std::uint64_t>(v.begin(), v.begin() + 6)).bytes(); }},
        {"a negative offset", [&] { Container c = valid; return c.set("offset", "[-4,0,0,0,0,0,0,0,0,0,0,0,0,0]").bytes(); }},
        {"a fractional offset", [&] { Container c = valid; return c.set("offset", "[0.5,0,0,0,0,0,0,0,0,0,0,0,0,0]").bytes(); }},
        {"an int array of odd length", [&] { Container c = valid; return c.array(0, v[0], v[1] - 1).bytes(); }},
        {"a float array splitting a value", [&] { Container c = valid; return c.array(1, v[2], v[3] - 2).bytes(); }},
        {"arrays overlapping", [&] { Container c = valid; return c.array(2, v[2] + v[3] - 4, v[5]).bytes(); }},
        {"the colour array past the end", [&] { Container c = valid; return c.array(6, v[12], rest - v[12] + 2).bytes(); }},
        {"an array starting past the end", [&] { Container c = valid; return c.array(5, rest + 2, 0).bytes(); }},
        {"huge lengths", [&] { Container c = valid; return c.array(1, 4294967294, 4294967296).bytes(); }},
        {"a range past its array", [&] { Container c = valid; return c.set("uvs", "[" + std::to_string(v[3] / 4 - 7) + ",8]").bytes(); }},
        {"a range overflowing", [&] { Container c = valid; return c.set("uvs", "[4294967295,4294967295]").bytes(); }},
        {"a range of three", [&] { Container c = valid; return c.set("uvs", "[0,8,1]").bytes(); }},
        {"a fractional range", [&] { Container c = valid; return c.set("uvs", "[0.5,8]").bytes(); }},
        {"a number list where a range belongs", [&] { Container c = valid; return c.set("curve", "[0.25,0,0.75,1]").bytes(); }},
        {"a colour past the colour array",
         [&] { Container c = valid; return c.setNumber("color", std::to_string(v[13] / 2 - 7)).bytes(); }},
        {"a colour as an object", [&] { Container c = valid; return c.setNumber("color", "{\"aM\":50}").bytes(); }},
        {"a colour offset out of range",
         [&] {
             Container c = valid;
             // Low byte first: 0x2C is 44 and the 0x01 after it adds 256.
             c.arrays[v[12] + 10] = char(0x2C);  // rO of the first colour: 300
             c.arrays[v[12] + 11] = char(0x01);
             return c.bytes();
         }},
        {"the 4.5 layout",
         [&] {
             Container c = valid;
             const std::size_t at = c.header.find("\"version\":\"5.5\"");
             // Both texts are 15 characters long, so only the version digit changes.
             c.header.replace(at, 15, "\"version\":\"4.5\"");
             return c.bytes();
         }},
        {"a NaN vertex", [&] { Container c = valid; c.putFloat(0, 0x7FC00000u); return c.bytes(); }},
        {"an infinite vertex", [&] { Container c = valid; c.putFloat(0, 0x7F800000u); return c.bytes(); }},
        {"a triangle index of 65535",
         [&] { Container c = valid; c.arrays[v[0]] = char(0xFF); c.arrays[v[0] + 1] = char(0xFF); return c.bytes(); }},
    };
    const std::size_t before = outOfPool();
    for (const Case& c : cases) {
        const std::string bytes = c.make();
        // Calls the binary parser directly, so that it has to refuse even bytes whose start no
        // longer marks them as binary.
        DragonBonesData* data = BinaryDataParser().parseDragonBonesData(bytes.data(), bytes.size());
        EXPECT_EQ(data, nullptr) << c.what;
        if (data) {
            data->returnToPoolUnchecked();
        }
    }
    EXPECT_EQ(outOfPool(), before) << "objects left out of the pool";
    // Bytes outside the arrays are the writer's padding: ignored.
    const std::string padded = valid.bytes() + std::string(3, '\x7f');
    DragonBonesData* data = BinaryDataParser().parseDragonBonesData(padded.data(), padded.size());
    EXPECT_NE(data, nullptr) << "trailing bytes";
    if (data) {
        data->returnToPoolUnchecked();
    }
}

// Every prefix of the container, cut inside any header field or array, is
// refused without reading past it (the sanitizer build checks the reads).
TEST_F(BinaryParser, RefusesEveryTruncation) {
    // Stops one short of the full length, since the whole container is valid.
    for (std::size_t length = 0; length < heroBinary.size(); ++length) {
        // A copy of exactly this length in its own allocation: reading one byte past the cut
        // leaves the buffer, where a sanitizer can see it. Parsing from heroBinary itself would
        // hide that.
        std::vector<char> cut(heroBinary.begin(), heroBinary.begin() + std::ptrdiff_t(length));
        ASSERT_EQ(BinaryDataParser().parseDragonBonesData(cut.data(), cut.size()), nullptr) << length;
    }
    EXPECT_EQ(BinaryDataParser().parseDragonBonesData(nullptr, 0), nullptr);
}

}  // namespace
}  // namespace dragonBones
