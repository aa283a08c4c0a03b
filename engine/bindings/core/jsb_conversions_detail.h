#pragma once
// Shared by the conversion sources: cached property names and a builder for
// new plain objects that talks to JavaScriptCore directly, so that a
// conversion makes one call per property instead of creating and releasing a
// name string each time. Main thread only.

#include "engine/script-engine/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace se {
class Object;
}

namespace jsb::conversions {

template <size_t N>
struct Literal {
    char text[N];
    constexpr Literal(const char (&s)[N]) { std::copy_n(s, N, text); }
};

// A property name kept for the life of the process (strings need no context).
template <Literal L>
JSStringRef name() {
    static const JSStringRef str = JSStringCreateWithUTF8CString(L.text);
    return str;
}

// The context for calls on obj's script object; null when the object belongs
// to a released or older engine.
JSContextRef contextFor(const se::Object* obj);
// The running engine's context, or null.
JSContextRef liveContext();
void reportException(JSValueRef exception);

// A string value with the text's length; null text gives null.
JSValueRef makeString(JSContextRef ctx, const char* bytes, size_t length);
inline JSValueRef makeString(JSContextRef ctx, const std::string& text) {
    return makeString(ctx, text.data(), text.size());
}
JSValueRef makeCString(JSContextRef ctx, const char* text);

// Reads a property that must be a number; false when absent, of another type
// or throwing (reported). One call when the number decodes without one.
bool readNumber(JSContextRef ctx, JSObjectRef obj, JSStringRef key, double* out);

// Hand a script value made here to an se::Value without auto-root; false
// (undefined) for a null value or when no handle could be made.
bool assignNewObject(JSObjectRef obj, se::Value* out);
bool assignScriptValue(JSContextRef ctx, JSValueRef value, se::Value* out);

// A new plain object filled in property order, each property its own
// (OwnProperties.h): no accessor of Object.prototype takes one. The object lives on this
// builder, on the stack, where the collector's conservative scan finds it
// until the result has been stored somewhere.
class ObjectBuilder {
public:
    explicit ObjectBuilder(JSContextRef ctx);
    ObjectBuilder(const ObjectBuilder&) = delete;
    ObjectBuilder& operator=(const ObjectBuilder&) = delete;

    JSContextRef context() const { return _ctx; }
    void set(JSStringRef key, JSValueRef value);
    void number(JSStringRef key, double value) { if (_obj) set(key, JSValueMakeNumber(_ctx, value)); }
    void boolean(JSStringRef key, bool value) { if (_obj) set(key, JSValueMakeBoolean(_ctx, value)); }
    void string(JSStringRef key, const std::string& value) { if (_obj) set(key, makeString(_ctx, value)); }
    void cstring(JSStringRef key, const char* value) { if (_obj) set(key, makeCString(_ctx, value)); }
    // The object, or null when making or filling it failed.
    JSObjectRef result() const { return _failed ? nullptr : _obj; }
    // True with the object in out; false with undefined.
    bool finish(se::Value* out) const;

private:
    JSContextRef _ctx;
    JSObjectRef _obj;
    bool _failed = false;
};

} // namespace jsb::conversions
