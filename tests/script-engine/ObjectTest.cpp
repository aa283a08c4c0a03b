/*
 * Checks se::Object and its conversions against a running engine: property access, calls, records,
 * arrays, typed arrays and buffers, private data, strings, JSON, rooting and handles that outlive
 * a restart. Objects are made by script text or by the Object factories, changed through the
 * native handle, and then read back through script, so that both sides must agree. Handles from
 * globalObject() and from the factories are references the test owns and gives back with
 * dropReference(). Tests that install an exception callback remove it before their captured string
 * goes out of scope, and the rooting tests read the counters of jscspy, which SetUp has just
 * zeroed.
 */
#include "EngineFixture.h"

#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/PrivateData.h"
#include "engine/script-engine/ValueBridge.h"

#include <cstring>

using se::Object;
using se::Value;

class ScriptObject : public EngineTest {
protected:
    // A global's object value, as a new reference for the test.
    Object* globalObject(const char* name) {
        // The checks below are EXPECT_ because gtest's ASSERT_ macros need a function returning
        // void; a missing global is therefore recorded as a failure but does not stop the test
        // here.
        Value v;
        EXPECT_TRUE(global->getProperty(name, &v)) << name;
        EXPECT_TRUE(v.isObject()) << name;
        Object* obj = v.asObject();
        // Taken while v is still in scope, so the returned handle does not depend on v; the caller
        // must pair it with dropReference().
        obj->addReference();
        return obj;
    }
};

TEST_F(ScriptObject, AbsentPropertyDiffersFromUndefinedOne) {
    eval("var o = {u: undefined, n: 2.5};");
    Object* o = globalObject("o");
    // Starts as a number so that the undefined found afterwards proves the failed lookup wrote to
    // it.
    Value out(7.0);
    EXPECT_FALSE(o->getProperty("missing", &out));
    EXPECT_TRUE(out.isUndefined());
    // Back to a number, or the undefined left by the missing name would satisfy the next check
    // without any write. The return value is what tells the two cases apart.
    out.assignDouble(7);
    EXPECT_TRUE(o->getProperty("u", &out));
    EXPECT_TRUE(out.isUndefined());
    EXPECT_TRUE(o->getProperty("n", &out));
    EXPECT_EQ(out.asDouble(), 2.5);
    o->dropReference();
}

// Property names are cached by address: a buffer reused for another name
// must still reach the other property.
TEST_F(ScriptObject, ReusedNameBufferReadsTheNameItHoldsNow) {
    eval("var o = {alpha: 1, beta: 2, alphb: 3};");
    Object* o = globalObject("o");
    char name[16];
    const struct {
        // "alpha" and "alphb" have the same length and differ in the last character alone, so
        // comparing the address, the length or a prefix would not tell them apart. The final row
        // returns to a name the buffer held before.
        const char* text;
        double value;
    } cases[] = {{"alpha", 1}, {"beta", 2}, {"alphb", 3}, {"alpha", 1}};
    for (const auto& c : cases) {
        std::strcpy(name, c.text);
        Value out;
        EXPECT_TRUE(o->getProperty(name, &out)) << c.text;
        EXPECT_EQ(out.asDouble(), c.value) << c.text;
    }
    // The same address again, now with a name the object lacks: a stale cache entry would find one
    // of the earlier properties and return true.
    std::strcpy(name, "gamma");
    Value out;
    EXPECT_FALSE(o->getProperty(name, &out));
    o->dropReference();
}

TEST_F(ScriptObject, CallKeepsRvalWhenFunctionReturnsUndefined) {
    eval("function nothing() {} function add(a, b) { return a + b; } function boom() { throw new Error('x'); }");
    Object* nothing = globalObject("nothing");
    Object* add = globalObject("add");
    Object* boom = globalObject("boom");
    // A string to begin with, so that an untouched rval can be told from one overwritten with
    // undefined.
    Value rval("kept");
    EXPECT_TRUE(nothing->call({}, nullptr, &rval));
    EXPECT_EQ(rval.asString(), "kept");
    EXPECT_TRUE(add->call({Value(2.0), Value(3.0)}, nullptr, &rval));
    EXPECT_EQ(rval.asDouble(), 5.0);
    // A throwing function makes call() return false and prints the error to standard error, which
    // is captured here to check its text.
    std::string err = captureStderr([&] { EXPECT_FALSE(boom->call({}, nullptr, &rval)); });
    EXPECT_NE(err.find("ERROR: Error: x"), std::string::npos) << err;
    for (Object* o : {nothing, add, boom}) {
        o->dropReference();
    }
}

