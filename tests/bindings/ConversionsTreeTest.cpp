/*
 * Drives the jsb_ conversion functions in both directions and compares the results as engine
 * values, as JSON text or through script predicates. Script inputs come from eval(), and converted
 * values go back to script through the global `__converted` that json() and check() set. Many
 * tests preload the output with an old value, so they also pin down what a conversion does to its
 * output when it fails or has nothing to add. Generated documents make the full trip through both
 * converters and are compared by Python. The last part builds skeletal-animation structs by hand,
 * linked by raw pointers, and checks the property names, their order and the handling of null
 * links.
 */
#include "ConversionsTestFixture.h"
#include "tests/support/Spawn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using engine::Value;
using engine::ValueMap;
using engine::ValueMapIntKey;
using engine::ValueVector;

// Nested containers, innermost first: `depth` arrays around 0.
std::string nestedArrays(int depth) {
    // The loop runs in script so that the source text stays short at any depth. A depth of 2
    // yields [[0]], and a depth of 0 yields the bare number.
    return "(function () { var d = 0; for (var i = 0; i < " + std::to_string(depth) + "; ++i) d = [d]; return d; })()";
}

// The engine-side twin of nestedArrays(): a depth of 2 gives a vector holding a vector holding 0.
// It lets the depth limit be tested in the engine-to-script direction without first passing
// through the other converter.
Value nestedVectors(int depth) {
    Value v(0);
    for (int i = 0; i < depth; ++i) {
        // The old value is placed in the new vector before the assignment replaces it, so each
        // pass adds exactly one level on the outside.
        v = Value(ValueVector{v});
    }
    return v;
}

// Undefined and null both become the empty Value, and so does the output of the failing Symbol
// row. The returned bool is therefore the only thing that tells a converted null from a failure.
// Script numbers are expected as doubles, even whole ones such as 5.
TEST_F(ConversionTest, ScriptValuesToEngineValues) {
    struct Row {
        const char* script;
        bool ok;
        Value expected;
    } rows[] = {
        {"5", true, Value(5.0)},
        {"undefined", true, Value()},
        {"null", true, Value()},
        {"false", true, Value(false)},
        {"'a\\0b'", true, Value(std::string("a\0b", 3))},
        {"[1, 'x', {b: true}]", true, Value(ValueVector{Value(1.0), Value("x"), Value(ValueMap{{"b", Value(true)}})})},
        {"({n: null, e: [], m: {}})", true, Value(ValueMap{{"n", Value()}, {"e", Value(ValueVector{})}, {"m", Value(ValueMap{})}})},
        {"[ , 2]", true, Value(ValueVector{Value(), Value(2.0)})}, // holes read as undefined
        {"({s: Symbol('x')})", false, Value()},
    };
    for (const Row& row : rows) {
        // Starting from "old" shows that the output is overwritten in every row, including the
        // Symbol row, where the failed conversion must leave an empty Value and not the earlier
        // text.
        Value out("old");
        EXPECT_EQ(jsb_value_to_ccvalue(eval(std::string("(") + row.script + ")"), &out), row.ok) << row.script;
        EXPECT_TRUE(out == row.expected) << row.script << " gave type " << int(out.getType());
    }
}

// The output map starts with a = "kept". Converting {a: 2, b: 3} leaves a alone and adds only b,
// so an existing key wins over the script's value. Null and undefined succeed yet empty the map,
// while a number, a string or a Symbol inside the object fails and empties it. An array counts as
// an object here, and its index 0 becomes the key "0".
TEST_F(ConversionTest, MapKeepsExistingEntriesAndClearsOnFailure) {
    struct Row {
        const char* script;
        bool ok;
        ValueMap expected;
    } rows[] = {
        {"({a: 2, b: 3})", true, {{"a", Value("kept")}, {"b", Value(3.0)}}},
        {"null", true, {}},
        {"undefined", true, {}},
        {"5", false, {}},
        {"'ab'", false, {}},
        {"({b: Symbol()})", false, {}},
        {"[7]", true, {{"a", Value("kept")}, {"0", Value(7.0)}}},
    };
    for (const Row& row : rows) {
        // The map is built anew for each row, because a row that clears it would otherwise take
        // away the entry that the next row expects to be kept.
        ValueMap out{{"a", Value("kept")}};
        EXPECT_EQ(jsb_value_to_ccvaluemap(eval(std::string("(") + row.script + ")"), &out), row.ok) << row.script;
        EXPECT_TRUE(Value(out) == Value(row.expected)) << row.script;
    }
}

