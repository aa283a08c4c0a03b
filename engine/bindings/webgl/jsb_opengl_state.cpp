// The shared wrapper frame, the emulated error, the object lifecycle
// (create, delete, finalize) and the pipeline-state, program, shader,
// framebuffer and is* wrappers of `__gl`.

#include "engine/bindings/webgl/jsb_opengl_manual.h"
#include "engine/bindings/webgl/jsb_opengl_lean.h"
#include "engine/bindings/webgl/jsb_opengl_transfer.h"

#include "engine/bindings/core/jsb_global.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/ValueBridge.h"

#include <cstdio>
#include <cstring>
#include <new>

using engine::WebGLObject;

namespace {

// Carries script calls on `__gl` into GL. callWrapper reads WebGL object and typed array arguments
// into a ClaimedObjects on its stack and runs the wrapper's body, which picks them up through
// objectArg, viewArg and their kin. Bodies check their arguments, then call GL directly or through
// the glStateCache functions. A failed check can leave a code in the single pending error below,
// which getError hands out ahead of GL's own. Create functions tie a GL name, a record and a
// script object together; delete functions end the name early, and finalizers let the record go.
uint32_t s_emulatedError = 0;

// All-ones marks a bound class's prototype.
void* const kPrototypeMarker = reinterpret_cast<void*>(~uintptr_t(0));

} // namespace

// There is one slot, not a queue: a later code replaces one that script has not read yet, and 0
// means nothing is pending. After 0x0500 and then 0x0502, getError reports 0x0502 and the first
// code is gone.
void webglSetEmulatedError(uint32_t code) { s_emulatedError = code; }

// Only looks: the code stays pending, unlike with webglTakeEmulatedError.
uint32_t webglGetEmulatedError() { return s_emulatedError; }

// Reads and clears in one step, so a stored code reaches script at most once.
uint32_t webglTakeEmulatedError() {
    uint32_t code = s_emulatedError;
    s_emulatedError = 0;
    return code;
}

namespace jsb::gl {

namespace {

// The records the running wrapper's frame read from its WebGL object
// arguments, by argument index; null where the argument took the general
// conversion (null, undefined, another value, or an object that is not a
// live WebGL object). And the typed arrays it read from its view
// arguments: bit i of `views` says views[i] holds argument i (the others
// are left unset).
constexpr size_t kObjectArgSlots = 8;
// Larger than the object limit because pixel data comes late in some calls: in texImage2D and
// texSubImage2D it is argument 8. It must not pass 32, the number of bits in `views`.
constexpr size_t kViewArgSlots = 10;
// One lives on callWrapper's stack for the length of a call, so a body must not keep pointers into
// it, such as the one claimedView returns.
struct ClaimedObjects {
    WebGLObject* records[kObjectArgSlots] = {};
    // A set bit sends that argument to claimObject, a clear one to claimView.
    uint32_t objectArgs = 0;
    uint32_t views = 0;
    se::detail::TypedArrayView viewSlots[kViewArgSlots];
};
// Points at the arguments of the innermost running wrapper. Outside a wrapper it is null, and the
// readers below then answer null, so arguments take the general conversion.
const ClaimedObjects* s_claimed = nullptr;

// Script objects known to be live objects of the six classes, with their
// records, by a hash of the object's address. An entry goes when its object
// is finalized, so a value equal to an entry's object is that live object
// and no call has to ask whether it is an object; its private slot is still
// read and must hold the entry's record. Asking JavaScriptCore for the
// object's class instead takes its lock, which costs more than the whole GL
// call.
struct KnownObject {
    // An address for comparison, not a reference: the table does not keep the object alive, which
    // is why finalization has to clear the entry.
    JSObjectRef object = nullptr;
    const WebGLObject* record = nullptr;
};
// Tied to the shift in knownObjectSlot: `bits >> 56` leaves eight bits, so indexes run from 0 to
// 255. Another size needs another shift.
constexpr size_t kKnownObjectSlots = 256;
// Each address has just one possible slot. Two objects that share it push each other out, which
// costs the one pushed out a longer check on its next use but gives no wrong answer, since the
// stored address is compared before an entry is used.
KnownObject s_knownObjects[kKnownObjectSlots];

// Gives the one slot where the object could be, whether or not it is there; the caller has to
// compare `object` first. Only the bits are used, so values that are not objects may be passed
// too.
KnownObject& knownObjectSlot(const void* object) {
    // Cells are 16-byte aligned and close together: mix the bits.
    uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(object) >> 4) * 0x9E3779B97F4A7C15ull;
    // The top byte depends on all the lower bits of the product. Neighbouring cells at 0x10 and
    // 0x20 shift to 1 and 2 and land in slots 158 and 60.
    return s_knownObjects[bits >> 56];
}

// The lean path's object argument: null or undefined (no object), or a
// remembered live object of the expected kind; false for anything else,
// which the frame then reads with its answers.
bool rememberedObject(JSValueRef value, WebGLObject::Type expected, WebGLObject** out) {
    // Nullish counts as success with no object, so a texture can be unbound without entering the
    // frame.
    if (lean::isNullish(value)) {
        *out = nullptr;
        return true;
    }
    const KnownObject& known = knownObjectSlot(value);
    // An empty slot and one taken by another object look the same to the caller: both mean the
    // frame has to read the argument.
    if (!known.object || reinterpret_cast<const void*>(known.object) != reinterpret_cast<const void*>(value))
        return false;
    void* native = JSObjectGetPrivate(known.object);
    if (!native || native != known.record) return false;
    auto* record = static_cast<WebGLObject*>(native);
    // A wrong kind sets no error here. False sends the call on to the frame, where objectArg
    // answers it with GL_INVALID_OPERATION.
    if (record->type() != expected) return false;
    *out = record;
    return true;
}

// An object of one of the six classes holds its record in its private slot
// from creation to finalization: the table above and a slot read take the
// place of a handle, its map lookup and its counts.
bool claimObject(void* context, JSContextRef ctx, size_t index, JSValueRef value) {
    // `records` has eight places. A later argument is left to the general conversion instead of
    // being written past the end.
    if (index >= kObjectArgSlots) return false;
    // Taken by reference because a first sight fills this same slot further down.
    KnownObject& known = knownObjectSlot(value);
    void* native = nullptr;
    if (known.object && reinterpret_cast<const void*>(known.object) == reinterpret_cast<const void*>(value))
        native = JSObjectGetPrivate(known.object);
    // Reached when the slot is empty, belongs to another object or disagrees with the private
    // slot. The value is then examined from the start, cheapest test first: immediates are refused
    // before JavaScriptCore is asked anything.
    if (!native || native != known.record) {
        if (se::detail::isImmediate(value) || !JSValueIsObject(ctx, value)) return false;
        JSObjectRef obj = const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(value));
        native = JSObjectGetPrivate(obj);
        // The marker is no address, so it must not get as far as the map lookup or the cast below.
        if (!native || native == kPrototypeMarker) return false;
        // First sight: the handle tied to the pointer says which object and class it belongs to.
        se::Class* base = engine::webglBaseScriptClass();
        auto it = se::NativePtrToSeObjectMap::find(native);
        // The pointer must be mapped to this very object, and the object's class must descend from
        // WebGLObject; otherwise the cast below would read some other native object as a record.
        // The end test comes before `it` is followed, and without a base class nothing can be
        // claimed.
        if (!base || it == se::NativePtrToSeObjectMap::end() || it->second->getJSObject() != obj ||
            !it->second->getClass() || !it->second->getClass()->isSubclassOf(base))
            return false;
        // Replaces whatever the slot held. From now on this object takes the short path, in
        // bindTextureLean as well.
        known = {obj, static_cast<WebGLObject*>(native)};
    }
    static_cast<ClaimedObjects*>(context)->records[index] = static_cast<WebGLObject*>(native);
    return true;
}

