/*
 * Lets scripts create a native canvas context and its gradients and draw with them. A drawing call
 * checks its argument count, converts the arguments to floats or strings, and only then calls the
 * native object kept as the script object's private data, so a bad argument leaves the canvas
 * untouched. The constructors also enter the native pointer in se::NonRefNativePtrMap, and the
 * finalizers delete only what they still find there. The register functions build the script
 * classes and publish them in the globals; the context must be registered before
 * jsb_register_canvas_accessors, which extends its prototype.
 */
#include "engine/bindings/canvas/jsb_canvas.h"

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NonRefNativePtrMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <typeinfo>

// These four stay null until the register functions below succeed. Code that uses a prototype or
// class from here has to run after the matching registration.
se::Class* jsb_engine_CanvasGradient_class = nullptr;
se::Object* jsb_engine_CanvasGradient_proto = nullptr;
se::Class* jsb_engine_CanvasRenderingContext2D_class = nullptr;
se::Object* jsb_engine_CanvasRenderingContext2D_proto = nullptr;

using engine::CanvasGradient;
using engine::CanvasRenderingContext2D;

namespace {

// nativeThisObject() gives an untyped pointer, so this cast is right only because the constructor
// stored the address as a CanvasRenderingContext2D pointer. Keep the two types in step.
CanvasRenderingContext2D* canvasOf(se::State& s) { return static_cast<CanvasRenderingContext2D*>(s.nativeThisObject()); }

// Converts every argument as a float; false at the first that is not a number (or NaN).
bool floatsOf(const se::ValueArray& args, float* out, size_t count) {
    // The caller must make sure that args holds at least count values; the loop indexes without
    // looking at the size.
    bool ok = true;
    // The &= does not short-circuit, so the loop goes on after a failure. For (1, "x", 3) all
    // three conversions run and the result is false, and the caller must then ignore out as a
    // whole.
    for (size_t i = 0; i < count; ++i) ok &= jsb_value_to_float(args[i], &out[i]);
    return ok;
}

} // namespace

// ---- CanvasGradient ------------------------------------------------------------

static bool js_engine_CanvasGradient_constructor(se::State& s) {
    // The nothrow form turns a failed allocation into a null pointer, which the check below
    // reports as a failed call instead of an exception crossing into the script engine.
    auto* gradient = new (std::nothrow) CanvasGradient();
    SE_CHECK_ARG(gradient);
    s.thisObject()->setPrivateData(gradient);
    // This entry marks the gradient as one the finalizer has to delete. Without it the finalizer
    // would find nothing and the native object would leak.
    se::NonRefNativePtrMap::emplace(gradient);
    return true;
}
SE_BIND_CTOR(js_engine_CanvasGradient_constructor, jsb_engine_CanvasGradient_class)

