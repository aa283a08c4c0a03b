/*
 * Exposes MiddlewareManager and Texture2D to scripts as classes in the `middleware` namespace. An
 * instance wrapper typically takes the native object from the script's `this`, converts the
 * arguments, calls the native method and converts any result back. The register functions attach
 * these wrappers to a class and then publish it in the global class pointers, which stay null
 * until then. Ownership differs between the two: a manager built by a script is recorded in a
 * pointer map and deleted by its finalizer, while a texture is reference counted and only
 * released. Texture callbacks also share a map of owner flags that the texture finalizer clears.
 */
#include "engine/bindings/middleware/jsb_engine_editor_support_auto.h"

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/bindings/core/ScriptNamespace.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/bindings/middleware/FiniteTime.h"
#include "engine/foundation/Log.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/Texture2D.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NativeType.h"
#include "engine/script-engine/NonRefNativePtrMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <map>
#include <memory>
#include <new>
#include <typeinfo>

using engine::middleware::IMiddleware;
using engine::middleware::MiddlewareManager;
using engine::middleware::Texture2D;

// Null until js_register_middleware_MiddlewareManager has run. The finalizer also needs the class,
// to turn its untyped pointer back into a manager.
se::Class* jsb_engine_middleware_MiddlewareManager_class = nullptr;
se::Object* jsb_engine_middleware_MiddlewareManager_proto = nullptr;
se::Class* jsb_engine_middleware_Texture2D_class = nullptr;
se::Object* jsb_engine_middleware_Texture2D_proto = nullptr;

// ---- MiddlewareManager -----------------------------------------------------

static bool js_engine_editor_support_MiddlewareManager_getGLVBID(se::State& s) {
    auto* manager = se::nativeThisAs<MiddlewareManager>(s);
    SE_CHECK_ARGC(s, 0);
    // The conversion's result is returned as the call's own, so a value that cannot be converted
    // fails the call. The other getters work the same way.
    return jsb_uint32_to_value(manager->getGLVBID(), &s.rval());
}
SE_BIND_METHOD(js_engine_editor_support_MiddlewareManager_getGLVBID, jsb_engine_middleware_MiddlewareManager_class)

// The updater argument of addTimer and removeTimer: an object whose native
// type is an updater, or null/undefined (nothing to do). Any other object
// fails the conversion, so no foreign pointer enters the registry.
static bool updaterArgument(const se::Value& v, IMiddleware** updater) {
    // The type of `updater` selects what the conversion accepts, so addTimer and removeTimer
    // cannot drift apart in what they allow.
    return jsb_value_to_native_ptr(v, updater);
}

static bool js_engine_editor_support_MiddlewareManager_removeTimer(se::State& s) {
    auto* manager = se::nativeThisAs<MiddlewareManager>(s);
    SE_CHECK_ARGC(s, 1);
    IMiddleware* updater = nullptr;
    SE_CHECK_ARG(updaterArgument(s.args()[0], &updater));
    // Null or undefined converts successfully and leaves the pointer null; the call then succeeds
    // without touching the manager.
    if (updater) manager->removeTimer(updater);
    return true;
}
SE_BIND_METHOD(js_engine_editor_support_MiddlewareManager_removeTimer, jsb_engine_middleware_MiddlewareManager_class)

static bool js_engine_editor_support_MiddlewareManager_update(se::State& s) {
    auto* manager = se::nativeThisAs<MiddlewareManager>(s);
    SE_CHECK_ARGC(s, 1);
    float dt = 0;
    SE_CHECK_ARG(jsb_value_to_float(s.args()[0], &dt));
    // The filter sits between conversion and manager, so an infinite or NaN dt arrives as a step
    // of 0. __func__ puts this wrapper's name in the log line.
    manager->update(jsb_finite_time(dt, __func__));
    return true;
}
SE_BIND_METHOD(js_engine_editor_support_MiddlewareManager_update, jsb_engine_middleware_MiddlewareManager_class)