// A typed array's bytes read without a handle; anything else (an
// ArrayBuffer, a DataView, an Array, a detached or empty view...) takes the
// general conversion.
bool claimView(ClaimedObjects* claimed, size_t index, JSValueRef value) {
    // The index is tested first because readTypedArray is handed the slot to fill. If the read
    // fails the bit stays clear, and claimedView does not look at the slot.
    if (index >= kViewArgSlots || !se::detail::readTypedArray(value, &claimed->viewSlots[index])) return false;
    // Argument 8, for example, sets 0x100.
    claimed->views |= 1u << index;
    return true;
}

// The callback callWrapper gives to the frame. True means the argument has been taken; false
// leaves it to the general conversion. The shift binds tighter than `&`: with objectArgs 0b10,
// index 1 yields 1 and goes to claimObject, index 0 yields 0 and goes to claimView.
bool claimArgument(void* context, JSContextRef ctx, size_t index, JSValueRef value) {
    auto* claimed = static_cast<ClaimedObjects*>(context);
    if (claimed->objectArgs >> index & 1u) return claimObject(context, ctx, index, value);
    return claimView(claimed, index, value);
}

// The bit has to be tested before the slot is handed out, because a slot that was not claimed
// holds no meaningful values.
const se::detail::TypedArrayView* claimedView(size_t index) {
    return s_claimed && index < kViewArgSlots && (s_claimed->views >> index & 1u) ? &s_claimed->viewSlots[index]
                                                                                : nullptr;
}

// Null stands both for a null argument and for one that could not be claimed. Callers do not try
// to tell them apart but go on to the general conversion.
WebGLObject* claimedRecord(size_t index) {
    return s_claimed && index < kObjectArgSlots ? s_claimed->records[index] : nullptr;
}

} // namespace

// Called by finalizeRecord before the record is let go. An entry left behind would keep a pointer
// to a record that may be freed, under an address that a new object may receive.
void forgetKnownRecord(const WebGLObject* record) {
    // Keyed by the object, which the finalizer's body does not see: finalizations are rare next to calls.
    for (KnownObject& known : s_knownObjects)
        if (known.record == record) known = {};
}

// Losing an entry is harmless for an object still alive: claimObject checks it again on its next
// use and puts it back.
void forgetKnownRecords() {
    for (KnownObject& known : s_knownObjects) known = {};
}

// `objectArgs` and `viewArgs` are masks by argument index that name the arguments worth claiming.
// A call whose `this` is a class prototype returns undefined without running the body; otherwise
// the frame's result is passed on unchanged.
JSValueRef callWrapper(JSContextRef ctx, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                       uint32_t objectArgs, uint32_t viewArgs, se::BindingBody body, const se::BindingSite& site) {
    // `__gl` (kept alive by its handle) is no prototype: the usual `this`
    // needs no private slot read, which walks the object's class chain.
    se::Object* gl = jsb_get_gl_object();
    if (thisObject && !(gl && gl->getJSObject() == thisObject) &&
        JSObjectGetPrivate(thisObject) == kPrototypeMarker) {
        return se::detail::makeUndefined(ctx);
    }
    // Saved and put back: a body may reach another wrapper.
    ClaimedObjects claimed;
    claimed.objectArgs = objectArgs;
    const ClaimedObjects* outer = s_claimed;
    s_claimed = &claimed;
    // Without the layout every view goes through a handle, as it always may.
    uint32_t mask = objectArgs | (se::detail::s_typedArrayLayout.known ? viewArgs : 0u);
    // `claimed` goes in as the context claimArgument writes to, and it is the same object that
    // s_claimed shows to the body.
    JSValueRef result = se::frame::callFunctionClaiming(ctx, argc, argv, mask, claimArgument, &claimed, body, site);
    // Left out, this would leave s_claimed pointing at a stack object that is gone once the
    // function returns.
    s_claimed = outer;
    return result;
}

// False tells the wrapper to stop. True does not promise a record: callers still have to deal with
// null, as deleteObject does.
bool objectArg(const se::State& s, size_t index, WebGLObject::Type expected, WebGLObject** out) {
    WebGLObject* record = claimedRecord(index);
    if (!record) return jsb_webgl_value_to_object(s.args()[index], expected, out);
    if (record->type() != expected) {
        // A WebGL object of another kind would act on an unrelated GL object.
        *out = nullptr;
        // A texture handed to bindBuffer ends here and leaves GL_INVALID_OPERATION for getError;
        // bindBuffer then stops before it reaches GL.
        webglSetEmulatedError(GL_INVALID_OPERATION);
        return false;
    }
    *out = record;
    return true;
}

// Has no kind test, because the is* queries have to answer false for an object of another kind,
// not fail.
bool anyObjectArg(const se::State& s, size_t index, WebGLObject** out) {
    WebGLObject* record = claimedRecord(index);
    if (!record) return jsb_webgl_value_to_any_object(s.args()[index], out);
    *out = record;
    return true;
}

// The bytes belong to the script's own array, so they are for use during the call and not for
// keeping. Arguments that were not claimed, such as an ArrayBuffer or a DataView, go through the
// general conversion.
bool viewArg(const se::State& s, size_t index, size_t* length, uint8_t** data) {
    const se::detail::TypedArrayView* view = claimedView(index);
    if (!view) return JSB_get_arraybufferview_bytes(s.args()[index], length, data);
    *length = view->length;
    *data = view->bytes;
    return true;
}

// Both sources fill the same WebGLArrayData, so the caller need not know whether the argument was
// claimed.
bool floatArrayArg(const se::State& s, size_t index, WebGLArrayData* out) {
    const se::detail::TypedArrayView* view = claimedView(index);
    return view ? JSB_get_float_array_data(*view, out) : JSB_get_float_array_data(s.args()[index], out);
}

