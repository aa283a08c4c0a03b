/*
 * Checks the tagged Value type and engine::utils::atof, which share the rule that decimal text is
 * cut to seven decimals. The tests first fix how a value gets its tag and compares, then
 * table-driven cases fix its conversions to numbers and text. The later tests watch container
 * payloads by address, to show when an assignment reuses, copies or hands over storage. One test
 * switches the process-wide numeric locale and has to put it back before it judges any result.
 */
#include "engine/foundation/Atof.h"
#include "engine/foundation/Value.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

using engine::Value;
using engine::ValueMap;
using engine::ValueMapIntKey;
using engine::ValueVector;
using Type = engine::Value::Type;

namespace {

// Each row is checked twice: for the tag its constructor picks, and for equality after being
// assigned over an integer. A null C string still gets the STRING tag and reads as empty text, so
// it differs from Value(), which is NONE.
TEST(Value, ConstructorsAndAssignmentsPickTheTag) {
    struct Case {
        Value value;
        Type type;
    } cases[] = {
        {Value(), Type::NONE},
        {Value(static_cast<unsigned char>(7)), Type::BYTE},
        {Value(-7), Type::INTEGER},
        {Value(7u), Type::UNSIGNED},
        {Value(1.5f), Type::FLOAT},
        {Value(1.5), Type::DOUBLE},
        {Value(true), Type::BOOLEAN},
        {Value("text"), Type::STRING},
        {Value(static_cast<const char*>(nullptr)), Type::STRING},
        {Value(std::string("text")), Type::STRING},
        {Value(ValueVector{Value(1)}), Type::VECTOR},
        {Value(ValueMap{{"k", Value(1)}}), Type::MAP},
        {Value(ValueMapIntKey{{1, Value(1)}}), Type::INT_KEY_MAP},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.getType(), c.type);
        Value assigned(42);
        assigned = c.value;
        EXPECT_EQ(assigned, c.value);
    }
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).asString(), "");
    EXPECT_TRUE(Value::Null.isNull());

    Value v;
    v = static_cast<unsigned char>(65);
    EXPECT_EQ(v.getType(), Type::BYTE);
    v = 4000000000u;
    EXPECT_EQ(v.getType(), Type::UNSIGNED);
    v = "literal"; // a string, not a boolean
    EXPECT_EQ(v.getType(), Type::STRING);
    v = ValueMapIntKey{{3, Value("three")}};
    EXPECT_EQ(v.asIntKeyMap().at(3).asString(), "three");
}

// The tag takes part in the comparison, so byte 1, integer 1 and unsigned 1 are all different
// values. Containers compare by contents, nested ones included.
TEST(Value, EqualityNeedsTheSameTypeAndContents) {
    EXPECT_NE(Value(static_cast<unsigned char>(1)), Value(1));
    EXPECT_NE(Value(1), Value(1u));
    EXPECT_EQ(Value(ValueMap{{"a", Value(ValueVector{Value(1), Value("x")})}}),
              Value(ValueMap{{"a", Value(ValueVector{Value(1), Value("x")})}}));
    EXPECT_NE(Value(ValueVector{Value(1)}), Value(ValueVector{Value(2)}));
}

TEST(Value, ByteIsOneCharacterAsStringAndANumberAsInt) {
    Value byte(static_cast<unsigned char>(65));
    EXPECT_EQ(byte.asString(), "A");
    EXPECT_EQ(byte.asInt(), 65);
}

// The match is exact and case-sensitive: "False", "no" and even the empty string count as true.
TEST(Value, AsBoolOfAStringIsFalseOnlyForZeroAndFalse) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {{"0", false}, {"false", false}, {"False", true},
                 {"no", true},  {"1", true},      {"", true}};
    for (const Case& c : cases) EXPECT_EQ(Value(c.text).asBool(), c.expected) << '"' << c.text << '"';
}

