#pragma once
// Conversions between JavaScriptCore values and se::Value, and the accessor
// helper built on the script's Object.defineProperty. Main thread only; never
// inside a finalizer.

#include "engine/script-engine/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace se {

class Object;

// The context shared with se::Object and se::Class (one context per engine).
void setHelperContext(JSContextRef ctx);

// Leaves out untouched when the value cannot be converted (an exception is
// reported). An object arrives as its existing handle, or a new one, with
// auto-root on.
void scriptValueToValue(JSContextRef ctx, JSValueRef value, Value* out);
void valueToScriptValue(JSContextRef ctx, const Value& value, JSValueRef* out);
void scriptArgsToValues(JSContextRef ctx, size_t argc, const JSValueRef argv[], ValueArray* out);
// out must have room for values.size() entries. Values made here are only
// kept alive by a scan of the native stack, so out must live on the stack
// (or be protected) until it has been used.
void valuesToScriptArgs(JSContextRef ctx, const ValueArray& values, JSValueRef out[]);
// False with out empty when the conversion throws (reported unless silent).
bool scriptValueToStdString(JSContextRef ctx, JSValueRef value, std::string* out, bool silent = false);
// UTF-16 to UTF-8 with the full length: U+0000 is kept and lone surrogates
// become U+FFFD.
void jsStringToStdString(JSContextRef ctx, JSStringRef str, std::string* out);

// An accessor property that is neither enumerable nor configurable.
bool defineAccessorProperty(Object* object, const char* name, JSObjectCallAsFunctionCallback getter,
                            JSObjectCallAsFunctionCallback setter);

// This JavaScriptCore always has the typed-array and array-test functions.
// ENGINE_TYPED_ARRAY_SHIM=1 in the environment (read once) makes the first
// answer false, so that typed arrays go through TypedArrayShim.
bool systemHasTypedArrayApi();
bool systemHasArrayTestApi();
// Tests only: forces the answer, or with nullopt gives it back to the
// environment. Set it before ScriptEngine::init, which installs the shim.
void overrideSystemHasTypedArrayApi(std::optional<bool> value);

namespace detail {
static_assert(sizeof(JSValueRef) == sizeof(uint64_t), "64-bit value encoding expected");

// JavaScriptCore's 64-bit encoding of immediates (checked at every init by
// probeValueEncoding): int32 under the number tag, doubles offset by 2^49,
// and four fixed words for null, undefined, false and true.
constexpr uint64_t kNumberTag = 0xfffe000000000000ull;
constexpr uint64_t kDoubleEncodeOffset = 1ull << 49;
// Set in null, undefined, false and true: no cell pointer has it.
constexpr uint64_t kOtherTag = 0x02;
constexpr uint64_t kValueNull = 0x02;
constexpr uint64_t kValueFalse = 0x06;
constexpr uint64_t kValueTrue = 0x07;
constexpr uint64_t kValueUndefined = 0x0a;

// The probe's verdict (fastValueEncoding below).
extern bool s_fastDecode;

// Decodes a number, boolean, null or undefined by its bits; false for
// everything else (cells, symbols, big integers). Only valid when the probe
// passed. Inline: the binding frames run it for every argument.
inline bool decodeImmediateBits(JSValueRef value, Value* out) {
    auto bits = uint64_t(reinterpret_cast<uintptr_t>(value));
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

// Checks once per context that JavaScriptCore encodes numbers, booleans, null
// and undefined as this build expects; only then are argument values decoded
// without a call into JavaScriptCore. ENGINE_VALUE_CAPI=1 in the environment
// (read at every engine start) fails the probe on purpose.
void probeValueEncoding(JSContextRef ctx);
// The probe's verdict: numbers and immediates are read and made without a call.
bool fastValueEncoding();
// Checked by bits only when the encoding is known; false otherwise.
bool isImmediateUndefined(JSValueRef value);
// A number, boolean, null or undefined, checked by bits only when the
// encoding is known (so surely no object); false otherwise.
bool isImmediate(JSValueRef value);
// undefined made without a call when the encoding is known.
JSValueRef makeUndefined(JSContextRef ctx);
// The argument conversion of the binding frames: like scriptValueToValue,
// but an object arrives with its root deferred (Value::assignArgumentObject)
// and, unless its private slot ties it to a handle, as a new classless
// handle (a holder's native pointer is read when asked, not here).
void argumentToValue(JSContextRef ctx, JSValueRef value, Value* out);
// The same with immediates decoded inline when the encoding is known.
inline void argumentToValueInline(JSContextRef ctx, JSValueRef value, Value* out) {
    if (!(s_fastDecode && decodeImmediateBits(value, out))) {
        argumentToValue(ctx, value, out);
    }
}
} // namespace detail

} // namespace se
