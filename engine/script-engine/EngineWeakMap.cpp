/*
 * Drives a JavaScript WeakMap through JavaScriptCore's C API. init() reads the constructor and
 * three prototype methods from the global object and keeps them; set, get and has then go through
 * call(), which runs the kept method with _map as `this`. The four handles are stored together
 * once every step has succeeded, so a non-null _map means that the methods are there too.
 */
#include "engine/script-engine/EngineWeakMap.h"

#include "engine/foundation/Log.h"

#include <initializer_list>

namespace se::detail {

namespace {

// Null for a missing property, a primitive value or a getter that throws: no exception slot is
// passed, so the three look alike.
JSObjectRef objectProperty(JSContextRef ctx, JSObjectRef from, const char* name) {
    JSStringRef jsName = JSStringCreateWithUTF8CString(name);
    JSValueRef value = JSObjectGetProperty(ctx, from, jsName, nullptr);
    JSStringRelease(jsName);
    return value && JSValueIsObject(ctx, value) ? JSValueToObject(ctx, value, nullptr) : nullptr;
}

} // namespace

bool EngineWeakMap::init(JSContextRef ctx, const char* purpose) {
    // Handles from an earlier context go first, so a failure below leaves the map not ready.
    forget();
    JSObjectRef ctor = objectProperty(ctx, JSContextGetGlobalObject(ctx), "WeakMap");
    JSObjectRef proto = ctor ? objectProperty(ctx, ctor, "prototype") : nullptr;
    JSObjectRef set = proto ? objectProperty(ctx, proto, "set") : nullptr;
    JSObjectRef get = proto ? objectProperty(ctx, proto, "get") : nullptr;
    JSObjectRef has = proto ? objectProperty(ctx, proto, "has") : nullptr;
    FAIL_IF(!set || !get || !has || !JSObjectIsConstructor(ctx, ctor), false, "no WeakMap: %s", purpose);
    JSValueRef exception = nullptr;
    JSObjectRef map = JSObjectCallAsConstructor(ctx, ctor, 0, nullptr, &exception);
    FAIL_IF(exception || !map, false, "cannot make a WeakMap: %s", purpose);
    _map = map;
    _set = set;
    _get = get;
    _has = has;
    // The collector does not look into these C++ fields; without protection it could free the
    // objects while they are still used here.
    for (JSObjectRef kept : {_map, _set, _get, _has}) {
        JSValueProtect(ctx, kept);
    }
    return true;
}

void EngineWeakMap::forget() {
    _map = _set = _get = _has = nullptr;
}

JSValueRef EngineWeakMap::call(JSContextRef ctx, JSObjectRef method, size_t argc, const JSValueRef* args) {
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectCallAsFunction(ctx, method, _map, argc, args, &exception);
    return exception ? nullptr : value;
}

bool EngineWeakMap::set(JSContextRef ctx, JSObjectRef key, JSValueRef value) {
    if (!_map || !ctx || !key) {
        return false;
    }
    JSValueRef args[] = {key, value};
    // WeakMap's set returns the map itself, so null here can only mean that it threw.
    return call(ctx, _set, 2, args) != nullptr;
}

JSValueRef EngineWeakMap::get(JSContextRef ctx, JSObjectRef key) {
    if (!_map || !ctx || !key) {
        return nullptr;
    }
    JSValueRef arg = key;
    JSValueRef value = call(ctx, _get, 1, &arg);
    // A stored undefined therefore reads as no entry.
    return !value || JSValueIsUndefined(ctx, value) ? nullptr : value;
}

bool EngineWeakMap::has(JSContextRef ctx, JSObjectRef key) {
    if (!_map || !ctx || !key) {
        return false;
    }
    JSValueRef arg = key;
    JSValueRef value = call(ctx, _has, 1, &arg);
    return value && JSValueToBoolean(ctx, value);
}

} // namespace se::detail