// Works as floatArrayArg does, with the integer conversions.
bool intArrayArg(const se::State& s, size_t index, WebGLArrayData* out) {
    const se::detail::TypedArrayView* view = claimedView(index);
    return view ? JSB_get_int_array_data(*view, out) : JSB_get_int_array_data(s.args()[index], out);
}

// Bodies carry a `_body` suffix that would only confuse a log reader, so it is cut off: the 16
// characters of `JSB_glClear_body` print as the 11 of `JSB_glClear`.
void printLocation(const char* file, int line, const char* bodyName) {
    size_t length = strlen(bodyName);
    // sizeof counts the closing zero byte, hence 6 - 1 = 5.
    constexpr size_t kSuffix = sizeof("_body") - 1;
    // Strictly longer, so the subtraction below cannot wrap and a name that is nothing but the
    // suffix is printed whole.
    if (length > kSuffix && strcmp(bodyName + length - kSuffix, "_body") == 0) {
        length -= kSuffix;
    }
    // The precision prints the first `length` bytes without a copy; printf expects it as an int.
    fprintf(stderr, "jsb: ERROR: File %s: Line: %d, Function: %.*s\n", file, line, int(length), bodyName);
    fflush(stderr);
}

// Leaves the emulated error alone, unlike failCheck. The text goes out through fputs, so a percent
// sign in it is not taken for a format, and no line break is added.
void printFailure(const char* file, int line, const char* bodyName, const char* text) {
    printLocation(file, line, bodyName);
    fputs(text, stderr);
    fflush(stderr);
}

// For failures script can ask about: the code waits for getError while the log says which wrapper
// refused the call.
void failCheck(const char* file, int line, const char* bodyName, uint32_t code) {
    webglSetEmulatedError(code);
    printLocation(file, line, bodyName);
}

} // namespace jsb::gl

// ---- Object lifecycle -------------------------------------------------------


void webglDeleteObjectName(WebGLObject::Type type, GLuint name) {
    // GL falls back to framebuffer 0 when the bound one goes; the script's
    // default framebuffer is the view's, so drawing goes on there.
    GLint bound = 0;
    // Asked before the deletion, because afterwards GL already reports 0 and the comparison below
    // could not match. Other kinds skip the query, which can be slow.
    if (type == WebGLObject::Type::FRAMEBUFFER) glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    engine::webglDeleteGLName(type, name);
    // With framebuffer 5 bound, deleting 5 binds the default one, while deleting 7 changes
    // nothing. The zero test matters because `bound` is 0 when GL's own framebuffer is bound and
    // would equal a zero name.
    if (type == WebGLObject::Type::FRAMEBUFFER && name != 0 && GLuint(bound) == name)
        glStateCacheBindFramebuffer(GL_FRAMEBUFFER, engine::webglDefaultFramebuffer());
    // GL may hand the same name out again, so a lookup by kind and name must no longer find the
    // old record.
    engine::webglObjectMapRemove(type, name);
}

namespace {

// Makes the script object for a fresh GL name; a zero name (context lost, out
// of memory) gives null, as WebGL does.
bool makeObject(se::State& s, WebGLObject* (*newRecord)(uint32_t), WebGLObject::Type type, uint32_t name) {
    if (name == 0) {
        s.rval().assignNull();
        return true;
    }
    se::Object* obj = se::Object::createWithClass(engine::webglScriptClass(type));
    if (!obj) {
        engine::webglDeleteGLName(type, name); // nothing would ever own it
        return false;
    }
    // Set before the record exists: if that allocation fails, script still receives an object,
    // though one without a record, and the call counts as done.
    s.rval().assignObject(obj, true);
    obj->defineOwnProperty("_id", se::Value(name));
    WebGLObject* record = newRecord(name);
    if (!record) {
        // The creation reference goes with the script object that holds nothing.
        engine::webglDeleteGLName(type, name);
        obj->dropReference();
        return true;
    }
    // Makes the record findable by kind and name; webglRenderbufferStorage looks up the bound
    // renderbuffer this way.
    engine::webglObjectMapInsert(record);
    // The creation reference now belongs to the script object; its finalizer drops it.
    obj->setPrivateData(record);
    // What this record and earlier uploads hold reaches the collector here,
    // where an allocation could collect anyway.
    se::ScriptEngine::getInstance()->reportNativeMemory();
    return true;
}

// nothrow turns a failed allocation into null, which makeObject handles. Each instantiation has
// the same signature, so makeObject can take the maker for any kind as a plain function pointer.
template <typename T>
WebGLObject* newRecord(uint32_t name) {
    return new (std::nothrow) T(name);
}

// The explicit deletion shared by the six delete functions.
bool deleteObject(se::State& s, WebGLObject::Type type, const char* bodyName) {
    if (s.args().size() != 1) {
        // The six delete functions share this line, so `bodyName`, their own `__func__`, is what
        // tells them apart in the log.
        jsb::gl::printFailure(__FILE__, __LINE__, bodyName, "Invalid number of arguments");
        return false;
    }
    WebGLObject* record = nullptr;
    if (!jsb::gl::objectArg(s, 0, type, &record)) {
        jsb::gl::printFailure(__FILE__, __LINE__, bodyName, "Error processing arguments");
        return false;
    }
    // null, or already deleted: nothing left to delete.
    if (!record || !record->ownsName()) {
        return true;
    }
    // Goes before forgetName, as the name is still needed here.
    webglDeleteObjectName(type, record->name());
    // The record lives on for as long as script keeps its object. Without a name it makes a second
    // delete return early, answers false to the is* queries and counts as no framebuffer when
    // bound.
    record->forgetName();
    return true;
}

// The finalizer body shared by the six kinds: the record goes at the next
// drain of the release pool, outside garbage collection (GL calls and
// "Destroy" lines happen there), or at once while the engine cleans up.
bool finalizeRecord(se::State& s) {
    auto* record = static_cast<WebGLObject*>(s.nativeThisObject());
    // An object whose record could not be allocated in makeObject has no private data and nothing
    // to let go.
    if (!record) {
        return true;
    }
    // Must come before either release below, while the record is certain to be there.
    jsb::gl::forgetKnownRecord(record);
    if (se::ScriptEngine::getInstance()->isInCleanup()) {
        record->release();
    } else {
        record->autorelease();
    }
    return true;
}

// Each kind needs a function of its own because the class table holds one callback per kind; the
// work is the same for all six.
bool JSB_WebGLTexture_finalize(se::State& s) { return finalizeRecord(s); }
bool JSB_WebGLBuffer_finalize(se::State& s) { return finalizeRecord(s); }
bool JSB_WebGLRenderbuffer_finalize(se::State& s) { return finalizeRecord(s); }
bool JSB_WebGLFramebuffer_finalize(se::State& s) { return finalizeRecord(s); }
bool JSB_WebGLProgram_finalize(se::State& s) { return finalizeRecord(s); }
bool JSB_WebGLShader_finalize(se::State& s) { return finalizeRecord(s); }

} // namespace