TEST_F(ScriptObject, PropertyNamesAppend) {
    eval("var o = {a: 1, b: 2};");
    Object* o = globalObject("o");
    // The vector starts with an entry of its own: the names must be added after it, not replace
    // it.
    std::vector<std::string> names{"first"};
    EXPECT_TRUE(o->getPropertyNames(&names));
    EXPECT_EQ(names, (std::vector<std::string>{"first", "a", "b"}));
    o->dropReference();
}

TEST_F(ScriptObject, ToStringAsksTheScriptOnlyForFunctionsAndArrays) {
    eval("var o = {toString() { return 'mine'; }}; var a = [1, 2];");
    Object* o = globalObject("o");
    Object* a = globalObject("a");
    // The object's own toString would give 'mine'; the fixed text shows that it was not run. The
    // array's "1,2" is what script's own conversion gives.
    EXPECT_EQ(o->toString(), "[object Object]");
    EXPECT_EQ(a->toString(), "1,2");
    o->dropReference();
    a->dropReference();
}

TEST_F(ScriptObject, AccessorWithOnlyGetterIsReadOnly) {
    Object* o = Object::newPlainObject();
    auto getter = [](JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
        return JSValueMakeNumber(ctx, 42);
    };
    ASSERT_TRUE(o->defineAccessor("answer", getter, nullptr));
    global->setProperty("acc", Value(o));
    // The script is not in strict mode, so assigning to an accessor without a setter is silently
    // ignored instead of throwing, and the completion value is that of the second expression.
    EXPECT_EQ(eval("acc.answer = 1; acc.answer").asDouble(), 42);
    // The accessor is not enumerable, so the object appears to have no keys.
    EXPECT_EQ(evalString("JSON.stringify(Object.keys(acc))"), "[]");
    o->dropReference();
}

// Writes into a script's objects: setProperty is the script's own strict
// assignment ([[Set]]). Setters on the object or its chain run, a sealed
// object takes the value, and a write the object refuses (frozen, a getter
// alone, a setter that throws) is false and reported (outside a bound call).
TEST_F(ScriptObject, SetPropertyAssignsAsTheScriptWould) {
    // The setters log to calls, and the 'after' expressions pop that log, so each logged write is
    // consumed by its own row. 'inherited' is configurable because the last line of the test
    // deletes it.
    eval("var calls = [];"
         "Object.defineProperty(Object.prototype, 'inherited', {configurable: true,"
         "    get: function () { return 'proto'; }, set: function (v) { calls.push('proto ' + v); }});"
         "var plain = {};"
         "var sealed = Object.seal({x: 0, y: 0});"
         "function Point() { this._x = 0; }"
         "Object.defineProperty(Point.prototype, 'x', {get: function () { return this._x; },"
         "    set: function (v) { calls.push('class ' + v); this._x = v; }});"
         "var point = new Point();"
         "var frozen = Object.freeze({x: 1});"
         "var getterOnly = Object.defineProperty({}, 'x', {get: function () { return 1; }});"
         "var throwing = Object.defineProperty({}, 'x', {set: function () { throw new RangeError('no'); }});");
    const struct {
        const char* object;
        const char* key;
        // The expected result of setProperty, which writes 5 in all rows.
        bool written;
        const char* after;   // the script's view after the write
        const char* error;   // what was reported, "" for nothing
    } cases[] = {
        {"plain", "x", true, "JSON.stringify(Object.getOwnPropertyDescriptor(plain, 'x'))",
         ""},
        {"plain", "inherited", true, "String(plain.hasOwnProperty('inherited')) + ' ' + calls.pop()", ""},
        {"sealed", "x", true, "String(sealed.x)", ""},
        {"point", "x", true, "point.hasOwnProperty('x') + ' ' + point._x + ' ' + calls.pop()", ""},
        {"frozen", "x", false, "String(frozen.x)", "TypeError"},
        {"getterOnly", "x", false, "String(getterOnly.x)", "TypeError"},
        {"throwing", "x", false, "String('value' in Object.getOwnPropertyDescriptor(throwing, 'x'))", "RangeError"},
    };
    // Matched to cases by index, so a row added to one table needs its partner at the same place
    // in the other. For "point", "false 5 class 5" reads: no own x was made, _x became 5, and the
    // class setter was called with 5.
    const char* const expected[] = {
        "{\"value\":5,\"writable\":true,\"enumerable\":true,\"configurable\":true}",
        "false proto 5",
        "5",
        "false 5 class 5",
        "1",
        "1",
        "false",
    };
    std::string reported;
    // The lambda holds a reference to the local string, so the callback has to be removed before
    // the test returns.
    engine->setExceptionCallback([&](const char*, const char* message, const char*) { reported += message; });
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.object) + "." + c.key);
        // Emptied per row, so that a report from one object cannot satisfy or spoil the check of
        // the next.
        reported.clear();
        Object* o = globalObject(c.object);
        captureStderr([&] { EXPECT_EQ(o->setProperty(c.key, Value(5.0)), c.written); });
        EXPECT_EQ(evalString(c.after), expected[i]);
        // An empty error text marks a row where nothing may be reported; otherwise the name of the
        // error type has to appear somewhere in the message.
        if (*c.error) {
            EXPECT_NE(reported.find(c.error), std::string::npos) << reported;
        } else {
            EXPECT_EQ(reported, "");
        }
        o->dropReference();
    }
    engine->setExceptionCallback(nullptr);
    eval("delete Object.prototype.inherited;");
}

