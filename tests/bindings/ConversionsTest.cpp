/*
 * Checks the conversions between script values and native types in both directions, mostly with
 * tables whose rows pair a script expression with the expected outcome. Outputs are filled with
 * other values before a read, so a failing reader is seen to overwrite them with its failure
 * value. Native values are converted and then judged by a script predicate or by their JSON text.
 * The last part covers native pointers: its fixture builds a class registry of its own, and the
 * tests check which script objects are accepted for a native type and that one native object keeps
 * one script object.
 */
#include "ConversionsTestFixture.h"

#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr uint32_t kU32Max = std::numeric_limits<uint32_t>::max();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kDInf = std::numeric_limits<double>::infinity();

// One script value through every scalar reader. Failed readers must write
// their failure value (0), so the outputs start as 77.
struct ScalarRow {
    // An expression; the test puts parentheses around it before evaluating.
    const char* script;
    bool intOk; // int32, uint32 and uint16 accept the same values
    int32_t i32;
    uint32_t u32;
    // Follows the int32 result and keeps its low 16 bits: 70000 - 65536 is 4464, -3 gives 65533,
    // and a value clamped to the int32 maximum gives 65535.
    uint16_t u16;
    bool floatOk;
    // Compared bit by bit, so the sign of zero matters in this column and in d.
    float f;
    bool doubleOk;
    double d;
    bool longOk; // int64 and uint64
    int64_t i64;
    uint64_t u64;
    // There is no success flag beside it, because the boolean reader accepts every value in the
    // table.
    bool boolean;
};

const ScalarRow kScalarRows[] = {
    {"3.9", true, 3, 3, 3, true, 3.9f, true, 3.9, true, 3, 3, true},
    {"-3.9", true, -3, 0, 65533, true, -3.9f, true, -3.9, true, -3, 0, true},
    {"0.5", true, 0, 0, 0, true, 0.5f, true, 0.5, true, 0, 0, false},
    {"-0", true, 0, 0, 0, true, -0.0f, true, -0.0, true, 0, 0, false},
    {"-1", true, -1, 0, 65535, true, -1.0f, true, -1.0, true, -1, 0, true},
    {"70000", true, 70000, 70000, 4464, true, 70000.0f, true, 70000.0, true, 70000, 70000, true},
    {"2 ** 31", true, kI32Max, 2147483648u, 65535, true, 2147483648.0f, true, 2147483648.0, true, 2147483648,
     2147483648u, true},
    {"-(2 ** 31)", true, kI32Min, 0, 0, true, -2147483648.0f, true, -2147483648.0, true, -2147483648LL, 0, true},
    {"2 ** 32", true, kI32Max, kU32Max, 65535, true, 4294967296.0f, true, 4294967296.0, true, 4294967296LL,
     4294967296ULL, true},
    {"1e12", true, kI32Max, kU32Max, 65535, true, 1e12f, true, 1e12, true, 1000000000000LL, 1000000000000ULL, true},
    {"2 ** 63", true, kI32Max, kU32Max, 65535, true, 9223372036854775808.0f, true, 9223372036854775808.0, true, kI64Max,
     9223372036854775808ULL, true},
    {"2 ** 64", true, kI32Max, kU32Max, 65535, true, 18446744073709551616.0f, true, 18446744073709551616.0, true,
     kI64Max, kU64Max, true},
    {"1e300", true, kI32Max, kU32Max, 65535, true, kInf, true, 1e300, true, kI64Max, kU64Max, true},
    {"Infinity", true, kI32Max, kU32Max, 65535, true, kInf, true, kDInf, true, kI64Max, kU64Max, true},
    {"-Infinity", true, kI32Min, 0, 0, true, -kInf, true, -kDInf, true, kI64Min, 0, true},
    {"NaN", true, 0, 0, 0, false, 0, false, 0, true, 0, 0, false},
    {"true", true, 1, 1, 1, false, 0, false, 0, false, 0, 0, true},
    {"false", true, 0, 0, 0, false, 0, false, 0, false, 0, 0, false},
    {"'3'", false, 0, 0, 0, false, 0, false, 0, false, 0, 0, true},
    {"'0'", false, 0, 0, 0, false, 0, false, 0, false, 0, 0, true},
    {"''", false, 0, 0, 0, false, 0, false, 0, false, 0, 0, false},
    {"null", false, 0, 0, 0, false, 0, false, 0, false, 0, 0, false},
    {"undefined", false, 0, 0, 0, false, 0, false, 0, false, 0, 0, false},
    {"({})", false, 0, 0, 0, false, 0, false, 0, false, 0, 0, true},
    {"[]", false, 0, 0, 0, false, 0, false, 0, false, 0, 0, true},
};