// The class table in the registration code refers to these same names with `_frame` appended.
SE_BIND_FINALIZE_FUNC(JSB_WebGLTexture_finalize)
SE_BIND_FINALIZE_FUNC(JSB_WebGLBuffer_finalize)
SE_BIND_FINALIZE_FUNC(JSB_WebGLRenderbuffer_finalize)
SE_BIND_FINALIZE_FUNC(JSB_WebGLFramebuffer_finalize)
SE_BIND_FINALIZE_FUNC(JSB_WebGLProgram_finalize)
SE_BIND_FINALIZE_FUNC(JSB_WebGLShader_finalize)

JSB_GL_FUNC(JSB_glCreateTexture) {
    JSB_GL_CHECK_ARGC(s, 0);
    // Starts at 0 so that a generate call which writes nothing reads as failure, and makeObject
    // then returns null to script. The next three create functions rely on the same.
    GLuint name = 0;
    glGenTextures(1, &name);
    return makeObject(s, newRecord<engine::WebGLTexture>, WebGLObject::Type::TEXTURE, name);
}

JSB_GL_FUNC(JSB_glCreateBuffer) {
    JSB_GL_CHECK_ARGC(s, 0);
    GLuint name = 0;
    glGenBuffers(1, &name);
    return makeObject(s, newRecord<engine::WebGLBuffer>, WebGLObject::Type::BUFFER, name);
}

JSB_GL_FUNC(JSB_glCreateRenderbuffer) {
    JSB_GL_CHECK_ARGC(s, 0);
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    return makeObject(s, newRecord<engine::WebGLRenderbuffer>, WebGLObject::Type::RENDERBUFFER, name);
}

JSB_GL_FUNC(JSB_glCreateFramebuffer) {
    JSB_GL_CHECK_ARGC(s, 0);
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return makeObject(s, newRecord<engine::WebGLFramebuffer>, WebGLObject::Type::FRAMEBUFFER, name);
}

JSB_GL_FUNC(JSB_glCreateProgram) {
    JSB_GL_CHECK_ARGC(s, 0);
    GLuint name = glCreateProgram();
    // The name may be one a deleted program had: nothing known of it holds.
    glStateCacheForgetProgram(name);
    return makeObject(s, newRecord<engine::WebGLProgram>, WebGLObject::Type::PROGRAM, name);
}

JSB_GL_FUNC(JSB_glCreateShader) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t type = 0;
    JSB_GL_CHECK_ARGS(jsb_value_to_uint32(s.args()[0], &type));
    // Tested before glCreateShader, so a wrong type leaves an error and makes no object, while a
    // valid type that GL cannot serve comes back as 0 and becomes null.
    JSB_GL_CHECK(type == GL_FRAGMENT_SHADER || type == GL_VERTEX_SHADER, GL_INVALID_ENUM);
    return makeObject(s, newRecord<engine::WebGLShader>, WebGLObject::Type::SHADER, glCreateShader(type));
}

// The mask marks argument 0 for claiming, so a known object reaches deleteObject without a handle.
// `__func__` is passed along because the shared function could only log its own name.
JSB_GL_FUNC_OBJECTS(JSB_glDeleteTextures, JSB_GL_ARG(0)) { return deleteObject(s, WebGLObject::Type::TEXTURE, __func__); }
JSB_GL_FUNC_OBJECTS(JSB_glDeleteBuffer, JSB_GL_ARG(0)) { return deleteObject(s, WebGLObject::Type::BUFFER, __func__); }
JSB_GL_FUNC_OBJECTS(JSB_glDeleteRenderbuffer, JSB_GL_ARG(0)) { return deleteObject(s, WebGLObject::Type::RENDERBUFFER, __func__); }
JSB_GL_FUNC_OBJECTS(JSB_glDeleteFramebuffer, JSB_GL_ARG(0)) { return deleteObject(s, WebGLObject::Type::FRAMEBUFFER, __func__); }
JSB_GL_FUNC_OBJECTS(JSB_glDeleteProgram, JSB_GL_ARG(0)) { return deleteObject(s, WebGLObject::Type::PROGRAM, __func__); }
JSB_GL_FUNC_OBJECTS(JSB_glDeleteShader, JSB_GL_ARG(0)) { return deleteObject(s, WebGLObject::Type::SHADER, __func__); }

// ---- Conversion helpers for the fixed-kind wrappers ---------------------------

namespace {

// The size of `out` decides how many arguments are read: a three-element array with `first` 0
// takes arguments 0 to 2. The list must hold at least `first + N` values, which wrappers see to by
// checking the count first. A failed conversion does not end the loop; the failure is kept in
// `ok`.
template <size_t N>
bool toU32(const se::ValueArray& args, uint32_t (&out)[N], size_t first = 0) {
    bool ok = true;
    for (size_t i = 0; i < N; ++i) {
        ok &= jsb_value_to_uint32(args[first + i], &out[i]);
    }
    return ok;
}

// Same contract as toU32, for values that may be negative, such as the corner of a scissor box.
template <size_t N>
bool toI32(const se::ValueArray& args, int32_t (&out)[N], size_t first = 0) {
    bool ok = true;
    for (size_t i = 0; i < N; ++i) {
        ok &= jsb_value_to_int32(args[first + i], &out[i]);
    }
    return ok;
}

// Same contract as toU32, for colours, depths and widths.
template <size_t N>
bool toF32(const se::ValueArray& args, float (&out)[N], size_t first = 0) {
    bool ok = true;
    for (size_t i = 0; i < N; ++i) {
        ok &= jsb_value_to_float(args[first + i], &out[i]);
    }
    return ok;
}

// WebGL's combined attachment point; GLES 2 has none.
constexpr uint32_t kDepthStencilAttachment = 0x821A;

// These are the three equations of core GLES 2. The minimum and maximum modes of the blend
// extension are not among them and get GL_INVALID_ENUM from the callers.
bool isBlendEquation(uint32_t mode) {
    return mode == GL_FUNC_ADD || mode == GL_FUNC_SUBTRACT || mode == GL_FUNC_REVERSE_SUBTRACT;
}

// WebGL refuses mixing a constant colour with a constant alpha factor.
bool blendFactorsCompatible(uint32_t src, uint32_t dst) {
    auto isColor = [](uint32_t f) { return f == GL_CONSTANT_COLOR || f == GL_ONE_MINUS_CONSTANT_COLOR; };
    auto isAlpha = [](uint32_t f) { return f == GL_CONSTANT_ALPHA || f == GL_ONE_MINUS_CONSTANT_ALPHA; };
    // Refused in either order: GL_CONSTANT_COLOR with GL_ONE_MINUS_CONSTANT_ALPHA fails, while
    // GL_CONSTANT_COLOR with itself or with GL_ONE passes.
    return !((isColor(src) && isAlpha(dst)) || (isAlpha(src) && isColor(dst)));
}

// Used by enable, which answers anything outside this list with GL_INVALID_ENUM before GL sees it.
// Disable passes its value on and leaves the answer to GL.
bool isEnableCap(uint32_t cap) {
    switch (cap) {
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_STENCIL_TEST:
    case GL_DITHER:
    case GL_BLEND:
    case GL_SCISSOR_TEST:
    case GL_POLYGON_OFFSET_FILL:
    case GL_SAMPLE_ALPHA_TO_COVERAGE:
    case GL_SAMPLE_COVERAGE: return true;
    default: return false;
    }
}

} // namespace

