#pragma once
// A WeakMap the engine keeps for itself: made at engine start with the
// WeakMap methods of that moment (before any script runs, so a script that
// replaces them later changes nothing here), protected, and reached by no
// script. Its entries go when the collector finds their key dead, in that
// collection, before the key's finalizer runs; an entry keeps neither its
// key alive nor, past the key, its value.
// Main thread only; not inside finalizers.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace se::detail {

class EngineWeakMap {
public:
    // At every engine start; false (one line) without WeakMap.
    bool init(JSContextRef ctx, const char* purpose);
    // Once the context is released (the release frees the map).
    void forget();
    bool ready() const { return _map != nullptr; }

    bool set(JSContextRef ctx, JSObjectRef key, JSValueRef value);
    // The value, or null when there is none (or on failure).
    JSValueRef get(JSContextRef ctx, JSObjectRef key);
    // key may be an object the collector found dead and has not finalized
    // yet: the map no longer has it.
    bool has(JSContextRef ctx, JSObjectRef key);

private:
    // The method's result, or null when it threw.
    JSValueRef call(JSContextRef ctx, JSObjectRef method, size_t argc, const JSValueRef* args);

    JSObjectRef _map = nullptr;
    JSObjectRef _set = nullptr;
    JSObjectRef _get = nullptr;
    JSObjectRef _has = nullptr;
};

} // namespace se::detail