TEST_F(ConversionTest, ScalarReadersAndTheirFailureValues) {
    for (const ScalarRow& row : kScalarRows) {
        SCOPED_TRACE(row.script);
        se::Value v = eval(std::string("(") + row.script + ")");
        int32_t i32 = 77;
        uint32_t u32 = 77;
        uint16_t u16 = 77;
        float f = 77;
        double d = 77;
        int64_t i64 = 77;
        uint64_t u64 = 77;
        // Starts as the opposite of the expected answer, so a reader that writes nothing is
        // caught.
        bool b = !row.boolean;
        EXPECT_EQ(jsb_value_to_int32(v, &i32), row.intOk);
        EXPECT_EQ(i32, row.i32);
        EXPECT_EQ(jsb_value_to_uint32(v, &u32), row.intOk);
        EXPECT_EQ(u32, row.u32);
        EXPECT_EQ(jsb_value_to_uint16(v, &u16), row.intOk);
        EXPECT_EQ(u16, row.u16);
        EXPECT_EQ(jsb_value_to_float(v, &f), row.floatOk);
        EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(row.f)) << f; // tells -0 from 0
        EXPECT_EQ(jsb_value_to_double(v, &d), row.doubleOk);
        EXPECT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(row.d)) << d;
        EXPECT_EQ(jsb_value_to_long(v, &i64), row.longOk);
        EXPECT_EQ(i64, row.i64);
        EXPECT_EQ(jsb_value_to_ulong(v, &u64), row.longOk);
        EXPECT_EQ(u64, row.u64);
        EXPECT_TRUE(jsb_value_to_boolean(v, &b));
        EXPECT_EQ(b, row.boolean);
    }
}

TEST_F(ConversionTest, NumbersReachScriptUnchanged) {
    struct Row {
        se::Value value;
        const char* predicate;
    };
    se::Value v;
    // Each row converts into the shared v and then copies it with the comma operator. Braced
    // initializers run in order, so a copy is taken before the next row overwrites v. The integers
    // beyond 32 bits are powers of two, which a script number holds exactly, and Object.is is
    // needed for -0 because === takes it as equal to 0.
    const Row rows[] = {
        {(jsb_int32_to_value(kI32Min, &v), v), "v === -2147483648"},
        {(jsb_uint32_to_value(kU32Max, &v), v), "v === 4294967295"},
        {(jsb_float_to_value(-0.0f, &v), v), "Object.is(v, -0)"},
        {(jsb_float_to_value(0.1f, &v), v), "v === Math.fround(0.1)"},
        {(jsb_double_to_value(std::nan(""), &v), v), "Number.isNaN(v)"},
        {(jsb_double_to_value(-kDInf, &v), v), "v === -Infinity"},
        {(jsb_long_to_value(1L << 53, &v), v), "v === 2 ** 53"},
        {(jsb_longlong_to_value(-(1LL << 62), &v), v), "v === -(2 ** 62)"},
        {(jsb_boolean_to_value(false, &v), v), "v === false"},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(check(row.value, row.predicate)) << row.predicate;
    }
}

TEST_F(ConversionTest, DisplayTextOfEveryType) {
    struct Row {
        // Numbers are written with up to 17 significant digits, so 0.1 shows its stored value, and
        // -0 keeps the sign that String(-0) would drop. No type is refused.
        const char* script;
        std::string text;
    } rows[] = {
        {"undefined", "undefined"},
        {"null", "null"},
        {"0.1", "0.10000000000000001"},
        {"-0", "-0"},
        {"true", "true"},
        {"'a\\0b'", std::string("a\0b", 3)},
        {"[1, [2, 3]]", "1,2,3"},
        {"new Uint8Array([4, 5])", "4,5"},
        {"(function f() { return 1; })", "function f() { return 1; }"},
        {"({})", "[object Object]"},
        {"new ArrayBuffer(2)", "[object ArrayBuffer]"},
    };
    for (const Row& row : rows) {
        // The old text must be replaced, not added to.
        std::string out = "old text";
        EXPECT_TRUE(jsb_value_to_std_string(eval(std::string("(") + row.script + ")"), &out));
        EXPECT_EQ(out, row.text) << row.script;
    }
}

