// The script classes jsb.AssetsManager, jsb.EventAssetsManager and
// jsb.Manifest over the hot-update subsystem. A script object holds one
// reference on its native object. Script callbacks (event, verify, version
// compare) are tied to the manager's script object: once it is finalized the
// native manager may live on (an extraction, an event kept elsewhere), but
// nothing it does reaches a script any more.

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/bindings/core/ScriptNamespace.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/foundation/Log.h"
#include "engine/hot-update/AssetsManagerEx.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <unordered_map>

using engine::extension::AssetsManagerEx;
using engine::extension::EventAssetsManagerEx;
using engine::extension::Manifest;
using engine::extension::ManifestAsset;

// These stay null until the matching register function has installed its class. create() below
// builds its script object from the first one, so it depends on registration having run.
se::Class* jsb_engine_extension_AssetsManagerEx_class = nullptr;
se::Class* jsb_engine_extension_EventAssetsManagerEx_class = nullptr;
se::Class* jsb_engine_extension_Manifest_class = nullptr;

namespace {

// The life of each manager's script object, shared with its callbacks.
std::unordered_map<AssetsManagerEx*, std::shared_ptr<jsb::ScriptOwnerLife>>& managerLives() {
    // The keys are plain pointers and hold no reference on the manager. The finalizer has to erase
    // its entry, because a later manager may be allocated at the same address and would otherwise
    // find the ended life of the earlier one.
    static std::unordered_map<AssetsManagerEx*, std::shared_ptr<jsb::ScriptOwnerLife>> lives;
    return lives;
}

// Finds the life of a manager or starts one. The script constructor stores its entry itself; a
// manager from create() gets one at its first setter call. All setters of one manager share this
// life, so a single ownerFinalized() cuts off its event, verify and compare callbacks together.
std::shared_ptr<jsb::ScriptOwnerLife> lifeOf(AssetsManagerEx* manager) {
    auto& lives = managerLives();
    auto it = lives.find(manager);
    if (it != lives.end()) return it->second;
    auto life = std::make_shared<jsb::ScriptOwnerLife>();
    lives.emplace(manager, life);
    return life;
}

// Callers pass their own __LINE__, so the message points at the conversion that failed and not at
// this helper. The function name is the fixed text "operator()" because the callers are lambdas.
void printReturnError(int line, const char* type) {
    std::fprintf(stderr, "jsb: ERROR: File %s: Line: %d, Function: %s\n", __FILE__, line, "operator()");
    std::fprintf(stderr, "lambda function : Error processing return value with type %s\n", type);
    std::fflush(stderr);
}

// isObject() is tested first, so asObject() is reached only for a value that holds an object.
bool isFunction(const se::Value& v) { return v.isObject() && v.asObject()->isFunction(); }

// The callback holder for a setter's argument; empty for anything but a
// function. The function is also kept as a child of the owner's object.
jsb::ScriptCallback holderFor(const se::Value& function, se::Object* owner, const jsb::ScriptOwnerLife& life) {
    // A function written inline in the setter call may have no other script reference. The child
    // link lets it live along with the owner's object.
    if (!isFunction(function) || !owner) return {};
    owner->retainChild(function.asObject());
    return jsb::ScriptCallback(function, owner, life);
}

AssetsManagerEx::VersionCompareHandle compareHandle(const jsb::ScriptCallback& cb) {
    // An empty holder becomes a null handle rather than a lambda with nothing to call, so a setter
    // given null or a number passes the native manager a null callback. The two factories below do
    // the same.
    if (!cb.isSet()) return nullptr;
    // The holder is captured by value because the setters pass in a temporary, which is gone long
    // before the native manager makes the call.
    return [cb](const std::string& a, const std::string& b) -> int {
        // This can run after the script object has been finalized, since the native manager may
        // outlive it; the answer is then 0 and no script is entered.
        if (!cb.isCallable()) return 0;
        se::ScriptEngine::getInstance()->discardPendingException();
        se::ScriptCallScope scope;
        se::Value result;
        // A script compare that returns -1 gives -1 here. A failed call and a result that is not
        // convertible to an int both give 0, so the native side cannot tell these from a real 0.
        if (!cb.call({se::Value(a), se::Value(b)}, &result)) {
            se::ScriptEngine::getInstance()->discardPendingException();
            return 0;
        }
        int32_t r = 0;
        if (!jsb_value_to_int32(result, &r)) {
            printReturnError(__LINE__, "int");
            return 0;
        }
        return r;
    };
}

// Each path without an answer from the script returns false: owner gone, asset not convertible,
// call failed. A file therefore passes only if the script function ran and its result converted to
// true.
AssetsManagerEx::VerifyCallback verifyCallback(const jsb::ScriptCallback& cb) {
    if (!cb.isSet()) return nullptr;
    return [cb](const std::string& path, ManifestAsset asset) -> bool {
        if (!cb.isCallable()) return false;
        se::ScriptEngine::getInstance()->discardPendingException();
        se::ScriptCallScope scope;
        se::Value assetValue;
        if (!jsb_ManifestAsset_to_value(asset, &assetValue)) {
            printReturnError(__LINE__, "bool");
            return false;
        }
        se::Value result;
        if (!cb.call({se::Value(path), assetValue}, &result)) {
            se::ScriptEngine::getInstance()->discardPendingException();
            return false;
        }
        // The conversion's own success is not looked at; the flag starts as false and only the
        // converted value counts.
        bool ok = false;
        jsb_value_to_boolean(result, &ok);
        return ok;
    };
}

// The event has no result to give back, so a failed call just has its exception dropped and the
// native manager carries on.
AssetsManagerEx::EventCallback eventCallback(const jsb::ScriptCallback& cb) {
    if (!cb.isSet()) return nullptr;
    return [cb](EventAssetsManagerEx* event) {
        if (!cb.isCallable()) return;
        se::ScriptEngine::getInstance()->discardPendingException();
        se::ScriptCallScope scope;
        se::Value eventValue;
        // If the event cannot be wrapped as a script object, the script function is not called at
        // all.
        if (!jsb_native_ptr_to_value(event, &eventValue)) return;
        if (!cb.call({eventValue})) se::ScriptEngine::getInstance()->discardPendingException();
    };
}

// static_cast checks nothing, so each of these three helpers may be used only in bodies that are
// bound to its own class.
AssetsManagerEx* managerOf(se::State& s) { return static_cast<AssetsManagerEx*>(s.nativeThisObject()); }
EventAssetsManagerEx* eventOf(se::State& s) { return static_cast<EventAssetsManagerEx*>(s.nativeThisObject()); }
Manifest* manifestOf(se::State& s) { return static_cast<Manifest*>(s.nativeThisObject()); }

// The Manifest argument: a Manifest object, or null/undefined for none.
bool manifestArg(const se::Value& v, Manifest** out) { return jsb_value_to_native_ptr(v, out); }

} // namespace

