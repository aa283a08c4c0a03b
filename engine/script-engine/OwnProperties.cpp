#include "engine/script-engine/OwnProperties.h"

#include "engine/foundation/Log.h"

namespace se::detail {

namespace {

// (object, key, value, hidden) -> whether the property was defined.
JSObjectRef s_define = nullptr;
// (object, key, value, key, value, ...) -> whether every one was defined.
JSObjectRef s_defineMany = nullptr;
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

constexpr const char* kManyDefinerSource =
    "(function (define) {\n"
    "    'use strict';\n"
    "    return function (object) {\n"
    "        for (var i = 1; i + 1 < arguments.length; i += 2) {\n"
    "            if (!define(object, arguments[i], { __proto__: null, value: arguments[i + 1], writable: true,\n"
    "                                                enumerable: true, configurable: true }))\n"
    "                return false;\n"
    "        }\n"
    "        return true;\n"
    "    };\n"
    "})(Reflect.defineProperty)";

// The function the source evaluates to, protected; null (one line) when it
// cannot be made.
JSObjectRef makeDefiner(JSContextRef ctx, const char* text) {
    JSStringRef source = JSStringCreateWithUTF8CString(text);
    JSValueRef exception = nullptr;
    JSValueRef made = JSEvaluateScript(ctx, source, nullptr, nullptr, 1, &exception);
    JSStringRelease(source);
    JSObjectRef define = made && !exception && JSValueIsObject(ctx, made) ? JSValueToObject(ctx, made, nullptr) : nullptr;
    FAIL_IF(!define || !JSObjectIsFunction(ctx, define), nullptr,
            "no property definer: engine values go through the prototypes");
    JSValueProtect(ctx, define);
    return define;
}

bool callDefiner(JSContextRef ctx, JSObjectRef object, JSValueRef key, JSValueRef value, bool hidden,
                 JSValueRef* exception) {
    JSValueRef args[] = {object, key, value, JSValueMakeBoolean(ctx, hidden)};
    JSValueRef defined = JSObjectCallAsFunction(ctx, s_define, nullptr, 4, args, exception);
    return !*exception && defined && JSValueToBoolean(ctx, defined);
}

} // namespace

bool initOwnProperties(JSContextRef ctx) {
    forgetOwnProperties();
    JSValueRef prototype = JSObjectGetPrototype(ctx, JSObjectMake(ctx, nullptr, nullptr));
    FAIL_IF(!JSValueIsObject(ctx, prototype), false, "no Object.prototype: engine values go through the prototypes");
    JSObjectRef define = makeDefiner(ctx, kDefinerSource);
    JSObjectRef defineMany = makeDefiner(ctx, kManyDefinerSource);
    if (!define || !defineMany) {
        if (define) JSValueUnprotect(ctx, define);
        if (defineMany) JSValueUnprotect(ctx, defineMany);
        return false;
    }
    JSValueProtect(ctx, prototype);
    s_define = define;
    s_defineMany = defineMany;
    s_objectPrototype = JSValueToObject(ctx, prototype, nullptr);
    return true;
}

void forgetOwnProperties() {
    s_define = nullptr;
    s_defineMany = nullptr;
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

bool defineOwnProperties(JSContextRef ctx, JSObjectRef object, size_t count, const JSStringRef names[],
                         const JSValueRef values[], JSValueRef* exception) {
    FAIL_IF(count > kMostOwnPropertiesAtOnce, false, "%zu properties at once, more than %zu", count,
            kMostOwnPropertiesAtOnce);
    if (!s_defineMany) {
        for (size_t i = 0; i < count; ++i) {
            if (!defineOwnProperty(ctx, object, names[i], values[i], exception)) return false;
        }
        return true;
    }
    JSValueRef args[1 + 2 * kMostOwnPropertiesAtOnce];
    args[0] = object;
    for (size_t i = 0; i < count; ++i) {
        args[1 + 2 * i] = JSValueMakeString(ctx, names[i]);
        args[2 + 2 * i] = values[i];
    }
    JSValueRef defined = JSObjectCallAsFunction(ctx, s_defineMany, nullptr, 1 + 2 * count, args, exception);
    return !*exception && defined && JSValueToBoolean(ctx, defined);
}

bool defineArrayElement(JSContextRef ctx, JSObjectRef array, unsigned index, JSValueRef value, JSValueRef* exception) {
    if (!s_define) {
        JSObjectSetPropertyAtIndex(ctx, array, index, value, exception);
        return !*exception;
    }
    return callDefiner(ctx, array, JSValueMakeNumber(ctx, index), value, false, exception);
}

} // namespace se::detail