static bool js_engine_editor_support_MiddlewareManager_addTimer(se::State& s) {
    auto* manager = se::nativeThisAs<MiddlewareManager>(s);
    SE_CHECK_ARGC(s, 1);
    IMiddleware* updater = nullptr;
    SE_CHECK_ARG(updaterArgument(s.args()[0], &updater));
    if (updater) manager->addTimer(updater);
    return true;
}
SE_BIND_METHOD(js_engine_editor_support_MiddlewareManager_addTimer, jsb_engine_middleware_MiddlewareManager_class)

static bool js_engine_editor_support_MiddlewareManager_getGLIBID(se::State& s) {
    auto* manager = se::nativeThisAs<MiddlewareManager>(s);
    SE_CHECK_ARGC(s, 0);
    return jsb_uint32_to_value(manager->getGLIBID(), &s.rval());
}
SE_BIND_METHOD(js_engine_editor_support_MiddlewareManager_getGLIBID, jsb_engine_middleware_MiddlewareManager_class)

static bool js_engine_editor_support_MiddlewareManager_destroyInstance(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // Acts on the shared instance only; managers that scripts construct themselves are left to
    // their finalizers.
    MiddlewareManager::destroyInstance();
    return true;
}
SE_BIND_STATIC_FUNC(js_engine_editor_support_MiddlewareManager_destroyInstance)

static bool js_engine_editor_support_MiddlewareManager_getInstance(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // A failed conversion of the pointer fails the call. Nothing is added to NonRefNativePtrMap
    // here, so collecting this script object does not delete the singleton.
    SE_CHECK_ARG(jsb_native_ptr_to_value(MiddlewareManager::getInstance(), &s.rval()));
    return true;
}
SE_BIND_STATIC_FUNC(js_engine_editor_support_MiddlewareManager_getInstance)

// Any arguments are accepted and ignored; a separate manager, deleted by the
// finalizer (the singleton never is: it is not in the map).
static bool js_engine_editor_support_MiddlewareManager_constructor(se::State& s) {
    // With nothrow, a failed allocation gives null, which the next check reports as a failed call
    // instead of letting a C++ exception pass through the script engine.
    auto* manager = new (std::nothrow) MiddlewareManager();
    SE_CHECK_ARG(manager);
    // The private data lets later calls find the manager through `this`. The map entry below marks
    // it as owned by the script object; without it the finalizer would skip the delete and the
    // manager would leak.
    s.thisObject()->setPrivateData(manager);
    se::NonRefNativePtrMap::emplace(manager);
    return true;
}
SE_BIND_CTOR(js_engine_editor_support_MiddlewareManager_constructor, jsb_engine_middleware_MiddlewareManager_class)