// ---- AssetsManager -----------------------------------------------------------------

#define AM_GETTER(name, convert)                                                          \
    static bool js_extension_AssetsManagerEx_##name(se::State& s) {                      \
        SE_CHECK_ARGC(s, 0);                                                              \
        return convert(managerOf(s)->name(), &s.rval());                                  \
    }                                                                                     \
    SE_BIND_METHOD(js_extension_AssetsManagerEx_##name, jsb_engine_extension_AssetsManagerEx_class)

// For calls without a result: whatever the native method may return is discarded and rval() is
// left untouched. The outcome of such a call has to be learned through the getters or the event
// callback.
#define AM_ACTION(name)                                                                   \
    static bool js_extension_AssetsManagerEx_##name(se::State& s) {                      \
        SE_CHECK_ARGC(s, 0);                                                              \
        managerOf(s)->name();                                                             \
        return true;                                                                      \
    }                                                                                     \
    SE_BIND_METHOD(js_extension_AssetsManagerEx_##name, jsb_engine_extension_AssetsManagerEx_class)

// The converter is chosen by the range of the number. File and task counts fit an int32, but byte
// counts go out as double: 3 GiB is 3221225472 bytes, above the int32 limit of 2147483647, while a
// double holds whole numbers exactly up to 2^53.
AM_GETTER(getDownloadedFiles, jsb_int32_to_value)
AM_GETTER(getMaxConcurrentTask, jsb_int32_to_value)
AM_GETTER(getTotalFiles, jsb_int32_to_value)
AM_GETTER(getTotalBytes, jsb_double_to_value)
AM_GETTER(getStoragePath, jsb_std_string_to_value)
AM_GETTER(getDownloadedBytes, jsb_double_to_value)
AM_GETTER(isResuming, jsb_boolean_to_value)
AM_ACTION(checkUpdate)
AM_ACTION(update)
AM_ACTION(prepareUpdate)
AM_ACTION(downloadFailedAssets)

static bool js_extension_AssetsManagerEx_getState(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // Written out by hand because the state needs an explicit cast to int32_t, which AM_GETTER has
    // no place for.
    return jsb_int32_to_value(int32_t(managerOf(s)->getState()), &s.rval());
}
SE_BIND_METHOD(js_extension_AssetsManagerEx_getState, jsb_engine_extension_AssetsManagerEx_class)

static bool js_extension_AssetsManagerEx_getLocalManifest(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // The native method is called localManifest() while the script name is getLocalManifest.
    // AM_GETTER uses one name for both, so this body and the next are written out.
    return jsb_native_ptr_to_value(managerOf(s)->localManifest(), &s.rval());
}
SE_BIND_METHOD(js_extension_AssetsManagerEx_getLocalManifest, jsb_engine_extension_AssetsManagerEx_class)

static bool js_extension_AssetsManagerEx_getRemoteManifest(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    return jsb_native_ptr_to_value(managerOf(s)->remoteManifest(), &s.rval());
}
SE_BIND_METHOD(js_extension_AssetsManagerEx_getRemoteManifest, jsb_engine_extension_AssetsManagerEx_class)

static bool js_extension_AssetsManagerEx_setMaxConcurrentTask(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    int32_t max = 0;
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &max));
    managerOf(s)->setMaxConcurrentTask(max);
    return true;
}
SE_BIND_METHOD(js_extension_AssetsManagerEx_setMaxConcurrentTask, jsb_engine_extension_AssetsManagerEx_class)