// In each row the byte is the low eight bits of the int result: 300.7 gives 300 and then 300 - 256
// = 44, -2.9 gives -2 and then 254, and 3e10 saturates to INT_MAX, whose low byte is 255. Unsigned
// results depend on the source: a negative float or double clamps to 0, while integer -1 and the
// text " -1" wrap to UINT_MAX.
TEST(Value, IntegerConversionsGoTowardZeroAndSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Value value;
        int asInt;
        unsigned asUnsigned;
        unsigned char asByte;
    } cases[] = {
        {Value(2.9f), 2, 2u, 2},
        {Value(-2.9f), -2, 0u, 254},
        {Value(-2.9), -2, 0u, 254},
        {Value(300.7), 300, 300u, 44},
        {Value(3e10), INT_MAX, UINT_MAX, 255},
        {Value(-3e10), INT_MIN, 0u, 0},
        {Value(4e9), INT_MAX, 4000000000u, 255},
        {Value(3e10f), INT_MAX, UINT_MAX, 255},
        {Value(inf), INT_MAX, UINT_MAX, 255},
        {Value(-inf), INT_MIN, 0u, 0},
        {Value(nan), 0, 0u, 0},
        {Value(4000000000u), -294967296, 4000000000u, 0},
        {Value(-1), -1, UINT_MAX, 255},
        {Value(true), 1, 1u, 1},
        {Value("42abc"), 42, 42u, 42},
        {Value(" -1"), -1, UINT_MAX, 255},
        {Value("99999999999"), INT_MAX, UINT_MAX, 255},
        {Value("-99999999999"), INT_MIN, UINT_MAX, 0},
        {Value("x"), 0, 0u, 0},
        {Value(ValueVector{Value(5)}), 0, 0u, 0},
    };
    for (const Case& c : cases) {
        // The rows have no names, so a failure is identified by the numeric tag and the text; for
        // a container the text is empty.
        SCOPED_TRACE(testing::Message() << "type " << unsigned(c.value.getType()) << " "
                                        << c.value.asString());
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asUnsignedInt(), c.asUnsigned);
        EXPECT_EQ(c.value.asByte(), c.asByte);
    }
}

// A double prints with 16 decimals and a float with 7, trailing zeros kept. Containers and NONE
// have no text form and give an empty string.
TEST(Value, AsStringFormats) {
    struct Case {
        Value value;
        const char* expected;
    } cases[] = {
        {Value(0.1), "0.1000000000000000"},
        {Value(1.5f), "1.5000000"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(-7), "-7"},
        {Value(4000000000u), "4000000000"},
        {Value("as is"), "as is"},
        {Value(), ""},
        {Value(ValueMap{{"k", Value(1)}}), ""},
        {Value(ValueVector{Value(1)}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.asString(), c.expected);
}

// Decimals past the seventh are dropped, not rounded: 1.123456789 becomes 1.1234567, where
// rounding would give 1.1234568. The comparisons are exact, so the cut has to happen on the digits
// before they are converted.
TEST(Value, FloatingConversionsOfStringsKeepSevenDecimals) {
    EXPECT_EQ(Value("1.123456789").asFloat(), float(1.1234567));
    EXPECT_EQ(Value("1.123456789").asDouble(), 1.1234567);
    EXPECT_EQ(Value("2.5e3").asDouble(), 2500.0);
    EXPECT_EQ(Value(2.5f).asDouble(), 2.5);
    EXPECT_EQ(Value(static_cast<unsigned char>(200)).asFloat(), 200.0f);
    EXPECT_EQ(Value(ValueMap{}).asDouble(), 0.0);
}

// Only the fraction is cut and the exponent still applies: 1.23456789e-5 loses its final 9 and
// stays scaled by e-5. In "12 and 3.456789012" the number ends at the first space, so the later
// dot must not matter.
TEST(Atof, CutsToSevenDecimalsAndKeepsTheExponent) {
    // Both long texts put about 300 characters before the dot, so the result must not depend on
    // how far in the fraction starts. The .5 is far below the precision of a double near 1e299 and
    // disappears.
    const std::string longInteger = "1" + std::string(299, '0') + ".5";
    const std::string longPadding = std::string(300, ' ') + "1.123456789";
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"3.14159265358", 3.1415926},
        {"1.23456789e-5", 1.2345678e-5},
        {"-2.123456789E+2", -2.1234567e2},
        {"1.5e3", 1500.0},
        {"6.02214076e23", 6.0221407e23},
        {"1.123456789e", 1.1234567}, // no exponent digits: not an exponent
        {"  42", 42.0},
        {"-.123456789", -0.1234567},
        {"12 and 3.456789012", 12.0},
        {"1e10", 1e10},
        {"abc", 0.0},
        {"", 0.0},
        {nullptr, 0.0},
        {longInteger.c_str(), 1e299},
        {longPadding.c_str(), 1.1234567},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::utils::atof(c.text), c.expected) << (c.text ? c.text : "(null)");
}