// ---- Shared work -------------------------------------------------------------

GLenum webglBindBuffer(GLenum target, GLuint buffer) {
    // The code is returned, not stored, so this function has no side effect on the pending error;
    // the wrapper turns it into one.
    if (target != GL_ARRAY_BUFFER && target != GL_ELEMENT_ARRAY_BUFFER) return GL_INVALID_ENUM;
    glStateCacheBindBuffer(target, buffer);
    return GL_NO_ERROR;
}

// For callers that have only a name: the state cache gets no record, whereas bindTextureRecord
// passes the owner along.
GLenum webglBindTexture(GLenum target, GLuint texture) {
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP) return GL_INVALID_ENUM;
    glStateCacheBindTexture(target, texture);
    return GL_NO_ERROR;
}

// Checks come before any GL call, so a refused target or attachment leaves the framebuffer as it
// was. The renderbuffer target is left for GL to judge.
GLenum webglFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                                    GLuint renderbuffer) {
    if (target != GL_FRAMEBUFFER) return GL_INVALID_ENUM;
    if (attachment != GL_COLOR_ATTACHMENT0 && attachment != GL_DEPTH_ATTACHMENT &&
        attachment != GL_STENCIL_ATTACHMENT && attachment != kDepthStencilAttachment)
        return GL_INVALID_ENUM;
    // One renderbuffer serves both points here, and name 0 detaches both. Setting just one would
    // leave the other with its former attachment.
    if (attachment == kDepthStencilAttachment) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, renderbufferTarget, renderbuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, renderbufferTarget, renderbuffer);
    } else {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, renderbufferTarget, renderbuffer);
    }
    // Follows both branches, since the attachments have changed in either case.
    engine::webglSyncFramebufferAttachments();
    return GL_NO_ERROR;
}

// The first failed test decides the code: target, then attachment, then level. `textarget` is left
// to GL, whose own error getError can still report.
GLenum webglFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
    if (target != GL_FRAMEBUFFER) return GL_INVALID_ENUM;
    if (attachment != GL_COLOR_ATTACHMENT0 && attachment != GL_DEPTH_ATTACHMENT &&
        attachment != GL_STENCIL_ATTACHMENT)
        return GL_INVALID_ENUM;
    // GLES 2 renders only into level 0, which is why the call below passes a constant.
    if (level != 0) return GL_INVALID_VALUE;
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, textarget, texture, 0);
    engine::webglSyncFramebufferAttachments();
    return GL_NO_ERROR;
}

void webglAttachShader(GLuint program, GLuint shader, bool attach) {
    if (attach) glAttachShader(program, shader);
    else glDetachShader(program, shader);
    // Needed after a detach as much as after an attach, and only once GL has made the change.
    engine::webglSyncAttachedShaders(program);
}

void webglRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
    // WebGL names this format without sizes, but GLES takes only sized formats for renderbuffers,
    // here 24 bits of depth and 8 of stencil.
    if (internalformat == GL_DEPTH_STENCIL_OES) internalformat = GL_DEPTH24_STENCIL8_OES;
    glRenderbufferStorage(target, internalformat, width, height);
    // GL has been called by now, so it can raise its own error. Only the bookkeeping is skipped: a
    // width of -1 cast to uint64_t would become an enormous size.
    if (target != GL_RENDERBUFFER || width <= 0 || height <= 0) return;
    GLint bound = 0;
    // Storage goes to whichever renderbuffer is bound, and the caller passes no name, so GL is
    // asked for it.
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    // Counts four bytes a pixel whatever the format, so the figure is an estimate: 1024 by 512
    // notes 2097152 bytes. The casts come before the products, which would otherwise be computed
    // in 32 bits.
    if (engine::WebGLObject* record = engine::webglObjectMapFind(engine::WebGLObject::Type::RENDERBUFFER, GLuint(bound)))
        record->noteStorage(uint64_t(width) * uint64_t(height) * 4);
}

// ---- Pipeline state -----------------------------------------------------------

JSB_GL_FUNC(JSB_glActiveTexture) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t a[1];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    // Where a glStateCache form exists the wrappers use it, here and below. A direct GL call would
    // change the state behind the cache's back.
    glStateCacheActiveTexture(a[0]);
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glBindBuffer, JSB_GL_ARG(1)) {
    JSB_GL_CHECK_ARGC(s, 2);
    uint32_t target = 0;
    engine::WebGLBuffer* buffer = nullptr;
    bool ok = jsb_value_to_uint32(s.args()[0], &target);
    // `&=` does not short-circuit as `&&` would, so the object is read, and a wrong kind noted,
    // even when the target failed to convert.
    ok &= jsb::gl::objectArg(s, 1, &buffer);
    JSB_GL_CHECK_ARGS(ok);
    GLenum error = webglBindBuffer(target, webglNameOf(buffer));
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glBindFramebuffer, JSB_GL_ARG(1)) {
    JSB_GL_CHECK_ARGC(s, 2);
    uint32_t target = 0;
    engine::WebGLFramebuffer* framebuffer = nullptr;
    bool ok = jsb_value_to_uint32(s.args()[0], &target);
    ok &= jsb::gl::objectArg(s, 1, &framebuffer);
    JSB_GL_CHECK_ARGS(ok);
    JSB_GL_CHECK(target == GL_FRAMEBUFFER, GL_INVALID_ENUM);
    // No framebuffer means the view's.
    GLuint name = framebuffer && framebuffer->ownsName() ? framebuffer->name() : engine::webglDefaultFramebuffer();
    // A deleted framebuffer counts as none: it no longer owns a name, so the default one is bound
    // instead of a dead name.
    glStateCacheBindFramebuffer(GL_FRAMEBUFFER, name);
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glBindRenderbuffer, JSB_GL_ARG(1)) {
    JSB_GL_CHECK_ARGC(s, 2);
    uint32_t target = 0;
    engine::WebGLRenderbuffer* renderbuffer = nullptr;
    bool ok = jsb_value_to_uint32(s.args()[0], &target);
    ok &= jsb::gl::objectArg(s, 1, &renderbuffer);
    JSB_GL_CHECK_ARGS(ok);
    glStateCacheBindRenderbuffer(target, webglNameOf(renderbuffer));
    return true;
}

