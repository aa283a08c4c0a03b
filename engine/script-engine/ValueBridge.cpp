/*
 * Converts values between JavaScriptCore and se::Value in both directions. Numbers, booleans, null
 * and undefined can be read from and written to the bits of a JSValueRef directly, but only after
 * probeValueEncoding has found that the engine's encoding matches; otherwise they take the C
 * functions. Strings are copied as UTF-8, and objects become handles, where an existing handle is
 * reused only if it stands for the same script object. Conversions from script that fail leave the
 * target value as it was, so callers start from a fresh Value if they need Undefined then. The end
 * of the file defines accessor properties and answers feature queries.
 */
#include "engine/script-engine/ValueBridge.h"

#include "engine/script-engine/JscContext.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/PrivateData.h"
#include "engine/script-engine/RootedObjectHolder.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/Utf.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <vector>

namespace se {

namespace {

using detail::kDoubleEncodeOffset;
using detail::kNumberTag;
using detail::kOtherTag;
using detail::kValueFalse;
using detail::kValueNull;
using detail::kValueTrue;
using detail::kValueUndefined;

uint64_t bitsOf(JSValueRef value) { return uint64_t(reinterpret_cast<uintptr_t>(value)); }
JSValueRef fromBits(uint64_t bits) { return reinterpret_cast<JSValueRef>(uintptr_t(bits)); }

// JavaScriptCore's own number encoding: integral values that fit in int32
// (but not -0) as int32, everything else as a double with NaN made pure.
uint64_t encodeNumber(double d) {
    // The range test comes before the cast because converting an out-of-range double to int32_t is
    // undefined; NaN fails both comparisons and goes on to the double path.
    if (d >= -2147483648.0 && d <= 2147483647.0) {
        auto i = int32_t(d);
        // 2.5 becomes 2 and fails the comparison. -0.0 equals 0 and passes it, so the sign bit has
        // to be tested as well.
        if (double(i) == d && !(i == 0 && std::signbit(d))) {
            // The cast to uint32_t stops sign extension: -1 fills only the low 32 bits with ones
            // and leaves the upper half to the tag.
            return kNumberTag | uint32_t(i);
        }
    }
    // A NaN can carry arbitrary payload bits, and adding the offset to some of them would overflow
    // 64 bits and look like another kind of value.
    if (std::isnan(d)) {
        d = std::numeric_limits<double>::quiet_NaN();
    }
    uint64_t raw;
    std::memcpy(&raw, &d, sizeof(raw));
    return raw + kDoubleEncodeOffset;
}

bool decodeImmediate(JSValueRef value, Value* out) { return detail::decodeImmediateBits(value, out); }

void reportException(JSValueRef exception) {
    ScriptEngine::getInstance()->reportException(exception);
}

void objectToValue(JSContextRef ctx, JSValueRef value, Value* out) {
    JSValueRef exception = nullptr;
    JSObjectRef obj = JSValueToObject(ctx, value, &exception);
    if (!obj) {
        reportException(exception);
        return;
    }
    Object* handle = nullptr;
    if (void* native = getNativePrivate(obj)) {
        handle = Object::findByNativePtr(native);
        // The entry may be another script object's, dead or alive, tied to
        // the same pointer: only obj's own handle stands for obj.
        if (handle && handle->getJSObject() != obj) {
            handle->dropReference();
            handle = nullptr;
        }
    }
    if (!handle) {
        handle = Object::wrapJSObject(nullptr, obj);
    }
    out->assignObject(handle, true);
    // The value took its own reference in assignObject, so the one that came with the lookup or
    // the new wrapper is given back.
    handle->dropReference();
}

} // namespace

// False until a probe succeeds, so conversions made before that use the C functions. The flag is
// shared, and each probe overwrites the answer of the one before.
bool detail::s_fastDecode = false;

void setHelperContext(JSContextRef ctx) { detail::setContext(ctx); }

void detail::probeValueEncoding(JSContextRef ctx) {
    // ENGINE_VALUE_CAPI=1 keeps every value going through JavaScriptCore's
    // C functions, the path taken when the probe below fails, so that it
    // can be tested where the probe passes.
    const char* capi = getenv("ENGINE_VALUE_CAPI");
    if (capi && strcmp(capi, "1") == 0) {
        detail::s_fastDecode = false;
        return;
    }
    // Every number kind the encoding distinguishes, read back and made both
    // ways; one disagreement turns the shortcut off for this context.
    const double numbers[] = {0.0, -0.0, 1.0, -1.0, 5.0, -7.0, 0.5, -2.5, 2147483647.0, -2147483648.0,
                              2147483648.0, -2147483649.0, 4294967296.0, 1e300, -1e300, 5e-324,
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), std::nan("0x12345")};
    bool ok = true;
    Value scratch;
    for (double d : numbers) {
        JSValueRef made = JSValueMakeNumber(ctx, d);
        ok = ok && bitsOf(made) == encodeNumber(d) && decodeImmediate(made, &scratch) && scratch.isNumber();
        // The decoded number is read only if the checks so far passed, since asDouble asserts on a
        // value that is not numeric.
        double back = ok ? scratch.asDouble() : 0.0;
        // Plain equality is not enough: -0.0 == 0.0 holds although the sign was lost, and NaN
        // never equals itself.
        ok = ok && (std::isnan(d) ? std::isnan(back) : back == d && std::signbit(back) == std::signbit(d));
    }
    JSStringRef text = JSStringCreateWithUTF8CString("probe");
    JSValueRef str = JSValueMakeString(ctx, text);
    JSStringRelease(text);
    // The last two tests make sure that a string and an object are refused by the decoder, because
    // the conversions rely on that refusal to send cells to the C functions.
    detail::s_fastDecode = ok && bitsOf(JSValueMakeNull(ctx)) == kValueNull &&
                   bitsOf(JSValueMakeUndefined(ctx)) == kValueUndefined &&
                   bitsOf(JSValueMakeBoolean(ctx, false)) == kValueFalse &&
                   bitsOf(JSValueMakeBoolean(ctx, true)) == kValueTrue &&
                   !decodeImmediate(str, &scratch) &&
                   !decodeImmediate(JSContextGetGlobalObject(ctx), &scratch);
}