// What the engine makes: defineOwnProperty defines the name on the object
// itself, whatever its chain holds: no setter of Object.prototype or of a
// script prototype runs, an own accessor gives way, "__proto__" is a name,
// and a frozen object refuses.
TEST_F(ScriptObject, DefineOwnPropertyDefinesOnTheObjectItself) {
    // Three kinds of accessor named x stand in the way: on Object.prototype, on the object itself,
    // and on a script prototype whose chain ends in null. All of their setters raise one counter,
    // which must still be 0 at the end.
    eval("var setterCalls = 0;"
         "Object.defineProperty(Object.prototype, 'x', {configurable: true,"
         "    get: function () { return 'inherited'; }, set: function () { setterCalls++; }});"
         "var plain = {};"
         "var filled = {x: 1};"
         "var ownAccessor = Object.defineProperty({}, 'x', {configurable: true,"
         "    get: function () { return 'own'; }, set: function () { setterCalls++; }});"
         "var scriptProto = Object.create(Object.create(null, {x: {set: function () { setterCalls++; }}}));"
         "var frozen = Object.freeze({x: 1});");
    const struct {
        const char* name;
        const char* key;
        // False for the frozen object, whose descriptor must then still show its old value 1.
        bool defined;
        const char* after; // JSON of the own property's descriptor
    } cases[] = {
        {"plain", "x", true, "{\"value\":5,\"writable\":true,\"enumerable\":true,\"configurable\":true}"},
        {"filled", "x", true, "{\"value\":5,\"writable\":true,\"enumerable\":true,\"configurable\":true}"},
        {"ownAccessor", "x", true, "{\"value\":5,\"writable\":true,\"enumerable\":true,\"configurable\":true}"},
        {"scriptProto", "x", true, "{\"value\":5,\"writable\":true,\"enumerable\":true,\"configurable\":true}"},
        {"plain", "__proto__", true,
         "{\"value\":5,\"writable\":true,\"enumerable\":true,\"configurable\":true}"},
        {"frozen", "x", false, "{\"value\":1,\"writable\":false,\"enumerable\":true,\"configurable\":false}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + c.key);
        Object* o = globalObject(c.name);
        EXPECT_EQ(o->defineOwnProperty(c.key, Value(5.0)), c.defined);
        // The own descriptor is read, not the plain value, because it shows that the property sits
        // on the object itself and is a data property with all three flags set.
        EXPECT_EQ(evalString(std::string("JSON.stringify(Object.getOwnPropertyDescriptor(") + c.name + ", '" + c.key +
                             "'))"),
                  c.after);
        o->dropReference();
    }
    EXPECT_EQ(evalString("String(setterCalls)"), "0");
    // The "__proto__" row defined an ordinary property of that name, so plain's real prototype
    // must be unchanged.
    EXPECT_EQ(evalString("String(Object.getPrototypeOf(plain) === Object.prototype)"), "true");
    eval("delete Object.prototype.x;");
}

// Records, objects of run-time keys and arrays the engine makes hold their
// values as their own, whatever accessors Object.prototype and
// Array.prototype carry; "__proto__" is a key; a record's prototype is the
// one asked for.
TEST_F(ScriptObject, EngineRecordsHoldTheirOwnValues) {
    // '__proto__' is skipped when the accessors are installed, since Object.prototype already has
    // one of that name and replacing it would change the case under test.
    eval("var setterCalls = 0;"
         "['x', 'type', '__proto__'].forEach(function (k) {"
         "    if (k !== '__proto__') Object.defineProperty(Object.prototype, k, {configurable: true,"
         "        get: function () { return 'inherited'; }, set: function () { setterCalls++; }}); });"
         "Object.defineProperty(Array.prototype, 0, {configurable: true,"
         "    get: function () { return 'inherited'; }, set: function () { setterCalls++; }});"
         "function Info() {}");
    const char* const names[] = {"x", "type", "__proto__"};
    const Value values[] = {Value(1), Value("t"), Value("key")};
    // No prototype is passed here, and the check below expects Object.prototype.
    Object* record = Object::newRecord(3, names, values);
    ASSERT_NE(record, nullptr);
    global->setProperty("record", Value(record));
    // Object.entries lists own enumerable properties, so finding "__proto__" there with its value
    // shows it was stored as a key and not taken as a prototype.
    EXPECT_EQ(evalString("JSON.stringify(Object.entries(record)) + ' ' + (Object.getPrototypeOf(record) ="
                         "== Object.prototype)"),
              "[[\"x\",1],[\"type\",\"t\"],[\"__proto__\",\"key\"]] true");
    record->dropReference();

    const Value infoPrototype = eval("Info.prototype");
    ASSERT_TRUE(infoPrototype.isObject());
    // A count of 2 uses just the first two names and values, leaving "__proto__" out; instanceof
    // then confirms the prototype that was passed.
    Object* instance = Object::newRecord(2, names, values, infoPrototype.asObject());
    ASSERT_NE(instance, nullptr);
    global->setProperty("instance", Value(instance));
    EXPECT_EQ(evalString("JSON.stringify(instance) + ' ' + (instance instanceof Info)"),
              "{\"x\":1,\"type\":\"t\"} true");
    instance->dropReference();

    // The key "x" comes twice, with 1 and then 3: the later value wins while the key keeps its
    // first position. Script lists integer keys before others, so "0" comes first although it was
    // given last, and the result is 0:4, x:3, __proto__:2.
    Object* keyed = Object::newObjectWithKeys({"x", "__proto__", "x", "0"}, {Value(1), Value(2), Value(3), Value(4)});
    ASSERT_NE(keyed, nullptr);
    global->setProperty("keyed", Value(keyed));
    EXPECT_EQ(evalString("JSON.stringify(Object.entries(keyed)) + ' ' + (Object.getPrototypeOf(keyed) ="
                         "== Object.prototype)"),
              "[[\"0\",4],[\"x\",3],[\"__proto__\",2]] true");
    keyed->dropReference();

    std::vector<std::string> manyKeys;
    se::ValueArray manyValues;
    // A larger set of 40 keys with "__proto__" in the middle. Value i belongs to key i, so k39
    // must read 39 and "__proto__" must hold 20, and no key may be lost from the count.
    for (int i = 0; i < 40; ++i) {
        manyKeys.push_back(i == 20 ? "__proto__" : "k" + std::to_string(i));
        manyValues.emplace_back(i);
    }
    Object* many = Object::newObjectWithKeys(manyKeys, manyValues);
    ASSERT_NE(many, nullptr);
    global->setProperty("many", Value(many));
    EXPECT_EQ(evalString("Object.keys(many).length + ' ' + many.k39 + ' ' + Object.getOwnPropertyDescriptor(many, "
                         "'__proto__').value"),
              "40 39 20");
    many->dropReference();

    // Index 0 has an accessor on Array.prototype, so an element stored by plain assignment would
    // run that setter and leave a hole.
    Object* array = Object::newArrayObject(se::ValueArray{Value("a"), Value(2)});
    ASSERT_NE(array, nullptr);
    global->setProperty("array", Value(array));
    EXPECT_EQ(evalString("JSON.stringify(Object.getOwnPropertyDescriptor(array, 0)) + ' ' + array.length"),
              "{\"value\":\"a\",\"writable\":true,\"enumerable\":true,\"configurable\":true} 2");
    array->dropReference();

    // Covers all the objects made above: none of them may have reached a setter.
    EXPECT_EQ(evalString("String(setterCalls)"), "0");
    // The accessors were defined as configurable, without which these deletes would have no
    // effect.
    eval("delete Object.prototype.x; delete Object.prototype.type; delete Array.prototype[0];");
}

// setProperties refills an object the engine made with its own fields (a
// pooled touch) in one call of [[Set]]s; a refused one stops it there and
// is reported.
TEST_F(ScriptObject, SetPropertiesAssignsEachNameInOrder) {
    const char* const names[] = {"identifier", "clientX", "clientY"};
    const Value first[] = {Value(1), Value(2.5), Value(3.5)};
    Object* touch = Object::newRecord(3, names, first);
    ASSERT_NE(touch, nullptr);
    // Differs from the first values in all three fields, so a field that was skipped would show in
    // the JSON.
    const Value again[] = {Value(7), Value(8.5), Value(9.5)};
    EXPECT_TRUE(touch->setProperties(3, names, again));
    global->setProperty("touch", Value(touch));
    EXPECT_EQ(evalString("JSON.stringify(touch)"), "{\"identifier\":7,\"clientX\":8.5,\"clientY\":9.5}");
    touch->dropReference();

    // The variable is called sealed but the object is frozen. That matters: a sealed object would
    // accept these writes, while a frozen one refuses the first of them with a TypeError.
    eval("var sealed = Object.freeze({identifier: 0, clientX: 0, clientY: 0});");
    Object* sealed = globalObject("sealed");
    std::string reported;
    engine->setExceptionCallback([&](const char*, const char* message, const char*) { reported += message; });
    captureStderr([&] { EXPECT_FALSE(sealed->setProperties(3, names, again)); });
    engine->setExceptionCallback(nullptr);
    EXPECT_NE(reported.find("TypeError"), std::string::npos) << reported;
    sealed->dropReference();
}

TEST_F(ScriptObject, SetArrayLengthCutsAndGrows) {
    eval("var list = [1, 2, 3];");
    Object* list = globalObject("list");
    EXPECT_TRUE(list->setArrayLength(1));
    EXPECT_EQ(evalString("JSON.stringify(list)"), "[1]");
    // Growing again must not bring the old element 2 back: the length is 2, but index 1 is a hole,
    // so (1 in list) is false.
    EXPECT_TRUE(list->setArrayLength(2));
    EXPECT_EQ(evalString("list.length + ' ' + (1 in list)"), "2 false");
    list->dropReference();
}

TEST_F(ScriptObject, ArraysReadAndWriteElements) {
    Object* arr = Object::newArrayObject(0);
    ASSERT_NE(arr, nullptr);
    EXPECT_TRUE(arr->isArray());
    EXPECT_TRUE(arr->setArrayElement(0, Value("x")));
    // Index 1 is skipped, and the length still follows the highest index written: 2 + 1 = 3.
    EXPECT_TRUE(arr->setArrayElement(2, Value(3.0)));
    uint32_t length = 0;
    EXPECT_TRUE(arr->getArrayLength(&length));
    EXPECT_EQ(length, 3u);
    Value element;
    EXPECT_TRUE(arr->getArrayElement(2, &element));
    EXPECT_EQ(element.asDouble(), 3.0);
    arr->dropReference();

    // Having a length property does not make an object an array.
    eval("var notArray = {length: 2};");
    Object* plain = globalObject("notArray");
    EXPECT_FALSE(plain->isArray());
    plain->dropReference();
}

TEST_F(ScriptObject, CreateTypedArrayTable) {
    // Eight bytes divide evenly by all the element sizes used, so the expected length is 8 /
    // element size: 4 for Int16Array, 1 for Float64Array. Their values differ, so the last byte
    // can be recognised.
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        Object::TypedArrayType type;
        const char* ctor;
        int length;
        Object::Kind kind;
    } cases[] = {
        {Object::TypedArrayType::INT8, "Int8Array", 8, Object::Kind::INT8_ARRAY},
        {Object::TypedArrayType::INT16, "Int16Array", 4, Object::Kind::INT16_ARRAY},
        {Object::TypedArrayType::INT32, "Int32Array", 2, Object::Kind::INT32_ARRAY},
        {Object::TypedArrayType::UINT8, "Uint8Array", 8, Object::Kind::UINT8_ARRAY},
        {Object::TypedArrayType::UINT16, "Uint16Array", 4, Object::Kind::UINT16_ARRAY},
        {Object::TypedArrayType::UINT32, "Uint32Array", 2, Object::Kind::UINT32_ARRAY},
        {Object::TypedArrayType::FLOAT32, "Float32Array", 2, Object::Kind::FLOAT32_ARRAY},
        {Object::TypedArrayType::FLOAT64, "Float64Array", 1, Object::Kind::FLOAT64_ARRAY},
    };
    for (const Case& c : cases) {
        Object* arr = Object::createTypedArray(c.type, bytes, sizeof(bytes));
        ASSERT_NE(arr, nullptr) << c.ctor;
        EXPECT_EQ(arr->getKind(), c.kind) << c.ctor;
        global->setProperty("t", Value(arr));
        // A second view over t.buffer reads byte 7 whatever the element type; finding 8 there
        // shows that the input reached the end of the new buffer.
        EXPECT_EQ(evalString("t.constructor.name + ':' + t.length + ':' + new Uint8Array(t.buffer)[7]"),
                  std::string(c.ctor) + ":" + std::to_string(c.length) + ":8");
        arr->dropReference();
    }
    // Checks the number itself and not just the name, so giving this enumerator another value
    // fails here.
    EXPECT_EQ(int(Object::Kind::FLOAT32_ARRAY), 11);

    struct Refusal {
        Object::TypedArrayType type;
        const char* message;
    } refusals[] = {
        {Object::TypedArrayType::UINT8_CLAMPED, "Doesn't support to create Uint8ClampedArray with Object::createTypedArray API!"},
        {Object::TypedArrayType::NONE, "Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!"},
    };
    for (const Refusal& r : refusals) {
        // An unsupported type gives nullptr and a message, compared as a whole: even an added line
        // break would fail.
        std::string err = captureStderr([&] { EXPECT_EQ(Object::createTypedArray(r.type, bytes, 8), nullptr); });
        EXPECT_EQ(err, r.message);
    }
}