// The C library reads "1.5" as 1 under a comma locale; ours must not.
TEST(Atof, IgnoresTheProcessNumericLocale) {
    // A null locale only queries the current one. The name is copied because later setlocale calls
    // may overwrite the returned storage.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool ownLocale = false;
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // Not installed: build it once into the build folder when the
        // locale sources are there.
        const std::filesystem::path folder = std::filesystem::path(ENGINE_BINARY_DIR) / "test-locales";
        if (!std::filesystem::exists(folder / "de_DE.UTF-8" / "LC_NUMERIC")) {
            std::filesystem::create_directories(folder);
            const std::string command = "localedef -i de_DE -f UTF-8 '" + folder.string() +
                                        "/de_DE.UTF-8' >/dev/null 2>&1";
            (void)testsupport::shell(command); // checked by the strtod probe below
        }
        // LOCPATH is set only when the environment has none, and ownLocale remembers that, so the
        // cleanup removes nothing the caller had set.
        ownLocale = !std::getenv("LOCPATH");
        if (ownLocale) ::setenv("LOCPATH", folder.c_str(), 1);
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    // Under a decimal comma strtod stops at the dot and returns 1. This probe shows whether the
    // locale really took effect, whichever way it was obtained.
    const bool active = std::strtod("1.5", nullptr) == 1.0;
    // The results are collected while the locale is active and compared only after it is restored.
    // GTEST_SKIP returns from the test, so restoring later would leave the comma locale and
    // LOCPATH set for the tests that follow.
    double parsed = Value("1.5").asDouble();
    double exponent = engine::utils::atof("2.123456789e2");
    std::string formatted = Value(2.5).asString();
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (ownLocale) ::unsetenv("LOCPATH");
    if (!active) GTEST_SKIP() << "no de_DE.UTF-8 locale here";

    EXPECT_EQ(parsed, 1.5);
    EXPECT_EQ(exponent, 2.1234567e2);
    EXPECT_EQ(formatted, "2.5000000000000000");
}

TEST(Value, ContainerAccessorsOnAnotherTypeNeverReachTheValue) {
    const Value constInt(5);
    const Value constString("s");
    EXPECT_TRUE(constInt.asValueMap().empty());
    // Two unrelated values return the same address: a const accessor on the wrong type refers to
    // one shared empty map, not to anything inside the value.
    EXPECT_EQ(&constInt.asValueMap(), &constString.asValueMap());
    EXPECT_TRUE(constInt.asValueVector().empty());
    EXPECT_TRUE(constString.asIntKeyMap().empty());

    Value number(5);
    // The non-const accessors must return something writable even on a mismatch. These writes land
    // in a scratch container, and the number keeps both its tag and its contents.
    number.asValueMap()["written"] = Value(1);
    number.asValueVector().push_back(Value(1));
    number.asIntKeyMap()[1] = Value(1);
    EXPECT_EQ(number, Value(5));

    // Whatever was written through the scratch container is gone next time.
    Value text("s");
    EXPECT_TRUE(text.asValueMap().empty());
    EXPECT_TRUE(text.asValueVector().empty());
    EXPECT_TRUE(text.asIntKeyMap().empty());
    EXPECT_TRUE(constInt.asValueMap().empty());

    Value map(ValueMap{{"k", Value(1)}});
    EXPECT_TRUE(map.asValueVector().empty());
    EXPECT_TRUE(map.asIntKeyMap().empty());
    EXPECT_EQ(map.asValueMap().size(), 1u);
}

