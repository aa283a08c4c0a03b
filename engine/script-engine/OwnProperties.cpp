#include "engine/script-engine/OwnProperties.h"

#include "engine/foundation/Log.h"

namespace se::detail {

namespace {

// (object, key, value, hidden) -> whether the property was defined.
JSObjectRef s_define = nullptr;
// The context's own Object.prototype, which no script can replace.
JSObjectRef s_objectPrototype = nullptr;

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

bool callDefiner(JSContextRef ctx, JSObjectRef object, JSValueRef key, JSValueRef value, bool hidden,
                 JSValueRef* exception) {
    JSValueRef args[] = {object, key, value, JSValueMakeBoolean(ctx, hidden)};
    JSValueRef defined = JSObjectCallAsFunction(ctx, s_define, nullptr, 4, args, exception);
    return !*exception && defined && JSValueToBoolean(ctx, defined);
}

} // namespace

bool initOwnProperties(JSContextRef ctx) {
    forgetOwnProperties();
    JSStringRef source = JSStringCreateWithUTF8CString(kDefinerSource);
    JSValueRef exception = nullptr;
    JSValueRef made = JSEvaluateScript(ctx, source, nullptr, nullptr, 1, &exception);
    JSStringRelease(source);
    JSObjectRef define = made && !exception && JSValueIsObject(ctx, made) ? JSValueToObject(ctx, made, nullptr) : nullptr;
    FAIL_IF(!define || !JSObjectIsFunction(ctx, define), false,
            "no property definer: engine values go through the prototypes");
    JSValueRef prototype = JSObjectGetPrototype(ctx, JSObjectMake(ctx, nullptr, nullptr));
    FAIL_IF(!JSValueIsObject(ctx, prototype), false, "no Object.prototype: engine values go through the prototypes");
    JSValueProtect(ctx, define);
    JSValueProtect(ctx, prototype);
    s_define = define;
    s_objectPrototype = JSValueToObject(ctx, prototype, nullptr);
    return true;
}

void forgetOwnProperties() {
    s_define = nullptr;
    s_objectPrototype = nullptr;
}

bool defineOwnProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value,
                       JSValueRef* exception, bool hidden) {
    if (!s_define) {
        JSObjectSetProperty(ctx, object, name, value, hidden ? kJSPropertyAttributeDontEnum : kJSPropertyAttributeNone,
                            exception);
        return !*exception;
    }
    // Nothing of that name on the object or Object.prototype (an ordinary
    // object without accessors of its own making): the [[Set]] makes the
    // same own property.
    if (!hidden && JSObjectGetPrototype(ctx, object) == s_objectPrototype && !JSObjectHasProperty(ctx, object, name)) {
        JSObjectSetProperty(ctx, object, name, value, kJSPropertyAttributeNone, exception);
        return !*exception;
    }
    return callDefiner(ctx, object, JSValueMakeString(ctx, name), value, hidden, exception);
}

bool defineArrayElement(JSContextRef ctx, JSObjectRef array, unsigned index, JSValueRef value, JSValueRef* exception) {
    if (!s_define) {
        JSObjectSetPropertyAtIndex(ctx, array, index, value, exception);
        return !*exception;
    }
    return callDefiner(ctx, array, JSValueMakeNumber(ctx, index), value, false, exception);
}

} // namespace se::detail