static bool js_engine_editor_support_MiddlewareManager_finalize(se::State& s) {
    void* native = s.nativeThisObject();
    auto it = se::NonRefNativePtrMap::find(native);
    // Presence in the map is the proof of ownership. A pointer that is not there, such as the
    // singleton's, is left alone.
    if (it != se::NonRefNativePtrMap::end()) {
        // The entry goes before the object does, so the map never holds the address of a deleted
        // manager, which a later allocation could reuse.
        se::NonRefNativePtrMap::erase(it);
        delete se::nativeAs<MiddlewareManager>(native, jsb_engine_middleware_MiddlewareManager_class);
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_engine_editor_support_MiddlewareManager_finalize)

bool js_register_middleware_MiddlewareManager(se::Object* ns) {
    se::Class* cls = se::Class::create("MiddlewareManager", ns, nullptr,
                                       SE_FRAME(js_engine_editor_support_MiddlewareManager_constructor));
    // On failure nothing has been published: the global class and prototype pointers keep their
    // previous values.
    if (!cls) return false;
    // The strings are the names scripts call, so changing one breaks scripts even though the C++
    // still builds.
    cls->addInstanceFunction("getGLVBID", SE_FRAME(js_engine_editor_support_MiddlewareManager_getGLVBID));
    cls->addInstanceFunction("removeTimer", SE_FRAME(js_engine_editor_support_MiddlewareManager_removeTimer));
    cls->addInstanceFunction("update", SE_FRAME(js_engine_editor_support_MiddlewareManager_update));
    cls->addInstanceFunction("addTimer", SE_FRAME(js_engine_editor_support_MiddlewareManager_addTimer));
    cls->addInstanceFunction("getGLIBID", SE_FRAME(js_engine_editor_support_MiddlewareManager_getGLIBID));
    cls->defineStaticFunction("destroyInstance", SE_FRAME(js_engine_editor_support_MiddlewareManager_destroyInstance));
    cls->defineStaticFunction("getInstance", SE_FRAME(js_engine_editor_support_MiddlewareManager_getInstance));
    cls->defineFinalizeFunction(SE_FRAME(js_engine_editor_support_MiddlewareManager_finalize));
    // Members, static functions and the finalizer are all declared before install; the prototype
    // is read only after it.
    cls->install();
    se::setNativeHierarchy<MiddlewareManager>(cls);
    // The key is the compiler's own spelling of the type name, so a lookup has to build it from
    // typeid too, not from the literal "MiddlewareManager".
    NativeClassRegistry::emplace(typeid(MiddlewareManager).name(), cls);
    jsb_engine_middleware_MiddlewareManager_proto = cls->getProto();
    jsb_engine_middleware_MiddlewareManager_class = cls;
    // Drops any exception left over from the setup, so it cannot surface in some unrelated later
    // script call.
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// ---- Texture2D ---------------------------------------------------------------

namespace {

// The owner-alive flag of each texture whose script object installed a
// parameter callback: its finalizer clears it, so a texture that native
// holders (atlas pages, sprite frames) keep past its script object calls
// nothing.
std::map<Texture2D*, std::unique_ptr<jsb::ScriptOwnerLife>>& textureLives() {
    // Allocated once and never freed, so the map is still usable by finalizers that run late in
    // shutdown, after ordinary static objects are destroyed.
    static auto* lives = new std::map<Texture2D*, std::unique_ptr<jsb::ScriptOwnerLife>>();
    return *lives;
}

} // namespace

static bool js_engine_editor_support_Texture2D_getRealTextureIndex(se::State& s) {
    auto* texture = se::nativeThisAs<Texture2D>(s);
    SE_CHECK_ARGC(s, 0);
    return jsb_int32_to_value(texture->getRealTextureIndex(), &s.rval());
}
SE_BIND_METHOD(js_engine_editor_support_Texture2D_getRealTextureIndex, jsb_engine_middleware_Texture2D_class)

static bool js_engine_editor_support_Texture2D_setTexParamCallback(se::State& s) {
    auto* texture = se::nativeThisAs<Texture2D>(s);
    SE_CHECK_ARGC(s, 1);
    const se::Value& function = s.args()[0];
    // isFunction is asked only once the value is known to be an object. Null, undefined, a number
    // or a plain object all remove the current callback.
    if (!function.isObject() || !function.asObject()->isFunction()) {
        // Not a function: an empty callback, without failure.
        texture->setTexParamCallback(nullptr);
        return true;
    }
    se::Object* self = s.thisObject();
    // Ties the function to the script texture, so the collector does not take it while the
    // texture's script object is alive and native code may still call it.
    if (self) self->retainChild(function.asObject());
    // Indexing creates an empty entry the first time. Setting another callback on the same texture
    // finds the existing flag and reuses it, so one finalizer call covers every callback installed
    // on it.
    std::unique_ptr<jsb::ScriptOwnerLife>& life = textureLives()[texture];
    if (!life) life = std::make_unique<jsb::ScriptOwnerLife>();
    // The flag lives behind a unique_ptr, so its address stays the same however the map grows. It
    // must not be replaced while a callback built on it is in use.
    jsb::ScriptCallback callback(function, self, *life);
    texture->setTexParamCallback(
        [callback](int32_t index, uint32_t minFilter, uint32_t magFilter, uint32_t wrapS, uint32_t wrapT) {
            // Once the owner has been finalized this ends the call before any script value is made
            // or the engine is touched.
            if (!callback.isCallable()) return;
            // An exception already pending would otherwise be mistaken for one raised by this
            // callback.
            se::ScriptEngine::getInstance()->discardPendingException();
            // The order is the script function's parameter order: index, minFilter, magFilter,
            // wrapS, wrapT.
            se::ValueArray args(5);
            jsb_int32_to_value(index, &args[0]);
            jsb_uint32_to_value(minFilter, &args[1]);
            jsb_uint32_to_value(magFilter, &args[2]);
            jsb_uint32_to_value(wrapS, &args[3]);
            jsb_uint32_to_value(wrapT, &args[4]);
            // The caller is native code with no script frame to pass the error to, so the
            // exception is dropped here rather than left for the next script call.
            if (!callback.call(args)) se::ScriptEngine::getInstance()->discardPendingException();
        });
    return true;
}
SE_BIND_METHOD(js_engine_editor_support_Texture2D_setTexParamCallback, jsb_engine_middleware_Texture2D_class)

static bool js_engine_editor_support_Texture2D_setPixelsHigh(se::State& s) {
    auto* texture = se::nativeThisAs<Texture2D>(s);
    SE_CHECK_ARGC(s, 1);
    int32_t value = 0;
    // A value that cannot be converted fails the call before the setter runs, so the texture keeps
    // its old height. The width and index setters follow the same order.
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &value));
    texture->setPixelsHigh(value);
    return true;
}
SE_BIND_METHOD(js_engine_editor_support_Texture2D_setPixelsHigh, jsb_engine_middleware_Texture2D_class)