TEST_F(ScriptObject, TypedArrayBytesHonourViewOffsets) {
    // The view starts 3 bytes into base, leaving 6 - 3 = 3 bytes, the first being 13. f covers two
    // floats from byte 4 of a 16-byte buffer, so its length must be 2 * 4 = 8 and not 16.
    eval("var base = new Uint8Array([10, 11, 12, 13, 14, 15]); var view = base.subarray(3);"
         "var f = new Float32Array(new ArrayBuffer(16), 4, 2); f[0] = 1.5;");
    struct Case {
        const char* name;
        size_t length;
        uint8_t first;
    } cases[] = {{"base", 6, 10}, {"view", 3, 13}};
    for (const Case& c : cases) {
        Object* arr = globalObject(c.name);
        uint8_t* ptr = nullptr;
        size_t length = 0;
        ASSERT_TRUE(arr->getTypedArrayBytes(&ptr, &length)) << c.name;
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(ptr[0], c.first);
        arr->dropReference();
    }
    Object* f = globalObject("f");
    uint8_t* ptr = nullptr;
    size_t length = 0;
    ASSERT_TRUE(f->getTypedArrayBytes(&ptr, &length));
    EXPECT_EQ(length, 8u);
    float first;
    // Copied out instead of read through a cast pointer, which would break C++ aliasing rules.
    memcpy(&first, ptr, sizeof(first));
    EXPECT_EQ(first, 1.5f);
    // Bytes 4 to 7 are f[1]. Written as 00 00 80 3f they are the little-endian form of 0x3f800000,
    // the float 1.0, so this check assumes a little-endian machine.
    ptr[4] = 0; // writes reach the script array
    ptr[5] = 0;
    ptr[6] = 0x80;
    ptr[7] = 0x3f;
    EXPECT_EQ(eval("f[1]").asDouble(), 1.0);
    f->dropReference();
}