static bool js_engine_CanvasGradient_finalize(se::State& s) {
    // A pointer no longer in the map is left alone, so a native object whose entry was removed
    // elsewhere is not deleted here a second time.
    auto it = se::NonRefNativePtrMap::find(s.nativeThisObject());
    if (it != se::NonRefNativePtrMap::end()) {
        // The entry goes before the object does, so the map does not hold a pointer to freed
        // memory.
        se::NonRefNativePtrMap::erase(it);
        delete static_cast<CanvasGradient*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_engine_CanvasGradient_finalize)

static bool js_engine_CanvasGradient_addColorStop(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    float offset = 0;
    std::string color;
    // Both conversions run before the one check, and the gradient gets a stop only when both
    // succeeded. The offset is passed on as converted, with no range applied here.
    bool ok = jsb_value_to_float(s.args()[0], &offset);
    ok &= jsb_value_to_std_string(s.args()[1], &color);
    SE_CHECK_ARG(ok);
    static_cast<CanvasGradient*>(s.nativeThisObject())->addColorStop(offset, color);
    return true;
}
SE_BIND_METHOD(js_engine_CanvasGradient_addColorStop, jsb_engine_CanvasGradient_class)

bool js_register_engine_CanvasGradient(se::Object* ns) {
    se::Class* cls = se::Class::create("CanvasGradient", ns, nullptr, SE_FRAME(js_engine_CanvasGradient_constructor));
    if (!cls) return false;
    cls->addInstanceFunction("addColorStop", SE_FRAME(js_engine_CanvasGradient_addColorStop));
    cls->defineFinalizeFunction(SE_FRAME(js_engine_CanvasGradient_finalize));
    cls->install();
    // The key is the C++ type name, so a lookup has to use typeid of the same type.
    NativeClassRegistry::emplace(typeid(CanvasGradient).name(), cls);
    jsb_engine_CanvasGradient_proto = cls->getProto();
    jsb_engine_CanvasGradient_class = cls;
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// ---- CanvasRenderingContext2D ----------------------------------------------------

static bool js_engine_CanvasRenderingContext2D_constructor(se::State& s) {
    const se::ValueArray& args = s.args();
    // Two arguments are the minimum, not the exact count: width and height are read and further
    // ones are ignored. The test must come before floatsOf, which would otherwise index past the
    // end of a shorter list.
    if (args.size() < 2) {
        se::frame::printArgumentCount(__FILE__, __LINE__, args.size(), 2);
        return false;
    }
    float size[2] = {0, 0};
    SE_CHECK_ARG(floatsOf(args, size, 2));
    // A ScriptCanvas is made, not the plain native context, because the buffer callback and the
    // memory count live in the derived part. The finalizer and the size setters cast back to it
    // unchecked.
    auto* canvas = new (std::nothrow) jsb::ScriptCanvas(size[0], size[1]);
    SE_CHECK_ARG(canvas);
    // Stored as the base type, since canvasOf reads it back as that type; the map entry uses the
    // same address so that the finalizer's lookup matches.
    s.thisObject()->setPrivateData(static_cast<CanvasRenderingContext2D*>(canvas));
    se::NonRefNativePtrMap::emplace(static_cast<CanvasRenderingContext2D*>(canvas));
    // The new canvas has noted nothing yet, so its whole size is added here, before the engine is
    // asked to report. With a pixel buffer of 20000 bytes that is 16384 + 20000 = 36384.
    canvas->noteStorage();
    se::ScriptEngine::getInstance()->reportNativeMemory();
    return true;
}
SE_BIND_CTOR(js_engine_CanvasRenderingContext2D_constructor, jsb_engine_CanvasRenderingContext2D_class)

static bool js_engine_CanvasRenderingContext2D_finalize(se::State& s) {
    auto it = se::NonRefNativePtrMap::find(s.nativeThisObject());
    if (it != se::NonRefNativePtrMap::end()) {
        se::NonRefNativePtrMap::erase(it);
        // The delete has to go through ScriptCanvas so that its destructor runs and gives back the
        // noted memory. This relies on the mapped contexts of this class being made by the
        // constructor above.
        auto* canvas = static_cast<jsb::ScriptCanvas*>(canvasOf(s));
        // The life object is a member of the canvas, so it must be told that the owner is gone
        // while the canvas still exists.
        canvas->life.ownerFinalized();
        delete canvas;
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_engine_CanvasRenderingContext2D_finalize)

// Functions of no arguments.
#define CANVAS_VOID_0(name)                                                             \
    static bool js_engine_CanvasRenderingContext2D_##name(se::State& s) {              \
        SE_CHECK_ARGC(s, 0);                                                            \
        canvasOf(s)->name();                                                            \
        return true;                                                                    \
    }                                                                                   \
    SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_##name, jsb_engine_CanvasRenderingContext2D_class)

// Functions of N floats.
#define CANVAS_FLOATS(name, n, ...)                                                     \
    static bool js_engine_CanvasRenderingContext2D_##name(se::State& s) {              \
        SE_CHECK_ARGC(s, n);                                                            \
        float a[n] = {};                                                                \
        SE_CHECK_ARG(floatsOf(s.args(), a, n));                                         \
        canvasOf(s)->name(__VA_ARGS__);                                                 \
        return true;                                                                    \
    }                                                                                   \
    SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_##name, jsb_engine_CanvasRenderingContext2D_class)

CANVAS_VOID_0(restore)
CANVAS_FLOATS(moveTo, 2, a[0], a[1])
CANVAS_FLOATS(lineTo, 2, a[0], a[1])
CANVAS_FLOATS(setTransform, 6, a[0], a[1], a[2], a[3], a[4], a[5])
CANVAS_VOID_0(stroke)
CANVAS_VOID_0(fill)
CANVAS_FLOATS(scale, 2, a[0], a[1])
CANVAS_FLOATS(clearRect, 4, a[0], a[1], a[2], a[3])
CANVAS_FLOATS(transform, 6, a[0], a[1], a[2], a[3], a[4], a[5])
CANVAS_VOID_0(save)
CANVAS_FLOATS(fillRect, 4, a[0], a[1], a[2], a[3])
CANVAS_FLOATS(rotate, 1, a[0])
CANVAS_VOID_0(beginPath)
CANVAS_FLOATS(rect, 4, a[0], a[1], a[2], a[3])
CANVAS_FLOATS(translate, 2, a[0], a[1])
CANVAS_VOID_0(closePath)

static bool js_engine_CanvasRenderingContext2D_measureText(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string text;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &text));
    // The measured size is written straight into the call's return value; if it cannot be
    // converted, the call fails.
    SE_CHECK_ARG(jsb_Size_to_value(canvasOf(s)->measureText(text), &s.rval()));
    return true;
}
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_measureText, jsb_engine_CanvasRenderingContext2D_class)

