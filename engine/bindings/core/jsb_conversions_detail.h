#pragma once
// Shared by the conversion sources: cached property names and a builder for
// new plain objects that talks to JavaScriptCore directly, so that a
// conversion makes one call per object instead of creating and releasing a
// name string for each property. Main thread only.

#include "engine/script-engine/OwnProperties.h"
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

// A new plain object filled in property order, each property its own: the
// values are gathered here (on the stack, where the collector's scan finds
// them) and the object is made at once by the literal prepared for its
// names (OwnProperties.h), so no accessor of Object.prototype takes one.
// Keys come from name<>() (they live as long as the process); at most
// se::detail::kMostRecordNames.
class ObjectBuilder {
public:
    explicit ObjectBuilder(JSContextRef ctx) : _ctx(ctx) {}
    ObjectBuilder(const ObjectBuilder&) = delete;
    ObjectBuilder& operator=(const ObjectBuilder&) = delete;

    JSContextRef context() const { return _ctx; }
    void set(JSStringRef key, JSValueRef value);
    void number(JSStringRef key, double value) { if (_ctx) set(key, JSValueMakeNumber(_ctx, value)); }
    void boolean(JSStringRef key, bool value) { if (_ctx) set(key, JSValueMakeBoolean(_ctx, value)); }
    void string(JSStringRef key, const std::string& value) { if (_ctx) set(key, makeString(_ctx, value)); }
    void cstring(JSStringRef key, const char* value) { if (_ctx) set(key, makeCString(_ctx, value)); }
    // The object, made at the first call, or null when making it failed.
    JSObjectRef result();
    // True with the object in out; false with undefined.
    bool finish(se::Value* out) { return assignNewObject(result(), out); }

private:
    JSContextRef _ctx;
    size_t _count = 0;
    bool _failed = false;
    bool _made = false;
    JSObjectRef _obj = nullptr;
    JSStringRef _keys[se::detail::kMostRecordNames];
    JSValueRef _values[se::detail::kMostRecordNames];
};

} // namespace jsb::conversions