TEST_F(ScriptObject, BuffersAndNonTypedArrays) {
    // A null source with a length of 4 gives a buffer of zeros; the OR below is 0 only if all four
    // bytes are.
    Object* zeros = Object::createArrayBuffer(nullptr, 4);
    ASSERT_NE(zeros, nullptr);
    EXPECT_TRUE(zeros->isArrayBuffer());
    EXPECT_FALSE(zeros->isTypedArray());
    uint8_t* ptr = nullptr;
    size_t length = 0;
    ASSERT_TRUE(zeros->getArrayBufferBytes(&ptr, &length));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(ptr[0] | ptr[1] | ptr[2] | ptr[3], 0);
    EXPECT_EQ(zeros->toString(), "[object ArrayBuffer]");
    zeros->dropReference();

    eval("var big = new BigInt64Array(2); var ubig = new BigUint64Array(2); var plain = {};");
    // Script counts the two BigInt arrays as typed arrays, but this interface does not and treats
    // them like a plain object.
    for (const char* name : {"big", "ubig", "plain"}) {
        Object* obj = globalObject(name);
        EXPECT_FALSE(obj->isTypedArray()) << name;
        EXPECT_FALSE(obj->getTypedArrayBytes(&ptr, &length)) << name;
        // On the first pass ptr still holds the address from the buffer above, so null shows that
        // the refused call cleared it.
        EXPECT_EQ(ptr, nullptr);
        obj->dropReference();
    }
}

