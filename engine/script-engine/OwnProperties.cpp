/*
 * Builds and fills script objects by calling small script functions prepared in advance instead of
 * setting properties one by one from native code. initOwnProperties evaluates the three general
 * functions; makers and assigners for particular name lists are made on first use and then kept in
 * file-level tables. makeRecord and assignRecord go through preparedFor, while makeObject picks a
 * computed-key literal or, for longer lists, the general maker. Until initialization succeeds, and
 * again after forgetOwnProperties, the record, object and property functions fall back to plain C
 * API sets. Callers pass an exception slot that already holds null, because the code reads it
 * after a call to learn whether that call threw.
 */
#include "engine/script-engine/OwnProperties.h"

#include "engine/foundation/Log.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace se::detail {

namespace {

// (object, key, value, hidden) -> whether the property was defined.
JSObjectRef s_define = nullptr;
// (object, key, value): a strict [[Set]].
JSObjectRef s_set = nullptr;
// (keys, values) -> a new object of those own properties, any count.
JSObjectRef s_makeMany = nullptr;

// The descriptor has no prototype, so no "get", "set" or "value" a script
// put on Object.prototype changes what it describes.
constexpr const char* kDefinerSource =
    "(function (define) {\n"
    "    'use strict';\n"
    "    return function (object, key, value, hidden) {\n"
    "        return define(object, key, { __proto__: null, value: value, writable: true,\n"
    "                                     enumerable: !hidden, configurable: true });\n"
    "    };\n"
    "})(Reflect.defineProperty)";

// Strict mode is what makes a refused write visible: assigning to a frozen object throws here,
// where sloppy code would ignore it, and setStrictly reads failure from the exception alone.
constexpr const char* kSetterSource = "(function (object, key, value) { 'use strict'; object[key] = value; })";

// Defining each key makes "__proto__" an ordinary property, which made[key] = value would not. As
// each property is configurable, a repeated key simply redefines the earlier one.
constexpr const char* kManyMakerSource =
    "(function (define) {\n"
    "    'use strict';\n"
    "    return function (keys, values) {\n"
    "        var made = {};\n"
    "        for (var i = 0; i < keys.length; i++)\n"
    "            define(made, keys[i], { __proto__: null, value: values[i], writable: true, enumerable: true,\n"
    "                                    configurable: true });\n"
    "        return made;\n"
    "    };\n"
    "})(Reflect.defineProperty)";

// What a prepared function does with its list of names.
enum class Use : uint8_t { Make, MakeWithPrototype, Assign };

// Key of a prepared function. Names are compared by JSStringRef address, not by text, so equal
// text held in two strings gives two entries, and a string freed and reallocated at the same
// address would match the wrong one. Slots past count take no part in the comparison.
struct Shape {
    Use use;
    size_t count;
    std::array<JSStringRef, kMostRecordNames> names;
    bool operator==(const Shape& other) const {
        if (use != other.use || count != other.count) return false;
        for (size_t i = 0; i < count; ++i)
            if (names[i] != other.names[i]) return false;
        return true;
    }
};

// Reads just the first count names, as operator== does, so equal shapes hash alike. The seed mixes
// use and count: Assign with three names starts at 2 * 31 + 3 = 65.
struct ShapeHash {
    size_t operator()(const Shape& shape) const {
        size_t h = size_t(shape.use) * 31 + shape.count;
        for (size_t i = 0; i < shape.count; ++i) h = h * 1000003u ^ reinterpret_cast<uintptr_t>(shape.names[i]);
        return h;
    }
};

// The prepared functions of this engine start, protected; emptied with the
// context.
std::unordered_map<Shape, JSObjectRef, ShapeHash> s_shapes;
// Literals of computed keys, by count: (k0, v0, k1, v1, ...).
std::array<JSObjectRef, kMostRecordNames + 1> s_computed{};
// Set once all three general functions are stored, and cleared with them, so code that sees it
// true may use s_makeMany without a null check.
bool s_ready = false;

// The function the source evaluates to, protected; null (one line) when it
// cannot be made.
JSObjectRef makeFunction(JSContextRef ctx, const std::string& text) {
    JSStringRef source = JSStringCreateWithUTF8CString(text.c_str());
    JSValueRef exception = nullptr;
    JSValueRef made = JSEvaluateScript(ctx, source, nullptr, nullptr, 1, &exception);
    JSStringRelease(source);
    JSObjectRef function = made && !exception && JSValueIsObject(ctx, made) ? JSValueToObject(ctx, made, nullptr) : nullptr;
    FAIL_IF(!function || !JSObjectIsFunction(ctx, function), nullptr, "cannot prepare %.60s", text.c_str());
    // The result is kept in static native memory, which the collector does not scan; without this
    // protection it could be freed while still in use.
    JSValueProtect(ctx, function);
    return function;
}

// The source of a use's factory for `count` names: called with the names,
// it returns the function of that list. The names are computed keys, so a
// name "__proto__" names a property, never the prototype; each key is a
// constant of the function's closure, so every object it makes has the
// same shape.
std::string factorySource(Use use, size_t count) {
    // For Make and two names, keys is "k0,k1", values is ",v0,v1" and body is "[k0]:v0,[k1]:v1",
    // which gives (function(k0,k1){return function(v0,v1){return {[k0]:v0,[k1]:v1};};}).
    std::string keys, values, body;
    for (size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        keys += (i ? ",k" : "k") + n;
        values += "," + std::string("v") + n;
        body += use == Use::Assign ? "o[k" + n + "]=v" + n + ";" : (i ? ",[k" : "[k") + n + "]:v" + n;
    }
    const std::string first = use == Use::Assign ? "o" : use == Use::MakeWithPrototype ? "p" : "";
    // values starts with a comma so that it can follow "o" or "p" directly; with no first
    // parameter that comma is cut off. The order here must match the argument order in makeRecord
    // and assignRecord.
    const std::string params = first.empty() && !values.empty() ? values.substr(1) : first + values;
    if (use == Use::Assign) {
        return "(function(" + keys + "){return function(" + params + "){'use strict';" + body + "};})";
    }
    // An uncomputed __proto__ in a literal sets the prototype, unlike the computed [k0] form. The
    // comma is left out for zero names.
    if (use == Use::MakeWithPrototype) body = "__proto__:p" + std::string(count ? "," : "") + body;
    return "(function(" + keys + "){return function(" + params + "){return {" + body + "};};})";
}

// The factories made so far, by use and count.
std::array<std::array<JSObjectRef, kMostRecordNames + 1>, 3> s_factories{};

JSObjectRef preparedFor(JSContextRef ctx, const Shape& shape) {
    auto it = s_shapes.find(shape);
    if (it != s_shapes.end()) return it->second;
    // A factory depends on use and count alone, so lists of the same length share one and source
    // is parsed once per pair. The indexes are unchecked: callers must reject counts above
    // kMostRecordNames first, and a new Use needs another row. A failed attempt leaves null here
    // and is tried again next time.
    JSObjectRef& factory = s_factories[size_t(shape.use)][shape.count];
    if (!factory) factory = makeFunction(ctx, factorySource(shape.use, shape.count));
    if (!factory) return nullptr;
    JSValueRef names[kMostRecordNames];
    for (size_t i = 0; i < shape.count; ++i) names[i] = JSValueMakeString(ctx, shape.names[i]);
    JSValueRef exception = nullptr;
    JSValueRef made = JSObjectCallAsFunction(ctx, factory, nullptr, shape.count, names, &exception);
    JSObjectRef function = made && !exception && JSValueIsObject(ctx, made) ? JSValueToObject(ctx, made, nullptr) : nullptr;
    FAIL_IF(!function, nullptr, "cannot prepare a record of %zu names", shape.count);
    JSValueProtect(ctx, function);
    s_shapes.emplace(shape, function);
    return function;
}

// For two keys this yields (function(k0,v0,k1,v1){return {[k0]:v0,[k1]:v1};}). Key and value
// alternate, as makeObject lays out its arguments.
JSObjectRef computedMaker(JSContextRef ctx, size_t count) {
    if (!s_computed[count]) {
        std::string params, body;
        for (size_t i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            params += (i ? "," : "") + std::string("k") + n + ",v" + n;
            body += (i ? "," : "") + std::string("[k") + n + "]:v" + n;
        }
        s_computed[count] = makeFunction(ctx, "(function(" + params + "){return {" + body + "};})");
    }
    return s_computed[count];
}

JSObjectRef asObject(JSContextRef ctx, JSValueRef value, JSValueRef* exception) {
    if (!value || *exception || !JSValueIsObject(ctx, value)) return nullptr;
    return JSValueToObject(ctx, value, exception);
}

// Without the prepared functions: [[Set]]s, as before own properties.
JSObjectRef makeBySetting(JSContextRef ctx, JSObjectRef prototype, size_t count, const JSValueRef keys[],
                          const JSValueRef values[], JSValueRef* exception) {
    JSObjectRef made = JSObjectMake(ctx, nullptr, nullptr);
    if (prototype) JSObjectSetPrototype(ctx, made, prototype);
    for (size_t i = 0; i < count && !*exception; ++i) {
        JSStringRef key = JSValueToStringCopy(ctx, keys[i], exception);
        if (!key) break;
        JSObjectSetProperty(ctx, made, key, values[i], kJSPropertyAttributeNone, exception);
        JSStringRelease(key);
    }
    // An object filled only in part is dropped, not returned.
    return *exception ? nullptr : made;
}

} // namespace

