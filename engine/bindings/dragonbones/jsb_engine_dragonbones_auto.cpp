/*
 * Publishes the DragonBones runtime to scripts under the `dragonBones` namespace.
 * register_all_dragonbones_auto runs one registrar per class; a registrar creates the script
 * class, attaches the members and stores class and prototype in globals that derived classes read,
 * so a base must be registered before a class that names its prototype. A typical member checks
 * the argument count, converts the arguments, calls the native object and wraps the result.
 * Runtime-owned objects mostly reach scripts through rooted wrappers, which jsb_dragonbones_untie
 * detaches, while displays and script-made factories are given up by their finalizers.
 */
#include "engine/bindings/dragonbones/jsb_engine_dragonbones_auto.h"

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/bindings/core/ScriptNamespace.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/bindings/dragonbones/jsb_engine_dragonbones_macros.h"
#include "engine/bindings/middleware/FiniteTime.h"
#include "engine/dragonbones-adaptor/CCFactory.h"
#include "engine/middleware/Texture2D.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/CleanupTask.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/NativeType.h"
#include "engine/script-engine/NonRefNativePtrMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

using namespace dragonBones;
using engine::middleware::IMiddleware;
using engine::middleware::Texture2D;
using Ownership = se::Class::NativeOwnership;

// The two globals have external linkage, so other binding sources can refer to them as well. Both
// are null until finishClass fills them, and finishClass overwrites them when the engine starts
// again, so a pointer copied out of them must not be kept across a restart.
#define DB_DEFINE_CLASS(Cls)                              \
    se::Class* jsb_engine_dragonbones_##Cls##_class = nullptr; \
    se::Object* jsb_engine_dragonbones_##Cls##_proto = nullptr;

// The list has the same order as the calls in register_all_dragonbones_auto. Runtime types missing
// here, such as Rectangle, ColorTransform and Point, have no script class; their members go
// through noClassResult, noClassArgument or SegmentArguments instead. A new script class needs a
// line here, a registrar and a call in the module function.
DB_DEFINE_CLASS(Slot)
DB_DEFINE_CLASS(Matrix)
DB_DEFINE_CLASS(Transform)
DB_DEFINE_CLASS(BaseObject)
DB_DEFINE_CLASS(Animation)
DB_DEFINE_CLASS(TextureData)
DB_DEFINE_CLASS(CCTextureData)
DB_DEFINE_CLASS(BaseFactory)
DB_DEFINE_CLASS(CCFactory)
DB_DEFINE_CLASS(WorldClock)
DB_DEFINE_CLASS(TextureAtlasData)
DB_DEFINE_CLASS(CCArmatureDisplay)
DB_DEFINE_CLASS(AnimationState)
DB_DEFINE_CLASS(BoneData)
DB_DEFINE_CLASS(ArmatureData)
DB_DEFINE_CLASS(CCTextureAtlasData)
DB_DEFINE_CLASS(TransformObject)
DB_DEFINE_CLASS(CCSlot)
DB_DEFINE_CLASS(Armature)
DB_DEFINE_CLASS(Bone)
DB_DEFINE_CLASS(SkinData)
DB_DEFINE_CLASS(EventObject)
DB_DEFINE_CLASS(SlotData)
DB_DEFINE_CLASS(DragonBonesData)
DB_DEFINE_CLASS(AnimationData)

namespace {

// Both ends are inclusive: with lo 4 and hi 7, counts 4 and 7 pass while 3 and 8 fail. Members
// that index the argument array afterwards rely on this check for their bounds.
bool argcInRange(size_t n, size_t lo, size_t hi) { return n >= lo && n <= hi; }

// Members with trailing optional arguments accept lo..hi arguments and name
// hi in the count line.
#define DB_CHECK_ARGC_RANGE(s, lo, hi)                                                  \
    do {                                                                                \
        const size_t argc_ = (s).args().size();                                         \
        if (!argcInRange(argc_, size_t(lo), size_t(hi))) {                              \
            ::se::frame::printArgumentCount(__FILE__, __LINE__, argc_, size_t(hi));     \
            return false;                                                               \
        }                                                                               \
    } while (0)

// A result of a runtime type without a script class: null gives null; any
// other pointer cannot be wrapped, so the result is null and the call fails.
bool noClassResult(const void* native, se::Value* out) {
    // The output is set before the verdict, so it holds null even when the call fails.
    out->assignNull();
    // Getters use this to tell "nothing there" from "something there that scripts cannot hold". A
    // slot without user data gives null and succeeds; a slot with user data gives null as well,
    // but false here makes SE_CHECK_ARG fail the call.
    return native == nullptr;
}

// An argument of a runtime type without a script class: scripts hold no
// such objects, so only undefined and null (no object) are accepted.
bool noClassArgument(const se::Value& v) { return v.isNullOrUndefined(); }

// The segment of a hit test: four coordinates, then up to three points
// (intersection A, intersection B, normal angles). Points have no script
// class: undefined and null pass no point; a plain script object (no native
// object, not an array or function) receives the point the runtime writes
// as [[Set]]s of its `x` and `y`: the game's object, so its setters run and
// a write it refuses makes the call throw. Anything else fails. Every
// argument is converted before the result is judged.
struct SegmentArguments {
    // The segment in argument order; callers pass the four numbers on to the runtime's
    // intersectsSegment in that same order.
    float xy[4] = {};
    // Storage the runtime writes into. It lives inside this struct, so the struct must outlive the
    // runtime call.
    Point points[3];
    // A null entry tells the runtime that the caller wants no such point. The other entries point
    // into `points` of this same object, so a copy of the struct would still aim at the original;
    // callers keep it as a local and do not copy it.
    Point* pointers[3] = {};
    // Borrowed pointers: no reference is taken here. The objects belong to the argument values of
    // the running call, so deliver() has to run before that call returns.
    se::Object* receivers[3] = {};

    // Precondition: between 4 and 7 arguments, which both callers check first. Fewer than 4 would
    // read past the array, and an eighth would index points[4]. With 6 arguments, a[4] fills entry
    // 0, a[5] fills entry 1, and entry 2 stays null.
    bool read(const se::ValueArray& a) {
        bool ok = true;
        // The `&=` form has no short circuit: if the first coordinate fails, the other three are
        // still converted. With && the conversions after a failure would be skipped, and script
        // code they may run would not run.
        for (size_t i = 0; i < 4; ++i) ok &= jsb_value_to_float(a[i], &xy[i]);
        for (size_t i = 4; i < a.size(); ++i) {
            // A skipped point leaves both its pointer and its receiver null, so later points keep
            // their own index: passing null, then an object, fills entry 1 and not entry 0.
            if (a[i].isNullOrUndefined()) continue;
            se::Object* obj = a[i].isObject() ? a[i].asObject() : nullptr;
            // Wrappers of native objects, arrays, functions and buffers are objects too, so they
            // must be excluded by hand. Without these tests the result would be written as stray
            // `x` and `y` properties on them.
            if (!obj || obj->isArray() || obj->isFunction() || obj->isTypedArray() || obj->isArrayBuffer() ||
                jsb::conversions::boundClassOf(obj) || obj->getPrivateData()) {
                ok = false;
                continue;
            }
            // NaN marks a point as untouched. The runtime may leave a point alone, for example
            // when the segment misses, and deliver() then leaves the script object as it was
            // instead of storing zeros in it.
            points[i - 4] = {NAN, NAN};  // written values are finite
            pointers[i - 4] = &points[i - 4];
            receivers[i - 4] = obj;
        }
        // On false some entries may already be filled; the callers then fail the call before the
        // runtime or deliver() sees them.
        return ok;
    }
    // After the call: each receiver whose point was written takes it.
    void deliver() {
        // Points are handed over in argument order, x before y. Only x is tested for NaN, so a
        // point counts as written once its x is written. The short-circuit chain means that y is
        // not set when setting x was refused.
        for (size_t i = 0; i < 3; ++i) {
            if (receivers[i] && !std::isnan(points[i].x) &&
                (!receivers[i]->setProperty("x", se::Value(double(points[i].x))) ||
                 !receivers[i]->setProperty("y", se::Value(double(points[i].y))))) {
                // Leaves the remaining receivers untouched as well, because going on would run
                // more script code on top of the pending exception.
                return; // the call throws what the object refused
            }
        }
    }
};

// Wraps a native pointer so that its script object is also rooted, for objects whose lifetime the
// runtime decides. The root is given back in finishUntie. Displays and textures are returned
// through jsb_native_ptr_to_value instead, without this root.
template <typename T>
bool rooted(T* native, se::Value* out) {
    return jsb_native_ptr_to_rooted_value(native, out);
}

// Lists of integers reach scripts as arrays of numbers; null stays null.
template <typename Int>
bool intListToValue(const std::vector<Int>* list, se::Value* out) {
    // A missing list counts as a valid answer, unlike an existing but empty list, which becomes an
    // empty array.
    if (!list) {
        out->assignNull();
        return true;
    }
    // The numbers are copied, so the script gets a fresh array on each call and changing it does
    // not reach the runtime's list. A list {0, 2, 5} arrives as [0, 2, 5].
    se::ValueArray values;
    for (Int value : *list) values.emplace_back(double(value));
    se::Object* array = se::Object::newArrayObject(values);
    // The output is still set to null on failure, so the caller does not return a stale value.
    if (!array) {
        out->assignNull();
        return false;
    }
    // The array is handed to the output first, and only then is the reference from its creation
    // given back. In the other order nothing would hold the array between the two steps.
    out->assignObject(array, false);
    array->dropReference();
    return true;
}

// The last step of a registrar. T is the native class and Bases are its native base classes,
// nearest first, which is a separate matter from the parent prototype given to Class::create.
// Members must be defined on the class before this call, as each registrar here does.
template <typename T, typename... Bases>
void finishClass(se::Class* cls, se::Class** clsVar, se::Object** protoVar, Ownership ownership) {
    // Installed before anything is recorded about the class, so the prototype read further down
    // belongs to an installed class.
    cls->install();
    // The base list lets a script object be accepted where a base is wanted: an Armature is
    // registered with IAnimatable, which is how WorldClock.contains can take one.
    se::setNativeHierarchy<T, Bases...>(cls, ownership);
    // The key is the runtime type name, so a pointer typed as a base can be matched to the class
    // of the object it really refers to.
    NativeClassRegistry::emplace(typeid(T).name(), cls);
    *protoVar = cls->getProto();
    *clsVar = cls;
    // An exception raised while defining this class must not stay pending, or it would surface in
    // the registration of the next one.
    se::ScriptEngine::getInstance()->discardPendingException();
}

// Relies on a local variable named `cls` in the calling registrar. The `##` removes the comma when
// a class has no bases to list, as with Matrix and BaseObject, so the macro works with two
// arguments or more.
#define DB_FINISH(Cls, ownership, ...) \
    finishClass<dragonBones::Cls, ##__VA_ARGS__>(cls, &DB_CLS(Cls), &DB_PROTO(Cls), ownership)

} // namespace

// ---- Untying script objects -------------------------------------------------

namespace {

// The script-side half of an untie: the object forgets its native pointer
// and the reference the mapping held; a rooted class's object also its root.
void finishUntie(se::Object* obj) {
    // Called with an object whose mapping has already been erased, either at once or later from
    // the autorelease pool. Because of that delay the engine may have been shut down or restarted
    // in between, and the checks below have to be made now and not when the untie was requested.
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Three conditions guard the script-side work: there is a live engine, it is not in the middle
    // of its cleanup, and the object belongs to this VM and not to one from before a restart. If
    // one of them fails, only the reference is dropped.
    if (engine->isValid() && !engine->isInCleanup() && obj->getVMId() == engine->getVMId()) {
        // Clears an exception left by earlier script code, so that the handle work below does not
        // start with one pending.
        engine->discardPendingException();
        // After this the object is an empty shell: scripts may still hold it, but calls through it
        // no longer reach the freed native object.
        obj->clearPrivateData(false);
        se::Class* cls = obj->getClass();
        // Only wrappers of Rooted classes carry a root. Removing one from a display or a factory
        // would take back something that was not given.
        if (cls && cls->getNativeOwnership() == Ownership::Rooted) {
            obj->unroot();
        }
    }
    // A handle of a released context is already cleaned: dropping it makes
    // no script call.
    obj->dropReference();
}

} // namespace

// Cuts the link between a native object that is going away and its script object. A null pointer,
// a map that does not exist and a pointer that was never wrapped are all quiet no-ops, so callers
// need not know whether a script ever saw the object.
void jsb_dragonbones_untie(void* native) {
    if (!native || !se::NativePtrToSeObjectMap::instance()) {
        return;
    }
    auto it = se::NativePtrToSeObjectMap::find(native);
    if (it == se::NativePtrToSeObjectMap::end()) {
        return;
    }
    se::Object* obj = it->second;
    // Erased at once, even when the rest is put off: a new native object could get the same
    // address, and it must not find the old script object in the map.
    se::NativePtrToSeObjectMap::erase(it);
    if (se::ScriptEngine::getInstance()->isGarbageCollecting()) {
        // While the collector runs, the script object must not be changed, so the second half
        // waits for the autorelease pool. The task captures the script object and not the native
        // pointer, which may be dangling by then.
        CleanupTask::deferToAutoreleasePool([obj] { finishUntie(obj); });
    } else {
        finishUntie(obj);
    }
}

// ---- BaseObject ---------------------------------------------------------------

DB_METHOD(BaseObject, returnToPool) {
    // DB_THIS resolves the native object behind `this` into `self`. An object that has been untied
    // has no native pointer left, so the call ends here instead of touching freed memory.
    DB_THIS(BaseObject);
    SE_CHECK_ARGC(s, 0);
    // Hands the native object back to the runtime. The script object may outlive this call, so
    // nothing below may use `self` again.
    self->returnToPool();
    return true;
}

DB_STATIC(BaseObject, clearPool) {
    DB_CHECK_ARGC_RANGE(s, 0, 1);
    // With no argument the runtime receives index 0. An argument given explicitly, even undefined,
    // is converted instead of taking this default, because the test is on the argument count.
    int64_t index = 0;
    if (s.args().size() == 1) SE_CHECK_ARG(jsb_value_to_long(s.args()[0], &index));
    BaseObject::clearPool(std::size_t(index));
    return true;
}

DB_STATIC(BaseObject, setMaxCount) {
    SE_CHECK_ARGC(s, 2);
    int64_t index = 0;
    uint32_t count = 0;
    // Both conversions run before the check, so a bad first argument does not keep the second from
    // being converted.
    bool ok = jsb_value_to_long(s.args()[0], &index);
    ok &= jsb_value_to_uint32(s.args()[1], &count);
    SE_CHECK_ARG(ok);
    BaseObject::setMaxCount(std::size_t(index), count);
    return true;
}

// Has to run before the registrars that pass DB_PROTO(BaseObject), since it is finishClass in here
// that fills that global.
static bool js_register_dragonbones_BaseObject(se::Object* ns) {
    se::Class* cls = se::Class::create("BaseObject", ns, nullptr, nullptr);
    DB_REG_FN(BaseObject, returnToPool);
    DB_REG_STATIC(BaseObject, clearPool);
    DB_REG_STATIC(BaseObject, setMaxCount);
    DB_FINISH(BaseObject, Ownership::Rooted);
    return true;
}

// ---- Matrix, Transform --------------------------------------------------------