TEST_F(ScriptObject, DetachedBuffersGiveNoBytes) {
    // transfer() is what detaches the buffer here, so a JavaScriptCore without it skips the test.
    if (!eval("typeof ArrayBuffer.prototype.transfer === 'function'").asBool()) {
        GTEST_SKIP() << "no ArrayBuffer.prototype.transfer";
    }
    // The memory moves to the new buffer; buf is left detached with length 0, and view, which was
    // built on it, loses its bytes as well.
    eval("var buf = new ArrayBuffer(8); var view = new Uint8Array(buf); var moved = buf.transfer();");
    EXPECT_EQ(eval("buf.byteLength").asDouble(), 0);
    for (const char* name : {"buf", "view"}) {
        Object* obj = globalObject(name);
        // A non-null pointer that is never read through, and a length of 1, so that the checks
        // below see whether the failing call reset both.
        uint8_t* ptr = reinterpret_cast<uint8_t*>(1);
        size_t length = 1;
        bool ok = std::strcmp(name, "buf") == 0 ? obj->getArrayBufferBytes(&ptr, &length)
                                                : obj->getTypedArrayBytes(&ptr, &length);
        EXPECT_FALSE(ok) << name;
        EXPECT_EQ(ptr, nullptr);
        EXPECT_EQ(length, 0u);
        obj->dropReference();
    }
}