static bool js_engine_editor_support_Texture2D_setPixelsWide(se::State& s) {
    auto* texture = se::nativeThisAs<Texture2D>(s);
    SE_CHECK_ARGC(s, 1);
    int32_t value = 0;
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &value));
    texture->setPixelsWide(value);
    return true;
}
SE_BIND_METHOD(js_engine_editor_support_Texture2D_setPixelsWide, jsb_engine_middleware_Texture2D_class)

static bool js_engine_editor_support_Texture2D_getPixelsHigh(se::State& s) {
    auto* texture = se::nativeThisAs<Texture2D>(s);
    SE_CHECK_ARGC(s, 0);
    return jsb_int32_to_value(texture->getPixelsHigh(), &s.rval());
}
SE_BIND_METHOD(js_engine_editor_support_Texture2D_getPixelsHigh, jsb_engine_middleware_Texture2D_class)

static bool js_engine_editor_support_Texture2D_getPixelsWide(se::State& s) {
    auto* texture = se::nativeThisAs<Texture2D>(s);
    SE_CHECK_ARGC(s, 0);
    return jsb_int32_to_value(texture->getPixelsWide(), &s.rval());
}
SE_BIND_METHOD(js_engine_editor_support_Texture2D_getPixelsWide, jsb_engine_middleware_Texture2D_class)

static bool js_engine_editor_support_Texture2D_setRealTextureIndex(se::State& s) {
    auto* texture = se::nativeThisAs<Texture2D>(s);
    SE_CHECK_ARGC(s, 1);
    int32_t value = 0;
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &value));
    // The index is signed both here and in getRealTextureIndex, so a negative value crosses the
    // boundary without wrapping to a large positive one.
    texture->setRealTextureIndex(value);
    return true;
}
SE_BIND_METHOD(js_engine_editor_support_Texture2D_setRealTextureIndex, jsb_engine_middleware_Texture2D_class)

// No conversion exists for the parameter record: from scripts it always fails.
static bool js_engine_editor_support_Texture2D_setTexParameters(se::State& s) {
    // The count is checked first, so a call with the wrong number of arguments is reported as that
    // and not as a bad argument.
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(false);
    return true;
}
SE_BIND_METHOD(js_engine_editor_support_Texture2D_setTexParameters, jsb_engine_middleware_Texture2D_class)