namespace {

// The record is at hand: the unit's use takes it without a lookup by name.
void bindTextureRecord(GLenum target, engine::WebGLObject* texture) {
    // A deleted texture is passed on without an owner, so the unit does not take a use of a record
    // that has no GL texture.
    engine::WebGLObject* owner = texture && texture->ownsName() ? texture : nullptr;
    glStateCacheBindTexture(target, webglNameOf(texture), owner);
}

// Does the whole call or changes nothing: all tests come before the bind, and false sends the same
// arguments to the full body, which converts them and reports errors. A texture is remembered only
// once claimObject has seen it, so its first bind goes the long way.
bool bindTextureLean(size_t argc, const JSValueRef argv[]) {
    uint32_t target = 0;
    WebGLObject* texture = nullptr;
    // The count is tested first because both arguments are read without a further check.
    if (argc != 2 || !jsb::gl::lean::uint32Arg(argv[0], &target) ||
        (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP) ||
        !jsb::gl::rememberedObject(argv[1], WebGLObject::Type::TEXTURE, &texture))
        return false;
    bindTextureRecord(target, texture);
    return true;
}

} // namespace

JSB_GL_FUNC_LEAN(JSB_glBindTexture, JSB_GL_ARG(1), bindTextureLean) {
    JSB_GL_CHECK_ARGC(s, 2);
    uint32_t target = 0;
    engine::WebGLTexture* texture = nullptr;
    bool ok = jsb_value_to_uint32(s.args()[0], &target);
    ok &= jsb::gl::objectArg(s, 1, &texture);
    JSB_GL_CHECK_ARGS(ok);
    // The same two targets as in bindTextureLean; the two tests have to change together.
    JSB_GL_CHECK(target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP, GL_INVALID_ENUM);
    bindTextureRecord(target, texture);
    return true;
}

JSB_GL_FUNC(JSB_glBlendColor) {
    JSB_GL_CHECK_ARGC(s, 4);
    float c[4];
    JSB_GL_CHECK_ARGS(toF32(s.args(), c));
    glBlendColor(c[0], c[1], c[2], c[3]);
    return true;
}

JSB_GL_FUNC(JSB_glBlendEquation) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t a[1];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    JSB_GL_CHECK(isBlendEquation(a[0]), GL_INVALID_ENUM);
    glBlendEquation(a[0]);
    return true;
}

JSB_GL_FUNC(JSB_glBlendEquationSeparate) {
    JSB_GL_CHECK_ARGC(s, 2);
    uint32_t a[2];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    // Both modes are tested before GL is called, so a bad alpha mode does not leave a new colour
    // mode behind.
    JSB_GL_CHECK(isBlendEquation(a[0]), GL_INVALID_ENUM);
    JSB_GL_CHECK(isBlendEquation(a[1]), GL_INVALID_ENUM);
    glBlendEquationSeparate(a[0], a[1]);
    return true;
}

JSB_GL_FUNC(JSB_glBlendFunc) {
    JSB_GL_CHECK_ARGC(s, 2);
    uint32_t a[2];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    // GLES takes such a pair without complaint, so the refusal WebGL asks for has to come from
    // here.
    JSB_GL_CHECK(blendFactorsCompatible(a[0], a[1]), GL_INVALID_OPERATION);
    glStateCacheBlendFunc(a[0], a[1]);
    return true;
}

JSB_GL_FUNC(JSB_glBlendFuncSeparate) {
    JSB_GL_CHECK_ARGC(s, 4);
    uint32_t a[4];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    // The rule concerns the colour factors alone, so the alpha factors in a[2] and a[3] are not
    // tested.
    JSB_GL_CHECK(blendFactorsCompatible(a[0], a[1]), GL_INVALID_OPERATION);
    glStateCacheBlendFuncSeparate(a[0], a[1], a[2], a[3]);
    return true;
}

JSB_GL_FUNC(JSB_glClear) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t a[1];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    glClear(a[0]);
    return true;
}

JSB_GL_FUNC(JSB_glClearColor) {
    JSB_GL_CHECK_ARGC(s, 4);
    float c[4];
    JSB_GL_CHECK_ARGS(toF32(s.args(), c));
    glClearColor(c[0], c[1], c[2], c[3]);
    return true;
}

JSB_GL_FUNC(JSB_glClearDepthf) {
    JSB_GL_CHECK_ARGC(s, 1);
    float c[1];
    JSB_GL_CHECK_ARGS(toF32(s.args(), c));
    glClearDepthf(c[0]);
    return true;
}

JSB_GL_FUNC(JSB_glClearStencil) {
    JSB_GL_CHECK_ARGC(s, 1);
    int32_t a[1];
    JSB_GL_CHECK_ARGS(toI32(s.args(), a));
    glClearStencil(a[0]);
    return true;
}

JSB_GL_FUNC(JSB_glColorMask) {
    JSB_GL_CHECK_ARGC(s, 4);
    GLboolean m[4];
    for (size_t i = 0; i < 4; ++i) {
        jsb_webgl_value_to_boolean(s.args()[i], &m[i]);
    }
    glColorMask(m[0], m[1], m[2], m[3]);
    return true;
}

JSB_GL_FUNC(JSB_glCullFace) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t a[1];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    glCullFace(a[0]);
    return true;
}

JSB_GL_FUNC(JSB_glDepthFunc) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t a[1];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    glDepthFunc(a[0]);
    return true;
}

JSB_GL_FUNC(JSB_glDepthMask) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLboolean flag = GL_FALSE;
    jsb_webgl_value_to_boolean(s.args()[0], &flag);
    glDepthMask(flag);
    return true;
}

JSB_GL_FUNC(JSB_glDepthRangef) {
    JSB_GL_CHECK_ARGC(s, 2);
    float r[2];
    JSB_GL_CHECK_ARGS(toF32(s.args(), r));
    // WebGL refuses a near value above the far one, which GL would accept. Equal values pass, 1
    // and 0 fail, and a NaN would fail as well because the comparison is false.
    JSB_GL_CHECK(r[0] <= r[1], GL_INVALID_OPERATION);
    glDepthRangef(r[0], r[1]);
    return true;
}

JSB_GL_FUNC(JSB_glDisable) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t a[1];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    glDisable(a[0]);
    return true;
}

JSB_GL_FUNC(JSB_glEnable) {
    JSB_GL_CHECK_ARGC(s, 1);
    // Tested before the conversion so that undefined, which a misspelt constant yields, is
    // answered with GL_INVALID_ENUM and not as an argument that failed to convert.
    JSB_GL_CHECK(!s.args()[0].isNullOrUndefined(), GL_INVALID_ENUM);
    uint32_t a[1];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    JSB_GL_CHECK(isEnableCap(a[0]), GL_INVALID_ENUM);
    glEnable(a[0]);
    return true;
}