DB_FIELD(Matrix, a, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(Matrix, b, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(Matrix, c, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(Matrix, d, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(Matrix, tx, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(Matrix, ty, float, jsb_float_to_value, jsb_value_to_float)

static bool js_register_dragonbones_Matrix(se::Object* ns) {
    // The two null arguments mean no parent prototype and no script constructor. Among the classes
    // here only CCFactory and CCArmatureDisplay pass a constructor; objects of the others come
    // from the runtime.
    se::Class* cls = se::Class::create("Matrix", ns, nullptr, nullptr);
    DB_REG_PROP(Matrix, a);
    DB_REG_PROP(Matrix, b);
    DB_REG_PROP(Matrix, c);
    DB_REG_PROP(Matrix, d);
    DB_REG_PROP(Matrix, tx);
    DB_REG_PROP(Matrix, ty);
    DB_FINISH(Matrix, Ownership::Rooted);
    return true;
}

// The arguments of DB_FIELD are the class, the member, its C++ type, the conversion to a script
// value and the conversion back. A type change in the runtime has to be followed in the last three
// together.
DB_FIELD(Transform, x, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(Transform, y, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(Transform, skew, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(Transform, rotation, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(Transform, scaleX, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(Transform, scaleY, float, jsb_float_to_value, jsb_value_to_float)

// The angle wrapped into (-pi, pi], in float: -pi gives pi.
DB_STATIC(Transform, normalizeRadian) {
    SE_CHECK_ARGC(s, 1);
    // Works on the number alone, without a Transform object, which is why there is no DB_THIS.
    float angle = 0;
    SE_CHECK_ARG(jsb_value_to_float(s.args()[0], &angle));
    const float pi = 3.1415927f;
    // Shifting by pi lets fmod fold whole turns away, and the shift is undone below. For 4 the sum
    // is about 7.1416 and the remainder 0.8584. For -4 the remainder is -0.8584, because fmod
    // keeps the sign of its first argument.
    const float r = std::fmod(angle + pi, pi + pi);
    // A positive remainder gets pi subtracted: 0.8584 becomes about -2.2832, which is 4 minus a
    // full turn. Zero or a negative one gets pi added: -0.8584 becomes 2.2832. The strict
    // comparison sends a remainder of 0 to pi, so the lower end of the range stays excluded.
    return jsb_float_to_value(r > 0.0f ? r - pi : r + pi, &s.rval());
}

// The properties read and write the native fields directly; normalizeRadian is defined on the
// class itself and not on its instances.
static bool js_register_dragonbones_Transform(se::Object* ns) {
    se::Class* cls = se::Class::create("Transform", ns, nullptr, nullptr);
    DB_REG_PROP(Transform, x);
    DB_REG_PROP(Transform, y);
    DB_REG_PROP(Transform, skew);
    DB_REG_PROP(Transform, rotation);
    DB_REG_PROP(Transform, scaleX);
    DB_REG_PROP(Transform, scaleY);
    DB_REG_STATIC(Transform, normalizeRadian);
    DB_FINISH(Transform, Ownership::Rooted);
    return true;
}

// ---- TextureData, TextureAtlasData -----------------------------------------------

DB_METHOD(TextureData, getParent) {
    DB_THIS(TextureData);
    SE_CHECK_ARGC(s, 0);
    // A region without an atlas has a null parent, which reaches the script as null and is no
    // failure.
    SE_CHECK_ARG(rooted(self->parent, &s.rval()));
    return true;
}

// Rectangles have no script class: only null reaches here, which frees the
// region's own frame.
DB_METHOD(TextureData, setFrame) {
    DB_THIS(TextureData);
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(noClassArgument(s.args()[0]));
    // Deleting a null pointer does nothing, so clearing a region that has no frame is fine.
    delete self->frame;
    // Must follow the delete: getFrame reads this pointer, and a second setFrame(null) would
    // otherwise free the same rectangle twice.
    self->frame = nullptr;
    return true;
}

DB_METHOD(TextureData, getRegion) {
    DB_THIS(TextureData);
    SE_CHECK_ARGC(s, 0);
    // The address of a member is not null, so this getter gives null and fails the call for any
    // region. getFrame differs, since its pointer can really be null.
    SE_CHECK_ARG(noClassResult(&self->region, &s.rval()));
    return true;
}

DB_METHOD(TextureData, getFrame) {
    DB_THIS(TextureData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(noClassResult(self->frame, &s.rval()));
    return true;
}

DB_METHOD(TextureData, setParent) {
    DB_THIS(TextureData);
    SE_CHECK_ARGC(s, 1);
    TextureAtlasData* atlas = nullptr;
    // jsb_value_to_native_ptr accepts undefined and null and leaves the pointer null, so passing
    // null detaches the region from its atlas. Members that need an object add `&& pointer` to the
    // check.
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &atlas));
    // Sets the back pointer and nothing else; the region is not entered in the atlas's own list.
    // Scripts use addTexture on the atlas for that.
    self->parent = atlas;
    return true;
}

// The new rectangle cannot reach the script: it is freed at once.
DB_STATIC(TextureData, createRectangle) {
    SE_CHECK_ARGC(s, 0);
    // The unique_ptr frees the rectangle on both ways out, including the early return that
    // SE_CHECK_ARG takes when the result is refused.
    std::unique_ptr<Rectangle> rectangle(TextureData::createRectangle());
    SE_CHECK_ARG(noClassResult(rectangle.get(), &s.rval()));
    return true;
}

static bool js_register_dragonbones_TextureData(se::Object* ns) {
    // Takes the prototype of BaseObject, so scripts can call returnToPool on a region although it
    // is not listed here.
    se::Class* cls = se::Class::create("TextureData", ns, DB_PROTO(BaseObject), nullptr);
    DB_REG_FN(TextureData, getParent);
    DB_REG_FN(TextureData, setFrame);
    DB_REG_FN(TextureData, getRegion);
    DB_REG_FN(TextureData, getFrame);
    DB_REG_FN(TextureData, setParent);
    DB_REG_STATIC(TextureData, createRectangle);
    DB_FINISH(TextureData, Ownership::Rooted, BaseObject);
    return true;
}

static bool js_register_dragonbones_CCTextureData(se::Object* ns) {
    // Adds no members of its own; the class exists so that regions of this native type get a
    // matching script class. It inherits the TextureData members through the prototype and so must
    // be registered after it.
    se::Class* cls = se::Class::create("CCTextureData", ns, DB_PROTO(TextureData), nullptr);
    DB_FINISH(CCTextureData, Ownership::Rooted, TextureData, BaseObject);
    return true;
}

// The name is copied in both directions. Writing it changes this field alone and does not move the
// atlas to another name inside a factory.
DB_FIELD(TextureAtlasData, name, std::string, jsb_std_string_to_value, jsb_value_to_std_string)

DB_METHOD(TextureAtlasData, createTexture) {
    DB_THIS(TextureAtlasData);
    SE_CHECK_ARGC(s, 0);
    // Wraps the region the runtime returns. This binding does not add it to the atlas; a script
    // that wants it there calls addTexture.
    SE_CHECK_ARG(rooted(self->createTexture(), &s.rval()));
    return true;
}

DB_METHOD(TextureAtlasData, getTexture) {
    DB_THIS(TextureAtlasData);
    SE_CHECK_ARGC(s, 1);
    std::string name;
    // The result of a string conversion is not judged, here and in the other lookups by name, so a
    // value that is not a string does not fail the call by itself. The lookup simply runs with
    // whatever name came out.
    jsb_value_to_std_string(s.args()[0], &name);
    SE_CHECK_ARG(rooted(self->getTexture(name), &s.rval()));
    return true;
}

// A region is required: null is refused.
DB_METHOD(TextureAtlasData, addTexture) {
    DB_THIS(TextureAtlasData);
    SE_CHECK_ARGC(s, 1);
    TextureData* texture = nullptr;
    // The conversion runs first and the null test second, so a wrong type and a missing region
    // fail in the same way and the runtime never sees a null region from here.
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &texture) && texture);
    self->addTexture(texture);
    return true;
}

static bool js_register_dragonbones_TextureAtlasData(se::Object* ns) {
    se::Class* cls = se::Class::create("TextureAtlasData", ns, DB_PROTO(BaseObject), nullptr);
    DB_REG_PROP(TextureAtlasData, name);
    DB_REG_FN(TextureAtlasData, createTexture);
    DB_REG_FN(TextureAtlasData, getTexture);
    DB_REG_FN(TextureAtlasData, addTexture);
    DB_FINISH(TextureAtlasData, Ownership::Rooted, BaseObject);
    return true;
}

DB_METHOD(CCTextureAtlasData, setRenderTexture) {
    DB_THIS(CCTextureAtlasData);
    SE_CHECK_ARGC(s, 1);
    Texture2D* texture = nullptr;
    // Null is accepted and passed on, which lets a script take the texture away from the atlas.
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &texture));
    self->setRenderTexture(texture);
    return true;
}

DB_METHOD(CCTextureAtlasData, getRenderTexture) {
    DB_THIS(CCTextureAtlasData);
    SE_CHECK_ARGC(s, 0);
    // Uses the plain conversion and not rooted(): the texture is an engine object that other parts
    // share, not one that belongs to the DragonBones runtime.
    SE_CHECK_ARG(jsb_native_ptr_to_value(self->getRenderTexture(), &s.rval()));
    return true;
}

static bool js_register_dragonbones_CCTextureAtlasData(se::Object* ns) {
    // The prototype chain runs through TextureAtlasData to BaseObject, so the atlas members and
    // returnToPool are both reachable from here.
    se::Class* cls = se::Class::create("CCTextureAtlasData", ns, DB_PROTO(TextureAtlasData), nullptr);
    DB_REG_FN(CCTextureAtlasData, setRenderTexture);
    DB_REG_FN(CCTextureAtlasData, getRenderTexture);
    DB_FINISH(CCTextureAtlasData, Ownership::Rooted, TextureAtlasData, BaseObject);
    return true;
}

// ---- BoneData, SlotData, ArmatureData, DragonBonesData ---------------------------

DB_FIELD(BoneData, name, std::string, jsb_std_string_to_value, jsb_value_to_std_string)

DB_GETTER(BoneData, parent) {
    DB_THIS(BoneData);
    // Getters return the conversion result directly; there is no argument count to check as there
    // is in the methods.
    return rooted(self->parent, &s.rval());
}

// Through setParent, which refuses a cycle.
DB_SETTER(BoneData, parent) {
    DB_THIS(BoneData);
    BoneData* parent = nullptr;
    // Setters use SE_CHECK_NEW_VALUE in place of SE_CHECK_ARG. A value of the wrong type leaves
    // the old parent in place, because setParent is reached only after the check has passed.
    SE_CHECK_NEW_VALUE(jsb_value_to_native_ptr(s.args()[0], &parent));
    self->setParent(parent);
    return true;
}

DB_METHOD(BoneData, setParent) {
    DB_THIS(BoneData);
    SE_CHECK_ARGC(s, 1);
    BoneData* parent = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &parent));
    // The same runtime call as the `parent` property makes, so both ways obey the same rule about
    // cycles.
    self->setParent(parent);
    return true;
}

DB_METHOD(BoneData, getTransfrom) {
    DB_THIS(BoneData);
    SE_CHECK_ARGC(s, 0);
    // The member name is spelled as the runtime spells it, and scripts see that spelling; changing
    // it here alone would break their calls.
    SE_CHECK_ARG(rooted(self->getTransfrom(), &s.rval()));
    return true;
}

DB_METHOD(BoneData, setUserData) {
    DB_THIS(BoneData);
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(noClassArgument(s.args()[0]));
    // A script can clear the user data but not supply any, since noClassArgument has let nothing
    // but undefined and null get this far.
    self->setUserData(nullptr);
    return true;
}

DB_METHOD(BoneData, getUserData) {
    DB_THIS(BoneData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(noClassResult(self->getUserData(), &s.rval()));
    return true;
}

DB_METHOD(BoneData, getParent) {
    DB_THIS(BoneData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(rooted(self->getParent(), &s.rval()));
    return true;
}

// `parent` is available both as a property and as a getter and setter pair; the property reads the
// field while getParent asks the runtime.
static bool js_register_dragonbones_BoneData(se::Object* ns) {
    se::Class* cls = se::Class::create("BoneData", ns, DB_PROTO(BaseObject), nullptr);
    DB_REG_PROP(BoneData, name);
    DB_REG_PROP(BoneData, parent);
    DB_REG_FN(BoneData, setParent);
    DB_REG_FN(BoneData, getTransfrom);
    DB_REG_FN(BoneData, setUserData);
    DB_REG_FN(BoneData, getUserData);
    DB_REG_FN(BoneData, getParent);
    DB_FINISH(BoneData, Ownership::Rooted, BaseObject);
    return true;
}

// Renaming a slot's data through this property is a plain field write; nothing in this binding
// re-sorts or re-keys the slot in its armature.
DB_FIELD(SlotData, name, std::string, jsb_std_string_to_value, jsb_value_to_std_string)

DB_GETTER(SlotData, parent) {
    DB_THIS(SlotData);
    return rooted(self->parent, &s.rval());
}

DB_SETTER(SlotData, parent) {
    DB_THIS(SlotData);
    BoneData* parent = nullptr;
    SE_CHECK_NEW_VALUE(jsb_value_to_native_ptr(s.args()[0], &parent));
    // The parent of a slot is a bone, so a wrapper of another class is refused by the conversion
    // just above. Null is accepted and clears the parent.
    self->setParent(parent);
    return true;
}

DB_METHOD(SlotData, setUserData) {
    DB_THIS(SlotData);
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(noClassArgument(s.args()[0]));
    self->setUserData(nullptr);
    return true;
}

DB_METHOD(SlotData, setColor) {
    DB_THIS(SlotData);
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(noClassArgument(s.args()[0]));
    // Scripts can only drop the colour. Together with getColor, createColor and getDefaultColor
    // this means no colour value crosses into script through this class.
    self->setColor(nullptr);
    return true;
}

DB_METHOD(SlotData, getUserData) {
    DB_THIS(SlotData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(noClassResult(self->getUserData(), &s.rval()));
    return true;
}

DB_METHOD(SlotData, getColor) {
    DB_THIS(SlotData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(noClassResult(self->getColor(), &s.rval()));
    return true;
}

DB_METHOD(SlotData, setBlendMode) {
    DB_THIS(SlotData);
    SE_CHECK_ARGC(s, 1);
    int32_t mode = 0;
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &mode));
    // The number is passed on as it came; this binding does not check that it names a blend mode.
    self->setBlendMode(mode);
    return true;
}

DB_METHOD(SlotData, getBlendMode) {
    DB_THIS(SlotData);
    SE_CHECK_ARGC(s, 0);
    return jsb_int32_to_value(self->getBlendMode(), &s.rval());
}

DB_METHOD(SlotData, setParent) {
    DB_THIS(SlotData);
    SE_CHECK_ARGC(s, 1);
    BoneData* parent = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &parent));
    self->setParent(parent);
    return true;
}

DB_METHOD(SlotData, getParent) {
    DB_THIS(SlotData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(rooted(self->getParent(), &s.rval()));
    return true;
}

// The new colour cannot reach the script: it is freed at once.
DB_STATIC(SlotData, createColor) {
    SE_CHECK_ARGC(s, 0);
    // As with createRectangle, ownership is taken at once, so the colour is freed even though the
    // check below returns early when a colour was made.
    std::unique_ptr<ColorTransform> color(SlotData::createColor());
    SE_CHECK_ARG(noClassResult(color.get(), &s.rval()));
    return true;
}

DB_STATIC(SlotData, getDefaultColor) {
    SE_CHECK_ARGC(s, 0);
    // Fails whenever the runtime has a default colour, since its address cannot be wrapped.
    // Nothing is freed here: unlike the result of createColor, this object stays the runtime's.
    SE_CHECK_ARG(noClassResult(SlotData::getDefaultColor(), &s.rval()));
    return true;
}

static bool js_register_dragonbones_SlotData(se::Object* ns) {
    se::Class* cls = se::Class::create("SlotData", ns, DB_PROTO(BaseObject), nullptr);
    DB_REG_PROP(SlotData, name);
    DB_REG_PROP(SlotData, parent);
    DB_REG_FN(SlotData, setUserData);
    DB_REG_FN(SlotData, setColor);
    DB_REG_FN(SlotData, getUserData);
    DB_REG_FN(SlotData, getColor);
    DB_REG_FN(SlotData, setBlendMode);
    DB_REG_FN(SlotData, getBlendMode);
    DB_REG_FN(SlotData, setParent);
    DB_REG_FN(SlotData, getParent);
    DB_REG_STATIC(SlotData, createColor);
    DB_REG_STATIC(SlotData, getDefaultColor);
    DB_FINISH(SlotData, Ownership::Rooted, BaseObject);
    return true;
}

// Read and written as an unsigned number, matching the native field. The write goes straight to
// the field, so animations already loaded are not adjusted by this binding.
DB_FIELD(ArmatureData, frameRate, uint32_t, jsb_uint32_to_value, jsb_value_to_uint32)
DB_FIELD(ArmatureData, name, std::string, jsb_std_string_to_value, jsb_value_to_std_string)

#define DB_NAMED_LOOKUP(Cls, member)                 \
    DB_METHOD(Cls, member) {                         \
        DB_THIS(Cls);                                \
        SE_CHECK_ARGC(s, 1);                         \
        std::string name;                            \
        jsb_value_to_std_string(s.args()[0], &name); \
        SE_CHECK_ARG(rooted(self->member(name), &s.rval())); \
        return true;                                 \
    }

DB_NAMED_LOOKUP(ArmatureData, getBone)
DB_NAMED_LOOKUP(ArmatureData, getSlot)
DB_NAMED_LOOKUP(ArmatureData, getSkin)
DB_NAMED_LOOKUP(ArmatureData, getAnimation)

// Action data has no script class, so no script value is an action: the
// call always fails (null is refused too).
DB_METHOD(ArmatureData, addAction) {
    // There is no DB_THIS, because the native object is not needed for a call that cannot succeed.
    // The count is still checked first, so a wrong number of arguments is reported as such.
    SE_CHECK_ARGC(s, 2);
    bool isDefault = false;
    // Converted although the result is unused, in keeping with the other members, where the
    // arguments are converted before the verdict.
    jsb_value_to_boolean(s.args()[1], &isDefault);
    SE_CHECK_ARG(false);
    return true;
}

DB_METHOD(ArmatureData, setUserData) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(noClassArgument(s.args()[0]));
    self->setUserData(nullptr);
    return true;
}

DB_METHOD(ArmatureData, setDefaultAnimation) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 1);
    AnimationData* animation = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &animation));
    // Null is allowed and removes the default animation. The data is not entered in the armature's
    // list of animations by this call.
    self->setDefaultAnimation(animation);
    return true;
}