static bool js_extension_AssetsManagerEx_loadRemoteManifest(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    // Null or undefined from the script is accepted and reaches loadRemoteManifest as a null
    // pointer; only an argument that cannot be converted is refused.
    Manifest* manifest = nullptr;
    SE_CHECK_ARG(manifestArg(s.args()[0], &manifest));
    return jsb_boolean_to_value(managerOf(s)->loadRemoteManifest(manifest), &s.rval());
}
SE_BIND_METHOD(js_extension_AssetsManagerEx_loadRemoteManifest, jsb_engine_extension_AssetsManagerEx_class)

static bool js_extension_AssetsManagerEx_loadLocalManifest(se::State& s) {
    const se::ValueArray& args = s.args();
    AssetsManagerEx* manager = managerOf(s);
    // The argument count selects the overload: one argument is the URL of a manifest, two are a
    // Manifest object and its storage path. Each branch returns on its own once its conversions
    // succeed.
    if (args.size() == 1) {
        std::string url;
        if (jsb_value_to_std_string(args[0], &url))
            return jsb_boolean_to_value(manager->loadLocalManifest(url), &s.rval());
    } else if (args.size() == 2) {
        Manifest* manifest = nullptr;
        std::string storage;
        // isObject() comes first because manifestArg alone would also accept null or undefined.
        // Unlike loadRemoteManifest, this overload wants a real object.
        if (args[0].isObject() && manifestArg(args[0], &manifest) && jsb_value_to_std_string(args[1], &storage))
            return jsb_boolean_to_value(manager->loadLocalManifest(manifest, storage), &s.rval());
    }
    // A wrong count and a failed conversion both end here, so the message may report a count of 1
    // or 2 that is valid in itself when it was the type that did not fit.
    return se::frame::printArgumentCountOverloaded(__FILE__, __LINE__, args.size());
}
SE_BIND_METHOD(js_extension_AssetsManagerEx_loadLocalManifest, jsb_engine_extension_AssetsManagerEx_class)