JSB_GL_FUNC(JSB_glFinish) {
    JSB_GL_CHECK_ARGC(s, 0);
    glFinish();
    return true;
}

JSB_GL_FUNC(JSB_glFlush) {
    JSB_GL_CHECK_ARGC(s, 0);
    glFlush();
    return true;
}

JSB_GL_FUNC(JSB_glFrontFace) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t a[1];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    glFrontFace(a[0]);
    return true;
}

JSB_GL_FUNC(JSB_glHint) {
    JSB_GL_CHECK_ARGC(s, 2);
    uint32_t a[2];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    glHint(a[0], a[1]);
    return true;
}

JSB_GL_FUNC(JSB_glLineWidth) {
    JSB_GL_CHECK_ARGC(s, 1);
    float w[1];
    JSB_GL_CHECK_ARGS(toF32(s.args(), w));
    glLineWidth(w[0]);
    return true;
}

JSB_GL_FUNC(JSB_glPolygonOffset) {
    JSB_GL_CHECK_ARGC(s, 2);
    float f[2];
    JSB_GL_CHECK_ARGS(toF32(s.args(), f));
    glPolygonOffset(f[0], f[1]);
    return true;
}

JSB_GL_FUNC(JSB_glSampleCoverage) {
    JSB_GL_CHECK_ARGC(s, 2);
    float value = 0;
    GLboolean invert = GL_FALSE;
    bool ok = jsb_value_to_float(s.args()[0], &value);
    jsb_webgl_value_to_boolean(s.args()[1], &invert);
    JSB_GL_CHECK_ARGS(ok);
    glSampleCoverage(value, invert);
    return true;
}

JSB_GL_FUNC(JSB_glScissor) {
    JSB_GL_CHECK_ARGC(s, 4);
    // Signed, because the corner may lie left of or below the window's origin.
    int32_t r[4];
    JSB_GL_CHECK_ARGS(toI32(s.args(), r));
    glStateCacheScissor(r[0], r[1], r[2], r[3]);
    return true;
}

JSB_GL_FUNC(JSB_glStencilFunc) {
    JSB_GL_CHECK_ARGC(s, 3);
    uint32_t func = 0, mask = 0;
    // The reference is signed in GL while the mask is not: a mask of 0xFFFFFFFF would not fit an
    // int32_t.
    int32_t ref = 0;
    bool ok = jsb_value_to_uint32(s.args()[0], &func);
    ok &= jsb_value_to_int32(s.args()[1], &ref);
    ok &= jsb_value_to_uint32(s.args()[2], &mask);
    JSB_GL_CHECK_ARGS(ok);
    glStencilFunc(func, ref, mask);
    return true;
}

JSB_GL_FUNC(JSB_glStencilFuncSeparate) {
    JSB_GL_CHECK_ARGC(s, 4);
    uint32_t face = 0, func = 0, mask = 0;
    int32_t ref = 0;
    bool ok = jsb_value_to_uint32(s.args()[0], &face);
    ok &= jsb_value_to_uint32(s.args()[1], &func);
    ok &= jsb_value_to_int32(s.args()[2], &ref);
    ok &= jsb_value_to_uint32(s.args()[3], &mask);
    JSB_GL_CHECK_ARGS(ok);
    glStencilFuncSeparate(face, func, ref, mask);
    return true;
}

JSB_GL_FUNC(JSB_glStencilMask) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t a[1];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    glStencilMask(a[0]);
    return true;
}

JSB_GL_FUNC(JSB_glStencilMaskSeparate) {
    JSB_GL_CHECK_ARGC(s, 2);
    uint32_t a[2];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    glStencilMaskSeparate(a[0], a[1]);
    return true;
}

JSB_GL_FUNC(JSB_glStencilOp) {
    JSB_GL_CHECK_ARGC(s, 3);
    uint32_t a[3];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    glStencilOp(a[0], a[1], a[2]);
    return true;
}

JSB_GL_FUNC(JSB_glStencilOpSeparate) {
    JSB_GL_CHECK_ARGC(s, 4);
    uint32_t a[4];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    // a[0] is the face; then come the operations for a failed stencil test, a failed depth test
    // and a pass.
    glStencilOpSeparate(a[0], a[1], a[2], a[3]);
    return true;
}

JSB_GL_FUNC(JSB_glViewport) {
    JSB_GL_CHECK_ARGC(s, 4);
    int32_t r[4];
    JSB_GL_CHECK_ARGS(toI32(s.args(), r));
    glStateCacheViewport(r[0], r[1], r[2], r[3]);
    return true;
}

// ---- Programs, shaders and framebuffer attachments --------------------------

JSB_GL_FUNC_OBJECTS(JSB_glAttachShader, JSB_GL_ARG(0) | JSB_GL_ARG(1)) {
    JSB_GL_CHECK_ARGC(s, 2);
    engine::WebGLProgram* program = nullptr;
    engine::WebGLShader* shader = nullptr;
    bool ok = jsb::gl::objectArg(s, 0, &program);
    ok &= jsb::gl::objectArg(s, 1, &shader);
    JSB_GL_CHECK_ARGS(ok);
    // The flag picks attach over detach. Both wrappers share the function so that neither can miss
    // the update that follows the GL call.
    webglAttachShader(webglNameOf(program), webglNameOf(shader), true);
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glDetachShader, JSB_GL_ARG(0) | JSB_GL_ARG(1)) {
    JSB_GL_CHECK_ARGC(s, 2);
    engine::WebGLProgram* program = nullptr;
    engine::WebGLShader* shader = nullptr;
    bool ok = jsb::gl::objectArg(s, 0, &program);
    ok &= jsb::gl::objectArg(s, 1, &shader);
    JSB_GL_CHECK_ARGS(ok);
    webglAttachShader(webglNameOf(program), webglNameOf(shader), false);
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glCompileShader, JSB_GL_ARG(0)) {
    JSB_GL_CHECK_ARGC(s, 1);
    engine::WebGLShader* shader = nullptr;
    JSB_GL_CHECK_ARGS(jsb::gl::objectArg(s, 0, &shader));
    glCompileShader(webglNameOf(shader));
    // Means that a compile was run, not that it worked: a source error raises no GL error, so a
    // failed compile arrives here too.
    engine::webglShaderCompiled(webglNameOf(shader));
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glLinkProgram, JSB_GL_ARG(0)) {
    JSB_GL_CHECK_ARGC(s, 1);
    engine::WebGLProgram* program = nullptr;
    JSB_GL_CHECK_ARGS(jsb::gl::objectArg(s, 0, &program));
    // Linking may move uniform locations and sets uniforms back to zero, so the cache has to take
    // part: what it knew of the program no longer holds.
    glStateCacheLinkProgram(webglNameOf(program));
    engine::webglProgramLinked(webglNameOf(program));
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glUseProgram, JSB_GL_ARG(0)) {
    JSB_GL_CHECK_ARGC(s, 1);
    engine::WebGLProgram* program = nullptr;
    JSB_GL_CHECK_ARGS(jsb::gl::objectArg(s, 0, &program));
    glStateCacheUseProgram(webglNameOf(program));
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glValidateProgram, JSB_GL_ARG(0)) {
    JSB_GL_CHECK_ARGC(s, 1);
    engine::WebGLProgram* program = nullptr;
    JSB_GL_CHECK_ARGS(jsb::gl::objectArg(s, 0, &program));
    // Called directly, since validation changes only the program's status and info log, not a
    // binding the cache might hold.
    glValidateProgram(webglNameOf(program));
    return true;
}