DB_METHOD(ArmatureData, setType) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 1);
    int32_t type = 0;
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &type));
    self->setType(type);
    return true;
}

DB_METHOD(ArmatureData, setParent) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 1);
    DragonBonesData* parent = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &parent));
    self->setParent(parent);
    return true;
}

DB_METHOD(ArmatureData, getDefaultSkin) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(rooted(self->getDefaultSkin(), &s.rval()));
    return true;
}

DB_METHOD(ArmatureData, getMesh) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 3);
    // The three names are looked up in the order skin, slot, mesh. A mesh that is not found gives
    // null and succeeds, while one that is found fails the call, as mesh data cannot be wrapped.
    std::string skin, slot, mesh;
    jsb_value_to_std_string(s.args()[0], &skin);
    jsb_value_to_std_string(s.args()[1], &slot);
    jsb_value_to_std_string(s.args()[2], &mesh);
    SE_CHECK_ARG(noClassResult(self->getMesh(skin, slot, mesh), &s.rval()));
    return true;
}

DB_METHOD(ArmatureData, setDefaultSkin) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 1);
    SkinData* skin = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &skin));
    self->setDefaultSkin(skin);
    return true;
}

DB_METHOD(ArmatureData, getAnimationNames) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 0);
    // The names go out as a new array of strings, so a script may sort or change it freely without
    // touching the runtime's list.
    return jsb_std_vector_string_to_value(self->getAnimationNames(), &s.rval());
}

DB_METHOD(ArmatureData, getType) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 0);
    return jsb_int32_to_value(self->getType(), &s.rval());
}

// Constraint data has no script class: the call always fails.
DB_METHOD(ArmatureData, addConstraint) {
    // Neither the argument nor the native object is looked at; after the count has been checked,
    // the outcome is fixed.
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(false);
    return true;
}

DB_METHOD(ArmatureData, getUserData) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 0);
    // Null is the one result that succeeds. Scripts can keep it that way by calling
    // setUserData(null), since they have no other value to put there.
    SE_CHECK_ARG(noClassResult(self->getUserData(), &s.rval()));
    return true;
}

DB_METHOD(ArmatureData, getAABB) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(noClassResult(self->getAABB(), &s.rval()));
    return true;
}

DB_METHOD(ArmatureData, getParent) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(rooted(self->getParent(), &s.rval()));
    return true;
}

DB_METHOD(ArmatureData, getDefaultAnimation) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(rooted(self->getDefaultAnimation(), &s.rval()));
    return true;
}

DB_METHOD(ArmatureData, getConstraint) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 1);
    std::string name;
    jsb_value_to_std_string(s.args()[0], &name);
    SE_CHECK_ARG(noClassResult(self->getConstraint(name), &s.rval()));
    return true;
}

DB_METHOD(ArmatureData, sortBones) {
    DB_THIS(ArmatureData);
    SE_CHECK_ARGC(s, 0);
    // Reorders the runtime's own bone list in place and gives the script no result.
    self->sortBones();
    return true;
}

// The lookups registered here share one macro body: convert the name, ask the runtime, wrap the
// answer. A name that is not found gives null and does not fail the call.
static bool js_register_dragonbones_ArmatureData(se::Object* ns) {
    se::Class* cls = se::Class::create("ArmatureData", ns, DB_PROTO(BaseObject), nullptr);
    DB_REG_PROP(ArmatureData, frameRate);
    DB_REG_PROP(ArmatureData, name);
    DB_REG_FN(ArmatureData, getBone);
    DB_REG_FN(ArmatureData, addAction);
    DB_REG_FN(ArmatureData, setUserData);
    DB_REG_FN(ArmatureData, getSlot);
    DB_REG_FN(ArmatureData, getSkin);
    DB_REG_FN(ArmatureData, setDefaultAnimation);
    DB_REG_FN(ArmatureData, setType);
    DB_REG_FN(ArmatureData, setParent);
    DB_REG_FN(ArmatureData, getDefaultSkin);
    DB_REG_FN(ArmatureData, getMesh);
    DB_REG_FN(ArmatureData, setDefaultSkin);
    DB_REG_FN(ArmatureData, getAnimationNames);
    DB_REG_FN(ArmatureData, getType);
    DB_REG_FN(ArmatureData, addConstraint);
    DB_REG_FN(ArmatureData, getUserData);
    DB_REG_FN(ArmatureData, getAABB);
    DB_REG_FN(ArmatureData, getParent);
    DB_REG_FN(ArmatureData, getDefaultAnimation);
    DB_REG_FN(ArmatureData, getAnimation);
    DB_REG_FN(ArmatureData, getConstraint);
    DB_REG_FN(ArmatureData, sortBones);
    DB_FINISH(ArmatureData, Ownership::Rooted, BaseObject);
    return true;
}

// The name is a plain field. A factory that stored this data under the old name is not told about
// a change.
DB_FIELD(DragonBonesData, name, std::string, jsb_std_string_to_value, jsb_value_to_std_string)

DB_METHOD(DragonBonesData, setUserData) {
    DB_THIS(DragonBonesData);
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(noClassArgument(s.args()[0]));
    self->setUserData(nullptr);
    return true;
}

DB_METHOD(DragonBonesData, getUserData) {
    DB_THIS(DragonBonesData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(noClassResult(self->getUserData(), &s.rval()));
    return true;
}

DB_METHOD(DragonBonesData, getFrameIndices) {
    DB_THIS(DragonBonesData);
    SE_CHECK_ARGC(s, 0);
    // Each call copies the whole list into a script array, so a script that needs it repeatedly
    // should keep the result.
    SE_CHECK_ARG(intListToValue(self->getFrameIndices(), &s.rval()));
    return true;
}

// Expands to a member that takes exactly one name; the wrapper that comes back is rooted, like the
// other runtime data.
DB_NAMED_LOOKUP(DragonBonesData, getArmature)

DB_METHOD(DragonBonesData, getArmatureNames) {
    DB_THIS(DragonBonesData);
    SE_CHECK_ARGC(s, 0);
    return jsb_std_vector_string_to_value(self->getArmatureNames(), &s.rval());
}

DB_METHOD(DragonBonesData, addArmature) {
    DB_THIS(DragonBonesData);
    SE_CHECK_ARGC(s, 1);
    ArmatureData* armature = nullptr;
    // Armature data must be given: the runtime would otherwise be asked to add an entry that has
    // no name to store it under.
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &armature) && armature);
    self->addArmature(armature);
    return true;
}

static bool js_register_dragonbones_DragonBonesData(se::Object* ns) {
    se::Class* cls = se::Class::create("DragonBonesData", ns, DB_PROTO(BaseObject), nullptr);
    DB_REG_PROP(DragonBonesData, name);
    DB_REG_FN(DragonBonesData, setUserData);
    DB_REG_FN(DragonBonesData, getUserData);
    DB_REG_FN(DragonBonesData, getFrameIndices);
    DB_REG_FN(DragonBonesData, getArmature);
    DB_REG_FN(DragonBonesData, getArmatureNames);
    DB_REG_FN(DragonBonesData, addArmature);
    DB_FINISH(DragonBonesData, Ownership::Rooted, BaseObject);
    return true;
}

// ---- SkinData, AnimationData ------------------------------------------------------

DB_FIELD(SkinData, name, std::string, jsb_std_string_to_value, jsb_value_to_std_string)

// Display data has no script class: only null, which keeps an empty place.
DB_METHOD(SkinData, addDisplay) {
    DB_THIS(SkinData);
    SE_CHECK_ARGC(s, 2);
    std::string slot;
    jsb_value_to_std_string(s.args()[0], &slot);
    SE_CHECK_ARG(noClassArgument(s.args()[1]));
    // The slot name is still used: the null display takes a place in the list of that slot, so
    // later entries keep their positions.
    self->addDisplay(slot, nullptr);
    return true;
}

DB_METHOD(SkinData, getDisplay) {
    DB_THIS(SkinData);
    SE_CHECK_ARGC(s, 2);
    std::string slot, display;
    jsb_value_to_std_string(s.args()[0], &slot);
    jsb_value_to_std_string(s.args()[1], &display);
    // A display that exists cannot be shown to the script and fails the call; only a missing one
    // gives a clean null.
    SE_CHECK_ARG(noClassResult(self->getDisplay(slot, display), &s.rval()));
    return true;
}

static bool js_register_dragonbones_SkinData(se::Object* ns) {
    se::Class* cls = se::Class::create("SkinData", ns, DB_PROTO(BaseObject), nullptr);
    DB_REG_PROP(SkinData, name);
    DB_REG_FN(SkinData, addDisplay);
    DB_REG_FN(SkinData, getDisplay);
    DB_FINISH(SkinData, Ownership::Rooted, BaseObject);
    return true;
}

// The counts are unsigned, so a script cannot store a negative number of plays here. The play
// members of Animation take playTimes as a signed number instead, since their default is -1.
DB_FIELD(AnimationData, frameCount, uint32_t, jsb_uint32_to_value, jsb_value_to_uint32)
DB_FIELD(AnimationData, playTimes, uint32_t, jsb_uint32_to_value, jsb_value_to_uint32)
DB_FIELD(AnimationData, duration, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(AnimationData, fadeInTime, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(AnimationData, name, std::string, jsb_std_string_to_value, jsb_value_to_std_string)

DB_METHOD(AnimationData, getActionTimeline) {
    DB_THIS(AnimationData);
    SE_CHECK_ARGC(s, 0);
    // Succeeds only while the animation has no action timeline; an existing one cannot be wrapped.
    SE_CHECK_ARG(noClassResult(self->getActionTimeline(), &s.rval()));
    return true;
}

DB_METHOD(AnimationData, setParent) {
    DB_THIS(AnimationData);
    SE_CHECK_ARGC(s, 1);
    ArmatureData* parent = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &parent));
    self->setParent(parent);
    return true;
}

DB_METHOD(AnimationData, setActionTimeline) {
    DB_THIS(AnimationData);
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(noClassArgument(s.args()[0]));
    self->setActionTimeline(nullptr);
    return true;
}

DB_METHOD(AnimationData, getSlotCachedFrameIndices) {
    DB_THIS(AnimationData);
    SE_CHECK_ARGC(s, 1);
    std::string name;
    jsb_value_to_std_string(s.args()[0], &name);
    // A slot without cached indices gives null when the runtime has no list for it, and an empty
    // array when the list exists but holds nothing. Scripts have to allow for both.
    SE_CHECK_ARG(intListToValue(self->getSlotCachedFrameIndices(name), &s.rval()));
    return true;
}

DB_METHOD(AnimationData, addConstraintTimeline) {
    DB_THIS(AnimationData);
    SE_CHECK_ARGC(s, 2);
    // Two separate verdicts joined by `&=`: both arguments have to be undefined or null, and
    // either of them alone can fail the call.
    bool ok = noClassArgument(s.args()[0]);
    ok &= noClassArgument(s.args()[1]);
    SE_CHECK_ARG(ok);
    self->addConstraintTimeline(nullptr, nullptr);
    return true;
}

DB_METHOD(AnimationData, getBoneCachedFrameIndices) {
    DB_THIS(AnimationData);
    SE_CHECK_ARGC(s, 1);
    std::string name;
    jsb_value_to_std_string(s.args()[0], &name);
    SE_CHECK_ARG(intListToValue(self->getBoneCachedFrameIndices(name), &s.rval()));
    return true;
}