static bool js_engine_CanvasRenderingContext2D__fillImageData(se::State& s) {
    SE_CHECK_ARGC(s, 5);
    // The context ignores the pixels: the array must be a typed array, as
    // ever, but copying it would only cost.
    const se::Value& pixels = s.args()[0];
    // These two only receive what getTypedArrayBytes writes; its success is what matters, and
    // neither is read afterwards.
    uint8_t* bytes = nullptr;
    size_t length = 0;
    float a[4] = {};
    // The isObject() test must stay first, because the && keeps asObject() from being called on a
    // value that is not an object.
    bool ok = pixels.isObject() && pixels.asObject()->getTypedArrayBytes(&bytes, &length);
    // The index is shifted by one past the pixel array: (pixels, 10, 20, 30, 40) fills a with 10,
    // 20, 30, 40.
    for (size_t i = 0; i < 4; ++i) ok &= jsb_value_to_float(s.args()[i + 1], &a[i]);
    SE_CHECK_ARG(ok);
    canvasOf(s)->_fillImageData(engine::Data(), a[0], a[1], a[2], a[3]);
    return true;
}
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D__fillImageData, jsb_engine_CanvasRenderingContext2D_class)

// (text, x, y[, maxWidth]); maxWidth is -1 when not given.
static bool textArguments(se::State& s, std::string* text, float* xyw) {
    // Callers must have checked for three or four arguments, as the first three are read without a
    // test. ("Hi", 5, 20) gives xyw = {5, 20, -1}, and a fourth argument of 80 replaces the -1.
    const se::ValueArray& args = s.args();
    bool ok = jsb_value_to_std_string(args[0], text);
    ok &= jsb_value_to_float(args[1], &xyw[0]);
    ok &= jsb_value_to_float(args[2], &xyw[1]);
    xyw[2] = -1.0f;
    if (args.size() == 4) ok &= jsb_value_to_float(args[3], &xyw[2]);
    return ok;
}

// The count is tested by hand because both three and four arguments are valid. The message names 4
// as the expected count in either case, so a call with two arguments is also reported against 4.
static bool js_engine_CanvasRenderingContext2D_fillText(se::State& s) {
    const size_t argc = s.args().size();
    if (argc != 3 && argc != 4) {
        se::frame::printArgumentCount(__FILE__, __LINE__, argc, 4);
        return false;
    }
    std::string text;
    float xyw[3];
    SE_CHECK_ARG(textArguments(s, &text, xyw));
    canvasOf(s)->fillText(text, xyw[0], xyw[1], xyw[2]);
    return true;
}
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_fillText, jsb_engine_CanvasRenderingContext2D_class)

static bool js_engine_CanvasRenderingContext2D_strokeText(se::State& s) {
    const size_t argc = s.args().size();
    if (argc != 3 && argc != 4) {
        se::frame::printArgumentCount(__FILE__, __LINE__, argc, 4);
        return false;
    }
    std::string text;
    float xyw[3];
    SE_CHECK_ARG(textArguments(s, &text, xyw));
    canvasOf(s)->strokeText(text, xyw[0], xyw[1], xyw[2]);
    return true;
}
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_strokeText, jsb_engine_CanvasRenderingContext2D_class)

static bool js_engine_CanvasRenderingContext2D_createLinearGradient(se::State& s) {
    SE_CHECK_ARGC(s, 4);
    float a[4] = {};
    SE_CHECK_ARG(floatsOf(s.args(), a, 4));
    // The native context makes this gradient from the four floats, so the script receives it as a
    // converted pointer and not by calling the CanvasGradient constructor.
    CanvasGradient* gradient = canvasOf(s)->createLinearGradient(a[0], a[1], a[2], a[3]);
    SE_CHECK_ARG(jsb_native_ptr_to_value(gradient, &s.rval()));
    return true;
}
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_createLinearGradient, jsb_engine_CanvasRenderingContext2D_class)

bool js_register_engine_CanvasRenderingContext2D(se::Object* ns) {
    se::Class* cls = se::Class::create("CanvasRenderingContext2D", ns, nullptr,
                                       SE_FRAME(js_engine_CanvasRenderingContext2D_constructor));
    if (!cls) return false;
// One name serves as the script name and as the tail of the binding's name, so a new function
// needs both a binding above and a line here. _fillImageData yields the string "_fillImageData"
// and a function name with two underscores before fillImageData.
#define ADD(name) cls->addInstanceFunction(#name, SE_FRAME(js_engine_CanvasRenderingContext2D_##name))
    ADD(restore);
    ADD(moveTo);
    ADD(lineTo);
    ADD(setTransform);
    ADD(stroke);
    ADD(measureText);
    ADD(fill);
    ADD(_fillImageData);
    ADD(scale);
    ADD(clearRect);
    ADD(transform);
    ADD(fillText);
    ADD(strokeText);
    ADD(save);
    ADD(fillRect);
    ADD(rotate);
    ADD(beginPath);
    ADD(rect);
    ADD(translate);
    ADD(createLinearGradient);
    ADD(closePath);
#undef ADD
    cls->defineFinalizeFunction(SE_FRAME(js_engine_CanvasRenderingContext2D_finalize));
    cls->install();
    // Registered under the base type, although the constructor makes the derived ScriptCanvas; a
    // lookup by the derived type's name would not match this key.
    NativeClassRegistry::emplace(typeid(CanvasRenderingContext2D).name(), cls);
    // The prototype is published only after install(). If create() fails, the early return leaves
    // both globals as they were.
    jsb_engine_CanvasRenderingContext2D_proto = cls->getProto();
    jsb_engine_CanvasRenderingContext2D_class = cls;
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}