bool initOwnProperties(JSContextRef ctx) {
    forgetOwnProperties();
    JSObjectRef define = makeFunction(ctx, kDefinerSource);
    JSObjectRef set = makeFunction(ctx, kSetterSource);
    JSObjectRef makeMany = makeFunction(ctx, kManyMakerSource);
    // All or nothing: if one function is missing, the others are unprotected and the statics stay
    // null, so every operation uses its fallback.
    if (!define || !set || !makeMany) {
        for (JSObjectRef made : {define, set, makeMany})
            if (made) JSValueUnprotect(ctx, made);
        return false;
    }
    s_define = define;
    s_set = set;
    s_makeMany = makeMany;
    s_ready = true;
    return true;
}

// Pointers are dropped without JSValueUnprotect, which would need the context that has already
// been released.
void forgetOwnProperties() {
    s_define = s_set = s_makeMany = nullptr;
    s_shapes.clear();
    s_computed.fill(nullptr);
    for (auto& factories : s_factories) factories.fill(nullptr);
    s_ready = false;
}

JSObjectRef makeRecord(JSContextRef ctx, JSObjectRef prototype, size_t count, const JSStringRef names[],
                       const JSValueRef values[], JSValueRef* exception) {
    FAIL_IF(count > kMostRecordNames, nullptr, "a record of %zu names, more than %zu", count, kMostRecordNames);
    if (!s_ready) {
        JSValueRef keys[kMostRecordNames];
        for (size_t i = 0; i < count; ++i) keys[i] = JSValueMakeString(ctx, names[i]);
        return makeBySetting(ctx, prototype, count, keys, values, exception);
    }
    Shape shape{prototype ? Use::MakeWithPrototype : Use::Make, count, {}};
    for (size_t i = 0; i < count; ++i) shape.names[i] = names[i];
    JSObjectRef maker = preparedFor(ctx, shape);
    // Here the result is null while *exception is still null, so callers must test the returned
    // object as well as the exception.
    if (!maker) return nullptr;
    JSValueRef args[kMostRecordNames + 1];
    size_t argc = 0;
    // The prototype goes first to match parameter p: with two names the call receives prototype,
    // v0, v1, and argc is 3. Without one, v0 is the first argument.
    if (prototype) args[argc++] = prototype;
    for (size_t i = 0; i < count; ++i) args[argc++] = values[i];
    return asObject(ctx, JSObjectCallAsFunction(ctx, maker, nullptr, argc, args, exception), exception);
}

