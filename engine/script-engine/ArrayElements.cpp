/*
 * Evaluates a small script once to get a defining function, keeps it in s_define, and calls it for
 * each element written. While s_define is null, writes go through a plain indexed set instead, so
 * callers need not check whether the start succeeded.
 */
#include "engine/script-engine/ArrayElements.h"

#include "engine/foundation/Log.h"

namespace se::detail {

namespace {

// (array, index, value) -> whether the element was defined.
JSObjectRef s_define = nullptr;

// The descriptor has no prototype, so no "get" or "set" a script put on
// Object.prototype turns it into an accessor.
constexpr const char* kDefinerSource =
    "(function (define) {\n"
    "    'use strict';\n"
    "    return function (array, index, value) {\n"
    "        return define(array, index,\n"
    "                      { __proto__: null, value: value, writable: true, enumerable: true, configurable: true });\n"
    "    };\n"
    "})(Reflect.defineProperty)";

} // namespace

bool initArrayElements(JSContextRef ctx) {
    // Cleared first, so a failed start leaves null and not a function from an earlier context.
    forgetArrayElements();
    JSStringRef source = JSStringCreateWithUTF8CString(kDefinerSource);
    JSValueRef exception = nullptr;
    JSValueRef made = JSEvaluateScript(ctx, source, nullptr, nullptr, 1, &exception);
    JSStringRelease(source);
    JSObjectRef define = made && !exception && JSValueIsObject(ctx, made) ? JSValueToObject(ctx, made, nullptr) : nullptr;
    FAIL_IF(!define || !JSObjectIsFunction(ctx, define), false,
            "no element definer: array elements go through Array.prototype");
    // The collector does not see a static pointer; without this protection it could free the
    // function between calls.
    JSValueProtect(ctx, define);
    s_define = define;
    return true;
}

void forgetArrayElements() { s_define = nullptr; }

// exception must be non-null and *exception null on entry: both paths read it afterwards, so a
// leftover value would report failure.
bool defineArrayElement(JSContextRef ctx, JSObjectRef array, unsigned index, JSValueRef value, JSValueRef* exception) {
    if (!s_define) {
        JSObjectSetPropertyAtIndex(ctx, array, index, value, exception);
        return !*exception;
    }
    JSValueRef args[] = {array, JSValueMakeNumber(ctx, index), value};
    JSValueRef defined = JSObjectCallAsFunction(ctx, s_define, nullptr, 3, args, exception);
    return !*exception && defined && JSValueToBoolean(ctx, defined);
}

} // namespace se::detail