// Converted elements go after what the vector already holds, so [] leaves just "old". Only real
// arrays are accepted: an object with a length property fails, and so does null, which the map
// conversion accepts. In the last row the 1 comes before the bad element, yet neither it nor "old"
// may remain after the failure.
TEST_F(ConversionTest, VectorAppendsAndClearsOnFailure) {
    struct Row {
        const char* script;
        bool ok;
        ValueVector expected;
    } rows[] = {
        {"[1, [true]]", true, {Value("old"), Value(1.0), Value(ValueVector{Value(true)})}},
        {"[]", true, {Value("old")}},
        {"({length: 1, 0: 1})", false, {}},
        {"'abc'", false, {}},
        {"null", false, {}},
        {"[1, {s: Symbol()}]", false, {}},
    };
    for (const Row& row : rows) {
        ValueVector out{Value("old")};
        EXPECT_EQ(jsb_value_to_ccvaluevector(eval(std::string("(") + row.script + ")"), &out), row.ok)
            << row.script;
        EXPECT_TRUE(Value(out) == Value(row.expected)) << row.script;
    }
}

// Cycles, depth, sparse lengths and shared sub-trees that would multiply
// all fail promptly, with one log line, instead of exhausting stack or memory.
TEST_F(ConversionTest, HostileShapesFailTheConversion) {
    // The rows pair limits with their neighbours: 64 arrays pass and 65 fail. The array of length
    // 4294967295 has no elements, so its length alone has to be refused. The doubling row creates
    // only 40 small arrays, below the depth limit and without a cycle, but a full copy would have
    // 2^40 leaves, so only the limit on the number of values can stop it.
    struct Row {
        std::string script;
        bool ok;
        const char* logged;
    } rows[] = {
        {"(function () { var o = {a: 1}; o.self = o; return o; })()", false, "cyclic object"},
        {"(function () { var a = [1]; a.push(a); return a; })()", false, "cyclic object"},
        {"(function () { var o = {l: [{}]}; o.l[0].back = o; return o; })()", false, "cyclic object"},
        {nestedArrays(64), true, ""},
        {nestedArrays(65), false, "nested deeper than 64"},
        {"(function () { var a = []; a.length = 2 ** 32 - 1; return a; })()", false, "longer than"},
        {"(function () { var o = 1; for (var i = 0; i < 40; ++i) o = [o, o]; return o; })()", false, "values in one"},
        {"(function () { var s = {x: 1}; return {a: s, b: s, c: [s, s]}; })()", true, ""}, // shared, not cyclic
    };
    for (const Row& row : rows) {
        // The script runs before the capture starts, so the captured text belongs to the
        // conversion alone and its lines can be counted.
        se::Value input = eval(row.script);
        Value out("old");
        testing::internal::CaptureStdout();
        bool ok = jsb_value_to_ccvalue(input, &out);
        std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, row.ok) << row.script;
        // This checks both outcomes: a failure has to replace "old" with the empty Value, and a
        // success has to give something other than null.
        EXPECT_EQ(out.isNull(), !row.ok) << row.script;
        if (!row.ok) {
            EXPECT_NE(logged.find(row.logged), std::string::npos) << logged;
            // One newline means one log line for the whole conversion. A message repeated at each
            // level while the failure travels back up through the nesting would fail here.
            EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        }
    }
    // The map entry point is called directly with a cyclic object, to show that it detects the
    // cycle too and drops the entry that was there before.
    ValueMap map{{"old", Value(1)}};
    EXPECT_FALSE(jsb_value_to_ccvaluemap(eval("(function () { var o = {}; o.o = o; return o; })()"), &map));
    EXPECT_TRUE(map.empty());
}