static bool js_extension_AssetsManagerEx_setEventCallback(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    AssetsManagerEx* manager = managerOf(s);
    // Read from the inside out: the manager's life is found or started, the function is tied to
    // the script object and that life, and the holder is wrapped for the native side. The verify
    // and compare setters follow the same steps.
    manager->setEventCallback(eventCallback(holderFor(s.args()[0], s.thisObject(), *lifeOf(manager))));
    return true;
}
SE_BIND_METHOD(js_extension_AssetsManagerEx_setEventCallback, jsb_engine_extension_AssetsManagerEx_class)

static bool js_extension_AssetsManagerEx_setVerifyCallback(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    AssetsManagerEx* manager = managerOf(s);
    manager->setVerifyCallback(verifyCallback(holderFor(s.args()[0], s.thisObject(), *lifeOf(manager))));
    return true;
}
SE_BIND_METHOD(js_extension_AssetsManagerEx_setVerifyCallback, jsb_engine_extension_AssetsManagerEx_class)

static bool js_extension_AssetsManagerEx_setVersionCompareHandle(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    AssetsManagerEx* manager = managerOf(s);
    manager->setVersionCompareHandle(compareHandle(holderFor(s.args()[0], s.thisObject(), *lifeOf(manager))));
    return true;
}
SE_BIND_METHOD(js_extension_AssetsManagerEx_setVersionCompareHandle, jsb_engine_extension_AssetsManagerEx_class)

static bool js_extension_AssetsManagerEx_constructor(se::State& s) {
    const se::ValueArray& args = s.args();
    std::string url, storage;
    // The count is tested first, so args[0] and args[1] are not read when they do not exist.
    if ((args.size() != 2 && args.size() != 3) || !jsb_value_to_std_string(args[0], &url) ||
        !jsb_value_to_std_string(args[1], &storage))
        return se::frame::printArgumentCountOverloaded(__FILE__, __LINE__, args.size());
    AssetsManagerEx* manager = nullptr;
    // The life is made before the manager, not through lifeOf, because the compare callback has to
    // be ready as a constructor argument when there is no manager pointer yet to serve as a key.
    std::shared_ptr<jsb::ScriptOwnerLife> life = std::make_shared<jsb::ScriptOwnerLife>();
    if (args.size() == 3) {
        // A third argument that is not a function gives an empty holder and so a null compare
        // handle; construction goes on.
        jsb::ScriptCallback cb = holderFor(args[2], s.thisObject(), *life);
        manager = new (std::nothrow) AssetsManagerEx(url, storage, compareHandle(cb));
    } else {
        manager = new (std::nothrow) AssetsManagerEx(url, storage);
    }
    SE_CHECK_ARG(manager);
    // Stored under the manager so that later setters pick up the same life as the compare
    // callback. With separate lives, the finalizer would end only the one in the map.
    managerLives()[manager] = life;
    // The reference that comes with `new` passes to the script object here, and the finalizer's
    // release() gives it back.
    s.thisObject()->setPrivateData(manager);
    return true; // the frame calls "_ctor"
}
SE_BIND_CTOR(js_extension_AssetsManagerEx_constructor, jsb_engine_extension_AssetsManagerEx_class)

static bool js_extension_AssetsManagerEx_create(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    std::string url, storage;
    bool ok = jsb_value_to_std_string(s.args()[0], &url);
    ok &= jsb_value_to_std_string(s.args()[1], &storage);
    SE_CHECK_ARG(ok);
    // No life is entered in the map here; lifeOf starts one when the script first sets a callback,
    // and the finalizer copes with a manager that has none.
    AssetsManagerEx* manager = AssetsManagerEx::create(url, storage);
    SE_CHECK_ARG(manager);
    se::Object* obj = se::Object::createWithClass(jsb_engine_extension_AssetsManagerEx_class);
    SE_CHECK_ARG(obj);
    // The finalizer releases one reference, so the script object needs one of its own. It is taken
    // only after the object exists, so that a failed creation leaves no extra reference behind.
    manager->retain();
    obj->setPrivateData(manager);
    // The creation reference belongs to the script object (its finalizer).
    s.rval().assignObject(obj, true);
    return true;
}
SE_BIND_STATIC_FUNC(js_extension_AssetsManagerEx_create)

