#include "engine/script-engine/ValueBridge.h"

#include "engine/script-engine/JscContext.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/PrivateData.h"
#include "engine/script-engine/RootedObjectHolder.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/Utf.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <vector>

namespace se {

namespace {

static_assert(sizeof(JSValueRef) == sizeof(uint64_t), "64-bit value encoding expected");

// JavaScriptCore's 64-bit encoding of immediates (checked at every init by
// probeValueEncoding): int32 under the number tag, doubles offset by 2^49,
// and four fixed words for null, undefined, false and true.
constexpr uint64_t kNumberTag = 0xfffe000000000000ull;
constexpr uint64_t kDoubleEncodeOffset = 1ull << 49;
constexpr uint64_t kValueNull = 0x02;
constexpr uint64_t kValueFalse = 0x06;
constexpr uint64_t kValueTrue = 0x07;
constexpr uint64_t kValueUndefined = 0x0a;

bool s_fastDecode = false;

uint64_t bitsOf(JSValueRef value) { return uint64_t(reinterpret_cast<uintptr_t>(value)); }

// Decodes a number, boolean, null or undefined without a call; false for
// everything else (cells, symbols, big integers).
bool decodeImmediate(JSValueRef value, Value* out) {
    uint64_t bits = bitsOf(value);
    if ((bits & kNumberTag) == kNumberTag) {
        out->assignInt32(int32_t(uint32_t(bits)));
        return true;
    }
    if (bits & kNumberTag) {
        uint64_t raw = bits - kDoubleEncodeOffset;
        double d;
        std::memcpy(&d, &raw, sizeof(d));
        out->assignDouble(d);
        return true;
    }
    switch (bits) {
    case kValueNull: out->assignNull(); return true;
    case kValueUndefined: out->assignUndefined(); return true;
    case kValueFalse: out->assignBool(false); return true;
    case kValueTrue: out->assignBool(true); return true;
    default: return false;
    }
}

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
    }
    if (!handle) {
        handle = Object::wrapJSObject(nullptr, obj);
    }
    out->assignObject(handle, true);
    handle->dropReference();
}

} // namespace

void setHelperContext(JSContextRef ctx) { detail::setContext(ctx); }

void detail::probeValueEncoding(JSContextRef ctx) {
    auto doubleBits = [](double d) {
        uint64_t raw;
        std::memcpy(&raw, &d, sizeof(raw));
        return raw + kDoubleEncodeOffset;
    };
    JSStringRef text = JSStringCreateWithUTF8CString("probe");
    JSValueRef str = JSValueMakeString(ctx, text);
    JSStringRelease(text);
    Value scratch;
    s_fastDecode = bitsOf(JSValueMakeNumber(ctx, 5)) == (kNumberTag | 5) &&
                   bitsOf(JSValueMakeNumber(ctx, -7)) == (kNumberTag | 0xfffffff9u) &&
                   bitsOf(JSValueMakeNumber(ctx, 0.5)) == doubleBits(0.5) &&
                   bitsOf(JSValueMakeNumber(ctx, -1e300)) == doubleBits(-1e300) &&
                   bitsOf(JSValueMakeNull(ctx)) == kValueNull &&
                   bitsOf(JSValueMakeUndefined(ctx)) == kValueUndefined &&
                   bitsOf(JSValueMakeBoolean(ctx, false)) == kValueFalse &&
                   bitsOf(JSValueMakeBoolean(ctx, true)) == kValueTrue &&
                   !decodeImmediate(str, &scratch) &&
                   !decodeImmediate(JSContextGetGlobalObject(ctx), &scratch);
}

void scriptValueToValue(JSContextRef ctx, JSValueRef value, Value* out) {
    assert(!detail::inFinalizer() && "value conversion inside a finalizer");
    if (s_fastDecode && decodeImmediate(value, out)) {
        return;
    }
    if (!ctx || !value) {
        return;
    }
    switch (JSValueGetType(ctx, value)) {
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
        scriptValueToStdString(ctx, value, &text, false);
        out->assignString(text);
        break;
    }
    case kJSTypeObject: objectToValue(ctx, value, out); break;
    default: break; // symbols and big integers have no se::Value form
    }
}

void valueToScriptValue(JSContextRef ctx, const Value& value, JSValueRef* out) {
    switch (value.getType()) {
    case Value::Type::Null: *out = JSValueMakeNull(ctx); break;
    case Value::Type::Number: *out = JSValueMakeNumber(ctx, value.asDouble()); break;
    case Value::Type::Boolean: *out = JSValueMakeBoolean(ctx, value.asBool()); break;
    case Value::Type::String: {
        JSStringRef str = createJSString(value.asString());
        *out = JSValueMakeString(ctx, str);
        JSStringRelease(str);
        break;
    }
    case Value::Type::Object: *out = value.asObject()->getJSObject(); break;
    default: *out = JSValueMakeUndefined(ctx); break;
    }
}

void scriptArgsToValues(JSContextRef ctx, uint16_t argc, const JSValueRef argv[], ValueArray* out) {
    out->reserve(out->size() + argc);
    for (uint16_t i = 0; i < argc; ++i) {
        Value& v = out->emplace_back();
        scriptValueToValue(ctx, argv[i], &v);
    }
}

void valuesToScriptArgs(JSContextRef ctx, const ValueArray& values, JSValueRef out[]) {
    for (size_t i = 0; i < values.size(); ++i) {
        valueToScriptValue(ctx, values[i], &out[i]);
    }
}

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
    utf16ToUtf8(JSStringGetCharactersPtr(str), JSStringGetLength(str), out);
}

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
    auto setAccessor = [&](const char* key, JSObjectCallAsFunctionCallback callback) {
        if (!callback) {
            return;
        }
        JSStringRef keyString = JSStringCreateWithUTF8CString(key);
        JSObjectRef func = JSObjectMakeFunctionWithCallback(ctx, nullptr, callback);
        JSObjectSetProperty(ctx, descriptor->getJSObject(), keyString, func, kJSPropertyAttributeNone, nullptr);
        JSStringRelease(keyString);
    };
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

bool systemHasTypedArrayApi() { return true; }
bool systemHasArrayTestApi() { return true; }

} // namespace se