// Of the ten entries in the map, the one with the empty key is dropped, which is why the script
// counts 9 keys. The unsigned 4294967295 would arrive as -1 if it went through a signed 32-bit
// integer. The text is built with an explicit length of 6 bytes, one for the letter, one for the
// NUL and four for the emoji, because a plain C string would end at the NUL.
TEST_F(ConversionTest, EngineValuesToScript) {
    ValueMapIntKey byInt{{7, Value("seven")}, {-5, Value(5u)}};
    ValueMap map{
        {"int", Value(-3)},
        {"unsigned", Value(4294967295u)},
        {"float", Value(0.5f)},
        {"double", Value(1e300)},
        {"bool", Value(true)},
        {"none", Value()},
        {"text", Value(std::string("a\0\xF0\x9F\x98\x80", 6))},
        {"", Value("dropped")},
        {"list", Value(ValueVector{Value(1), Value(ValueVector{})})},
        {"byInt", Value(byInt)},
    };
    se::Value v;
    ASSERT_TRUE(jsb_ccvaluemap_to_value(map, &v));
    EXPECT_FALSE(v.isAutoRooted());
    // Integer keys become property names, so 7 can be read as an index, while -5 has to be read by
    // its string form '-5'.
    EXPECT_TRUE(check(v, "Object.keys(v).length === 9 && !('' in v) && v.int === -3 && v.unsigned === 4294967295 && "
                         "v.float === 0.5 && v.double === 1e300 && v.bool === true && v.none === null && "
                         "v.text === 'a\\0\\u{1F600}' && JSON.stringify(v.list) === '[1,[]]' && "
                         "v.byInt[7] === 'seven' && v.byInt['-5'] === 5"))
        << json(v);

    // The empty containers must stay apart as [] and {}. The float 2.25 is exact in binary, so it
    // prints the same after widening to double; a value such as 0.1f would show extra digits.
    struct Row {
        Value value;
        const char* json;
    } rows[] = {
        {Value(), "null"},
        {Value(ValueVector{}), "[]"},
        {Value(ValueMap{}), "{}"},
        {Value(ValueMapIntKey{{7, Value("x")}}), R"({"7":"x"})"},
        {Value(2.25f), "2.25"},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(jsb_ccvalue_to_value(row.value, &v)) << row.json;
        EXPECT_EQ(json(v), row.json);
    }
}

// A value made from an unsigned char has no script form. Converted on its own it fails and leaves
// the output at 7, but a container that holds one fails and sets the output to undefined, so
// callers can't rely on one rule for both.
TEST_F(ConversionTest, ByteValuesCannotBeConverted) {
    const std::string message = "Could not the way to convert engine::Value::Type (1) type!";
    se::Value v(7);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(jsb_ccvalue_to_value(Value((unsigned char)3), &v));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message);
    ASSERT_TRUE(v.isNumber()); // left as it was
    EXPECT_EQ(v.asInt32(), 7);

    struct Row {
        const char* what;
        bool (*convert)(se::Value*);
    } rows[] = {
        {"vector", [](se::Value* out) { return jsb_ccvaluevector_to_value({Value(1), Value((unsigned char)3)}, out); }},
        {"map", [](se::Value* out) { return jsb_ccvaluemap_to_value({{"b", Value((unsigned char)3)}}, out); }},
        {"int key map",
         [](se::Value* out) { return jsb_ccvaluemapintkey_to_value({{1, Value((unsigned char)3)}}, out); }},
        {"nested", [](se::Value* out) { return jsb_ccvalue_to_value(Value(ValueVector{Value(ValueMap{{"b", Value((unsigned char)3)}})}), out); }},
    };
    for (const Row& row : rows) {
        se::Value out(7);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(row.convert(&out)) << row.what;
        // The whole captured text is compared, so the message must appear once and without a
        // newline, even in the nested row, where the byte sits in a map inside a vector.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message) << row.what;
        EXPECT_TRUE(out.isUndefined()) << row.what;
    }
}