static bool js_extension_AssetsManagerEx_finalize(se::State& s) {
    auto* manager = static_cast<AssetsManagerEx*>(s.nativeThisObject());
    auto it = managerLives().find(manager);
    if (it != managerLives().end()) {
        // The life is ended before the manager is released. The manager may survive the release
        // and still fire callbacks, and these must already find their owner gone. The entry is
        // erased after the call because the map may hold the last reference to the life.
        it->second->ownerFinalized();
        managerLives().erase(it);
    }
    manager->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_extension_AssetsManagerEx_finalize)

bool js_register_extension_AssetsManagerEx(se::Object* ns) {
    se::Class* cls =
        se::Class::create("AssetsManager", ns, nullptr, SE_FRAME(js_extension_AssetsManagerEx_constructor));
    if (!cls) return false;
// ADD(getState) registers the script name "getState" with the frame of
// js_extension_AssetsManagerEx_getState, so the script name and the body's suffix must be the same
// word. The macro is undefined after the list because the other two classes define their own.
#define ADD(name) cls->addInstanceFunction(#name, SE_FRAME(js_extension_AssetsManagerEx_##name))
    ADD(getDownloadedFiles);
    ADD(getState);
    ADD(getMaxConcurrentTask);
    ADD(getTotalFiles);
    ADD(loadRemoteManifest);
    ADD(checkUpdate);
    ADD(getTotalBytes);
    ADD(setVerifyCallback);
    ADD(getStoragePath);
    ADD(update);
    ADD(setEventCallback);
    ADD(setVersionCompareHandle);
    ADD(setMaxConcurrentTask);
    ADD(getDownloadedBytes);
    ADD(getLocalManifest);
    ADD(loadLocalManifest);
    ADD(getRemoteManifest);
    ADD(prepareUpdate);
    ADD(downloadFailedAssets);
    ADD(isResuming);
#undef ADD
    cls->defineStaticFunction("create", SE_FRAME(js_extension_AssetsManagerEx_create));
    cls->defineFinalizeFunction(SE_FRAME(js_extension_AssetsManagerEx_finalize));
    // Functions, constructor and finalizer are in place before install(). Only then is the class
    // entered under the native type's name and published in the global pointer, so neither leads
    // to a half-built class.
    cls->install();
    NativeClassRegistry::emplace(typeid(AssetsManagerEx).name(), cls);
    jsb_engine_extension_AssetsManagerEx_class = cls;
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// ---- EventAssetsManager ------------------------------------------------------------

#define EV_GETTER(name, convert)                                                          \
    static bool js_extension_EventAssetsManagerEx_##name(se::State& s) {                 \
        SE_CHECK_ARGC(s, 0);                                                              \
        return convert(eventOf(s)->name(), &s.rval());                                    \
    }                                                                                     \
    SE_BIND_METHOD(js_extension_EventAssetsManagerEx_##name, jsb_engine_extension_EventAssetsManagerEx_class)

// The same choice of converter as for the manager: counts and the two library codes as int32, byte
// totals as double, percentages as float.
EV_GETTER(getDownloadedFiles, jsb_int32_to_value)
EV_GETTER(getTotalFiles, jsb_int32_to_value)
EV_GETTER(getAssetId, jsb_std_string_to_value)
EV_GETTER(getTotalBytes, jsb_double_to_value)
EV_GETTER(getCURLECode, jsb_int32_to_value)
EV_GETTER(getMessage, jsb_std_string_to_value)
EV_GETTER(getCURLMCode, jsb_int32_to_value)
EV_GETTER(getDownloadedBytes, jsb_double_to_value)
EV_GETTER(getPercentByFile, jsb_float_to_value)
EV_GETTER(getPercent, jsb_float_to_value)
EV_GETTER(isResuming, jsb_boolean_to_value)

static bool js_extension_EventAssetsManagerEx_getEventCode(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // The event code is an enum and needs the cast, so it cannot use EV_GETTER.
    return jsb_int32_to_value(int32_t(eventOf(s)->getEventCode()), &s.rval());
}
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getEventCode, jsb_engine_extension_EventAssetsManagerEx_class)

static bool js_extension_EventAssetsManagerEx_getAssetsManagerEx(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    return jsb_native_ptr_to_value(eventOf(s)->getAssetsManagerEx(), &s.rval());
}
SE_BIND_METHOD(js_extension_EventAssetsManagerEx_getAssetsManagerEx,
               jsb_engine_extension_EventAssetsManagerEx_class)