DB_METHOD(AnimationData, getZOrderTimeline) {
    DB_THIS(AnimationData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(noClassResult(self->getZOrderTimeline(), &s.rval()));
    return true;
}

DB_METHOD(AnimationData, setZOrderTimeline) {
    DB_THIS(AnimationData);
    SE_CHECK_ARGC(s, 1);
    // The setter can only remove the timeline. Once that is done, getZOrderTimeline returns null
    // without failing.
    SE_CHECK_ARG(noClassArgument(s.args()[0]));
    self->setZOrderTimeline(nullptr);
    return true;
}

DB_METHOD(AnimationData, getParent) {
    DB_THIS(AnimationData);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(rooted(self->getParent(), &s.rval()));
    return true;
}

static bool js_register_dragonbones_AnimationData(se::Object* ns) {
    // No parent prototype is given, so the script class has just the members listed here. The
    // native base is still recorded in DB_FINISH, and a wrapper is therefore accepted where a
    // BaseObject is expected.
    se::Class* cls = se::Class::create("AnimationData", ns, nullptr, nullptr);
    DB_REG_PROP(AnimationData, frameCount);
    DB_REG_PROP(AnimationData, playTimes);
    DB_REG_PROP(AnimationData, duration);
    DB_REG_PROP(AnimationData, fadeInTime);
    DB_REG_PROP(AnimationData, name);
    DB_REG_FN(AnimationData, getActionTimeline);
    DB_REG_FN(AnimationData, setParent);
    DB_REG_FN(AnimationData, setActionTimeline);
    DB_REG_FN(AnimationData, getSlotCachedFrameIndices);
    DB_REG_FN(AnimationData, addConstraintTimeline);
    DB_REG_FN(AnimationData, getBoneCachedFrameIndices);
    DB_REG_FN(AnimationData, getZOrderTimeline);
    DB_REG_FN(AnimationData, setZOrderTimeline);
    DB_REG_FN(AnimationData, getParent);
    DB_FINISH(AnimationData, Ownership::Rooted, BaseObject);
    return true;
}

// ---- BaseFactory, CCFactory ---------------------------------------------------------

// The exclusion list of replaceSkin and changeSkin: a native list of slot
// names has no script class, so only undefined and null (no list) pass; a
// script array fails.
static bool exclusionArgument(const se::Value& v) { return noClassArgument(v); }

// Armature and skin are required: null is refused.
DB_METHOD(BaseFactory, replaceSkin) {
    DB_THIS(BaseFactory);
    DB_CHECK_ARGC_RANGE(s, 2, 4);
    const se::ValueArray& a = s.args();
    Armature* armature = nullptr;
    SkinData* skin = nullptr;
    // The default applies only when the argument is left out. It differs from replaceAnimation,
    // whose flag starts as true.
    bool isOverride = false;
    bool ok = jsb_value_to_native_ptr(a[0], &armature) && armature;
    ok &= jsb_value_to_native_ptr(a[1], &skin) && skin;
    if (a.size() > 2) jsb_value_to_boolean(a[2], &isOverride);
    // Judged together with the required arguments, so an exclusion list given as a script array
    // fails the whole call before a skin is touched.
    if (a.size() > 3) ok &= exclusionArgument(a[3]);
    SE_CHECK_ARG(ok);
    // The runtime is always given a null exclusion list from here, so a script cannot keep single
    // slots out of the replacement. The boolean reports what the runtime answered.
    return jsb_boolean_to_value(self->replaceSkin(armature, skin, isOverride, nullptr), &s.rval());
}

// Armature and armature data are required: null is refused.
DB_METHOD(BaseFactory, replaceAnimation) {
    DB_THIS(BaseFactory);
    DB_CHECK_ARGC_RANGE(s, 2, 3);
    const se::ValueArray& a = s.args();
    Armature* armature = nullptr;
    ArmatureData* data = nullptr;
    // Leaving the third argument out therefore means overriding, so a script that wants to keep
    // existing animations has to pass false.
    bool isOverride = true;
    bool ok = jsb_value_to_native_ptr(a[0], &armature) && armature;
    ok &= jsb_value_to_native_ptr(a[1], &data) && data;
    if (a.size() > 2) jsb_value_to_boolean(a[2], &isOverride);
    SE_CHECK_ARG(ok);
    return jsb_boolean_to_value(self->replaceAnimation(armature, data, isOverride), &s.rval());
}

DB_METHOD(BaseFactory, getClock) {
    DB_THIS(BaseFactory);
    SE_CHECK_ARGC(s, 0);
    DragonBones* instance = self->getDragonBones();
    // The runtime instance may be missing; the script then gets null instead of a failure.
    SE_CHECK_ARG(rooted(instance ? instance->getClock() : nullptr, &s.rval()));
    return true;
}

DB_METHOD(BaseFactory, removeDragonBonesData) {
    DB_THIS(BaseFactory);
    DB_CHECK_ARGC_RANGE(s, 1, 2);
    std::string name;
    // Removal disposes of the data unless the script passes false. With false the caller has to
    // keep its own hold on the data, as the factory no longer lists it.
    bool dispose = true;
    jsb_value_to_std_string(s.args()[0], &name);
    if (s.args().size() > 1) jsb_value_to_boolean(s.args()[1], &dispose);
    self->removeDragonBonesData(name, dispose);
    return true;
}

DB_METHOD(BaseFactory, removeTextureAtlasData) {
    DB_THIS(BaseFactory);
    DB_CHECK_ARGC_RANGE(s, 1, 2);
    std::string name;
    bool dispose = true;
    jsb_value_to_std_string(s.args()[0], &name);
    if (s.args().size() > 1) jsb_value_to_boolean(s.args()[1], &dispose);
    // Works like removeDragonBonesData, with the same default, on the atlases stored under that
    // name.
    self->removeTextureAtlasData(name, dispose);
    return true;
}

DB_METHOD(BaseFactory, parseDragonBonesData) {
    DB_THIS(BaseFactory);
    DB_CHECK_ARGC_RANGE(s, 1, 3);
    std::string raw, name;
    float scale = 1.0f;
    jsb_value_to_std_string(s.args()[0], &raw);
    if (s.args().size() > 1) jsb_value_to_std_string(s.args()[1], &name);
    if (s.args().size() > 2) SE_CHECK_ARG(jsb_value_to_float(s.args()[2], &scale));
    // The length is passed along with the pointer, so zero bytes inside the source do not cut it
    // short. The buffer is a local string and is gone after this call. A null result from the
    // runtime reaches the script as null.
    SE_CHECK_ARG(rooted(self->parseDragonBonesData(raw.c_str(), raw.size(), name, scale), &s.rval()));
    return true;
}

DB_METHOD(BaseFactory, clear) {
    DB_THIS(BaseFactory);
    DB_CHECK_ARGC_RANGE(s, 0, 1);
    // clear() without arguments behaves as clear(true): the stored data is disposed of and not
    // merely forgotten.
    bool dispose = true;
    if (!s.args().empty()) jsb_value_to_boolean(s.args()[0], &dispose);
    self->clear(dispose);
    return true;
}

// Skeleton data is required: null is refused.
DB_METHOD(BaseFactory, addDragonBonesData) {
    DB_THIS(BaseFactory);
    DB_CHECK_ARGC_RANGE(s, 1, 2);
    DragonBonesData* data = nullptr;
    std::string name;
    bool ok = jsb_value_to_native_ptr(s.args()[0], &data) && data;
    if (s.args().size() > 1) jsb_value_to_std_string(s.args()[1], &name);
    SE_CHECK_ARG(ok);
    // Reached only with real data. The name is left empty when the script gives none, and the
    // runtime decides what to do with that.
    self->addDragonBonesData(data, name);
    return true;
}

DB_METHOD(BaseFactory, buildArmature) {
    DB_THIS(BaseFactory);
    DB_CHECK_ARGC_RANGE(s, 1, 4);
    // One entry for each possible argument; the range check above keeps the loop inside the array.
    // Names that are left out stay empty strings and are still passed.
    std::string names[4];
    for (size_t i = 0; i < s.args().size(); ++i) jsb_value_to_std_string(s.args()[i], &names[i]);
    SE_CHECK_ARG(rooted(self->buildArmature(names[0], names[1], names[2], names[3]), &s.rval()));
    return true;
}

// Atlas data is required: null is refused.
DB_METHOD(BaseFactory, addTextureAtlasData) {
    DB_THIS(BaseFactory);
    DB_CHECK_ARGC_RANGE(s, 1, 2);
    TextureAtlasData* data = nullptr;
    std::string name;
    bool ok = jsb_value_to_native_ptr(s.args()[0], &data) && data;
    if (s.args().size() > 1) jsb_value_to_std_string(s.args()[1], &name);
    SE_CHECK_ARG(ok);
    // Follows the pattern of addDragonBonesData: the data is judged after both conversions, so
    // nothing is added when it is missing.
    self->addTextureAtlasData(data, name);
    return true;
}

DB_METHOD(BaseFactory, getArmatureData) {
    DB_THIS(BaseFactory);
    DB_CHECK_ARGC_RANGE(s, 1, 2);
    std::string name, dataName;
    jsb_value_to_std_string(s.args()[0], &name);
    // Leaving the second name out passes an empty string, so the runtime's own rule for a missing
    // data name applies.
    if (s.args().size() > 1) jsb_value_to_std_string(s.args()[1], &dataName);
    SE_CHECK_ARG(rooted(self->getArmatureData(name, dataName), &s.rval()));
    return true;
}

// The slot is required: null is refused.
DB_METHOD(BaseFactory, replaceSlotDisplay) {
    DB_THIS(BaseFactory);
    DB_CHECK_ARGC_RANGE(s, 5, 6);
    const se::ValueArray& a = s.args();
    std::string names[4];
    // The loop is safe with the fixed bound 4, because the range check has ensured at least five
    // arguments. The names are a[0] to a[3], the slot is a[4] and the optional index a[5].
    for (size_t i = 0; i < 4; ++i) jsb_value_to_std_string(a[i], &names[i]);
    Slot* slot = nullptr;
    // The runtime receives -1 when the script gives no index; an index that is given must convert
    // to a number or the call fails.
    int32_t index = -1;
    bool ok = jsb_value_to_native_ptr(a[4], &slot) && slot;
    if (a.size() > 5) ok &= jsb_value_to_int32(a[5], &index);
    SE_CHECK_ARG(ok);
    return jsb_boolean_to_value(self->replaceSlotDisplay(names[0], names[1], names[2], names[3], slot, index),
                                &s.rval());
}

// Armature and skin are required: null is refused.
DB_METHOD(BaseFactory, changeSkin) {
    DB_THIS(BaseFactory);
    DB_CHECK_ARGC_RANGE(s, 2, 3);
    const se::ValueArray& a = s.args();
    Armature* armature = nullptr;
    SkinData* skin = nullptr;
    // The first two arguments are treated as in replaceSkin, but there is no override flag here,
    // so the optional exclusion list moves up to the third place.
    bool ok = jsb_value_to_native_ptr(a[0], &armature) && armature;
    ok &= jsb_value_to_native_ptr(a[1], &skin) && skin;
    if (a.size() > 2) ok &= exclusionArgument(a[2]);
    SE_CHECK_ARG(ok);
    return jsb_boolean_to_value(self->changeSkin(armature, skin, nullptr), &s.rval());
}

// The slot is required; display data has no script class, so only null,
// which empties that place of the slot's list.
DB_METHOD(BaseFactory, replaceDisplay) {
    DB_THIS(BaseFactory);
    SE_CHECK_ARGC(s, 3);
    const se::ValueArray& a = s.args();
    Slot* slot = nullptr;
    int32_t index = 0;
    bool ok = jsb_value_to_native_ptr(a[0], &slot) && slot;
    ok &= noClassArgument(a[1]);
    ok &= jsb_value_to_int32(a[2], &index);
    SE_CHECK_ARG(ok);
    // The index is passed on without a range check in this binding.
    self->replaceDisplay(slot, nullptr, index);
    return true;
}

DB_METHOD(BaseFactory, getDragonBonesData) {
    DB_THIS(BaseFactory);
    SE_CHECK_ARGC(s, 1);
    std::string name;
    jsb_value_to_std_string(s.args()[0], &name);
    SE_CHECK_ARG(rooted(self->getDragonBonesData(name), &s.rval()));
    return true;
}

static bool js_register_dragonbones_BaseFactory(se::Object* ns) {
    // Registered before CCFactory, which takes its prototype from here. Plain ownership fits a
    // factory: it is neither rooted nor reference counted, and there is no script constructor on
    // this base class.
    se::Class* cls = se::Class::create("BaseFactory", ns, nullptr, nullptr);
    DB_REG_FN(BaseFactory, replaceSkin);
    DB_REG_FN(BaseFactory, replaceAnimation);
    DB_REG_FN(BaseFactory, getClock);
    DB_REG_FN(BaseFactory, removeDragonBonesData);
    DB_REG_FN(BaseFactory, removeTextureAtlasData);
    DB_REG_FN(BaseFactory, parseDragonBonesData);
    DB_REG_FN(BaseFactory, clear);
    DB_REG_FN(BaseFactory, addDragonBonesData);
    DB_REG_FN(BaseFactory, buildArmature);
    DB_REG_FN(BaseFactory, addTextureAtlasData);
    DB_REG_FN(BaseFactory, getArmatureData);
    DB_REG_FN(BaseFactory, replaceSlotDisplay);
    DB_REG_FN(BaseFactory, changeSkin);
    DB_REG_FN(BaseFactory, replaceDisplay);
    DB_REG_FN(BaseFactory, getDragonBonesData);
    DB_FINISH(BaseFactory, Ownership::Plain);
    return true;
}

DB_METHOD(CCFactory, parseDragonBonesDataOnly) {
    DB_THIS(CCFactory);
    DB_CHECK_ARGC_RANGE(s, 1, 3);
    std::string source, name;
    // The neutral factor: without a third argument the data keeps the size it was made with.
    float scale = 1.0f;
    jsb_value_to_std_string(s.args()[0], &source);
    if (s.args().size() > 1) jsb_value_to_std_string(s.args()[1], &name);
    if (s.args().size() > 2) SE_CHECK_ARG(jsb_value_to_float(s.args()[2], &scale));
    SE_CHECK_ARG(rooted(self->parseDragonBonesDataOnly(source, name, scale), &s.rval()));
    return true;
}

DB_METHOD(CCFactory, getSoundEventManager) {
    DB_THIS(CCFactory);
    SE_CHECK_ARGC(s, 0);
    // The event manager is itself a display and therefore goes out as a shared object, not as a
    // rooted one.
    SE_CHECK_ARG(jsb_native_ptr_to_value(self->getSoundEventManager(), &s.rval()));
    return true;
}

DB_METHOD(CCFactory, handleTextureAtlasData) {
    DB_THIS(CCFactory);
    DB_CHECK_ARGC_RANGE(s, 1, 3);
    // The flag is a required argument but its conversion is not judged, so values other than true
    // and false are accepted here. Name and scale are optional and are read by position: a script
    // that wants a scale must also pass a name.
    bool isBinary = false;
    std::string name;
    float scale = 1.0f;
    jsb_value_to_boolean(s.args()[0], &isBinary);
    if (s.args().size() > 1) jsb_value_to_std_string(s.args()[1], &name);
    if (s.args().size() > 2) SE_CHECK_ARG(jsb_value_to_float(s.args()[2], &scale));
    self->handleTextureAtlasData(isBinary, name, scale);
    return true;
}

DB_METHOD(CCFactory, update) {
    DB_THIS(CCFactory);
    SE_CHECK_ARGC(s, 1);
    float dt = 0;
    SE_CHECK_ARG(jsb_value_to_float(s.args()[0], &dt));
    // The step goes through jsb_finite_time before it reaches the runtime, since a NaN or infinite
    // step would spread into the animation times. `__func__` identifies this member to that
    // helper. The advanceTime members do the same.
    self->update(jsb_finite_time(dt, __func__));
    return true;
}

// No armature (null or undefined): nothing to do.
DB_METHOD(CCFactory, remove) {
    DB_THIS(CCFactory);
    SE_CHECK_ARGC(s, 1);
    Armature* armature = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &armature));
    // A wrong type has already failed above, so a null pointer here really means that the script
    // passed no object.
    if (armature) self->remove(armature);
    return true;
}

DB_METHOD(CCFactory, getTextureAtlasDataByIndex) {
    DB_THIS(CCFactory);
    SE_CHECK_ARGC(s, 2);
    std::string name;
    int32_t index = 0;
    jsb_value_to_std_string(s.args()[0], &name);
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[1], &index));
    // Checked after the index conversion, as the lookup needs both. An index without an atlas that
    // comes back as null is handed on as null.
    SE_CHECK_ARG(rooted(self->getTextureAtlasDataByIndex(name, index), &s.rval()));
    return true;
}

DB_METHOD(CCFactory, add) {
    DB_THIS(CCFactory);
    SE_CHECK_ARGC(s, 1);
    Armature* armature = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &armature));
    // As in remove, a missing armature is quietly ignored and the script sees a successful call.
    if (armature) self->add(armature);
    return true;
}

DB_METHOD(CCFactory, buildArmatureDisplay) {
    DB_THIS(CCFactory);
    DB_CHECK_ARGC_RANGE(s, 1, 4);
    std::string names[4];
    for (size_t i = 0; i < s.args().size(); ++i) jsb_value_to_std_string(s.args()[i], &names[i]);
    CCArmatureDisplay* display = self->buildArmatureDisplay(names[0], names[1], names[2], names[3]);
    // The display becomes the script's object here, before its armature is counted below. A failed
    // build gives null, which passes this check and then skips the count.
    SE_CHECK_ARG(jsb_native_ptr_to_value(display, &s.rval()));
    // What the built armature holds until its display is collected or it is
    // disposed: counted for the collector, so dropped displays do not pile up.
    if (Armature* armature = display ? display->getArmature() : nullptr) {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        // A fixed share for the armature plus one share for each slot and bone: 20 slots and 30
        // bones give kBuiltArmatureBytes + 50 * kBuiltArmaturePartBytes. It is an estimate and not
        // a measurement, so it should be revisited when the parts grow much.
        engine->addNativeMemory(CCFactory::kBuiltArmatureBytes + (armature->getSlots().size() + armature->getBones().size()) *
                                                                  CCFactory::kBuiltArmaturePartBytes);
        engine->reportNativeMemory();
    }
    return true;
}

DB_METHOD(CCFactory, stopSchedule) {
    DB_THIS(CCFactory);
    SE_CHECK_ARGC(s, 0);
    self->stopSchedule();
    return true;
}

DB_METHOD(CCFactory, removeTextureAtlasDataByIndex) {
    DB_THIS(CCFactory);
    SE_CHECK_ARGC(s, 2);
    std::string name;
    int32_t index = 0;
    jsb_value_to_std_string(s.args()[0], &name);
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[1], &index));
    // No result tells the script whether an atlas stood at that index.
    self->removeTextureAtlasDataByIndex(name, index);
    return true;
}

DB_STATIC(CCFactory, isInit) {
    SE_CHECK_ARGC(s, 0);
    return jsb_boolean_to_value(CCFactory::isInit(), &s.rval());
}

// The script objects of the deleted singleton and of the deleted instance's
// clock are untied once the deletion has happened (it waits for the end of
// a running advance), so calls through them report "Invalid Native Object".
DB_STATIC(CCFactory, destroyFactory) {
    SE_CHECK_ARGC(s, 0);
    // Keys taken now: the objects are gone when the task runs.
    WorldClock* clock = CCFactory::getClock();
    // The keys have to be in the form the map uses, which is why the pointers go through
    // tiedPointerOf before they are stored.
    void* clockKey = se::tiedPointerOf(clock);
    // isInit is asked first, so getFactory is called only when a singleton exists; destroying a
    // factory should not create one on the way.
    void* factory = CCFactory::isInit() ? se::tiedPointerOf(CCFactory::getFactory()) : nullptr;
    CCFactory::destroyFactory();
    // Everything is captured by value, because the task may run after this function has returned.
    // If an advance is under way, the deletion and this task wait for its end, and the script
    // objects stay usable until then.
    DragonBones::runAfterAdvances([clock, clockKey, factory] {
        // The clock is untied only if the runtime no longer reports this one. Had the instance
        // survived, for example because a script-made factory still shares it, its clock would be
        // unchanged and the script object must stay valid.
        if (clock && CCFactory::getClock() != clock) jsb_dragonbones_untie(clockKey);
        // A singleton that exists when the task runs, be it the old one or a new one, keeps its
        // mapping.
        if (factory && !CCFactory::isInit()) jsb_dragonbones_untie(factory);
    });
    return true;
}