bool detail::fastValueEncoding() { return detail::s_fastDecode; }

// With the shortcut off this is false even for undefined, so false does not prove that the value
// is something else. The same goes for isImmediate.
bool detail::isImmediateUndefined(JSValueRef value) { return detail::s_fastDecode && bitsOf(value) == kValueUndefined; }

bool detail::isImmediate(JSValueRef value) {
    // Cells (objects, strings, symbols, big integers) carry no tag bits.
    return detail::s_fastDecode && (bitsOf(value) & (kNumberTag | kOtherTag)) != 0;
}

JSValueRef detail::makeUndefined(JSContextRef ctx) {
    return detail::s_fastDecode ? fromBits(kValueUndefined) : JSValueMakeUndefined(ctx);
}

namespace {

// Takes the type from the caller, which has already asked for it. A number that throws on
// conversion, a symbol or a big integer leaves out unchanged.
void convertByType(JSContextRef ctx, JSValueRef value, JSType type, Value* out) {
    switch (type) {
    case kJSTypeNull: out->assignNull(); break;
    case kJSTypeUndefined: out->assignUndefined(); break;
    case kJSTypeNumber: {
        JSValueRef exception = nullptr;
        double d = JSValueToNumber(ctx, value, &exception);
        if (exception) {
            reportException(exception);
            return;
        }
        out->assignDouble(d);
        break;
    }
    case kJSTypeBoolean: out->assignBool(JSValueToBoolean(ctx, value)); break;
    case kJSTypeString: {
        std::string text;
        // On failure the exception is reported and text is empty, so out still becomes a String,
        // with no characters.
        scriptValueToStdString(ctx, value, &text, false);
        out->assignString(text);
        break;
    }
    case kJSTypeObject: objectToValue(ctx, value, out); break;
    default: break; // symbols and big integers have no se::Value form
    }
}

} // namespace