// Text crosses as UTF-8 with its length: U+0000, non-BMP characters and
// lone surrogates (which become U+FFFD).
TEST_F(ConversionTest, StringsRoundTripWithNulAndNonBmp) {
    // The explicit lengths keep the text from ending at U+0000; the last one consists of that
    // character alone.
    const std::string texts[] = {std::string("a\0b", 3), "\xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9", "", std::string(1, '\0')};
    for (const std::string& text : texts) {
        se::Value v;
        ASSERT_TRUE(jsb_std_string_to_value(text, &v));
        global->setProperty("__text", v);
        // split('') cuts between UTF-16 units, so the emoji is taken apart into two lone
        // surrogates and has to be whole again after join.
        se::Value copy = eval("__text.split('').join('')"); // a string made by the script
        std::string back;
        EXPECT_TRUE(jsb_value_to_std_string(copy, &back));
        EXPECT_EQ(back, text);
    }
    se::Value emoji;
    jsb_std_string_to_value("\xF0\x9F\x98\x80", &emoji);
    EXPECT_TRUE(check(emoji, "v.length === 2 && v.codePointAt(0) === 0x1F600"));
    std::string lone;
    jsb_value_to_std_string(eval("'x\\uD800y'"), &lone);
    // The surrogate without a partner becomes the three bytes of U+FFFD, and its neighbours are
    // untouched.
    EXPECT_EQ(lone, "x\xEF\xBF\xBDy");
}

TEST_F(ConversionTest, Vec2AndColor4B) {
    // Both fields must be numbers, own or inherited; text, booleans and undefined are not turned
    // into numbers. A good x does not survive a bad y: the whole vector becomes zero. A number too
    // large for float still passes, as infinity.
    struct Row {
        const char* script;
        bool ok;
        engine::Vec2 vec;
    } vecRows[] = {
        {"({x: 1.5, y: -2})", true, {1.5f, -2}},
        {"({x: 1})", false, {0, 0}},
        {"({x: 1, y: '2'})", false, {0, 0}},
        {"({x: 1, y: undefined})", false, {0, 0}},
        {"Object.create({x: 3, y: 4})", true, {3, 4}},
        {"({x: 1e300, y: true})", false, {0, 0}},
        {"({x: 1e300, y: 0})", true, {kInf, 0}},
        {"5", false, {0, 0}},
        {"null", false, {0, 0}},
        {"'xy'", false, {0, 0}},
    };
    for (const Row& row : vecRows) {
        engine::Vec2 out(7, 7);
        EXPECT_EQ(jsb_value_to_Vec2(eval(std::string("(") + row.script + ")"), &out), row.ok) << row.script;
        EXPECT_EQ(out, row.vec) << row.script;
    }

    // Channels keep their low 8 bits and are not clamped: 300 gives 44, -1 gives 255, 65543 gives
    // 7, and 0.9 is cut to 0. The failure value is opaque black, so alpha is 255 and not 0.
    struct ColorRow {
        const char* script;
        bool ok;
        engine::Color4B color;
    } colorRows[] = {
        {"({r: 300, g: 0, b: 0, a: 255})", true, {44, 0, 0, 255}},
        {"({r: -1, g: 256, b: 65543, a: 0.9})", true, {255, 0, 7, 0}},
        {"({r: 1, g: 2, b: 3})", false, {0, 0, 0, 255}},
        {"({r: 1, g: 2, b: 3, a: null})", false, {0, 0, 0, 255}},
        {"'red'", false, {0, 0, 0, 255}},
        {"undefined", false, {0, 0, 0, 255}},
    };
    for (const ColorRow& row : colorRows) {
        engine::Color4B out(9, 9, 9, 9);
        EXPECT_EQ(jsb_value_to_Color4B(eval(std::string("(") + row.script + ")"), &out), row.ok) << row.script;
        EXPECT_EQ(out, row.color) << row.script;
    }
}