DB_STATIC(CCFactory, getClock) {
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(rooted(CCFactory::getClock(), &s.rval()));
    return true;
}

DB_STATIC(CCFactory, getFactory) {
    SE_CHECK_ARGC(s, 0);
    // Plain conversion: the singleton's wrapper is not rooted and may be collected. The finalizer
    // then leaves the native factory alone, so a later call can wrap it anew.
    SE_CHECK_ARG(jsb_native_ptr_to_value(CCFactory::getFactory(), &s.rval()));
    return true;
}

// A script-made factory shares the runtime instance; the finalizer deletes
// it (the singleton is never in the map, so never deleted here).
static bool js_engine_dragonbones_CCFactory_constructor(se::State& s) {
    // The nothrow form turns a failed allocation into a null pointer, which the next line reports
    // as a failed call instead of letting a C++ exception pass through the script engine.
    auto* factory = new (std::nothrow) CCFactory();
    SE_CHECK_ARG(factory);
    s.thisObject()->setPrivateData(factory);
    // The entry marks the factory as created by a script. Without it the finalizer would take it
    // for the singleton and leak it.
    se::NonRefNativePtrMap::emplace(se::tiedPointerOf(factory));
    return true;
}
// The constructor is bound to the class global and not to a fixed pointer, so it follows the class
// that the current engine start has registered.
SE_BIND_CTOR(js_engine_dragonbones_CCFactory_constructor, jsb_engine_dragonbones_CCFactory_class)

static bool js_engine_dragonbones_CCFactory_finalize(se::State& s) {
    void* native = s.nativeThisObject();
    auto it = se::NonRefNativePtrMap::find(native);
    // A pointer that is not in the map belongs to the runtime and is left alone.
    if (it != se::NonRefNativePtrMap::end()) {
        se::NonRefNativePtrMap::erase(it);
        // The entry is removed before the delete, so no stale address stays behind to match a
        // later factory. The stored pointer has no type, so nativeAs turns it back into a
        // CCFactory before the destructor runs.
        delete se::nativeAs<CCFactory>(native, jsb_engine_dragonbones_CCFactory_class);
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_engine_dragonbones_CCFactory_finalize)

static bool js_register_dragonbones_CCFactory(se::Object* ns) {
    // Inherits the lookup, add, remove and build members from BaseFactory through the prototype.
    // `new dragonBones.CCFactory()` runs the constructor named here, while getInstance returns the
    // shared singleton.
    se::Class* cls = se::Class::create("CCFactory", ns, DB_PROTO(BaseFactory),
                                       SE_FRAME(js_engine_dragonbones_CCFactory_constructor));
    DB_REG_FN(CCFactory, parseDragonBonesDataOnly);
    DB_REG_FN(CCFactory, getSoundEventManager);
    DB_REG_FN(CCFactory, handleTextureAtlasData);
    DB_REG_FN(CCFactory, update);
    DB_REG_FN(CCFactory, remove);
    DB_REG_FN(CCFactory, getTextureAtlasDataByIndex);
    DB_REG_FN(CCFactory, add);
    DB_REG_FN(CCFactory, buildArmatureDisplay);
    DB_REG_FN(CCFactory, stopSchedule);
    DB_REG_FN(CCFactory, removeTextureAtlasDataByIndex);
    DB_REG_STATIC(CCFactory, isInit);
    DB_REG_STATIC(CCFactory, destroyFactory);
    DB_REG_STATIC(CCFactory, getClock);
    // Written out by hand because the script name differs from the native one: scripts call
    // getInstance, and getFactory is not visible to them. A DB_REG_STATIC line would publish it
    // under its native name.
    cls->defineStaticFunction("getInstance", DB_FRAME(DB_NAME(CCFactory, getFactory)));
    cls->defineFinalizeFunction(SE_FRAME(js_engine_dragonbones_CCFactory_finalize));
    // IMiddleware is listed as a second native base, so a factory object can also be passed where
    // the engine expects a middleware.
    DB_FINISH(CCFactory, Ownership::Plain, BaseFactory, IMiddleware);
    return true;
}

// ---- WorldClock -------------------------------------------------------------------

DB_METHOD(WorldClock, clear) {
    DB_THIS(WorldClock);
    SE_CHECK_ARGC(s, 0);
    self->clear();
    return true;
}

// An armature's object reaches the clock as its animatable part.
DB_METHOD(WorldClock, contains) {
    DB_THIS(WorldClock);
    SE_CHECK_ARGC(s, 1);
    IAnimatable* value = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &value));
    // Null converts without failing and is passed on, so contains(null) is answered by the runtime
    // and not refused here.
    return jsb_boolean_to_value(self->contains(value), &s.rval());
}

DB_METHOD(WorldClock, getClock) {
    DB_THIS(WorldClock);
    SE_CHECK_ARGC(s, 0);
    // A clock may itself run on another clock; without one the answer is null.
    SE_CHECK_ARG(rooted(self->getClock(), &s.rval()));
    return true;
}

DB_METHOD(WorldClock, advanceTime) {
    DB_THIS(WorldClock);
    SE_CHECK_ARGC(s, 1);
    float time = 0;
    SE_CHECK_ARG(jsb_value_to_float(s.args()[0], &time));
    // Advancing from a script moves the whole clock with whatever is attached to it, in addition
    // to the steps the factory makes.
    self->advanceTime(jsb_finite_time(time, __func__));
    return true;
}

DB_METHOD(WorldClock, setClock) {
    DB_THIS(WorldClock);
    SE_CHECK_ARGC(s, 1);
    WorldClock* clock = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &clock));
    // Null detaches the clock from the one that drives it.
    self->setClock(clock);
    return true;
}

DB_STATIC(WorldClock, getStaticClock) {
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(rooted(WorldClock::getStaticClock(), &s.rval()));
    return true;
}

static bool js_register_dragonbones_WorldClock(se::Object* ns) {
    // Has no parent prototype, since IAnimatable has no script class. It is named as a native base
    // below so that one clock can be handed to another as an animatable.
    se::Class* cls = se::Class::create("WorldClock", ns, nullptr, nullptr);
    DB_REG_FN(WorldClock, clear);
    DB_REG_FN(WorldClock, contains);
    DB_REG_FN(WorldClock, getClock);
    DB_REG_FN(WorldClock, advanceTime);
    DB_REG_FN(WorldClock, setClock);
    DB_REG_STATIC(WorldClock, getStaticClock);
    DB_FINISH(WorldClock, Ownership::Rooted, IAnimatable);
    return true;
}

// ---- CCArmatureDisplay ---------------------------------------------------------------

namespace {

// The owner-alive flag of each display whose script object installed an
// event callback; the display's finalizer clears it, since the armature's
// proxy reference keeps a display past its script object.
std::map<CCArmatureDisplay*, std::unique_ptr<jsb::ScriptOwnerLife>>& displayLives() {
    // Allocated once and deliberately not destroyed: finalizers can still run while the program
    // shuts down, and a map that had been torn down with the other statics would be used after its
    // end.
    static auto* lives = new std::map<CCArmatureDisplay*, std::unique_ptr<jsb::ScriptOwnerLife>>();
    return *lives;
}

jsb::ScriptOwnerLife& displayLife(CCArmatureDisplay* display) {
    auto& entry = displayLives()[display];
    // Made on first use, so displays without a callback have no entry. The flag is held by
    // pointer, and the returned reference stays valid until jsb_dragonbones_display_finalized
    // erases the entry. Setting a second callback on the same display reuses the same flag.
    if (!entry) entry = std::make_unique<jsb::ScriptOwnerLife>();
    return *entry;
}

// The listener functions stay children of the display's object (never
// called, never detached).
void keepListener(se::State& s, const se::Value& listener) {
    // Non-functions are ignored, so a script may pass undefined as a listener. For functions, the
    // child link keeps them alive as long as the display's script object, even if the script
    // itself drops them.
    if (listener.isObject() && listener.asObject()->isFunction()) {
        s.thisObject()->retainChild(listener.asObject());
    }
}

} // namespace

void jsb_dragonbones_display_finalized(CCArmatureDisplay* display) {
    // A display that never had a callback has no entry, and there is nothing to do. The lookup
    // uses find and not displayLife, which would create an entry just to remove it.
    auto it = displayLives().find(display);
    if (it != displayLives().end()) {
        // The flag is cleared before it is freed, so callbacks that are still installed on the
        // native display see that their owner is gone and do nothing.
        it->second->ownerFinalized();
        displayLives().erase(it);
    }
}

DB_METHOD(CCArmatureDisplay, getAnimation) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 0);
    // The animation can be missing, for instance after the display has lost its armature; the
    // runtime's null then becomes a script null.
    SE_CHECK_ARG(rooted(self->getAnimation(), &s.rval()));
    return true;
}

DB_METHOD(CCArmatureDisplay, hasDBEventListener) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 1);
    std::string type;
    jsb_value_to_std_string(s.args()[0], &type);
    return jsb_boolean_to_value(self->hasDBEventListener(type), &s.rval());
}

DB_METHOD(CCArmatureDisplay, setColor) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 1);
    engine::Color4B color;
    // isObject is tested first, so plain numbers or strings are refused before the colour
    // conversion looks for its components.
    SE_CHECK_ARG(s.args()[0].isObject() && jsb_value_to_Color4B(s.args()[0], &color));
    self->setColor(color);
    return true;
}

// Only the armature whose proxy this display is: a display tied to another
// armature would never hear of that armature's clear.
DB_METHOD(CCArmatureDisplay, dbInit) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 1);
    Armature* armature = nullptr;
    // Both sides are compared as IArmatureProxy pointers. A display has several base classes, and
    // the address of the interface part need not be the address of the display itself.
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &armature) && armature &&
                 armature->getProxy() == static_cast<IArmatureProxy*>(self));
    self->dbInit(armature);
    return true;
}

DB_METHOD(CCArmatureDisplay, addDBEventListener) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 2);
    std::string type;
    jsb_value_to_std_string(s.args()[0], &type);
    keepListener(s, s.args()[1]);
    // The type alone reaches the runtime; the function slot gets null. A script that wants to be
    // called for events installs one function with setDBEventCallback.
    self->addDBEventListener(type, nullptr);
    return true;
}

DB_METHOD(CCArmatureDisplay, getMaterialData) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 0);
    engine::middleware::IOTypedArray* buffer = self->getMaterialData();
    // Hands out the engine's own typed array and not a copy, so the script sees later updates of
    // the buffer through the same object.
    s.rval().assignObject(buffer ? buffer->getTypedArray() : nullptr, false);
    return true;
}

DB_METHOD(CCArmatureDisplay, dbUpdate) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 0);
    self->dbUpdate();
    return true;
}

DB_METHOD(CCArmatureDisplay, dispatchDBEvent) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 2);
    std::string type;
    EventObject* event = nullptr;
    jsb_value_to_std_string(s.args()[0], &type);
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[1], &event));
    // An event of null passes the conversion and reaches the runtime as a null pointer.
    self->dispatchDBEvent(type, event);
    return true;
}

DB_METHOD(CCArmatureDisplay, dispose) {
    DB_THIS(CCArmatureDisplay);
    DB_CHECK_ARGC_RANGE(s, 0, 1);
    // Without an argument the proxy is disposed of together with the armature.
    bool disposeProxy = true;
    if (!s.args().empty()) jsb_value_to_boolean(s.args()[0], &disposeProxy);
    self->dispose(disposeProxy);
    return true;
}

DB_METHOD(CCArmatureDisplay, setOpacityModifyRGB) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 1);
    bool value = false;
    jsb_value_to_boolean(s.args()[0], &value);
    self->setOpacityModifyRGB(value);
    return true;
}

DB_METHOD(CCArmatureDisplay, getRootDisplay) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 0);
    // The root of nested displays may be this display itself, in which case the mapping gives the
    // script the object it already holds.
    SE_CHECK_ARG(jsb_native_ptr_to_value(self->getRootDisplay(), &s.rval()));
    return true;
}

// One callback per display, called with the display's object as `this`
// while that object lives and the engine is the one that set it.
DB_METHOD(CCArmatureDisplay, setDBEventCallback) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 1);
    const se::Value& function = s.args()[0];
    if (!function.isObject() || !function.asObject()->isFunction()) {
        // Anything that is not a function removes the callback. The life flag, if there is one,
        // stays, because it belongs to the display's script object and not to a single callback.
        self->setDBEventCallback(nullptr);
        return true;
    }
    // Tying the function to the display's object keeps it from being collected while the native
    // side still holds the callback. An earlier function stays tied too when it is replaced.
    keepListener(s, function);
    jsb::ScriptCallback callback(function, s.thisObject(), displayLife(self));
    // The lambda holds its own copy of the callback, because it outlives this call and the local
    // variable with it.
    self->setDBEventCallback([callback](EventObject* event) {
        // Events can arrive after the script object has been collected, since the armature keeps
        // the native display alive. The test comes first, so no event object is wrapped for a
        // callback that cannot run.
        if (!callback.isCallable()) return;
        se::Value arg;
        // The event is a pooled runtime object, so its wrapper is rooted and stays valid until the
        // runtime recycles the event. Scripts should read what they need during the callback and
        // not store the event.
        jsb_native_ptr_to_rooted_value(event, &arg);
        callback.call({arg});
    });
    return true;
}

DB_METHOD(CCArmatureDisplay, setDebugBonesEnabled) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 1);
    bool value = false;
    jsb_value_to_boolean(s.args()[0], &value);
    self->setDebugBonesEnabled(value);
    return true;
}

DB_METHOD(CCArmatureDisplay, removeDBEventListener) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 2);
    std::string type;
    jsb_value_to_std_string(s.args()[0], &type);
    // Removing a listener also ties the given function to the display's object. This has no effect
    // on events, as the runtime is passed the type without a function.
    keepListener(s, s.args()[1]);
    self->removeDBEventListener(type, nullptr);
    return true;
}

// The proxy's reference is the runtime's to give back: on the armature's
// own proxy the armature is disposed (the runtime then calls dbClear);
// any other display only forgets its armature.
DB_METHOD(CCArmatureDisplay, dbClear) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 0);
    Armature* armature = self->getArmature();
    if (armature && armature->getProxy() == static_cast<IArmatureProxy*>(self)) {
        // Dispatching through the armature keeps one path for the clean-up: the runtime calls back
        // into dbClear itself. Calling the native dbClear directly from here would release a
        // reference that the armature still counts on.
        armature->dispose();
    } else {
        // Covers two cases: a display that has no armature at all, and one that refers to an
        // armature with a different proxy. That armature goes on living.
        self->dbInit(nullptr);
    }
    return true;
}

DB_METHOD(CCArmatureDisplay, getArmature) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(rooted(self->getArmature(), &s.rval()));
    return true;
}

DB_METHOD(CCArmatureDisplay, convertToRootSpace) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 1);
    engine::Vec2 point;
    SE_CHECK_ARG(s.args()[0].isObject() && jsb_value_to_Vec2(s.args()[0], &point));
    // The result is a new script value, so the point passed in is left unchanged.
    return jsb_Vec2_to_value(self->convertToRootSpace(point), &s.rval());
}

DB_METHOD(CCArmatureDisplay, getDebugData) {
    DB_THIS(CCArmatureDisplay);
    SE_CHECK_ARGC(s, 0);
    engine::middleware::IOTypedArray* buffer = self->getDebugData();
    // Two things can be missing, the buffer or its array, and both give null. Debug data is a
    // shared array like the one from getMaterialData.
    if (buffer && buffer->getTypedArray()) {
        s.rval().assignObject(buffer->getTypedArray(), false);
    } else {
        s.rval().assignNull();
    }
    return true;
}

// A new display owned by its new script object (the autorelease reference
// goes with the next pool drain).
DB_STATIC(CCArmatureDisplay, create) {
    SE_CHECK_ARGC(s, 0);
    CCArmatureDisplay* display = CCArmatureDisplay::create();
    // Creation of the display or of the script object can fail; each is checked before the two are
    // tied together. If the second fails, the autorelease reference still frees the display.
    SE_CHECK_ARG(display);
    se::Object* obj = se::Object::createWithClass(jsb_engine_dragonbones_CCArmatureDisplay_class);
    SE_CHECK_ARG(obj);
    // The creation reference of the handle goes with the mapping; the
    // finalizer drops it.
    display->retain();
    obj->setPrivateData(se::tiedPointerOf(display));
    s.rval().assignObject(obj, true);
    return true;
}