void scriptValueToValue(JSContextRef ctx, JSValueRef value, Value* out) {
    assert(!detail::inFinalizer() && "value conversion inside a finalizer");
    // Immediates are decoded from their bits alone, so they convert even when ctx is null; the
    // null checks matter only for what is left.
    if (detail::s_fastDecode && decodeImmediate(value, out)) {
        return;
    }
    if (!ctx || !value) {
        return;
    }
    convertByType(ctx, value, JSValueGetType(ctx, value), out);
}

// The variant for arguments of a bound call. It differs from scriptValueToValue in how it treats
// objects: the handle is looked up in the map without JSValueToObject, and the root is left
// deferred.
void detail::argumentToValue(JSContextRef ctx, JSValueRef value, Value* out) {
    if (detail::s_fastDecode && decodeImmediate(value, out)) {
        return;
    }
    if (!ctx || !value) {
        return;
    }
    JSType type = JSValueGetType(ctx, value);
    if (type != kJSTypeObject) {
        convertByType(ctx, value, type, out);
        return;
    }
    // An object's JSValueRef is its JSObjectRef.
    auto obj = const_cast<JSObjectRef>(reinterpret_cast<const struct OpaqueJSValue*>(value));
    Object* handle = nullptr;
    if (void* native = JSObjectGetPrivate(obj)) {
        auto it = NativePtrToSeObjectMap::find(native);
        // A map entry for the same native pointer can belong to another script object, so its
        // handle is used only if it wraps obj.
        if (it != NativePtrToSeObjectMap::end() && it->second->getJSObject() == obj) {
            handle = it->second;
            // The map lookup adds no reference. Taking one here puts both paths in the same state,
            // so that the dropReference at the end is right for a found handle and for a new one.
            handle->addReference();
        }
    }
    if (!handle) {
        handle = Object::wrapJSObject(nullptr, obj);
        if (!handle) {
            return;
        }
    }
    out->assignArgumentObject(handle);
    handle->dropReference();
}

void valueToScriptValue(JSContextRef ctx, const Value& value, JSValueRef* out) {
    // Immediates are finished in this switch; strings and objects leave it by the default case and
    // are handled by the second one, which also serves all types when the shortcut is off.
    if (detail::s_fastDecode) {
        switch (value.getType()) {
        case Value::Type::Undefined: *out = fromBits(kValueUndefined); return;
        case Value::Type::Null: *out = fromBits(kValueNull); return;
        case Value::Type::Number: *out = fromBits(encodeNumber(value.asDouble())); return;
        case Value::Type::Boolean: *out = fromBits(value.asBool() ? kValueTrue : kValueFalse); return;
        default: break;
        }
    }
    switch (value.getType()) {
    case Value::Type::Null: *out = JSValueMakeNull(ctx); break;
    case Value::Type::Number: *out = JSValueMakeNumber(ctx, value.asDouble()); break;
    case Value::Type::Boolean: *out = JSValueMakeBoolean(ctx, value.asBool()); break;
    case Value::Type::String: {
        JSStringRef str = createJSString(value.asString());
        *out = JSValueMakeString(ctx, str);
        // The script value keeps the characters it needs, so the string made by createJSString is
        // released here, as its caller must.
        JSStringRelease(str);
        break;
    }
    case Value::Type::Object: *out = value.asObject()->getJSObject(); break;
    default: *out = JSValueMakeUndefined(ctx); break;
    }
}

// Appends to what out already holds: two values and three arguments make five. An argument that
// cannot be converted stays Undefined in its slot, so the later ones keep their positions.
void scriptArgsToValues(JSContextRef ctx, size_t argc, const JSValueRef argv[], ValueArray* out) {
    out->reserve(out->size() + argc);
    for (size_t i = 0; i < argc; ++i) {
        Value& v = out->emplace_back();
        scriptValueToValue(ctx, argv[i], &v);
    }
}

// The caller provides room in out for values.size() entries.
void valuesToScriptArgs(JSContextRef ctx, const ValueArray& values, JSValueRef out[]) {
    for (size_t i = 0; i < values.size(); ++i) {
        valueToScriptValue(ctx, values[i], &out[i]);
    }
}