TEST_F(ConversionTest, ThrowingGetterFailsTheStructure) {
    engine::Vec2 out(7, 7);
    // Output is captured and dropped around the script error, so that an expected exception does
    // not clutter the test log.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool ok = jsb_value_to_Vec2(eval("({get x() { throw new Error('no'); }, y: 1})"), &out);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    // The valid y is not kept either: one failing property resets the whole vector.
    EXPECT_EQ(out, engine::Vec2(0, 0));
}

TEST_F(ConversionTest, DataFromTypedArrays) {
    // Only typed arrays are accepted, neither a plain array nor a bare ArrayBuffer. The view's own
    // range counts, so subarray(1, 3) gives two bytes, and sizes are in bytes, so a single Int16
    // element gives two.
    struct Row {
        const char* script;
        bool ok;
        std::string bytes;
    } rows[] = {
        {"new Uint8Array([1, 2, 3])", true, "\x01\x02\x03"},
        {"new Uint8Array([1, 2, 3, 4]).subarray(1, 3)", true, "\x02\x03"},
        {"new Int16Array([-1])", true, "\xff\xff"},
        {"new Uint8Array(0)", true, ""},
        {"[1, 2]", false, ""},
        {"new ArrayBuffer(4)", false, ""},
        {"'abc'", false, ""},
        {"null", false, ""},
    };
    for (const Row& row : rows) {
        engine::Data data;
        // Old content must be gone in every row: replaced on success, emptied on failure.
        data.copy(reinterpret_cast<const unsigned char*>("old"), 3);
        EXPECT_EQ(jsb_value_to_Data(eval(std::string("(") + row.script + ")"), &data), row.ok) << row.script;
        std::string got(reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize()));
        EXPECT_EQ(got, row.bytes) << row.script;
    }
}

TEST_F(ConversionTest, DownloaderHintsNeedAllThreeFields) {
    // The two counts are read as uint32 with clamping, so -4 becomes 0 and 1e10 becomes the
    // maximum. When a field is missing or has the wrong type, the fields that were good are reset
    // as well.
    struct Row {
        const char* script;
        bool ok;
        uint32_t count, timeout;
        const char* suffix;
    } rows[] = {
        {"({countOfMaxProcessingTasks: 4, timeoutInSeconds: 10, tempFileNameSuffix: '.part'})", true, 4, 10, ".part"},
        {"({countOfMaxProcessingTasks: -4, timeoutInSeconds: 1e10, tempFileNameSuffix: ''})", true, 0, kU32Max, ""},
        {"({countOfMaxProcessingTasks: 4, timeoutInSeconds: 10})", false, 0, 0, ""},
        {"({countOfMaxProcessingTasks: '4', timeoutInSeconds: 10, tempFileNameSuffix: 'x'})", false, 0, 0, ""},
        {"({countOfMaxProcessingTasks: 4, timeoutInSeconds: 10, tempFileNameSuffix: 5})", false, 0, 0, ""},
        {"7", false, 0, 0, ""},
    };
    for (const Row& row : rows) {
        engine::network::DownloaderHints hints{9, 9, "old"};
        EXPECT_EQ(jsb_value_to_DownloaderHints(eval(std::string("(") + row.script + ")"), &hints), row.ok)
            << row.script;
        EXPECT_EQ(hints.countOfMaxProcessingTasks, row.count) << row.script;
        EXPECT_EQ(hints.timeoutInSeconds, row.timeout) << row.script;
        EXPECT_EQ(hints.tempFileNameSuffix, row.suffix) << row.script;
    }
}

