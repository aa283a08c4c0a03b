#pragma once
// Conversions between JavaScriptCore values and se::Value, and the accessor
// helper built on the script's Object.defineProperty. Main thread only; never
// inside a finalizer.

#include "engine/script-engine/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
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
} // namespace detail

} // namespace se
