/*
 * Adds the canvas context's properties and its buffer callback to the script prototype, and keeps
 * count of the native memory a canvas holds. Getters read the context's fields directly, while
 * setters convert the value and go through the native setter; the two size setters then update the
 * memory count. The buffer callback is held in the ScriptCanvas, and a native lambda hands it the
 * pixels as a script array. Registration needs the prototype that
 * js_register_engine_CanvasRenderingContext2D publishes, so that must run first.
 */
#include "engine/bindings/canvas/jsb_canvas.h"

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/foundation/Log.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <cstdio>
#include <string>

using engine::CanvasRenderingContext2D;

namespace {

CanvasRenderingContext2D* canvasOf(se::State& s) { return static_cast<CanvasRenderingContext2D*>(s.nativeThisObject()); }

// The setters' conversion failure, named as the accessors always named it.
bool setterArgumentFailed(const char* function, int line) {
    // The first message identifies the property through the setter's name, for example
    // js_cls_set__width. The second is printed literally, # marks included. The false result lets
    // a setter return this call directly.
    fprintf(stderr, "jsb: ERROR: File %s: Line: %d, Function: %s\n", __FILE__, line, function);
    fflush(stderr);
    fprintf(stderr, "js_#cls_set_#property : Error processing arguments");
    fflush(stderr);
    return false;
}

// The overload is picked by the type given to CANVAS_ACCESSOR. A property of a new type needs an
// overload here and one of getterResult.
bool convertNewValue(const se::Value& v, float* out) { return jsb_value_to_float(v, out); }
bool convertNewValue(const se::Value& v, std::string* out) { return jsb_value_to_std_string(v, out); }

// Widening keeps the float's exact value, so a lineWidth set to 0.1 reads back in script as about
// 0.10000000149.
void getterResult(float v, se::Value* out) { out->assignDouble(double(v)); }

// Fills the `after` slot for properties that do not change the size of the pixel buffer.
void nothingMore(se::State&) {}
// Runs after the native setter, so that noteStorage measures the buffer as the setter left it.
void sizeSet(se::State& s) {
    static_cast<jsb::ScriptCanvas*>(canvasOf(s))->noteStorage();
    se::ScriptEngine::getInstance()->reportNativeMemory();
}
void getterResult(const std::string& v, se::Value* out) { out->assignString(v); }

} // namespace

namespace jsb {

// Cairo's surface, pixman's image and the text layout beside the pixels.
constexpr uint64_t kBackendBytes = 16 * 1024;

// Keeps a high-water mark. A buffer of 20000 bytes notes 36384; shrinking it to 8000 gives 24384
// and changes nothing; growing it to 40000 gives 56384 and adds only the 20000 of difference.
void ScriptCanvas::noteStorage() {
    const uint64_t bytes = kBackendBytes + uint64_t(backend().getDataRef().getSize());
    if (bytes <= storageNoted) return;
    // Adding just the difference keeps the sum of all additions equal to storageNoted, which is
    // the amount the destructor gives back.
    se::ScriptEngine::getInstance()->addNativeMemory(size_t(bytes - storageNoted));
    storageNoted = bytes;
}

// Hands back the whole mark in one step. The engine instance is tested because a canvas may be
// destroyed when there is none, and then there is no count to correct.
ScriptCanvas::~ScriptCanvas() {
    if (se::ScriptEngine* engine = se::ScriptEngine::getInstance()) engine->noteNativeMemoryFreed(size_t(storageNoted));
}

} // namespace jsb