JSB_GL_FUNC(JSB_glReleaseShaderCompiler) {
    JSB_GL_CHECK_ARGC(s, 0);
    glReleaseShaderCompiler();
    return true;
}

JSB_GL_FUNC(JSB_glCheckFramebufferStatus) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t target = 0;
    JSB_GL_CHECK_ARGS(jsb_value_to_uint32(s.args()[0], &target));
    // Set before the target is tested, so a wrong target leaves 0 as the result and not undefined.
    s.rval().assignUInt32(0);
    JSB_GL_CHECK(target == GL_FRAMEBUFFER, GL_INVALID_ENUM);
    s.rval().assignUInt32(glCheckFramebufferStatus(GL_FRAMEBUFFER));
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glFramebufferRenderbuffer, JSB_GL_ARG(3)) {
    JSB_GL_CHECK_ARGC(s, 4);
    uint32_t a[3];
    engine::WebGLRenderbuffer* renderbuffer = nullptr;
    // `a` has three elements, so this reads arguments 0 to 2; the object at index 3 has to be read
    // on its own.
    bool ok = toU32(s.args(), a);
    ok &= jsb::gl::objectArg(s, 3, &renderbuffer);
    JSB_GL_CHECK_ARGS(ok);
    GLenum error = webglFramebufferRenderbuffer(a[0], a[1], a[2], webglNameOf(renderbuffer));
    // Passes on whichever code the shared function chose, so script sees the same answer as a
    // native caller.
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glFramebufferTexture2D, JSB_GL_ARG(3)) {
    JSB_GL_CHECK_ARGC(s, 5);
    uint32_t a[3];
    engine::WebGLTexture* texture = nullptr;
    int32_t level = 0;
    bool ok = toU32(s.args(), a);
    ok &= jsb::gl::objectArg(s, 3, &texture);
    // Signed, so a level of -1 arrives as -1 and is answered with GL_INVALID_VALUE.
    ok &= jsb_value_to_int32(s.args()[4], &level);
    JSB_GL_CHECK_ARGS(ok);
    GLenum error = webglFramebufferTexture2D(a[0], a[1], a[2], webglNameOf(texture), level);
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

JSB_GL_FUNC(JSB_glRenderbufferStorage) {
    JSB_GL_CHECK_ARGC(s, 4);
    uint32_t target = 0, format = 0;
    int32_t width = 0, height = 0;
    bool ok = jsb_value_to_uint32(s.args()[0], &target);
    ok &= jsb_value_to_uint32(s.args()[1], &format);
    ok &= jsb_value_to_int32(s.args()[2], &width);
    ok &= jsb_value_to_int32(s.args()[3], &height);
    JSB_GL_CHECK_ARGS(ok);
    // Target, format and size are not tested here: glRenderbufferStorage judges them and its error
    // is read through getError.
    webglRenderbufferStorage(target, format, width, height);
    return true;
}

// ---- Errors and is* queries --------------------------------------------------

JSB_GL_FUNC(JSB_glGetError) {
    JSB_GL_CHECK_ARGC(s, 0);
    uint32_t code = webglTakeEmulatedError();
    // GL is not asked while an emulated code is pending, so its own error waits for the next call.
    // With 0x0502 pending here and 0x0500 in GL, the first call returns 0x0502 and the second
    // 0x0500.
    s.rval().assignUInt32(code != 0 ? code : glGetError());
    return true;
}

JSB_GL_FUNC(JSB_glIsEnabled) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t a[1];
    JSB_GL_CHECK_ARGS(toU32(s.args(), a));
    // isEnableCap is not consulted: for an unknown value GL answers false and raises
    // GL_INVALID_ENUM itself.
    s.rval().assignBool(glIsEnabled(a[0]) != 0);
    return true;
}

namespace {

// true only for a live record of the asked kind that GL confirms.
bool isQuery(se::State& s, WebGLObject::Type type, GLboolean (*query)(GLuint), const char* bodyName) {
    if (s.args().size() != 1) {
        jsb::gl::printFailure(__FILE__, __LINE__, bodyName, "Invalid number of arguments");
        return false;
    }
    WebGLObject* record = nullptr;
    if (!jsb::gl::anyObjectArg(s, 0, &record)) {
        jsb::gl::printFailure(__FILE__, __LINE__, bodyName, "Error processing arguments");
        return false;
    }
    // The order of the tests counts. Null is ruled out first, and the kind before GL is asked,
    // since a texture and a buffer may both be named 3. GL has the last word: a name that was
    // generated but not yet bound is still false.
    bool result = record && record->type() == type && record->ownsName() && query(record->name()) == GL_TRUE;
    s.rval().assignBool(result);
    return true;
}

} // namespace

// Kind and GL query are passed separately, so each wrapper has to name a matching pair.
JSB_GL_FUNC_OBJECTS(JSB_glIsBuffer, JSB_GL_ARG(0)) { return isQuery(s, WebGLObject::Type::BUFFER, glIsBuffer, __func__); }
JSB_GL_FUNC_OBJECTS(JSB_glIsFramebuffer, JSB_GL_ARG(0)) { return isQuery(s, WebGLObject::Type::FRAMEBUFFER, glIsFramebuffer, __func__); }
JSB_GL_FUNC_OBJECTS(JSB_glIsProgram, JSB_GL_ARG(0)) { return isQuery(s, WebGLObject::Type::PROGRAM, glIsProgram, __func__); }
JSB_GL_FUNC_OBJECTS(JSB_glIsRenderbuffer, JSB_GL_ARG(0)) {
    return isQuery(s, WebGLObject::Type::RENDERBUFFER, glIsRenderbuffer, __func__);
}
// Shaders and programs draw their names from one common set in GL; the kind test has turned a
// program away before glIsShader is called.
JSB_GL_FUNC_OBJECTS(JSB_glIsShader, JSB_GL_ARG(0)) { return isQuery(s, WebGLObject::Type::SHADER, glIsShader, __func__); }
JSB_GL_FUNC_OBJECTS(JSB_glIsTexture, JSB_GL_ARG(0)) { return isQuery(s, WebGLObject::Type::TEXTURE, glIsTexture, __func__); }