bool assignRecord(JSContextRef ctx, JSObjectRef object, size_t count, const JSStringRef names[],
                  const JSValueRef values[], JSValueRef* exception) {
    FAIL_IF(count > kMostRecordNames, false, "%zu names at once, more than %zu", count, kMostRecordNames);
    if (!s_ready) {
        // Stops at the first exception, so later names are not written.
        for (size_t i = 0; i < count && !*exception; ++i)
            JSObjectSetProperty(ctx, object, names[i], values[i], kJSPropertyAttributeNone, exception);
        return !*exception;
    }
    Shape shape{Use::Assign, count, {}};
    for (size_t i = 0; i < count; ++i) shape.names[i] = names[i];
    JSObjectRef assigner = preparedFor(ctx, shape);
    if (!assigner) return false;
    JSValueRef args[kMostRecordNames + 1];
    args[0] = object;
    for (size_t i = 0; i < count; ++i) args[1 + i] = values[i];
    JSObjectCallAsFunction(ctx, assigner, nullptr, 1 + count, args, exception);
    return !*exception;
}

JSObjectRef makeObject(JSContextRef ctx, size_t count, const JSValueRef keys[], const JSValueRef values[],
                       JSValueRef* exception) {
    if (!s_ready) return makeBySetting(ctx, nullptr, count, keys, values, exception);
    if (count <= kMostRecordNames) {
        JSObjectRef maker = computedMaker(ctx, count);
        if (!maker) return nullptr;
        // Holds a key and a value for each of at most 16 names; two pairs become k0, v0, k1, v1.
        JSValueRef args[2 * kMostRecordNames];
        for (size_t i = 0; i < count; ++i) {
            args[2 * i] = keys[i];
            args[2 * i + 1] = values[i];
        }
        return asObject(ctx, JSObjectCallAsFunction(ctx, maker, nullptr, 2 * count, args, exception), exception);
    }
    // Longer lists travel as two script arrays, so the function takes two arguments whatever the
    // count. The keys array sits on the native stack, which keeps it alive while the values array
    // is allocated.
    JSValueRef lists[2] = {JSObjectMakeArray(ctx, count, keys, exception), nullptr};
    if (!lists[0] || *exception) return nullptr;
    lists[1] = JSObjectMakeArray(ctx, count, values, exception);
    if (!lists[1] || *exception) return nullptr;
    return asObject(ctx, JSObjectCallAsFunction(ctx, s_makeMany, nullptr, 2, lists, exception), exception);
}