// A getter returns the field; a setter converts its one value, calls the
// setter, then `after` (the size's: a new buffer may hold more).
#define CANVAS_ACCESSOR(property, type, setter, after)                                            \
    static bool js_cls_get_##property(se::State& s) {                                             \
        getterResult(canvasOf(s)->property, &s.rval());                                           \
        return true;                                                                              \
    }                                                                                             \
    SE_BIND_PROP_GET(js_cls_get_##property, jsb_engine_CanvasRenderingContext2D_class)            \
    static bool js_cls_set_##property(se::State& s) {                                             \
        SE_CHECK_ARGC(s, 1);                                                                      \
        type value{};                                                                             \
        if (!convertNewValue(s.args()[0], &value)) return setterArgumentFailed(__func__, __LINE__); \
        canvasOf(s)->setter(value);                                                               \
        after(s);                                                                                 \
        return true;                                                                              \
    }                                                                                             \
    SE_BIND_PROP_SET(js_cls_set_##property, jsb_engine_CanvasRenderingContext2D_class)

// The first name is the field the getter reads, the script property and the tail of both function
// names. A script therefore reads what the context holds, not necessarily the value it last
// passed. Width and height alone use sizeSet.
CANVAS_ACCESSOR(_width, float, setWidth, sizeSet)
CANVAS_ACCESSOR(_height, float, setHeight, sizeSet)
CANVAS_ACCESSOR(lineWidth, float, setLineWidth, nothingMore)
CANVAS_ACCESSOR(lineJoin, std::string, setLineJoin, nothingMore)
CANVAS_ACCESSOR(lineCap, std::string, setLineCap, nothingMore)
CANVAS_ACCESSOR(font, std::string, setFont, nothingMore)
CANVAS_ACCESSOR(textAlign, std::string, setTextAlign, nothingMore)
CANVAS_ACCESSOR(textBaseline, std::string, setTextBaseline, nothingMore)
CANVAS_ACCESSOR(fillStyle, std::string, setFillStyle, nothingMore)
CANVAS_ACCESSOR(strokeStyle, std::string, setStrokeStyle, nothingMore)
CANVAS_ACCESSOR(globalCompositeOperation, std::string, setGlobalCompositeOperation, nothingMore)

// The function is rooted while the canvas holds it and tied to the canvas's
// script object; that object itself is not rooted by the callback.
static bool js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    auto* canvas = static_cast<jsb::ScriptCanvas*>(canvasOf(s));
    se::Object* self = s.thisObject();
    // The replaced function stops being the canvas's child while the holder
    // still keeps its handle.
    if (se::Object* previous = canvas->bufferCallback.function(); previous && self) self->releaseChild(previous);
    // Anything but a function, such as null or a number, removes the callback and still counts as
    // success.
    const se::Value& arg = s.args()[0];
    const bool isFunction = arg.isObject() && arg.asObject()->isFunction();
    if (isFunction) {
        // The holder is filled before the native callback is set, so the lambda finds the new
        // function if it is called at once.
        canvas->bufferCallback = jsb::ScriptCallback(arg, self, canvas->life);
        // Pairs with the releaseChild above: setting the same function twice releases it once and
        // retains it again, so the links do not pile up.
        if (self) self->retainChild(arg.asObject());
        // The lambda captures the canvas and looks up bufferCallback on each update, so it follows
        // later changes of the holder. If there is nothing callable, or the pixels cannot be
        // converted, that update is dropped without an error.
        canvas->setCanvasBufferUpdatedCallback([canvas](const engine::Data& pixels) {
            if (!canvas->bufferCallback.isCallable()) return;
            se::Value array;
            if (!jsb_Data_to_value(pixels, &array)) return;
            // A copy: the function may replace itself while it runs.
            jsb::ScriptCallback callback = canvas->bufferCallback;
            callback.call({array});
        });
    } else {
        // Both sides are cleared: the holder lets go of the function, and the native context no
        // longer has a lambda to call for its updates.
        canvas->bufferCallback.reset();
        canvas->setCanvasBufferUpdatedCallback(nullptr);
    }
    return true;
}
SE_BIND_METHOD(js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback, jsb_engine_CanvasRenderingContext2D_class)

bool jsb_register_canvas_accessors(se::Object*) {
    // The accessors go onto this prototype, not onto the object passed in, which is unused. A null
    // prototype means the class is not registered yet, and the call fails.
    se::Object* proto = jsb_engine_CanvasRenderingContext2D_proto;
    FAIL_IF(!proto, false, "no CanvasRenderingContext2D prototype");
// Each name listed needs a CANVAS_ACCESSOR above, which defines the getter and setter named here.
#define ACCESSOR(property) proto->defineAccessor(#property, SE_FRAME(js_cls_get_##property), SE_FRAME(js_cls_set_##property))
    ACCESSOR(_width);
    ACCESSOR(_height);
    ACCESSOR(lineWidth);
    ACCESSOR(lineJoin);
    ACCESSOR(lineCap);
    ACCESSOR(font);
    ACCESSOR(textAlign);
    ACCESSOR(textBaseline);
    ACCESSOR(fillStyle);
    ACCESSOR(strokeStyle);
    ACCESSOR(globalCompositeOperation);
#undef ACCESSOR
    // The class is already installed by now, so the function is set on the prototype object
    // itself.
    proto->setFunctionProperty("_setCanvasBufferUpdatedCallback",
                               SE_FRAME(js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback));
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}