TEST_F(ConversionTest, VectorOfStrings) {
    using Strings = std::vector<std::string>;
    // On success the strings are added behind those already in the vector, which is why "old"
    // stays; on failure the vector ends up empty, "old" included. Any object with a length and
    // indexed elements will do. A hole reads as undefined and fails like any other element that is
    // not a string, and so does an object that claims a huge length without having elements.
    struct Row {
        const char* script;
        bool ok;
        Strings out;
    } rows[] = {
        {"['a', 'b\\0c']", true, {"old", "a", std::string("b\0c", 3)}},
        {"({length: 2, 0: 'x', 1: 'y'})", true, {"old", "x", "y"}},
        {"[]", true, {"old"}},
        {"['a', 1]", false, {}},
        {"['a', , 'c']", false, {}},
        {"({length: 2 ** 32 - 1})", false, {}},
        {"'ab'", false, {}},
    };
    for (const Row& row : rows) {
        Strings out = {"old"};
        EXPECT_EQ(jsb_value_to_std_vector_string(eval(std::string("(") + row.script + ")"), &out), row.ok)
            << row.script;
        EXPECT_EQ(out, row.out) << row.script;
    }
    se::Value v;
    // The middle string is one U+0000 built with its length; as a plain literal it would be empty.
    ASSERT_TRUE(jsb_std_vector_string_to_value({"a", std::string("\0", 1), "\xF0\x9F\x98\x80"}, &v));
    EXPECT_TRUE(check(v, "Array.isArray(v) && v.length === 3 && v[1] === '\\0' && v[2] === '\\u{1F600}'"));
    ASSERT_TRUE(jsb_std_vector_string_to_value({}, &v));
    EXPECT_EQ(json(v), "[]");
}