TEST_F(ScriptObject, PrivateDataOnPlainObjectIsHidden) {
    // Its address alone serves as the private pointer; the value is not used.
    int native = 0;
    eval("var plain = {a: 1};");
    Object* plain = globalObject("plain");
    plain->setPrivateData(&native);
    // The holder stays out of key lists and JSON, yet the in operator still sees it, which is why
    // the removal can be checked further down.
    EXPECT_EQ(evalString("Object.keys(plain).join(',') + '|' + JSON.stringify(plain) + '|' +"
                         "('__cc_private_data' in plain)"),
              "a|{\"a\":1}|true");
    EXPECT_EQ(se::getNativePrivate(plain->getJSObject()), &native);

    // A second object whose prototype carries the holder does not get its pointer.
    eval("var child = Object.create(plain);");
    Object* child = globalObject("child");
    EXPECT_EQ(se::getNativePrivate(child->getJSObject()), nullptr);
    // Clearing through the child must not reach up the prototype chain and clear what belongs to
    // plain.
    se::clearNativePrivate(child->getJSObject());
    EXPECT_EQ(se::getNativePrivate(plain->getJSObject()), &native);

    // Converting the script object back finds the same handle.
    Value back;
    global->getProperty("plain", &back);
    EXPECT_EQ(back.asObject(), plain);

    // Clearing undoes three things: the handle's pointer, the entry in the native-to-object map,
    // and the property on the script object.
    plain->clearPrivateData();
    EXPECT_EQ(plain->getPrivateData(), nullptr);
    EXPECT_EQ(se::NativePtrToSeObjectMap::find(&native), se::NativePtrToSeObjectMap::end());
    EXPECT_FALSE(eval("'__cc_private_data' in plain").asBool());
    child->dropReference();
    plain->dropReference();
    // The handles, this Value and the script variables all have to let go before the collection,
    // or the object would stay alive. child is cleared too because its prototype is plain.
    back.assignUndefined();
    eval("plain = null; child = null;");
    collectGarbage(); // the freed holder's hidden object is finalized without a holder
}

TEST_F(ScriptObject, ScriptCannotForgeTheHolder) {
    // An ordinary object under the holder's name: the lookup must give null and not take that
    // object for a native holder.
    eval("var forged = {}; Object.defineProperty(forged, '__cc_private_data', {value: {x: 1}});");
    Object* forged = globalObject("forged");
    EXPECT_EQ(se::getNativePrivate(forged->getJSObject()), nullptr);
    forged->dropReference();
    EXPECT_FALSE(engine->evalString("new __PrivateData()", -1, nullptr, "test.js"));
}