TEST(Value, CopyAssigningAMapKeepsTheTargetMapObject) {
    Value target(ValueMap{{"old", Value(0)}});
    const ValueMap* targetMap = &target.asValueMap();
    ValueMap contents{{"a", Value(1)}, {"b", Value(ValueVector{Value("deep")})}};
    // The load factor serves as a marker: finding 0.5 in the target afterwards shows that the
    // assignment carries over the map's settings as well as its entries.
    contents.max_load_factor(0.5f);
    const Value source(contents);

    target = source;
    // Assigning map to map refills the existing object, so a pointer or reference to the target's
    // map stays valid. The old entries are still dropped.
    EXPECT_EQ(&target.asValueMap(), targetMap);
    EXPECT_EQ(target, source);
    EXPECT_EQ(target.asValueMap().count("old"), 0u);
    EXPECT_EQ(target.asValueMap().max_load_factor(), 0.5f);

    // The copy is deep.
    target.asValueMap()["b"].asValueVector()[0] = Value("changed");
    EXPECT_EQ(source.asValueMap().at("b").asValueVector()[0].asString(), "deep");
}

TEST(Value, CopyIsDeepAndMoveHandsThePayloadOver) {
    Value original(ValueVector{Value(ValueMap{{"k", Value("v")}}), Value(2)});
    Value copy(original);
    copy.asValueVector()[0].asValueMap()["k"] = Value("other");
    EXPECT_EQ(original.asValueVector()[0].asValueMap().at("k").asString(), "v");

    // Remembering the payload's address shows that a move passes the same vector along, first by
    // construction and then by assignment, instead of copying it. Each source is left as NONE.
    const ValueVector* payload = &original.asValueVector();
    Value moved(std::move(original));
    EXPECT_EQ(original.getType(), Type::NONE);
    EXPECT_EQ(&moved.asValueVector(), payload);

    Value assigned("to be freed");
    assigned = std::move(moved);
    EXPECT_EQ(moved.getType(), Type::NONE);
    EXPECT_EQ(&assigned.asValueVector(), payload);
    // Destroying moved-from values frees nothing twice (ASan checks).
}

// A value assigned from something it holds must not free the source first.
TEST(Value, AssigningFromInsideItselfIsSafe) {
    Value root(ValueMap{{"child", Value(ValueMap{{"x", Value(1)}})}});
    // The source lives in the map that root is about to give up, so its contents have to be
    // secured before that map is emptied or refilled.
    root = root.asValueMap()["child"];
    EXPECT_EQ(root, Value(ValueMap{{"x", Value(1)}}));

    root = Value(ValueMap{{"child", Value(ValueMap{{"y", Value(2)}})}});
    root = std::move(root.asValueMap()["child"]);
    EXPECT_EQ(root, Value(ValueMap{{"y", Value(2)}}));

    Value list(ValueVector{Value("text"), Value(1)});
    // Here the tag changes too: the vector holding the source string has to go, yet the string
    // must survive it.
    list = list.asValueVector()[0];
    EXPECT_EQ(list, Value("text"));

    Value nested(ValueVector{Value(ValueVector{Value(3)})});
    // This assigns a bare ValueVector rather than a Value, so the same rule is checked for
    // assignment from a container.
    nested = nested.asValueVector()[0].asValueVector();
    EXPECT_EQ(nested, Value(ValueVector{Value(3)}));

    Value self(ValueMap{{"k", Value(1)}});
    self = self;
    EXPECT_EQ(self, Value(ValueMap{{"k", Value(1)}}));
}

// Resetting to the current type leaves the contents alone, so the map keeps its one entry.
// Changing the type starts from that type's empty or zero value, and clear() goes back to NONE.
TEST(Value, ResetKeepsASameTypePayloadAndEmptiesOnChange) {
    Value map(ValueMap{{"k", Value(1)}});
    map.reset(Type::MAP);
    EXPECT_EQ(map.asValueMap().size(), 1u);
    map.reset(Type::STRING);
    EXPECT_EQ(map.asString(), "");
    map.reset(Type::INTEGER);
    EXPECT_EQ(map.asInt(), 0);
    map.clear();
    EXPECT_TRUE(map.isNull());
}

} // namespace