// Gives false and an empty string when there is no context or the conversion throws, as it does
// for a symbol. With silent set the exception is dropped instead of reported.
bool scriptValueToStdString(JSContextRef ctx, JSValueRef value, std::string* out, bool silent) {
    JSValueRef exception = nullptr;
    JSStringRef str = ctx ? JSValueToStringCopy(ctx, value, &exception) : nullptr;
    if (!str) {
        out->clear();
        if (!silent && exception) {
            reportException(exception);
        }
        return false;
    }
    jsStringToStdString(ctx, str, out);
    JSStringRelease(str);
    return true;
}

void jsStringToStdString(JSContextRef, JSStringRef str, std::string* out) {
    // The length is passed along, so U+0000 inside the text survives; a lone surrogate becomes
    // U+FFFD, the default of utf16ToUtf8.
    utf16ToUtf8(JSStringGetCharactersPtr(str), JSStringGetLength(str), out);
}

// Builds a descriptor and passes it to the script's own Object.defineProperty. True means that
// this call was made; its result is not looked at.
bool defineAccessorProperty(Object* object, const char* name, JSObjectCallAsFunctionCallback getter,
                            JSObjectCallAsFunctionCallback setter) {
    JSContextRef ctx = detail::liveContext();
    Object* global = ScriptEngine::getInstance()->getGlobalObject();
    if (!ctx || !global) {
        return false;
    }
    Value objectCtor;
    if (!global->getProperty("Object", &objectCtor) || !objectCtor.isObject()) {
        printf("ERROR: couldn't find Object\n");
        fflush(stdout);
        return false;
    }
    Value defineProperty;
    if (!objectCtor.asObject()->getProperty("defineProperty", &defineProperty) || !defineProperty.isObject()) {
        printf("ERROR: couldn't find Object.defineProperty\n");
        fflush(stdout);
        return false;
    }
    RootedObjectHolder descriptor(Object::newPlainObject());
    if (!descriptor) {
        return false;
    }
    // Without prototype: a "value" or "get" a script put on Object.prototype
    // is no part of this descriptor.
    JSObjectSetPrototype(ctx, descriptor->getJSObject(), JSValueMakeNull(ctx));
    auto setAccessor = [&](const char* key, JSObjectCallAsFunctionCallback callback) {
        // A null callback leaves its key out of the descriptor, so a new property given only a
        // getter is read-only.
        if (!callback) {
            return;
        }
        JSStringRef keyString = JSStringCreateWithUTF8CString(key);
        JSObjectRef func = JSObjectMakeFunctionWithCallback(ctx, nullptr, callback);
        JSObjectSetProperty(ctx, descriptor->getJSObject(), keyString, func, kJSPropertyAttributeNone, nullptr);
        JSStringRelease(keyString);
    };
    // The descriptor names neither enumerable nor configurable, and both default to false for a
    // new property: it is skipped by for-in and cannot be redefined with other functions later.
    setAccessor("get", getter);
    setAccessor("set", setter);
    ValueArray args;
    args.reserve(3);
    args.emplace_back(object);
    args.emplace_back(name);
    args.emplace_back(descriptor);
    defineProperty.asObject()->call(args, nullptr);
    return true;
}

namespace {
std::optional<bool> s_typedArrayApiOverride;
} // namespace

// An override wins whenever one is set. Otherwise the environment is read once, at the first call
// that gets that far, and later changes to the variable have no effect. Only the exact text 1
// gives false; unset or 0 gives true.
bool systemHasTypedArrayApi() {
    if (s_typedArrayApiOverride) {
        return *s_typedArrayApiOverride;
    }
    static const bool fromEnvironment = [] {
        const char* shim = getenv("ENGINE_TYPED_ARRAY_SHIM");
        return !(shim && strcmp(shim, "1") == 0);
    }();
    return fromEnvironment;
}

// Passing std::nullopt removes the override, and the environment's answer counts again.
void overrideSystemHasTypedArrayApi(std::optional<bool> value) { s_typedArrayApiOverride = value; }

bool systemHasArrayTestApi() { return true; }

} // namespace se
