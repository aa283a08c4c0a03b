/*
 * Checks how script values convert, print and keep hold of strings and objects. The conversion and
 * text tests run through tables and need no engine. The object tests run on the engine fixture and
 * follow two counts on one object, its references and its roots, next to the protect and unprotect
 * calls that jscspy has counted. The last test starts the engine itself and checks which way of
 * reading values is in use.
 */
#include "EngineFixture.h"

#include "engine/script-engine/RootedObjectHolder.h"
#include "engine/script-engine/Utf.h"
#include "engine/script-engine/Value.h"
#include "engine/script-engine/ValueBridge.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

using se::Value;

// An ASCII run is widened in bulk; whatever follows it is still decoded,
// with U+0000 kept and invalid bytes replaced.
TEST(Utf8ToUtf16, AsciiRunsAndWhatFollowsThem) {
    const std::string longAscii(300, 'x');
    // The text "ab\xFF" is split from "cd" because a hex escape takes in all hex digits after it,
    // and c and d are such digits. The last case puts a three-byte character right behind 300
    // ASCII ones, where the bulk step has to hand over.
    const struct {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"ab\xFF" "cd", u"ab\uFFFDcd"},
        {"x\xF0\x9F\x98\x80", u"x\U0001F600"},
        {longAscii + "\xE4\xB8\xAD", std::u16string(300, u'x') + u"\u4E2D"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(se::utf8ToUtf16(c.in.data(), c.in.size()), c.out) << c.in.size();
}

TEST(ScriptValue, IntegerReadersTruncateAndSaturate) {
    const double nan = std::nan("");
    // Fractions are cut towards zero and NaN becomes 0. The 32 and 64-bit readers stop at their
    // limits, so -3.9 is 0 when unsigned. The byte column is the low 8 bits of the signed 32-bit
    // result instead: 300 gives 300 - 256 = 44, -3.9 gives 256 - 3 = 253, and 1e10 gives the low
    // byte of 2147483647, 255.
    struct Case {
        double in;
        int32_t i32;
        uint32_t u32;
        uint8_t u8;
        int64_t i64;
        uint64_t u64;
    } cases[] = {
        {3.9, 3, 3, 3, 3, 3},
        {-3.9, -3, 0, 253, -3, 0},
        {1e10, 2147483647, 4294967295u, 255, 10000000000, 10000000000u},
        {-1e10, -2147483648, 0, 0, -10000000000, 0},
        {nan, 0, 0, 0, 0, 0},
        {300, 300, 300, 44, 300, 300},
        {-1, -1, 0, 255, -1, 0},
        {-5, -5, 0, 251, -5, 0},
        {1e30, 2147483647, 4294967295u, 255, std::numeric_limits<int64_t>::max(),
         std::numeric_limits<uint64_t>::max()},
        {-1e30, -2147483648, 0, 0, std::numeric_limits<int64_t>::min(), 0},
    };
    for (const Case& c : cases) {
        Value v(c.in);
        EXPECT_EQ(v.asInt32(), c.i32) << c.in;
        EXPECT_EQ(v.asUInt32(), c.u32) << c.in;
        EXPECT_EQ(v.asUInt8(), c.u8) << c.in;
        EXPECT_EQ(v.asInt64(), c.i64) << c.in;
        EXPECT_EQ(v.asUInt64(), c.u64) << c.in;
    }
    Value yes(true);
    EXPECT_EQ(yes.asInt32(), 1);
    EXPECT_EQ(yes.asDouble(), 1.0);
}

TEST(ScriptValue, DisplayText) {
    // Numbers print with up to 17 significant digits, enough to tell any two doubles apart, which
    // is why 0.1 shows its rounding. Negative zero keeps its sign, unlike in a script's own
    // String(-0).
    struct Case {
        Value value;
        const char* text;
    } cases[] = {
        {Value(), "undefined"},
        {Value(static_cast<const char*>(nullptr)), "null"},
        {Value(1.0), "1"},
        {Value(1.5), "1.5"},
        {Value(0.1), "0.10000000000000001"},
        {Value(1e21), "1e+21"},
        {Value(-0.0), "-0"},
        {Value(false), "false"},
        {Value("text"), "text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.toDisplayString(), c.text);
    }
}

TEST(ScriptValue, StringsAreOwnedAndNeverNull) {
    Value v;
    v.assignString("");
    // An empty string is still a string, not null or undefined.
    EXPECT_TRUE(v.isString());
    EXPECT_EQ(v.asString(), "");

    Value a("abc");
    Value b(a);
    Value c(std::move(a));
    EXPECT_EQ(b.asString(), "abc");
    EXPECT_EQ(c.asString(), "abc");
    // Moving leaves the source undefined, and it may still be read. The self-assignment below must
    // not free the text before copying it.
    EXPECT_TRUE(a.isUndefined());
    b = b;
    EXPECT_EQ(b.asString(), "abc");
}

class ScriptValueObjects : public EngineTest {};

TEST_F(ScriptValueObjects, CopiesHoldTheirOwnReferenceAndRoot) {
    se::Object* obj = se::Object::newPlainObject();
    {
        Value first(obj, true);
        Value second(first);
        // One reference is the test's own from creation and one belongs to each value. Both values
        // root the object, but only the first root calls protect, so that count stays at 1.
        EXPECT_EQ(obj->getReferenceCount(), 3u);
        EXPECT_EQ(obj->getRootCount(), 2u);
        EXPECT_EQ(jscspy::counts().protect, 1);

        second = second; // self-assignment changes nothing
        EXPECT_EQ(obj->getRootCount(), 2u);

        Value moved(std::move(second));
        EXPECT_TRUE(second.isUndefined());
        // Moving hands over the reference and the root, so neither count changes.
        EXPECT_EQ(obj->getReferenceCount(), 3u);
        EXPECT_EQ(obj->getRootCount(), 2u);
    }
    EXPECT_EQ(obj->getReferenceCount(), 1u);
    EXPECT_EQ(obj->getRootCount(), 0u);
    EXPECT_EQ(jscspy::counts().protect, 1);
    // Unprotect came once, with the last root, and not once per value.
    EXPECT_EQ(jscspy::counts().unprotect, 1);
    obj->dropReference();
}

TEST_F(ScriptValueObjects, ReassigningTheSameObjectFollowsTheFlag) {
    se::Object* obj = se::Object::newPlainObject();
    Value v(obj, true);
    v.assignObject(obj, true);
    EXPECT_EQ(obj->getRootCount(), 1u);
    // The same object without the flag loses its root but keeps the value's reference.
    v.assignObject(obj, false);
    EXPECT_EQ(obj->getRootCount(), 0u);
    v.assignObject(obj, true);
    EXPECT_EQ(obj->getRootCount(), 1u);
    EXPECT_EQ(obj->getReferenceCount(), 2u);
    // The first assignment and the one after the root was dropped each protect. Repeating the flag
    // while already rooted adds nothing.
    EXPECT_EQ(jscspy::counts().protect, 2);
    EXPECT_EQ(jscspy::counts().unprotect, 1);

    // A null object makes the value null and gives back both the root and the reference.
    v.assignObject(nullptr, true);
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(obj->getReferenceCount(), 1u);
    obj->dropReference();
}

TEST_F(ScriptValueObjects, RootedHolderGivesBackRootAndReference) {
    se::Object* obj = se::Object::newPlainObject();
    obj->addReference(); // kept by the test to look at the counts
    {
        se::RootedObjectHolder holder(obj);
        Value v(holder, false);
        EXPECT_EQ(obj->getRootCount(), 1u);
        // The holder takes over the creation reference instead of adding one: 2 before, plus 1 for
        // the value, makes 3. The root is the holder's alone, as the value was made without the
        // flag.
        EXPECT_EQ(obj->getReferenceCount(), 3u);
    }
    EXPECT_EQ(obj->getRootCount(), 0u);
    EXPECT_EQ(obj->getReferenceCount(), 1u);
    obj->dropReference();
}

// Runs in every process: after engine start the value encoding is read
// directly unless ENGINE_VALUE_CAPI=1 asks for JavaScriptCore's C functions
// (the ctest entries ending in _value_capi run the suites that way), and
// values read the same either way.
TEST(ValueEncodingSwitch, EnvironmentDecides) {
    const char* capi = getenv("ENGINE_VALUE_CAPI");
    // Only the exact text "1" counts.
    bool forced = capi && strcmp(capi, "1") == 0;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    ASSERT_TRUE(engine->init());
    EXPECT_EQ(se::detail::fastValueEncoding(), !forced);
    Value result;
    ASSERT_TRUE(engine->evalString("[1.5, -0, 7, true, null, undefined][4]", -1, &result));
    EXPECT_TRUE(result.isNull());
    // One below the smallest 32-bit integer, so the result has to be carried as a double.
    ASSERT_TRUE(engine->evalString("-2147483649", -1, &result));
    EXPECT_EQ(result.asDouble(), -2147483649.0);
    engine->cleanup();
}