static bool js_engine_editor_support_Texture2D_constructor(se::State& s) {
    auto* texture = new (std::nothrow) Texture2D();
    SE_CHECK_ARG(texture);
    // No NonRefNativePtrMap entry is made, unlike for the manager: the script object holds a
    // reference, which its finalizer gives up with release().
    s.thisObject()->setPrivateData(texture);
    return true;
}
SE_BIND_CTOR(js_engine_editor_support_Texture2D_constructor, jsb_engine_middleware_Texture2D_class)

static bool js_engine_editor_support_Texture2D_finalize(se::State& s) {
    auto* texture = se::nativeAs<Texture2D>(s.nativeThisObject(), jsb_engine_middleware_Texture2D_class);
    auto& lives = textureLives();
    // Only textures that were given a callback function have an entry; for the others the search
    // finds nothing and just the release remains.
    if (auto it = lives.find(texture); it != lives.end()) {
        // The flag is cleared before erase destroys it. Both come before the release: native
        // holders may keep the texture, and its callback must already be silent by then. Erasing
        // also stops a later texture at the same address from inheriting the old flag.
        it->second->ownerFinalized();
        lives.erase(it);
    }
    // Gives up the script's reference instead of deleting, since atlas pages or sprite frames may
    // still hold the texture.
    texture->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_engine_editor_support_Texture2D_finalize)

bool js_register_middleware_Texture2D(se::Object* ns) {
    se::Class* cls =
        se::Class::create("Texture2D", ns, nullptr, SE_FRAME(js_engine_editor_support_Texture2D_constructor));
    // As for the manager, a failed creation leaves the global pointers as they were.
    if (!cls) return false;
    cls->addInstanceFunction("getRealTextureIndex", SE_FRAME(js_engine_editor_support_Texture2D_getRealTextureIndex));
    cls->addInstanceFunction("setTexParamCallback", SE_FRAME(js_engine_editor_support_Texture2D_setTexParamCallback));
    cls->addInstanceFunction("setPixelsHigh", SE_FRAME(js_engine_editor_support_Texture2D_setPixelsHigh));
    cls->addInstanceFunction("setPixelsWide", SE_FRAME(js_engine_editor_support_Texture2D_setPixelsWide));
    cls->addInstanceFunction("getPixelsHigh", SE_FRAME(js_engine_editor_support_Texture2D_getPixelsHigh));
    cls->addInstanceFunction("getPixelsWide", SE_FRAME(js_engine_editor_support_Texture2D_getPixelsWide));
    cls->addInstanceFunction("setRealTextureIndex", SE_FRAME(js_engine_editor_support_Texture2D_setRealTextureIndex));
    cls->addInstanceFunction("setTexParameters", SE_FRAME(js_engine_editor_support_Texture2D_setTexParameters));
    cls->defineFinalizeFunction(SE_FRAME(js_engine_editor_support_Texture2D_finalize));
    cls->install();
    se::setNativeHierarchy<Texture2D>(cls);
    NativeClassRegistry::emplace(typeid(Texture2D).name(), cls);
    jsb_engine_middleware_Texture2D_proto = cls->getProto();
    // Published last, after the class is installed and entered in both lookups, so a non-null
    // pointer means a fully registered class.
    jsb_engine_middleware_Texture2D_class = cls;
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// ---- Module ------------------------------------------------------------------

bool register_all_editor_support_auto(se::Object* global) {
    se::Value nsValue;
    // Without the namespace object there is nowhere to attach the classes, so registration stops
    // before either is created.
    if (!jsb::namespaceObject(global, "middleware", nsValue)) return false;
    se::Object* ns = nsValue.asObject();
    // The two classes do not depend on each other, and their results are not combined: true from
    // this function means that the namespace was available.
    js_register_middleware_MiddlewareManager(ns);
    js_register_middleware_Texture2D(ns);
    return true;
}
