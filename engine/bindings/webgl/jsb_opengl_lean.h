#pragma once
// The lean path of the hottest `__gl` functions. JavaScriptCore's callback
// machinery already costs about as much as a whole GL call, and the wrappers'
// frame (the argument vector of se::Values, the claims, the se::State, the
// result) added a third again. A wrapper declared with JSB_GL_FUNC_LEAN first
// offers the call to its lean function, which reads the raw arguments in
// place and makes the call itself when the call is plain: `this` is `__gl`,
// the argument count is exact, numbers are numbers of the kind asked for,
// WebGL objects are remembered live objects of the right kind (or null). It
// then has exactly the body's effects (the same GL and state-cache calls); a
// plain call never fails a check, so it prints nothing and sets no error.
// For anything else the lean function returns false having done nothing, and
// the call takes the frame and the body, with their answers, lines and
// emulated errors.
// Main thread only, with the GL context current.

#include "engine/bindings/core/jsb_global.h"
#include "engine/bindings/webgl/jsb_opengl_manual.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ValueBridge.h"

#include <JavaScriptCore/JavaScript.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace jsb::gl::lean {

using LeanCall = bool (*)(size_t argc, const JSValueRef argv[]);

inline uint64_t bitsOf(JSValueRef value) { return uint64_t(reinterpret_cast<uintptr_t>(value)); }

// Whether the lean path may read this call: values are decoded by their bits
// only when the engine's encoding is known, and only `__gl` needs no
// prototype test.
inline bool onGL(JSObjectRef thisObject) {
    if (!se::detail::s_fastDecode || !thisObject) return false;
    se::Object* gl = jsb_get_gl_object();
    return gl && gl->getJSObject() == thisObject;
}

inline JSValueRef undefinedValue() {
    return reinterpret_cast<JSValueRef>(uintptr_t(se::detail::kValueUndefined));
}

inline bool isNullish(JSValueRef value) {
    const uint64_t bits = bitsOf(value);
    return bits == se::detail::kValueNull || bits == se::detail::kValueUndefined;
}

// An int32 number (a double, a boolean or anything else takes the frame).
inline bool int32Arg(JSValueRef value, int32_t* out) {
    const uint64_t bits = bitsOf(value);
    if ((bits & se::detail::kNumberTag) != se::detail::kNumberTag) return false;
    *out = int32_t(uint32_t(bits));
    return true;
}

// A non-negative int32 number (the frame saturates negative ones to 0).
inline bool uint32Arg(JSValueRef value, uint32_t* out) {
    int32_t v = 0;
    if (!int32Arg(value, &v) || v < 0) return false;
    *out = uint32_t(v);
    return true;
}

// Any number that is not NaN as a float, as jsb_value_to_float reads it.
inline bool floatArg(JSValueRef value, float* out) {
    const uint64_t bits = bitsOf(value);
    if ((bits & se::detail::kNumberTag) == se::detail::kNumberTag) {
        *out = float(int32_t(uint32_t(bits)));
        return true;
    }
    if (!(bits & se::detail::kNumberTag)) return false;
    const uint64_t raw = bits - se::detail::kDoubleEncodeOffset;
    double d;
    std::memcpy(&d, &raw, sizeof(d));
    const float f = float(d);
    if (std::isnan(f)) return false;
    *out = f;
    return true;
}

} // namespace jsb::gl::lean

// As JSB_GL_FUNC_OBJECTS, with leanCall (a jsb::gl::lean::LeanCall,
// defined before) tried first.
#define JSB_GL_FUNC_LEAN(name, objectArgs, leanCall)                                                         \
    static bool name##_body(se::State& s);                                                                   \
    JSValueRef name(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,                      \
                    const JSValueRef argv[], JSValueRef*) {                                                  \
        if (::jsb::gl::lean::onGL(thisObject) && leanCall(argc, argv)) return ::jsb::gl::lean::undefinedValue(); \
        static constexpr se::BindingSite site{#name, __FILE__, __LINE__};                                   \
        return ::jsb::gl::callWrapper(ctx, thisObject, argc, argv, (objectArgs), 0u, name##_body, site);    \
    }                                                                                                        \
    static bool name##_body([[maybe_unused]] se::State& s)