static bool js_engine_dragonbones_CCArmatureDisplay_constructor(se::State& s) {
    // No retain here, unlike in create: an object made with new starts with one reference, and
    // that one belongs to the script object until the finalizer releases it.
    auto* display = new (std::nothrow) CCArmatureDisplay();
    SE_CHECK_ARG(display);
    s.thisObject()->setPrivateData(se::tiedPointerOf(display));
    return true;
}
SE_BIND_CTOR(js_engine_dragonbones_CCArmatureDisplay_constructor, jsb_engine_dragonbones_CCArmatureDisplay_class)

static bool js_engine_dragonbones_CCArmatureDisplay_finalize(se::State& s) {
    if (auto* display = se::nativeAs<CCArmatureDisplay>(s.nativeThisObject(),
                                                        jsb_engine_dragonbones_CCArmatureDisplay_class)) {
        // Must come before release(), which may delete the display. Afterwards the pointer could
        // not be used as a key, and the callback could fire for an object that has gone.
        jsb_dragonbones_display_finalized(display);
        // Gives up the script object's share only. When an armature still uses the display as its
        // proxy, the native display lives on, and a later getter may wrap it in a new script
        // object.
        display->release();
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_engine_dragonbones_CCArmatureDisplay_finalize)

static bool js_register_dragonbones_CCArmatureDisplay(se::Object* ns) {
    // The parent prototype is null, so the script class offers nothing beyond the members below.
    se::Class* cls = se::Class::create("CCArmatureDisplay", ns, nullptr,
                                       SE_FRAME(js_engine_dragonbones_CCArmatureDisplay_constructor));
    DB_REG_FN(CCArmatureDisplay, getAnimation);
    DB_REG_FN(CCArmatureDisplay, hasDBEventListener);
    DB_REG_FN(CCArmatureDisplay, setColor);
    DB_REG_FN(CCArmatureDisplay, dbInit);
    DB_REG_FN(CCArmatureDisplay, addDBEventListener);
    DB_REG_FN(CCArmatureDisplay, getMaterialData);
    DB_REG_FN(CCArmatureDisplay, dbUpdate);
    DB_REG_FN(CCArmatureDisplay, dispatchDBEvent);
    DB_REG_FN(CCArmatureDisplay, dispose);
    DB_REG_FN(CCArmatureDisplay, setOpacityModifyRGB);
    DB_REG_FN(CCArmatureDisplay, getRootDisplay);
    DB_REG_FN(CCArmatureDisplay, setDBEventCallback);
    DB_REG_FN(CCArmatureDisplay, setDebugBonesEnabled);
    DB_REG_FN(CCArmatureDisplay, removeDBEventListener);
    DB_REG_FN(CCArmatureDisplay, dbClear);
    // Scripts reach the armature as a function call, display.armature(), and not as getArmature()
    // or as a property. The other members keep their native names.
    DB_REG_FN_AS(CCArmatureDisplay, "armature", getArmature);
    DB_REG_FN(CCArmatureDisplay, convertToRootSpace);
    DB_REG_FN(CCArmatureDisplay, getDebugData);
    DB_REG_STATIC(CCArmatureDisplay, create);
    cls->defineFinalizeFunction(SE_FRAME(js_engine_dragonbones_CCArmatureDisplay_finalize));
    // Both interfaces are listed because Armature returns its display through each of them:
    // getProxy and getEventDispatcher can then end up at the same script object.
    DB_FINISH(CCArmatureDisplay, Ownership::RefCounted, IArmatureProxy, IEventDispatcher);
    return true;
}

// ---- AnimationState ------------------------------------------------------------------

DB_FIELD(AnimationState, additiveBlending, bool, jsb_boolean_to_value, jsb_value_to_boolean)
DB_FIELD(AnimationState, displayControl, bool, jsb_boolean_to_value, jsb_value_to_boolean)
DB_FIELD(AnimationState, playTimes, uint32_t, jsb_uint32_to_value, jsb_value_to_uint32)
DB_FIELD(AnimationState, timeScale, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(AnimationState, weight, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(AnimationState, autoFadeOutTime, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(AnimationState, fadeTotalTime, float, jsb_float_to_value, jsb_value_to_float)
DB_FIELD(AnimationState, name, std::string, jsb_std_string_to_value, jsb_value_to_std_string)

#define DB_BOOL_GETTER(Cls, member)                                  \
    DB_METHOD(Cls, member) {                                         \
        DB_THIS(Cls);                                                \
        SE_CHECK_ARGC(s, 0);                                         \
        return jsb_boolean_to_value(self->member(), &s.rval());      \
    }
#define DB_VOID_CALL(Cls, member) \
    DB_METHOD(Cls, member) {      \
        DB_THIS(Cls);             \
        SE_CHECK_ARGC(s, 0);      \
        self->member();           \
        return true;              \
    }
#define DB_ROOTED_GETTER(Cls, member)                        \
    DB_METHOD(Cls, member) {                                 \
        DB_THIS(Cls);                                        \
        SE_CHECK_ARGC(s, 0);                                 \
        SE_CHECK_ARG(rooted(self->member(), &s.rval()));     \
        return true;                                         \
    }

DB_BOOL_GETTER(AnimationState, isCompleted)
DB_VOID_CALL(AnimationState, play)

DB_METHOD(AnimationState, fadeOut) {
    DB_THIS(AnimationState);
    DB_CHECK_ARGC_RANGE(s, 1, 2);
    float time = 0;
    // The second argument is optional and true by default. Because the fade time is judged last,
    // both arguments have been converted before a bad time fails the call.
    bool pause = true;
    bool ok = jsb_value_to_float(s.args()[0], &time);
    if (s.args().size() > 1) jsb_value_to_boolean(s.args()[1], &pause);
    SE_CHECK_ARG(ok);
    self->fadeOut(time, pause);
    return true;
}

DB_METHOD(AnimationState, getName) {
    DB_THIS(AnimationState);
    SE_CHECK_ARGC(s, 0);
    return jsb_std_string_to_value(self->getName(), &s.rval());
}

// Generated members like this one take no arguments, and a call with any argument fails the count
// check instead of ignoring it.
DB_VOID_CALL(AnimationState, stop)

DB_METHOD(AnimationState, setCurrentTime) {
    DB_THIS(AnimationState);
    SE_CHECK_ARGC(s, 1);
    float time = 0;
    SE_CHECK_ARG(jsb_value_to_float(s.args()[0], &time));
    // The time is passed on as converted, without the jsb_finite_time step that advanceTime uses.
    self->setCurrentTime(time);
    return true;
}

DB_METHOD(AnimationState, getCurrentTime) {
    DB_THIS(AnimationState);
    SE_CHECK_ARGC(s, 0);
    return jsb_float_to_value(self->getCurrentTime(), &s.rval());
}

DB_METHOD(AnimationState, getTotalTime) {
    DB_THIS(AnimationState);
    SE_CHECK_ARGC(s, 0);
    return jsb_float_to_value(self->getTotalTime(), &s.rval());
}

// Configurations have no script class: the third argument must be null.
DB_METHOD(AnimationState, init) {
    DB_THIS(AnimationState);
    SE_CHECK_ARGC(s, 3);
    Armature* armature = nullptr;
    AnimationData* data = nullptr;
    // Armature and data may be null here, as nothing tests the pointers; a wrong type fails. The
    // configuration is passed on as null whatever the script gave, since only undefined and null
    // get past the check.
    bool ok = jsb_value_to_native_ptr(s.args()[0], &armature);
    ok &= jsb_value_to_native_ptr(s.args()[1], &data);
    ok &= noClassArgument(s.args()[2]);
    SE_CHECK_ARG(ok);
    self->init(armature, data, nullptr);
    return true;
}

DB_BOOL_GETTER(AnimationState, isFadeIn)

DB_METHOD(AnimationState, addBoneMask) {
    DB_THIS(AnimationState);
    DB_CHECK_ARGC_RANGE(s, 1, 2);
    std::string name;
    // By default the mask covers the bones below the named one as well. removeBoneMask has the
    // same default, so a plain add followed by a plain remove works on the same set of bones.
    bool recursive = true;
    jsb_value_to_std_string(s.args()[0], &name);
    if (s.args().size() > 1) jsb_value_to_boolean(s.args()[1], &recursive);
    self->addBoneMask(name, recursive);
    return true;
}

DB_METHOD(AnimationState, containsBoneMask) {
    DB_THIS(AnimationState);
    SE_CHECK_ARGC(s, 1);
    std::string name;
    jsb_value_to_std_string(s.args()[0], &name);
    return jsb_boolean_to_value(self->containsBoneMask(name), &s.rval());
}

// Takes no name, in contrast to removeBoneMask, and clears the whole mask at once.
DB_VOID_CALL(AnimationState, removeAllBoneMask)
DB_ROOTED_GETTER(AnimationState, getAnimationData)
DB_BOOL_GETTER(AnimationState, isFadeComplete)

DB_METHOD(AnimationState, advanceTime) {
    DB_THIS(AnimationState);
    SE_CHECK_ARGC(s, 2);
    float passed = 0, rate = 0;
    bool ok = jsb_value_to_float(s.args()[0], &passed);
    ok &= jsb_value_to_float(s.args()[1], &rate);
    SE_CHECK_ARG(ok);
    // Only the elapsed time is checked for being finite; the second number goes to the runtime as
    // it was given.
    self->advanceTime(jsb_finite_time(passed, __func__), rate);
    return true;
}

DB_BOOL_GETTER(AnimationState, isPlaying)

DB_METHOD(AnimationState, removeBoneMask) {
    DB_THIS(AnimationState);
    DB_CHECK_ARGC_RANGE(s, 1, 2);
    std::string name;
    bool recursive = true;
    jsb_value_to_std_string(s.args()[0], &name);
    if (s.args().size() > 1) jsb_value_to_boolean(s.args()[1], &recursive);
    self->removeBoneMask(name, recursive);
    return true;
}

DB_METHOD(AnimationState, getCurrentPlayTimes) {
    DB_THIS(AnimationState);
    SE_CHECK_ARGC(s, 0);
    // Cast to unsigned to fit the converter, so the script sees a plain count.
    return jsb_uint32_to_value(uint32_t(self->getCurrentPlayTimes()), &s.rval());
}

DB_BOOL_GETTER(AnimationState, isFadeOut)

static bool js_register_dragonbones_AnimationState(se::Object* ns) {
    // The fields above become properties that act at once on the running state, while the rest of
    // the list are function calls.
    se::Class* cls = se::Class::create("AnimationState", ns, DB_PROTO(BaseObject), nullptr);
    DB_REG_PROP(AnimationState, additiveBlending);
    DB_REG_PROP(AnimationState, displayControl);
    DB_REG_PROP(AnimationState, playTimes);
    DB_REG_PROP(AnimationState, timeScale);
    DB_REG_PROP(AnimationState, weight);
    DB_REG_PROP(AnimationState, autoFadeOutTime);
    DB_REG_PROP(AnimationState, fadeTotalTime);
    DB_REG_PROP(AnimationState, name);
    DB_REG_FN(AnimationState, isCompleted);
    DB_REG_FN(AnimationState, play);
    DB_REG_FN(AnimationState, fadeOut);
    DB_REG_FN(AnimationState, getName);
    DB_REG_FN(AnimationState, stop);
    DB_REG_FN(AnimationState, setCurrentTime);
    DB_REG_FN(AnimationState, getCurrentTime);
    DB_REG_FN(AnimationState, getTotalTime);
    DB_REG_FN(AnimationState, init);
    DB_REG_FN(AnimationState, isFadeIn);
    DB_REG_FN(AnimationState, addBoneMask);
    DB_REG_FN(AnimationState, containsBoneMask);
    DB_REG_FN(AnimationState, removeAllBoneMask);
    DB_REG_FN(AnimationState, getAnimationData);
    DB_REG_FN(AnimationState, isFadeComplete);
    DB_REG_FN(AnimationState, advanceTime);
    DB_REG_FN(AnimationState, isPlaying);
    DB_REG_FN(AnimationState, removeBoneMask);
    DB_REG_FN(AnimationState, getCurrentPlayTimes);
    DB_REG_FN(AnimationState, isFadeOut);
    DB_FINISH(AnimationState, Ownership::Rooted, BaseObject);
    return true;
}

// ---- TransformObject, Bone, Slot, CCSlot ------------------------------------------------

DB_ROOTED_GETTER(TransformObject, getOffset)
DB_ROOTED_GETTER(TransformObject, getGlobal)
DB_ROOTED_GETTER(TransformObject, getOrigin)
DB_ROOTED_GETTER(TransformObject, getGlobalTransformMatrix)
DB_ROOTED_GETTER(TransformObject, getArmature)
DB_VOID_CALL(TransformObject, updateGlobalTransform)

static bool js_register_dragonbones_TransformObject(se::Object* ns) {
    // Base class of Bone on the script side. It comes after BaseObject and before Bone in the
    // module function, because each passes the prototype of the one before.
    se::Class* cls = se::Class::create("TransformObject", ns, DB_PROTO(BaseObject), nullptr);
    DB_REG_FN(TransformObject, getOffset);
    DB_REG_FN(TransformObject, getGlobal);
    DB_REG_FN(TransformObject, getOrigin);
    DB_REG_FN(TransformObject, getGlobalTransformMatrix);
    DB_REG_FN(TransformObject, getArmature);
    DB_REG_FN(TransformObject, updateGlobalTransform);
    DB_FINISH(TransformObject, Ownership::Rooted, BaseObject);
    return true;
}

DB_METHOD(Bone, getOffsetMode) {
    DB_THIS(Bone);
    SE_CHECK_ARGC(s, 0);
    return jsb_int32_to_value(self->getOffsetMode(), &s.rval());
}

// A root bone has no parent, and the script then gets null.
DB_ROOTED_GETTER(Bone, getParent)

DB_METHOD(Bone, getName) {
    DB_THIS(Bone);
    SE_CHECK_ARGC(s, 0);
    return jsb_std_string_to_value(self->getName(), &s.rval());
}

DB_METHOD(Bone, contains) {
    DB_THIS(Bone);
    SE_CHECK_ARGC(s, 1);
    Bone* bone = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &bone));
    // Null is not refused here; the runtime gives the answer for it.
    return jsb_boolean_to_value(self->contains(bone), &s.rval());
}

// The runtime keeps no frame cache: the index is read and not used.
DB_METHOD(Bone, update) {
    DB_THIS(Bone);
    SE_CHECK_ARGC(s, 1);
    int32_t cacheFrameIndex = 0;
    // The argument must still be present and convert to an integer, or the update does not take
    // place, although its value has no influence.
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &cacheFrameIndex));
    self->update();
    return true;
}

DB_VOID_CALL(Bone, updateByConstraint)
DB_BOOL_GETTER(Bone, getVisible)

DB_METHOD(Bone, init) {
    DB_THIS(Bone);
    SE_CHECK_ARGC(s, 2);
    BoneData* data = nullptr;
    Armature* armature = nullptr;
    bool ok = jsb_value_to_native_ptr(s.args()[0], &data);
    ok &= jsb_value_to_native_ptr(s.args()[1], &armature);
    // Both pointers may be null as far as this check goes; it refuses wrong types only.
    SE_CHECK_ARG(ok);
    self->init(data, armature);
    return true;
}

DB_VOID_CALL(Bone, invalidUpdate)

DB_METHOD(Bone, setOffsetMode) {
    DB_THIS(Bone);
    SE_CHECK_ARGC(s, 1);
    int32_t mode = 0;
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &mode));
    // The number is not checked against the known modes in this binding.
    self->setOffsetMode(mode);
    return true;
}

DB_METHOD(Bone, setVisible) {
    DB_THIS(Bone);
    SE_CHECK_ARGC(s, 1);
    bool visible = false;
    // The start value false is what remains if the conversion does not set the variable; its
    // result is not looked at.
    jsb_value_to_boolean(s.args()[0], &visible);
    self->setVisible(visible);
    return true;
}

DB_ROOTED_GETTER(Bone, getBoneData)