TEST_F(ConversionTest, DeepEngineValueFails) {
    se::Value v;
    ASSERT_TRUE(jsb_ccvalue_to_value(nestedVectors(64), &v));
    // 64 opening brackets, 64 closing brackets and the single digit 0 make 129 characters, so this
    // confirms that no level was lost.
    EXPECT_TRUE(check(v, "JSON.stringify(v).length === 64 * 2 + 1"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(jsb_ccvalue_to_value(nestedVectors(65), &v));
    std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("nested deeper than 64"), std::string::npos) << logged;
    // The same variable still held the 64-level array from the successful call, so undefined here
    // shows that the failure replaced it.
    EXPECT_TRUE(v.isUndefined());
}

// Python's json module as the oracle: it writes nested documents, and after
// script -> engine::Value -> script it compares the structures strictly
// (a boolean is not a number, key order does not matter).
const char* kOracle = R"PY(
import json, random, sys

def gen(rnd, depth):
    r = rnd.random()
    if depth > 6 or r < 0.3:
        return rnd.choice([None, True, False, 0, -7, 3.25, -0.5, 1e300, 2 ** 53, 4294967295,
                           "", "a\u0000b", "\U0001F600", "\u00e9t\u00e9", "line\nbreak", "\"q\""])
    if r < 0.6:
        return [gen(rnd, depth + 1) for _ in range(rnd.randint(0, 5))]
    keys = ["k", "7", "-5", "\u043a\u043b\u044e\u0447", "\U0001F600", "a b", "\u0000"]
    return {rnd.choice(keys) + str(rnd.randint(0, 9)): gen(rnd, depth + 1) for _ in range(rnd.randint(0, 5))}

def same(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        return type(a) is type(b) and a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b
    if type(a) is not type(b):
        return False
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b

# gen N: N documents, one per line. cmp A B: the documents of A and B pair up.
if sys.argv[1] == "gen":
    for seed in range(1, int(sys.argv[2]) + 1):
        print(json.dumps(gen(random.Random(seed), 0)))
else:
    with open(sys.argv[2]) as f, open(sys.argv[3]) as g:
        pairs = list(zip(f.read().splitlines(), g.read().splitlines()))
    bad = [i for i, (a, b) in enumerate(pairs) if not same(json.loads(a), json.loads(b))]
    print("documents", len(pairs), "differing", bad)
    sys.exit(1 if bad or len(pairs) < int(sys.argv[4]) else 0)
)PY";

// A file that can't be opened gives an empty string. The text is only wanted for a failure
// message, so that is enough.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The documents are seeded 1 to 40, so a reported index can be produced again: index 0 is seed 1.
// Each line is parsed by script, converted to an engine::Value, converted back and written as one
// line, which keeps the two files paired by line number.
TEST_F(ConversionTest, NestedTreesRoundTripAgainstPythonJson) {
    const int count = 40;
    const std::string oracle = testsupport::tempPath("conversions_oracle.py");
    const std::string originals = testsupport::tempPath("conversions_in.jsonl");
    const std::string results = testsupport::tempPath("conversions_out.jsonl");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python is started on it.
    std::ofstream(oracle) << kOracle;
    std::string gen = "/usr/bin/python3 " + oracle + " gen " + std::to_string(count) + " > " + originals;
    ASSERT_EQ(testsupport::shell(gen).status, 0);

    std::ifstream in(originals);
    std::ofstream out(results);
    std::string line;
    while (std::getline(in, line)) {
        se::Value text;
        jsb_std_string_to_value(line, &text);
        // The JSON text is passed as a property and not pasted into the source, so its quotes and
        // backslashes need no second round of escaping.
        global->setProperty("__json", text);
        Value tree;
        ASSERT_TRUE(jsb_value_to_ccvalue(eval("JSON.parse(__json)"), &tree)) << line;
        se::Value back;
        ASSERT_TRUE(jsb_ccvalue_to_value(tree, &back)) << line;
        out << json(back) << "\n";
    }
    // Closing writes out buffered lines. Without it, Python could read a shortened results file.
    out.close();
    // The count goes along as the minimum number of pairs. The oracle pairs lines only up to the
    // end of the shorter file, so lost lines would otherwise go unnoticed.
    std::string cmp = "/usr/bin/python3 " + oracle + " cmp " + originals + " " + results + " " + std::to_string(count);
    testsupport::Spawned compared = testsupport::shell(cmp);
    EXPECT_EQ(compared.status, 0) << compared.out << readFile(results);
    for (const std::string& file : {oracle, originals, results}) std::remove(file.c_str());
}

// ---- Skeletal-animation records ---------------------------------------------

TEST_F(ConversionTest, NullRecordsGiveNull) {
    using Convert = bool (*)(se::Value*);
    // A null record is a valid input that converts to script null and returns true. The output
    // starts as 1, so a converter that returned without writing would be caught.
    const Convert converters[] = {
        [](se::Value* v) { return jsb_spEventData_to_value(nullptr, v); },
        [](se::Value* v) { return jsb_spEvent_to_value(nullptr, v); },
        [](se::Value* v) { return jsb_spBoneData_to_value(nullptr, v); },
        [](se::Value* v) { return jsb_spBone_to_value(nullptr, v); },
        [](se::Value* v) { return jsb_spSkeleton_to_value(nullptr, v); },
        [](se::Value* v) { return jsb_spAttachment_to_value(nullptr, v); },
        [](se::Value* v) { return jsb_spSlotData_to_value(nullptr, v); },
        [](se::Value* v) { return jsb_spSlot_to_value(nullptr, v); },
        [](se::Value* v) { return jsb_spTimeline_to_value(nullptr, v); },
        [](se::Value* v) { return jsb_spAnimationState_to_value(nullptr, v); },
        [](se::Value* v) { return jsb_spAnimation_to_value(nullptr, v); },
    };
    for (Convert convert : converters) {
        se::Value v(1);
        EXPECT_TRUE(convert(&v));
        EXPECT_TRUE(v.isNull());
    }
}

// Three bones in a chain, hand to arm to root, each with its setup data. The records point at one
// another inside the test object, so the pointers hold for the length of one test. The last six
// numbers of `arm` are m00, m01, worldX, m10, m11, worldY, which is not the order in which script
// lists them.
class SkeletonRecords : public ConversionTest {
protected:
    spBoneData rootData{0, "root", nullptr, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    spBoneData armData{1, "arm", &rootData, 10.5, 1, 2, 90, 1.5, 2, 0.25, 0.5, 3};
    spBoneData handData{2, "hand", &armData, 4, 0, 0, 0, 1, 1, 0, 0, 0};
    spBone root{&rootData, nullptr};
    spBone arm{&armData, &root, 1, 2, 45, 1, 1, 0, 0, 0.5, 0.25, 100, -0.25, 0.75, 200};
    spBone hand{&handData, &arm};
};

TEST_F(SkeletonRecords, EventsListPropertiesInOrder) {
    // The editor files' event sound comes after the old fields, as data.
    spEventData data{"hit", 3, 0.5f, nullptr, "sfx/hit.ogg", 0.5f, -0.25f};
    // The event's own numbers differ from those in its data, for example 4 against 3 for intValue,
    // so a converter that read the wrong record would show up.
    spEvent event{&data, 1.25f, 4, 2.5f, "strong", 0.75f, 0.5f};
    // Volume and balance are left out here and are expected to come out as the defaults 1 and 0.
    // The missing data link becomes null.
    spEvent orphan{nullptr, 0, 0, 0, nullptr};
    se::Value v;
    ASSERT_TRUE(jsb_spEventData_to_value(&data, &v));
    const char* dataJson = R"({"name":"hit","intValue":3,"floatValue":0.5,"stringValue":null,)"
                           R"("audioPath":"sfx/hit.ogg","volume":0.5,"balance":-0.25})";
    EXPECT_EQ(json(v), dataJson);
    ASSERT_TRUE(jsb_spEvent_to_value(&event, &v));
    EXPECT_EQ(json(v), std::string(R"({"data":)") + dataJson +
                           R"(,"time":1.25,"intValue":4,"floatValue":2.5,"stringValue":"strong","volume":0.75,"balance":0.5})");
    ASSERT_TRUE(jsb_spEvent_to_value(&orphan, &v));
    EXPECT_EQ(json(v),
              R"({"data":null,"time":0,"intValue":0,"floatValue":0,"stringValue":null,"volume":1,"balance":0})");
}

TEST_F(SkeletonRecords, BoneDataCarriesItsParentChain) {
    se::Value v;
    ASSERT_TRUE(jsb_spBoneData_to_value(&armData, &v));
    // JSON.stringify skips undefined properties, so the root's "parent" can't appear in this text
    // and needs the separate `in` check further down.
    EXPECT_EQ(json(v), R"({"index":1,"name":"arm","parent":{"index":0,"name":"root","length":0,"x":0,"y":0,)"
                       R"("rotation":0,"scaleX":1,"scaleY":1,"shearX":0,"shearY":0,"transformMode":0},)"
                       R"("length":10.5,"x":1,"y":2,"rotation":90,"scaleX":1.5,"scaleY":2,"shearX":0.25,)"
                       R"("shearY":0.5,"transformMode":3})");
    ASSERT_TRUE(jsb_spBoneData_to_value(&handData, &v));
    // The root's "parent" is present and undefined.
    EXPECT_TRUE(check(v, "v.parent.name === 'arm' && v.parent.parent.name === 'root' && "
                         "'parent' in v.parent.parent && v.parent.parent.parent === undefined"));
    // A bone named "root" ends the chain even when it has a parent.
    spBoneData fakeRoot{5, "root", &armData};
    ASSERT_TRUE(jsb_spBoneData_to_value(&fakeRoot, &v));
    EXPECT_TRUE(check(v, "'parent' in v && v.parent === undefined"));
}

TEST_F(SkeletonRecords, BoneListsTheWorldTransform) {
    se::Value v;
    ASSERT_TRUE(jsb_spBone_to_value(&arm, &v));
    EXPECT_TRUE(check(v, "JSON.stringify(Object.keys(v)) === JSON.stringify(['data', 'parent', 'x', 'y', 'rotation', "
                         "'scaleX', 'scaleY', 'shearX', 'shearY', 'm00', 'm01', 'm10', 'm11', 'worldX', 'worldY'])"))
        << json(v);
    EXPECT_TRUE(check(v, "v.m00 === 0.5 && v.m01 === 0.25 && v.worldX === 100 && v.m10 === -0.25 && "
                         "v.m11 === 0.75 && v.worldY === 200 && v.data.name === 'arm' && v.data.parent.name === 'root'"));
    EXPECT_TRUE(check(v, "v.parent.data.name === 'root' && 'parent' in v.parent && v.parent.parent === undefined"));
    ASSERT_TRUE(jsb_spBone_to_value(&hand, &v));
    // The arm's own rotation is 45 and its setup data has 90, so this also shows that the parent's
    // pose is read and not its data.
    EXPECT_TRUE(check(v, "v.parent.parent.data.name === 'root' && v.parent.rotation === 45"));
}

TEST_F(SkeletonRecords, LoopingParentChainFails) {
    spBoneData a{0, "a"};
    spBoneData b{1, "b", &a};
    // The loop can only be closed once both records exist. Neither is named "root" and no link is
    // null, so nothing in the data ends the chain and the converter has to give up by itself.
    a.parent = &b;
    se::Value v(1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(jsb_spBoneData_to_value(&a, &v));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("parent chain"), std::string::npos);
    EXPECT_TRUE(v.isUndefined());
}

// The structs are filled by position and their field order differs from the script's property
// order. In slotData the bone comes second but is listed last in script, and in the skeleton the
// counts 12 and 7 come first but are listed last. The exact key lists and JSON texts hold the
// script order fixed.
TEST_F(SkeletonRecords, SlotsSkeletonsAndAnimations) {
    spAttachment attachment{"sword", 2};
    spSlotData slotData{"hand-slot", &handData, nullptr, 1, 0.5, 0.25, 1, 1};
    spSlot slot{&slotData, &hand, 0.5, 0.5, 0.5, 1, &attachment};
    se::Value v;
    ASSERT_TRUE(jsb_spAttachment_to_value(&attachment, &v));
    EXPECT_EQ(json(v), R"({"name":"sword","type":2})");
    ASSERT_TRUE(jsb_spSlotData_to_value(&slotData, &v));
    EXPECT_TRUE(check(v, "JSON.stringify(Object.keys(v)) === "
                         "'[\"name\",\"attachmentName\",\"r\",\"g\",\"b\",\"a\",\"blendMode\",\"boneData\"]' && "
                         "v.attachmentName === null && v.boneData.name === 'hand' && v.blendMode === 1"));
    ASSERT_TRUE(jsb_spSlot_to_value(&slot, &v));
    EXPECT_TRUE(check(v, "JSON.stringify(Object.keys(v)) === "
                         "'[\"r\",\"g\",\"b\",\"a\",\"bone\",\"attachment\",\"data\"]' && "
                         "v.bone.data.name === 'hand' && v.attachment.name === 'sword' && v.data.name === 'hand-slot'"));
    slot.attachment = nullptr;
    ASSERT_TRUE(jsb_spSlot_to_value(&slot, &v));
    EXPECT_TRUE(check(v, "v.attachment === null"));

    spSkeleton skeleton{12, 7, 3.5, 1, 0, -4, 8.5};
    ASSERT_TRUE(jsb_spSkeleton_to_value(&skeleton, &v));
    EXPECT_EQ(json(v), R"({"x":-4,"y":8.5,"flipX":1,"flipY":0,"time":3.5,"boneCount":12,"slotCount":7})");

    spAnimationState state{3, 0.5};
    ASSERT_TRUE(jsb_spAnimationState_to_value(&state, &v));
    EXPECT_EQ(json(v), R"({"timeScale":0.5,"trackCount":3})");

    spTimeline first{4};
    spTimeline second{9};
    spTimeline* timelines[] = {&first, &second};
    spTimeline* nullFirst[] = {nullptr, &second};
    // The count decides how many timelines are read: with 0, a null array and a filled array both
    // give []. A null entry becomes null and keeps its place, so later indexes don't shift.
    struct Row {
        spAnimation animation;
        const char* json;
    } rows[] = {
        {{"walk", 1.5, 2, timelines},
         R"({"name":"walk","duration":1.5,"timelineCount":2,"timelines":[{"type":4},{"type":9}]})"},
        {{"idle", 0, 0, nullptr}, R"({"name":"idle","duration":0,"timelineCount":0,"timelines":[]})"},
        {{"odd", 1, 2, nullFirst}, R"({"name":"odd","duration":1,"timelineCount":2,"timelines":[null,{"type":9}]})"},
        {{nullptr, 1, 0, timelines}, R"({"name":null,"duration":1,"timelineCount":0,"timelines":[]})"},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(jsb_spAnimation_to_value(&row.animation, &v));
        EXPECT_EQ(json(v), row.json);
    }
    ASSERT_TRUE(jsb_spTimeline_to_value(&second, &v));
    EXPECT_EQ(json(v), R"({"type":9})");
}

} // namespace