// The manager must be a real one: the event's counters read it.
static bool js_extension_EventAssetsManagerEx_constructor(se::State& s) {
    const se::ValueArray& args = s.args();
    // At least three arguments are needed; further ones are ignored.
    SE_CHECK_ARG(args.size() >= 3);
    std::string name;
    AssetsManagerEx* manager = nullptr;
    int32_t code = 0;
    bool ok = jsb_value_to_std_string(args[0], &name);
    ok &= jsb_value_to_native_ptr(args[1], &manager);
    ok &= jsb_value_to_int32(args[2], &code);
    // Null converts successfully to a null pointer, so `ok` alone would let it through; the
    // separate test on `manager` is what refuses it.
    SE_CHECK_ARG(ok && manager);
    auto* event = new (std::nothrow) EventAssetsManagerEx(name, manager, EventAssetsManagerEx::EventCode(code));
    SE_CHECK_ARG(event);
    // As with the manager, the reference from `new` now belongs to the script object and is
    // released in the finalizer below.
    s.thisObject()->setPrivateData(event);
    return true; // the frame calls "_ctor"
}
SE_BIND_CTOR(js_extension_EventAssetsManagerEx_constructor, jsb_engine_extension_EventAssetsManagerEx_class)

static bool js_extension_EventAssetsManagerEx_finalize(se::State& s) {
    static_cast<EventAssetsManagerEx*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_extension_EventAssetsManagerEx_finalize)

bool js_register_extension_EventAssetsManagerEx(se::Object* ns) {
    // Follows the same order as the manager's registration, with no static function: a script gets
    // events through the callback or from the constructor.
    se::Class* cls = se::Class::create("EventAssetsManager", ns, nullptr,
                                       SE_FRAME(js_extension_EventAssetsManagerEx_constructor));
    if (!cls) return false;
#define ADD(name) cls->addInstanceFunction(#name, SE_FRAME(js_extension_EventAssetsManagerEx_##name))
    ADD(getAssetsManagerEx);
    ADD(getDownloadedFiles);
    ADD(getTotalFiles);
    ADD(getAssetId);
    ADD(getTotalBytes);
    ADD(getCURLECode);
    ADD(getMessage);
    ADD(getCURLMCode);
    ADD(getDownloadedBytes);
    ADD(getPercentByFile);
    ADD(getEventCode);
    ADD(getPercent);
    ADD(isResuming);
#undef ADD
    cls->defineFinalizeFunction(SE_FRAME(js_extension_EventAssetsManagerEx_finalize));
    cls->install();
    NativeClassRegistry::emplace(typeid(EventAssetsManagerEx).name(), cls);
    jsb_engine_extension_EventAssetsManagerEx_class = cls;
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// ---- Manifest ----------------------------------------------------------------------

#define MF_GETTER(name, convert)                                                          \
    static bool js_extension_Manifest_##name(se::State& s) {                             \
        SE_CHECK_ARGC(s, 0);                                                              \
        return convert(manifestOf(s)->name(), &s.rval());                                 \
    }                                                                                     \
    SE_BIND_METHOD(js_extension_Manifest_##name, jsb_engine_extension_Manifest_class)

// The search paths are the one list among these; the vector converter turns them into a script
// value.
MF_GETTER(getManifestRoot, jsb_std_string_to_value)
MF_GETTER(getManifestFileUrl, jsb_std_string_to_value)
MF_GETTER(isVersionLoaded, jsb_boolean_to_value)
MF_GETTER(isLoaded, jsb_boolean_to_value)
MF_GETTER(getPackageUrl, jsb_std_string_to_value)
MF_GETTER(isUpdating, jsb_boolean_to_value)
MF_GETTER(getVersion, jsb_std_string_to_value)
MF_GETTER(getVersionFileUrl, jsb_std_string_to_value)
MF_GETTER(getSearchPaths, jsb_std_vector_string_to_value)

static bool js_extension_Manifest_setUpdating(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    bool updating = false;
    SE_CHECK_ARG(jsb_value_to_boolean(s.args()[0], &updating));
    manifestOf(s)->setUpdating(updating);
    return true;
}
SE_BIND_METHOD(js_extension_Manifest_setUpdating, jsb_engine_extension_Manifest_class)

static bool js_extension_Manifest_parseFile(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string url;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &url));
    // The script gets no result from parsing. It can ask isLoaded() or isVersionLoaded()
    // afterwards; the same goes for parseJSONString.
    manifestOf(s)->parseFile(url);
    return true;
}
SE_BIND_METHOD(js_extension_Manifest_parseFile, jsb_engine_extension_Manifest_class)