static bool js_register_dragonbones_Bone(se::Object* ns) {
    // Inherits the transform getters from TransformObject, and through that returnToPool from
    // BaseObject.
    se::Class* cls = se::Class::create("Bone", ns, DB_PROTO(TransformObject), nullptr);
    DB_REG_FN(Bone, getOffsetMode);
    DB_REG_FN(Bone, getParent);
    DB_REG_FN(Bone, getName);
    DB_REG_FN(Bone, contains);
    DB_REG_FN(Bone, update);
    DB_REG_FN(Bone, updateByConstraint);
    DB_REG_FN(Bone, getVisible);
    DB_REG_FN(Bone, init);
    DB_REG_FN(Bone, invalidUpdate);
    DB_REG_FN(Bone, setOffsetMode);
    DB_REG_FN(Bone, setVisible);
    DB_REG_FN(Bone, getBoneData);
    DB_FINISH(Bone, Ownership::Rooted, TransformObject, BaseObject);
    return true;
}

// A plain string field; the new controller name takes effect when the runtime next reads it.
DB_FIELD(Slot, displayController, std::string, jsb_std_string_to_value, jsb_value_to_std_string)
DB_VOID_CALL(Slot, _updateColor)

// Lists of display data have no script class: only undefined and null, which
// change nothing (the factory's replace members set display lists).
DB_METHOD(Slot, setRawDisplayDatas) {
    DB_THIS(Slot);
    SE_CHECK_ARGC(s, 1);
    // Nothing is called on the runtime afterwards, so the member accepts a null and changes
    // nothing, while a real list fails and so does not vanish silently.
    SE_CHECK_ARG(noClassArgument(s.args()[0]));
    return true;
}

DB_BOOL_GETTER(Slot, getVisible)
DB_ROOTED_GETTER(Slot, getSlotData)

DB_METHOD(Slot, _setZorder) {
    DB_THIS(Slot);
    SE_CHECK_ARGC(s, 1);
    int32_t value = 0;
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &value));
    // The boolean is the runtime's own answer and is handed on unchanged.
    return jsb_boolean_to_value(self->_setZorder(value), &s.rval());
}

DB_VOID_CALL(Slot, updateTransformAndMatrix)

// Display data has no script class: null (empties the place) is what
// scripts can give.
DB_METHOD(Slot, replaceDisplayData) {
    DB_THIS(Slot);
    SE_CHECK_ARGC(s, 2);
    int32_t index = 0;
    bool ok = noClassArgument(s.args()[0]);
    ok &= jsb_value_to_int32(s.args()[1], &index);
    SE_CHECK_ARG(ok);
    // The display argument is fixed to null and only the index comes from the script, so this
    // member can empty a place but not fill one.
    self->replaceDisplayData(nullptr, index);
    return true;
}

DB_METHOD(Slot, getName) {
    DB_THIS(Slot);
    SE_CHECK_ARGC(s, 0);
    return jsb_std_string_to_value(self->getName(), &s.rval());
}

DB_VOID_CALL(Slot, invalidUpdate)
DB_ROOTED_GETTER(Slot, getChildArmature)

// The runtime keeps no frame cache: the index is read and not used.
DB_METHOD(Slot, update) {
    DB_THIS(Slot);
    SE_CHECK_ARGC(s, 1);
    int32_t cacheFrameIndex = 0;
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &cacheFrameIndex));
    self->update();
    return true;
}

DB_METHOD(Slot, intersectsSegment) {
    DB_THIS(Slot);
    DB_CHECK_ARGC_RANGE(s, 4, 7);
    // Must stay a local of this call: the runtime writes through pointers into it, and deliver()
    // reads the results back afterwards.
    SegmentArguments args;
    SE_CHECK_ARG(args.read(s.args()));
    const float* xy = args.xy;
    const int result = self->intersectsSegment(xy[0], xy[1], xy[2], xy[3], args.pointers[0], args.pointers[1],
                                               args.pointers[2]);
    // Runs after the runtime call and before the result is returned. A setter on the script's
    // object may run here, so a script can see the points before it sees the result.
    args.deliver();
    return jsb_int32_to_value(result, &s.rval());
}

// The parent of a slot is a bone. The lookup is registered on Slot itself, because the script
// class has no parent prototype to inherit it from.
DB_ROOTED_GETTER(Slot, getParent)

// Bounding-box data has no script class: null for a slot without a box,
// else null and the failure line.
DB_METHOD(Slot, getBoundingBoxData) {
    DB_THIS(Slot);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(noClassResult(self->getBoundingBoxData(), &s.rval()));
    return true;
}

// The slot shows the armature through its proxy (the runtime refuses an
// armature that would show itself or is shown elsewhere); null shows
// nothing until the display index changes.
DB_METHOD(Slot, setChildArmature) {
    DB_THIS(Slot);
    SE_CHECK_ARGC(s, 1);
    Armature* armature = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &armature));
    if (!armature) {
        // The display type is given even for null, so the slot knows that it is its armature
        // display which is being cleared.
        self->setDisplay(nullptr, DisplayType::Armature);
    } else if (IArmatureProxy* proxy = armature->getProxy()) {
        // An armature without a proxy falls through both branches: the slot keeps what it shows,
        // and the call still succeeds.
        self->setDisplay(proxy, DisplayType::Armature);
    }
    return true;
}

DB_METHOD(Slot, containsPoint) {
    DB_THIS(Slot);
    SE_CHECK_ARGC(s, 2);
    float x = 0, y = 0;
    bool ok = jsb_value_to_float(s.args()[0], &x);
    ok &= jsb_value_to_float(s.args()[1], &y);
    SE_CHECK_ARG(ok);
    // The coordinates are passed as they are; no conversion into another space is made here.
    return jsb_boolean_to_value(self->containsPoint(x, y), &s.rval());
}

DB_METHOD(Slot, setVisible) {
    DB_THIS(Slot);
    SE_CHECK_ARGC(s, 1);
    bool visible = false;
    jsb_value_to_boolean(s.args()[0], &visible);
    self->setVisible(visible);
    return true;
}

static bool js_register_dragonbones_Slot(se::Object* ns) {
    // The first class to be registered, at a time when the prototypes of TransformObject and
    // BaseObject have not been set. The script class therefore inherits nothing, and scripts find
    // on a slot just the members listed here. The native bases are recorded separately in
    // DB_FINISH.
    se::Class* cls = se::Class::create("Slot", ns, nullptr, nullptr);
    DB_REG_PROP(Slot, displayController);
    DB_REG_FN(Slot, _updateColor);
    DB_REG_FN(Slot, setRawDisplayDatas);
    DB_REG_FN(Slot, getVisible);
    DB_REG_FN(Slot, getSlotData);
    DB_REG_FN(Slot, getName);
    DB_REG_FN(Slot, _setZorder);
    DB_REG_FN(Slot, invalidUpdate);
    DB_REG_FN(Slot, getChildArmature);
    DB_REG_FN(Slot, intersectsSegment);
    DB_REG_FN(Slot, update);
    DB_REG_FN(Slot, updateTransformAndMatrix);
    DB_REG_FN(Slot, getParent);
    DB_REG_FN(Slot, getBoundingBoxData);
    DB_REG_FN(Slot, setChildArmature);
    DB_REG_FN(Slot, replaceDisplayData);
    DB_REG_FN(Slot, containsPoint);
    DB_REG_FN(Slot, setVisible);
    DB_FINISH(Slot, Ownership::Rooted, TransformObject, BaseObject);
    return true;
}

DB_METHOD(CCSlot, getTexture) {
    DB_THIS(CCSlot);
    SE_CHECK_ARGC(s, 0);
    // A slot that shows no texture gives null.
    SE_CHECK_ARG(jsb_native_ptr_to_value(self->getTexture(), &s.rval()));
    return true;
}

DB_VOID_CALL(CCSlot, updateWorldMatrix)

static bool js_register_dragonbones_CCSlot(se::Object* ns) {
    // Takes the Slot prototype, so the Slot registrar has to run earlier. The native base list
    // repeats the full chain up to BaseObject, which the prototype alone does not express.
    se::Class* cls = se::Class::create("CCSlot", ns, DB_PROTO(Slot), nullptr);
    DB_REG_FN(CCSlot, getTexture);
    DB_REG_FN(CCSlot, updateWorldMatrix);
    DB_FINISH(CCSlot, Ownership::Rooted, Slot, TransformObject, BaseObject);
    return true;
}

// ---- Armature ------------------------------------------------------------------------

DB_NAMED_LOOKUP(Armature, getBone)
DB_ROOTED_GETTER(Armature, getClock)
DB_NAMED_LOOKUP(Armature, getSlot)

DB_METHOD(Armature, setClock) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 1);
    WorldClock* clock = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &clock));
    // Passing null takes the armature off its clock, after which nothing but a direct advanceTime
    // call moves it.
    self->setClock(clock);
    return true;
}

DB_METHOD(Armature, _bufferAction) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 2);
    EventObject* action = nullptr;
    bool append = false;
    bool ok = jsb_value_to_native_ptr(s.args()[0], &action);
    // The flag is converted before the verdict on the action, so both arguments are read even if
    // the first is wrong.
    jsb_value_to_boolean(s.args()[1], &append);
    SE_CHECK_ARG(ok);
    self->_bufferAction(action, append);
    return true;
}

DB_METHOD(Armature, getCacheFrameRate) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 0);
    return jsb_uint32_to_value(self->getCacheFrameRate(), &s.rval());
}

// The armature's own object: interface pointers are keyed by the object
// they belong to.
DB_METHOD(Armature, getAnimatable) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(jsb_native_ptr_to_value(self->getAnimatable(), &s.rval()));
    return true;
}

DB_METHOD(Armature, getName) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 0);
    return jsb_std_string_to_value(self->getName(), &s.rval());
}

// Unlike returnToPool, this is the runtime's own way to end an armature, and dbClear on its
// display ends up here too. Wrappers of its parts should not be used afterwards.
DB_VOID_CALL(Armature, dispose)

DB_METHOD(Armature, invalidUpdate) {
    DB_THIS(Armature);
    DB_CHECK_ARGC_RANGE(s, 0, 2);
    std::string bone;
    bool updateSlot = false;
    // With no argument the runtime gets an empty bone name and false. The slot flag is second, so
    // a script that wants it must also pass a bone name.
    if (!s.args().empty()) jsb_value_to_std_string(s.args()[0], &bone);
    if (s.args().size() > 1) jsb_value_to_boolean(s.args()[1], &updateSlot);
    self->invalidUpdate(bone, updateSlot);
    return true;
}

DB_METHOD(Armature, _addBone) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 1);
    Bone* bone = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &bone));
    // The members with a leading underscore give scripts direct access to the runtime's internal
    // lists. Null is not filtered out here.
    self->_addBone(bone);
    return true;
}

DB_BOOL_GETTER(Armature, getFlipY)
DB_BOOL_GETTER(Armature, getFlipX)

DB_METHOD(Armature, intersectsSegment) {
    DB_THIS(Armature);
    DB_CHECK_ARGC_RANGE(s, 4, 7);
    SegmentArguments args;
    SE_CHECK_ARG(args.read(s.args()));
    const float* xy = args.xy;
    // Differs from the slot version in its result: the runtime returns the slot that was hit, and
    // null reaches the script as null when none was.
    Slot* slot = self->intersectsSegment(xy[0], xy[1], xy[2], xy[3], args.pointers[0], args.pointers[1],
                                         args.pointers[2]);
    // Points are delivered even when no slot was hit; those the runtime did not write are still
    // NaN and are skipped.
    args.deliver();
    SE_CHECK_ARG(rooted(slot, &s.rval()));
    return true;
}

DB_METHOD(Armature, setCacheFrameRate) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 1);
    uint32_t rate = 0;
    SE_CHECK_ARG(jsb_value_to_uint32(s.args()[0], &rate));
    // The number is stored by the runtime and can be read back with getCacheFrameRate; Bone.update
    // and Slot.update take a cache index but do not use it.
    self->setCacheFrameRate(rate);
    return true;
}

// Constraint data has no script class: only null, which the runtime refuses.
DB_METHOD(Armature, _addConstraint) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(noClassArgument(s.args()[0]));
    self->_addConstraint(nullptr);
    return true;
}

DB_METHOD(Armature, setFlipY) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 1);
    bool flip = false;
    jsb_value_to_boolean(s.args()[0], &flip);
    self->setFlipY(flip);
    return true;
}

DB_METHOD(Armature, setFlipX) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 1);
    bool flip = false;
    jsb_value_to_boolean(s.args()[0], &flip);
    self->setFlipX(flip);
    return true;
}

// Returns the shared data that the armature was built from, so a change made through it can affect
// other armatures that use the same data.
DB_ROOTED_GETTER(Armature, getArmatureData)

DB_METHOD(Armature, _addSlot) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 1);
    Slot* slot = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &slot));
    self->_addSlot(slot);
    return true;
}

DB_METHOD(Armature, advanceTime) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 1);
    float time = 0;
    SE_CHECK_ARG(jsb_value_to_float(s.args()[0], &time));
    // Drives this armature directly. If it is attached to a clock as well, the clock's own steps
    // come on top.
    self->advanceTime(jsb_finite_time(time, __func__));
    return true;
}

// The wrapper is tied to the animation of this armature and is detached when the runtime recycles
// it.
DB_ROOTED_GETTER(Armature, getAnimation)
DB_ROOTED_GETTER(Armature, getParent)

// The proxy's own display object (retained once for a new object).
DB_METHOD(Armature, getEventDispatcher) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(jsb_native_ptr_to_value(self->getEventDispatcher(), &s.rval()));
    return true;
}

DB_METHOD(Armature, containsPoint) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 2);
    float x = 0, y = 0;
    bool ok = jsb_value_to_float(s.args()[0], &x);
    ok &= jsb_value_to_float(s.args()[1], &y);
    SE_CHECK_ARG(ok);
    // Gives the slot under the point and not a boolean, in contrast to Slot.containsPoint; null
    // means that no slot contains it.
    SE_CHECK_ARG(rooted(self->containsPoint(x, y), &s.rval()));
    return true;
}

DB_METHOD(Armature, getProxy) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 0);
    // Proxy and event dispatcher are two views of one display, so both getters go through the same
    // plain conversion and not through rooted().
    SE_CHECK_ARG(jsb_native_ptr_to_value(self->getProxy(), &s.rval()));
    return true;
}

static bool js_register_dragonbones_Armature(se::Object* ns) {
    // The IAnimatable base in DB_FINISH is what allows an armature object to be passed to
    // WorldClock.contains. The prototype chain covers BaseObject only.
    se::Class* cls = se::Class::create("Armature", ns, DB_PROTO(BaseObject), nullptr);
    DB_REG_FN(Armature, getBone);
    DB_REG_FN(Armature, getClock);
    DB_REG_FN(Armature, getSlot);
    DB_REG_FN(Armature, setClock);
    DB_REG_FN(Armature, _bufferAction);
    DB_REG_FN(Armature, getCacheFrameRate);
    DB_REG_FN(Armature, getAnimatable);
    DB_REG_FN(Armature, getName);
    DB_REG_FN(Armature, dispose);
    DB_REG_FN(Armature, invalidUpdate);
    DB_REG_FN(Armature, _addBone);
    DB_REG_FN(Armature, getFlipY);
    DB_REG_FN(Armature, getFlipX);
    DB_REG_FN(Armature, intersectsSegment);
    DB_REG_FN(Armature, setCacheFrameRate);
    DB_REG_FN(Armature, _addConstraint);
    DB_REG_FN(Armature, setFlipY);
    DB_REG_FN(Armature, setFlipX);
    DB_REG_FN(Armature, getArmatureData);
    DB_REG_FN(Armature, _addSlot);
    DB_REG_FN(Armature, advanceTime);
    DB_REG_FN(Armature, getAnimation);
    DB_REG_FN(Armature, getParent);
    DB_REG_FN(Armature, getEventDispatcher);
    DB_REG_FN(Armature, containsPoint);
    DB_REG_FN(Armature, getProxy);
    DB_FINISH(Armature, Ownership::Rooted, BaseObject, IAnimatable);
    return true;
}

// ---- EventObject ----------------------------------------------------------------------

DB_FIELD(EventObject, type, std::string, jsb_std_string_to_value, jsb_value_to_std_string)
DB_FIELD(EventObject, name, std::string, jsb_std_string_to_value, jsb_value_to_std_string)

#define DB_POINTER_FIELD(Cls, field, Type)                                   \
    DB_GETTER(Cls, field) {                                                  \
        DB_THIS(Cls);                                                        \
        return rooted(self->field, &s.rval());                               \
    }                                                                        \
    DB_SETTER(Cls, field) {                                                  \
        DB_THIS(Cls);                                                        \
        Type* value = nullptr;                                               \
        SE_CHECK_NEW_VALUE(jsb_value_to_native_ptr(s.args()[0], &value));    \
        self->field = value;                                                 \
        return true;                                                         \
    }