TEST_F(ConversionTest, NewObjectsListPropertiesInOrder) {
    se::Value v;
    // The test numbers have exact float values, so the JSON shows no rounding digits. Comparing
    // the text checks the order of the properties too.
    ASSERT_TRUE(jsb_Vec2_to_value(engine::Vec2(1.5f, -2), &v));
    EXPECT_EQ(json(v), R"({"x":1.5,"y":-2})");
    // A new plain object is handed over without a root, unlike the script object of a native
    // pointer further down.
    EXPECT_FALSE(v.isAutoRooted());
    ASSERT_TRUE(jsb_Vec4_to_value(engine::Vector4(1, 2, 3, 4), &v));
    EXPECT_EQ(json(v), R"({"x":1,"y":2,"z":3,"w":4})");
    ASSERT_TRUE(jsb_Size_to_value(engine::Size(640, 480.5f), &v));
    EXPECT_EQ(json(v), R"({"width":640,"height":480.5})");

    engine::extension::ManifestAsset asset{"d41d8cd9", "res/a.png", true, 20000001, 2};
    ASSERT_TRUE(jsb_ManifestAsset_to_value(asset, &v));
    EXPECT_EQ(json(v), R"({"md5":"d41d8cd9","path":"res/a.png","compressed":true,"size":20000001,"downloadState":2})");

    // An empty native string stays a property holding an empty string and is not left out.
    engine::network::DownloadTask task{"id-1", "http://127.0.0.1/a", ""};
    ASSERT_TRUE(jsb_DownloadTask_to_value(task, &v));
    EXPECT_EQ(json(v), R"({"identifier":"id-1","requestURL":"http://127.0.0.1/a","storagePath":""})");
}

TEST_F(ConversionTest, DataToUint8ArrayCopy) {
    engine::Data data;
    const unsigned char bytes[] = {0, 255, 7};
    data.copy(bytes, 3);
    se::Value v;
    ASSERT_TRUE(jsb_Data_to_value(data, &v));
    EXPECT_TRUE(check(v, "v instanceof Uint8Array && v.join() === '0,255,7'"));
    // Relies on check() having left the value it was given in this script global.
    eval("__converted[0] = 9;");
    EXPECT_EQ(data.getBytes()[0], 0); // a copy, not a view

    // Empty data becomes null and not an empty array, although an empty Uint8Array is accepted
    // when reading the other way.
    engine::Data empty;
    ASSERT_TRUE(jsb_Data_to_value(empty, &v));
    EXPECT_TRUE(v.isNull());
}

// ---- Native pointers -------------------------------------------------------

struct Widget {
    int id;
};
// Has the same layout as Widget, so nothing in the memory of the two could tell them apart; only
// the class recorded on the script side can.
struct Gadget {
    int id;
};

// Gives the classes the constructor they require. These tests create their objects from native
// code through make().
JSObjectRef noConstructor(JSContextRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) { return nullptr; }

class NativePointerTest : public ConversionTest {
protected:
    void SetUp() override {
        ConversionTest::SetUp();
        // Whatever registry exists is thrown away first, so the tests see only the classes
        // emplaced below.
        NativeClassRegistry::destroy();
        ASSERT_TRUE(NativeClassRegistry::init());
        widgetClass = install("Widget", nullptr);
        gadgetClass = install("Gadget", nullptr);
        // A native subclass of Widget.
        subWidgetClass = install("SubWidget", widgetClass->getProto());
        // Classes are looked up by the type's runtime name. SubWidget is left out on purpose: its
        // objects have to be accepted through their parent class.
        NativeClassRegistry::emplace(typeid(Widget).name(), widgetClass);
        NativeClassRegistry::emplace(typeid(Gadget).name(), gadgetClass);
    }
    void TearDown() override {
        ConversionTest::TearDown();
        // The registry goes only after the base fixture has been torn down, the reverse of SetUp.
        NativeClassRegistry::destroy();
    }

    se::Class* install(const char* name, se::Object* parentProto) {
        se::Class* cls = se::Class::create(name, global, parentProto, noConstructor);
        EXPECT_TRUE(cls->install());
        return cls;
    }

    // A script object of cls carrying native, kept as the script global `name`.
    se::Value make(se::Class* cls, void* native, const char* name) {
        // The native object is only pointed to. It belongs to the test, where it is a local
        // variable.
        se::Object* obj = se::Object::createWithClass(cls);
        obj->setPrivateData(native);
        // The creation reference stays with the script object, as in a
        // constructor frame; the class's finalizer drops it.
        se::Value v(obj, true);
        global->setProperty(name, v);
        return v;
    }

    se::Class* widgetClass = nullptr;
    se::Class* gadgetClass = nullptr;
    se::Class* subWidgetClass = nullptr;
};

TEST_F(NativePointerTest, UntypedPointerTable) {
    Widget widget{1};
    make(widgetClass, &widget, "w");
    struct Row {
        const char* script;
        bool ok;
        void* ptr;
    } rows[] = {
        {"w", true, &widget},
        {"undefined", true, nullptr},
        {"null", true, nullptr},
        {"({})", false, nullptr},
        {"Widget.prototype", false, nullptr}, // carries a marker, not a native object
        {"5", false, nullptr},
        {"'w'", false, nullptr},
        {"true", false, nullptr},
    };
    for (const Row& row : rows) {
        // Starts as a valid pointer, so both a refused value and a successful null must be seen to
        // overwrite it.
        void* out = &widget;
        EXPECT_EQ(jsb_value_to_native_ptr(eval(row.script), &out), row.ok) << row.script;
        EXPECT_EQ(out, row.ptr) << row.script;
    }
}

TEST_F(NativePointerTest, TypedPointerChecksTheScriptClass) {
    Widget widget{1};
    // A plain Widget on the native side; only its script class is the derived one.
    Widget subWidget{2};
    Gadget gadget{3};
    make(widgetClass, &widget, "w");
    make(subWidgetClass, &subWidget, "sub");
    make(gadgetClass, &gadget, "g");
    // What decides is the class the script object was created with, or one derived from it, and
    // not its prototype chain. Null is a successful read of no object, whereas other values
    // without a matching class fail.
    struct Row {
        const char* script;
        bool ok;
        Widget* ptr;
    } rows[] = {
        {"w", true, &widget},
        {"sub", true, &subWidget},
        {"g", false, nullptr},                                             // another class's native object
        {"Object.setPrototypeOf(g, Widget.prototype)", false, nullptr},    // a prototype does not make a class
        {"Widget.prototype", false, nullptr},
        {"({})", false, nullptr},
        {"null", true, nullptr},
        {"3", false, nullptr},
    };
    for (const Row& row : rows) {
        Widget* out = &widget;
        EXPECT_EQ(jsb_value_to_native_ptr(eval(row.script), &out), row.ok) << row.script;
        EXPECT_EQ(out, row.ptr) << row.script;
    }
    Gadget* gadgetOut = nullptr;
    // The table has changed g's prototype to Widget's by now, yet it is still read as a Gadget,
    // since its class is unchanged.
    EXPECT_TRUE(jsb_value_to_native_ptr(eval("g"), &gadgetOut));
    EXPECT_EQ(gadgetOut, &gadget);
    // No class registered for the type: nothing can be checked, so nothing is accepted.
    int* unregistered = nullptr;
    EXPECT_FALSE(jsb_value_to_native_ptr(eval("w"), &unregistered));
}

TEST_F(NativePointerTest, PlainObjectAcceptedForTheClassItsHandleRecords) {
    Widget widget{1};
    Gadget gadget{2};
    eval("var pw = {}, pg = {};");
    se::Value pw;
    se::Value pg;
    global->getProperty("pw", &pw);
    global->getProperty("pg", &pg);
    // As a "ctor" subclass frame does: the handle records the class and the
    // pointer goes to the hidden holder.
    se::Object* handle = se::Object::wrapJSObject(widgetClass, pw.asObject()->getJSObject());
    handle->setPrivateData(&widget);
    pg.asObject()->setPrivateData(&gadget); // a handle without a class
    Widget* out = nullptr;
    EXPECT_TRUE(jsb_value_to_native_ptr(eval("pw"), &out));
    EXPECT_EQ(out, &widget);
    // The pointer is present but no class is recorded with it, so the typed reader has nothing to
    // match. It also clears the Widget pointer left in out by the successful read.
    EXPECT_FALSE(jsb_value_to_native_ptr(eval("pg"), &out));
    EXPECT_EQ(out, nullptr);
    // The pointer is taken back before the reference is dropped, as the widget is a local variable
    // and ends with this test.
    handle->clearPrivateData();
    handle->dropReference();
}

TEST_F(NativePointerTest, NativeObjectGetsOneScriptObject) {
    Widget widget{1};
    se::Value first;
    // Starts as true so that the first conversion must be seen to write false.
    bool cached = true;
    ASSERT_TRUE(jsb_native_ptr_to_value(&widget, &first, &cached));
    EXPECT_FALSE(cached);
    EXPECT_TRUE(first.isAutoRooted());
    // Held by a script global, the object is sure to be alive when the second conversion looks for
    // it.
    global->setProperty("first", first);
    EXPECT_TRUE(eval("first instanceof Widget").asBool());
    se::Value second;
    ASSERT_TRUE(jsb_native_ptr_to_value(&widget, &second, &cached));
    EXPECT_TRUE(cached);
    EXPECT_EQ(second.asObject(), first.asObject());

    Widget* null = nullptr;
    // A null pointer becomes script null and succeeds, while a type without a registered class
    // fails even with a valid pointer. The cached output may be left out.
    ASSERT_TRUE(jsb_native_ptr_to_value(null, &second));
    EXPECT_TRUE(second.isNull());
    int unregistered = 0;
    EXPECT_FALSE(jsb_native_ptr_to_value(&unregistered, &second));
}

TEST_F(NativePointerTest, RootedValueOutlivesCollectionAndIsReused) {
    // The name typeid gives for this global type under the Itanium C++ ABI: its length, 12, and
    // then the type name.
    NativeClassRegistry::emplace("12spTrackEntry", gadgetClass);
    spTrackEntry entry;
    se::Value v;
    bool cached = true;
    ASSERT_TRUE(jsb_native_ptr_to_rooted_value(&entry, &v, &cached));
    EXPECT_FALSE(cached);
    // The value itself holds no root. The single root counted below belongs to the object, so it
    // remains when the value is cleared.
    EXPECT_FALSE(v.isAutoRooted());
    se::Object* obj = v.asObject();
    EXPECT_EQ(obj->getRootCount(), 1u);
    // Marks the script object, so that finding the tag after the collection proves it is the same
    // one and not a new object at the same address.
    obj->setProperty("tag", se::Value(7));
    v.assignUndefined(); // only the root keeps the script object now
    collectGarbage();
    se::Value again;
    ASSERT_TRUE(jsb_native_ptr_to_rooted_value(&entry, &again, &cached));
    EXPECT_TRUE(cached);
    EXPECT_EQ(again.asObject(), obj);
    se::Value tag;
    ASSERT_TRUE(obj->getProperty("tag", &tag));
    EXPECT_EQ(tag.asInt32(), 7);
    spTrackEntry* null = nullptr;
    ASSERT_TRUE(jsb_native_ptr_to_rooted_value(null, &again));
    EXPECT_TRUE(again.isNull());
}

} // namespace