static bool js_extension_Manifest_parseJSONString(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    std::string content, root;
    // Both conversions run, and the manifest is touched only if both succeeded.
    bool ok = jsb_value_to_std_string(s.args()[0], &content);
    ok &= jsb_value_to_std_string(s.args()[1], &root);
    SE_CHECK_ARG(ok);
    manifestOf(s)->parseJSONString(content, root);
    return true;
}
SE_BIND_METHOD(js_extension_Manifest_parseJSONString, jsb_engine_extension_Manifest_class)

static bool js_extension_Manifest_constructor(se::State& s) {
    const se::ValueArray& args = s.args();
    Manifest* manifest = nullptr;
    std::string a, b;
    // Three forms: no argument, one string, or two strings. In each test the count stands before
    // the conversions, so a missing argument is not read. One argument that does not convert to a
    // string fails the remaining tests too and ends in the overload message.
    if (args.empty()) {
        manifest = new (std::nothrow) Manifest();
    } else if (args.size() == 1 && jsb_value_to_std_string(args[0], &a)) {
        manifest = new (std::nothrow) Manifest(a);
    } else if (args.size() == 2 && jsb_value_to_std_string(args[0], &a) && jsb_value_to_std_string(args[1], &b)) {
        manifest = new (std::nothrow) Manifest(a, b);
    } else {
        return se::frame::printArgumentCountOverloaded(__FILE__, __LINE__, args.size());
    }
    SE_CHECK_ARG(manifest);
    // The script object takes over the reference from `new`; js_extension_Manifest_finalize
    // releases it.
    s.thisObject()->setPrivateData(manifest);
    return true; // the frame calls "_ctor"
}
SE_BIND_CTOR(js_extension_Manifest_constructor, jsb_engine_extension_Manifest_class)

static bool js_extension_Manifest_finalize(se::State& s) {
    static_cast<Manifest*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_extension_Manifest_finalize)

bool js_register_extension_Manifest(se::Object* ns) {
    // Manifest is registered under its plain name, while the other two drop the "Ex" of their
    // native types in script.
    se::Class* cls = se::Class::create("Manifest", ns, nullptr, SE_FRAME(js_extension_Manifest_constructor));
    if (!cls) return false;
#define ADD(name) cls->addInstanceFunction(#name, SE_FRAME(js_extension_Manifest_##name))
    ADD(getManifestRoot);
    ADD(setUpdating);
    ADD(getManifestFileUrl);
    ADD(isVersionLoaded);
    ADD(parseFile);
    ADD(isLoaded);
    ADD(getPackageUrl);
    ADD(isUpdating);
    ADD(getVersion);
    ADD(parseJSONString);
    ADD(getVersionFileUrl);
    ADD(getSearchPaths);
#undef ADD
    cls->defineFinalizeFunction(SE_FRAME(js_extension_Manifest_finalize));
    cls->install();
    // typeid gives the key from the native type itself, so registration and any lookup by the same
    // type agree without a hand-written name.
    NativeClassRegistry::emplace(typeid(Manifest).name(), cls);
    jsb_engine_extension_Manifest_class = cls;
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// Only a missing `jsb` namespace object gives false. The three results are not combined, so a
// class that could not be created does not keep the next ones from being registered.
bool register_all_extension_auto(se::Object* global) {
    se::Value jsbValue;
    if (!jsb::namespaceObject(global, "jsb", jsbValue)) return false;
    se::Object* ns = jsbValue.asObject();
    js_register_extension_AssetsManagerEx(ns);
    js_register_extension_EventAssetsManagerEx(ns);
    js_register_extension_Manifest(ns);
    return true;
}