DB_POINTER_FIELD(EventObject, armature, Armature)
DB_POINTER_FIELD(EventObject, bone, Bone)
DB_POINTER_FIELD(EventObject, slot, Slot)
DB_POINTER_FIELD(EventObject, animationState, AnimationState)

DB_ROOTED_GETTER(EventObject, getBone)

DB_METHOD(EventObject, getData) {
    DB_THIS(EventObject);
    SE_CHECK_ARGC(s, 0);
    // Event data that exists cannot be wrapped and fails the call, so scripts get either null or
    // an error here.
    SE_CHECK_ARG(noClassResult(self->data, &s.rval()));
    return true;
}

DB_ROOTED_GETTER(EventObject, getAnimationState)
DB_ROOTED_GETTER(EventObject, getArmature)
DB_ROOTED_GETTER(EventObject, getSlot)

// Action data has no script class, so no script value is action data, and
// the runtime needs one (null is refused): the call always fails.
DB_STATIC(EventObject, actionDataToInstance) {
    SE_CHECK_ARGC(s, 3);
    // The three arguments are counted but not converted, since no combination of them could
    // succeed.
    SE_CHECK_ARG(false);
    return true;
}

static bool js_register_dragonbones_EventObject(se::Object* ns) {
    se::Class* cls = se::Class::create("EventObject", ns, DB_PROTO(BaseObject), nullptr);
    DB_REG_PROP(EventObject, type);
    DB_REG_PROP(EventObject, name);
    // This and the next three properties store the bare pointer on assignment and take no
    // reference, so the event does not keep the objects alive. Assigning null clears the field.
    // The getters of the same objects further down ask the runtime instead of reading the field.
    DB_REG_PROP(EventObject, armature);
    DB_REG_PROP(EventObject, bone);
    DB_REG_PROP(EventObject, slot);
    DB_REG_PROP(EventObject, animationState);
    DB_REG_FN(EventObject, getBone);
    DB_REG_FN(EventObject, getData);
    DB_REG_FN(EventObject, getAnimationState);
    DB_REG_FN(EventObject, getArmature);
    DB_REG_FN(EventObject, getSlot);
    DB_REG_STATIC(EventObject, actionDataToInstance);
    DB_FINISH(EventObject, Ownership::Rooted, BaseObject);
    return true;
}

// ---- Animation -------------------------------------------------------------------------

DB_FIELD(Animation, timeScale, float, jsb_float_to_value, jsb_value_to_float)

DB_METHOD(Animation, init) {
    DB_THIS(Animation);
    SE_CHECK_ARGC(s, 1);
    Armature* armature = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &armature));
    // A null armature passes the conversion and is handed to the runtime.
    self->init(armature);
    return true;
}

namespace {

// The optional arguments of the play and seek members, converted in order
// (all of them, before the result is judged); missing ones keep their
// defaults.
struct PlayArgs {
    // Required by gotoAndPlayByTime, fadeIn and the other seek members, optional for play, which
    // passes an empty name if it is missing.
    std::string name;
    // Shared by the members that seek by time and by progress; fadeIn uses it for the fade time
    // and replaces the default.
    float time = 0.0f;
    // Passed to the runtime as -1 when the script gives no number of plays; the field is signed
    // for that reason.
    int32_t playTimes = -1;
    int32_t layer = 0;
    std::string group;
    // Used by fadeIn alone, as are layer and group. The number is the default handed to the
    // runtime and must match what the runtime expects of an omitted mode.
    int32_t fadeOutMode = 3;
    uint32_t frame = 0;
};

} // namespace

DB_METHOD(Animation, gotoAndPlayByTime) {
    DB_THIS(Animation);
    DB_CHECK_ARGC_RANGE(s, 1, 3);
    const se::ValueArray& a = s.args();
    PlayArgs p;
    bool ok = true;
    jsb_value_to_std_string(a[0], &p.name);
    // Options are found by position, so a script that wants to set playTimes has to give a time
    // first. An option that is present but does not convert fails the call before the animation is
    // touched.
    if (a.size() > 1) ok &= jsb_value_to_float(a[1], &p.time);
    if (a.size() > 2) ok &= jsb_value_to_int32(a[2], &p.playTimes);
    SE_CHECK_ARG(ok);
    SE_CHECK_ARG(rooted(self->gotoAndPlayByTime(p.name, p.time, p.playTimes), &s.rval()));
    return true;
}

DB_METHOD(Animation, fadeIn) {
    DB_THIS(Animation);
    DB_CHECK_ARGC_RANGE(s, 1, 6);
    const se::ValueArray& a = s.args();
    PlayArgs p;
    // Overrides the PlayArgs default of 0, so the runtime can tell a fade time that was left out
    // from an explicit 0. fadeIn("walk") passes -1, and fadeIn("walk", 0) passes 0.
    p.time = -1.0f;
    bool ok = true;
    jsb_value_to_std_string(a[0], &p.name);
    if (a.size() > 1) ok &= jsb_value_to_float(a[1], &p.time);
    if (a.size() > 2) ok &= jsb_value_to_int32(a[2], &p.playTimes);
    if (a.size() > 3) ok &= jsb_value_to_int32(a[3], &p.layer);
    // The group is a string and its conversion is not judged, so unlike its neighbours it cannot
    // fail the call.
    if (a.size() > 4) jsb_value_to_std_string(a[4], &p.group);
    if (a.size() > 5) ok &= jsb_value_to_int32(a[5], &p.fadeOutMode);
    SE_CHECK_ARG(ok);
    SE_CHECK_ARG(rooted(self->fadeIn(p.name, p.time, p.playTimes, p.layer, p.group, p.fadeOutMode), &s.rval()));
    return true;
}

// Configurations have no script class: only null, which plays nothing.
DB_METHOD(Animation, playConfig) {
    DB_THIS(Animation);
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(noClassArgument(s.args()[0]));
    // The runtime is still called with null and decides on the result, which is wrapped like that
    // of the other play members.
    SE_CHECK_ARG(rooted(self->playConfig(nullptr), &s.rval()));
    return true;
}

DB_BOOL_GETTER(Animation, isCompleted)

// The runtime has no animation configurations: null.
DB_METHOD(Animation, getAnimationConfig) {
    DB_THIS(Animation);
    SE_CHECK_ARGC(s, 0);
    SE_CHECK_ARG(noClassResult(self->getAnimationConfig(), &s.rval()));
    return true;
}

DB_METHOD(Animation, play) {
    DB_THIS(Animation);
    DB_CHECK_ARGC_RANGE(s, 0, 2);
    const se::ValueArray& a = s.args();
    PlayArgs p;
    bool ok = true;
    // Even the name is optional here, so play() is valid and hands the runtime an empty name with
    // playTimes -1.
    if (!a.empty()) jsb_value_to_std_string(a[0], &p.name);
    if (a.size() > 1) ok &= jsb_value_to_int32(a[1], &p.playTimes);
    SE_CHECK_ARG(ok);
    SE_CHECK_ARG(rooted(self->play(p.name, p.playTimes), &s.rval()));
    return true;
}

DB_METHOD(Animation, getState) {
    DB_THIS(Animation);
    SE_CHECK_ARGC(s, 1);
    std::string name;
    jsb_value_to_std_string(s.args()[0], &name);
    SE_CHECK_ARG(rooted(self->getState(name), &s.rval()));
    return true;
}

DB_METHOD(Animation, stop) {
    DB_THIS(Animation);
    SE_CHECK_ARGC(s, 1);
    std::string name;
    jsb_value_to_std_string(s.args()[0], &name);
    // The name is required by the count check; stop() without arguments fails instead of stopping
    // everything.
    self->stop(name);
    return true;
}

DB_METHOD(Animation, getLastAnimationName) {
    DB_THIS(Animation);
    SE_CHECK_ARGC(s, 0);
    return jsb_std_string_to_value(self->getLastAnimationName(), &s.rval());
}

// Also used natively by the gotoAndStop members to find the state they have just stopped.
DB_ROOTED_GETTER(Animation, getLastAnimationState)

DB_METHOD(Animation, getAnimationNames) {
    DB_THIS(Animation);
    SE_CHECK_ARGC(s, 0);
    return jsb_std_vector_string_to_value(self->getAnimationNames(), &s.rval());
}

DB_METHOD(Animation, advanceTime) {
    DB_THIS(Animation);
    SE_CHECK_ARGC(s, 1);
    float time = 0;
    SE_CHECK_ARG(jsb_value_to_float(s.args()[0], &time));
    // Passes a single step to all that this animation plays, without going through the armature's
    // own advance.
    self->advanceTime(jsb_finite_time(time, __func__));
    return true;
}

DB_BOOL_GETTER(Animation, isPlaying)

DB_METHOD(Animation, gotoAndPlayByProgress) {
    DB_THIS(Animation);
    DB_CHECK_ARGC_RANGE(s, 1, 3);
    const se::ValueArray& a = s.args();
    PlayArgs p;
    bool ok = true;
    jsb_value_to_std_string(a[0], &p.name);
    // The value is a position within the animation and not a time in seconds, although it travels
    // in the same PlayArgs field. It is not limited to a range here.
    if (a.size() > 1) ok &= jsb_value_to_float(a[1], &p.time);
    if (a.size() > 2) ok &= jsb_value_to_int32(a[2], &p.playTimes);
    SE_CHECK_ARG(ok);
    SE_CHECK_ARG(rooted(self->gotoAndPlayByProgress(p.name, p.time, p.playTimes), &s.rval()));
    return true;
}

// Takes no arguments and gives no result; wrappers of states obtained earlier may be detached by
// it as the runtime recycles them.
DB_VOID_CALL(Animation, reset)

DB_METHOD(Animation, hasAnimation) {
    DB_THIS(Animation);
    SE_CHECK_ARGC(s, 1);
    std::string name;
    jsb_value_to_std_string(s.args()[0], &name);
    return jsb_boolean_to_value(self->hasAnimation(name), &s.rval());
}

// The runtime's seek-and-stop members answer whether they found the
// animation; the state they stopped is the last one.
#define DB_GOTO_AND_STOP(member, ValueType, convert)                                       \
    DB_METHOD(Animation, member) {                                                         \
        DB_THIS(Animation);                                                                \
        DB_CHECK_ARGC_RANGE(s, 1, 2);                                                      \
        const se::ValueArray& a = s.args();                                                \
        std::string name;                                                                  \
        ValueType at{};                                                                    \
        bool ok = true;                                                                    \
        jsb_value_to_std_string(a[0], &name);                                              \
        if (a.size() > 1) ok &= convert(a[1], &at);                                        \
        SE_CHECK_ARG(ok);                                                                  \
        AnimationState* state = self->member(name, at) ? self->getLastAnimationState() : nullptr; \
        SE_CHECK_ARG(rooted(state, &s.rval()));                                            \
        return true;                                                                       \
    }

// Both variants start from position 0 when the second argument is missing. The seek runs first and
// the last state is read only if it succeeded, so an unknown animation gives null and not the
// state of an older one.
DB_GOTO_AND_STOP(gotoAndStopByTime, float, jsb_value_to_float)
DB_GOTO_AND_STOP(gotoAndStopByProgress, float, jsb_value_to_float)

DB_METHOD(Animation, gotoAndPlayByFrame) {
    DB_THIS(Animation);
    DB_CHECK_ARGC_RANGE(s, 1, 3);
    const se::ValueArray& a = s.args();
    PlayArgs p;
    bool ok = true;
    jsb_value_to_std_string(a[0], &p.name);
    if (a.size() > 1) ok &= jsb_value_to_uint32(a[1], &p.frame);
    if (a.size() > 2) ok &= jsb_value_to_int32(a[2], &p.playTimes);
    SE_CHECK_ARG(ok);
    // The frame was read as an unsigned number, which keeps negative frames out, and is turned
    // into the int that the runtime takes.
    SE_CHECK_ARG(rooted(self->gotoAndPlayByFrame(p.name, int(p.frame), p.playTimes), &s.rval()));
    return true;
}

namespace {
// Adapts the unsigned conversion to the int that gotoAndStopByFrame passes on, in the shape the
// macro expects of a converter: value in, pointer out, success as the result. The number is read
// the same way as in gotoAndPlayByFrame.
bool frameArgument(const se::Value& v, int* frame) {
    uint32_t value = 0;
    bool ok = jsb_value_to_uint32(v, &value);
    *frame = int(value);
    return ok;
}
} // namespace

// Has to stand below frameArgument, because the macro expands to a call of it.
DB_GOTO_AND_STOP(gotoAndStopByFrame, int, frameArgument)

static bool js_register_dragonbones_Animation(se::Object* ns) {
    // States returned by the play members are AnimationState objects, whose class is registered
    // later. That is fine, as no wrapper is made until scripts run.
    se::Class* cls = se::Class::create("Animation", ns, DB_PROTO(BaseObject), nullptr);
    DB_REG_PROP(Animation, timeScale);
    DB_REG_FN(Animation, init);
    DB_REG_FN(Animation, gotoAndPlayByTime);
    DB_REG_FN(Animation, fadeIn);
    DB_REG_FN(Animation, playConfig);
    DB_REG_FN(Animation, isCompleted);
    DB_REG_FN(Animation, play);
    DB_REG_FN(Animation, getState);
    DB_REG_FN(Animation, stop);
    DB_REG_FN(Animation, getLastAnimationName);
    DB_REG_FN(Animation, getLastAnimationState);
    DB_REG_FN(Animation, getAnimationNames);
    DB_REG_FN(Animation, advanceTime);
    DB_REG_FN(Animation, isPlaying);
    DB_REG_FN(Animation, gotoAndPlayByProgress);
    DB_REG_FN(Animation, getAnimationConfig);
    DB_REG_FN(Animation, reset);
    DB_REG_FN(Animation, hasAnimation);
    DB_REG_FN(Animation, gotoAndStopByTime);
    DB_REG_FN(Animation, gotoAndStopByProgress);
    DB_REG_FN(Animation, gotoAndPlayByFrame);
    DB_REG_FN(Animation, gotoAndStopByFrame);
    DB_FINISH(Animation, Ownership::Rooted, BaseObject);
    return true;
}

// ---- Module ------------------------------------------------------------------------------

bool register_all_dragonbones_auto(se::Object* global) {
    // Holds the namespace object for the length of this function, while `ns` is merely a pointer
    // to it.
    se::Value nsValue;
    se::Object* ns = jsb::namespaceObject(global, "dragonBones", nsValue);
    // Without a namespace there is nothing to attach the classes to. The function still reports
    // success, so the engine start goes on and the class globals keep their previous values.
    if (!ns) return true;
    // The order matters wherever a registrar reads DB_PROTO of another class: BaseObject comes
    // before the classes derived from it, TextureData before CCTextureData, BaseFactory before
    // CCFactory, TextureAtlasData before CCTextureAtlasData, TransformObject before Bone and Slot
    // before CCSlot. A class registered too early would get a null prototype and silently lose its
    // inherited members.
    js_register_dragonbones_Slot(ns);
    js_register_dragonbones_Matrix(ns);
    js_register_dragonbones_Transform(ns);
    js_register_dragonbones_BaseObject(ns);
    js_register_dragonbones_Animation(ns);
    js_register_dragonbones_TextureData(ns);
    js_register_dragonbones_CCTextureData(ns);
    js_register_dragonbones_BaseFactory(ns);
    js_register_dragonbones_CCFactory(ns);
    js_register_dragonbones_WorldClock(ns);
    js_register_dragonbones_TextureAtlasData(ns);
    js_register_dragonbones_CCArmatureDisplay(ns);
    js_register_dragonbones_AnimationState(ns);
    js_register_dragonbones_BoneData(ns);
    js_register_dragonbones_ArmatureData(ns);
    js_register_dragonbones_CCTextureAtlasData(ns);
    js_register_dragonbones_TransformObject(ns);
    js_register_dragonbones_CCSlot(ns);
    js_register_dragonbones_Armature(ns);
    js_register_dragonbones_Bone(ns);
    js_register_dragonbones_SkinData(ns);
    js_register_dragonbones_EventObject(ns);
    js_register_dragonbones_SlotData(ns);
    js_register_dragonbones_DragonBonesData(ns);
    js_register_dragonbones_AnimationData(ns);
    return true;
}