JSObjectRef makeArray(JSContextRef ctx, size_t count, const JSValueRef values[], JSValueRef* exception) {
    JSObjectRef array = JSObjectMakeArray(ctx, count, count ? values : nullptr, exception);
    return *exception ? nullptr : array;
}

bool setStrictly(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value, JSValueRef* exception) {
    if (!s_set) {
        JSObjectSetProperty(ctx, object, name, value, kJSPropertyAttributeNone, exception);
        return !*exception;
    }
    JSValueRef args[] = {object, JSValueMakeString(ctx, name), value};
    JSObjectCallAsFunction(ctx, s_set, nullptr, 3, args, exception);
    return !*exception;
}

bool defineOwnProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value,
                       JSValueRef* exception, bool hidden) {
    if (!s_define) {
        JSObjectSetProperty(ctx, object, name, value, hidden ? kJSPropertyAttributeDontEnum : kJSPropertyAttributeNone,
                            exception);
        return !*exception;
    }
    JSValueRef args[] = {object, JSValueMakeString(ctx, name), value, JSValueMakeBoolean(ctx, hidden)};
    JSValueRef defined = JSObjectCallAsFunction(ctx, s_define, nullptr, 4, args, exception);
    // Reflect.defineProperty reports a refusal by returning false rather than throwing, so the
    // returned value must be checked along with the exception.
    return !*exception && defined && JSValueToBoolean(ctx, defined);
}

bool defineArrayElement(JSContextRef ctx, JSObjectRef array, unsigned index, JSValueRef value, JSValueRef* exception) {
    if (!s_define) {
        JSObjectSetPropertyAtIndex(ctx, array, index, value, exception);
        return !*exception;
    }
    // The index becomes the property key. Defining at or past the end also extends the array:
    // index 3 on a length of 3 makes the length 4.
    JSValueRef args[] = {array, JSValueMakeNumber(ctx, index), value, JSValueMakeBoolean(ctx, false)};
    JSValueRef defined = JSObjectCallAsFunction(ctx, s_define, nullptr, 4, args, exception);
    return !*exception && defined && JSValueToBoolean(ctx, defined);
}

StagedValues::~StagedValues() {
    // Values still in the inline buffer were never protected, so there is nothing to undo.
    if (!_heap) return;
    for (size_t i = 0; i < _size; ++i) JSValueUnprotect(_ctx, _heap[i]);
    free(_heap);
}

void StagedValues::push(JSValueRef value) {
    if (_size == _capacity) {
        const size_t capacity = _capacity * 2;
        auto* grown = static_cast<JSValueRef*>(realloc(_heap, capacity * sizeof(JSValueRef)));
        if (!grown) abort(); // as a failed new would end the process
        // Runs on the first growth only, at the 33rd push: realloc of null allocates 64 slots, and
        // the 32 inline values are copied and protected because the collector does not scan that
        // memory. Later growth moves the slots, but protection belongs to the values and needs no
        // repeating. Growth also invalidates a pointer taken earlier from data().
        if (!_heap) {
            for (size_t i = 0; i < _size; ++i) {
                grown[i] = _inline[i];
                JSValueProtect(_ctx, grown[i]);
            }
        }
        _heap = grown;
        _capacity = capacity;
    }
    if (_heap) {
        // Protection is counted, so a value pushed twice is protected twice and the destructor
        // releases it twice.
        JSValueProtect(_ctx, value);
        _heap[_size++] = value;
    } else {
        _inline[_size++] = value;
    }
}

} // namespace se::detail