TEST_F(ScriptObject, StringsRoundTripWithNulAndSurrogates) {
    struct Case {
        const char* script;
        // A std::string, since the first case has a NUL inside and needs its length of 5 given.
        // Lone surrogates are expected as EF BF BD, the UTF-8 form of U+FFFD. The literal before
        // "cd" is split because c and d are hex digits and would otherwise join the \xBD escape.
        std::string native;
    } cases[] = {
        {"'ab\\0cd'", std::string("ab\0cd", 5)},
        {"'ab\\uD800cd'", "ab\xEF\xBF\xBD" "cd"},
        {"'x\\uDC00'", "x\xEF\xBF\xBD"},
        {"'\\uD83D\\uDE00!'", "\xF0\x9F\x98\x80!"},
        {"'\\u00e9\\u4e2d'", "\xC3\xA9\xE4\xB8\xAD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evalString(c.script), c.native) << c.script;
    }

    // Native to script: length kept, invalid bytes become U+FFFD.
    struct Back {
        std::string native;
        // The UTF-16 units script should see, in decimal. A character beyond U+FFFF takes two, and
        // 65533 is U+FFFD: "a\xE9z" keeps its z after one replacement, while C0 AF gives one for
        // each byte.
        const char* codes;
    } backs[] = {
        {std::string("a\0b", 3), "97,0,98"},
        {"\xF0\x9F\x98\x80", "55357,56832"},
        {"a\xE9z", "97,65533,122"},
        {"\xC0\xAF", "65533,65533"},
    };
    for (const Back& b : backs) {
        global->setProperty("s", Value(b.native));
        // Mapping by index with charCodeAt visits code units, so both halves of a surrogate pair
        // are listed.
        EXPECT_EQ(evalString("Array.prototype.map.call(s, (c, i) => s.charCodeAt(i)).join(',')"), b.codes);
    }
}

TEST_F(ScriptObject, JsonObjects) {
    Object* obj = Object::createFromJSON("{\"a\": [1, 2]}");
    ASSERT_NE(obj, nullptr);
    Value a;
    EXPECT_TRUE(obj->getProperty("a", &a));
    EXPECT_TRUE(a.asObject()->isArray());
    obj->dropReference();
    // Text that does not parse gives nullptr and no partial object.
    EXPECT_EQ(Object::createFromJSON("{not json"), nullptr);
}

TEST_F(ScriptObject, RootingProtectsOnceAndUnrootsOnce) {
    Object* obj = Object::newPlainObject();
    // The count goes 1, 2 with the two calls and back to 1 with the first unroot, so nothing is
    // unprotected yet; the next reaches 0 and unprotects once. The total of one protect also shows
    // that creating the object protected nothing.
    obj->root();
    obj->root();
    obj->unroot();
    EXPECT_EQ(jscspy::counts().unprotect, 0);
    obj->unroot();
    obj->unroot(); // already 0: nothing
    EXPECT_EQ(jscspy::counts().protect, 1);
    EXPECT_EQ(jscspy::counts().unprotect, 1);
    obj->dropReference();
}

TEST_F(ScriptObject, OldHandleAfterRestartMakesNoScriptCall) {
    Object* old = Object::newPlainObject();
    old->root();
    uint32_t oldId = engine->getVMId();
    // The engine starts again while old is still held and rooted, so the handle now belongs to an
    // earlier engine run.
    ASSERT_TRUE(engine->init());
    // Fetched again, because the global object held by the fixture came from the previous run.
    global = engine->getGlobalObject();
    // Zeroed after the restart, so the counts at the end cover just what the old handle does.
    jscspy::reset();
    // The message is compared in full, which also fixes that a restart raises the VM id by exactly
    // one.
    std::string out = captureStdout([&] { old->unroot(); });
    EXPECT_EQ(out, "Object::unroot, ScriptEngine was initialized again, ignore cleanup work, oldVMId: " +
                       std::to_string(oldId) + ", newVMId: " + std::to_string(oldId + 1) + "\n");
    Value v;
    EXPECT_FALSE(old->getProperty("x", &v));
    EXPECT_FALSE(old->setProperty("x", Value(1.0)));
    // Rooting and dropping the old handle are accepted but must stay silent: a protect or
    // unprotect here would pass a value of the old context to JavaScriptCore.
    old->root();
    old->dropReference();
    EXPECT_EQ(jscspy::counts().protect, 0);
    EXPECT_EQ(jscspy::counts().unprotect, 0);
}
