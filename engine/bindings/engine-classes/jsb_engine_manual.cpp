/*
 * Attaches to the script world the functions whose work does not fit a plain wrapper: plist text
 * to object, a persistent string store, and a nine-number motion reading. The entry function at
 * the end passes the namespace object or the global to three helpers, which hang the frames made
 * around the static bodies on script objects. A body reads its arguments from the se::State, puts
 * its answer in rval() and returns false on failure. Storage functions that carry strings go
 * through callStorageFunction, which converts between UTF-16 and WTF-8 itself. The store and the
 * motion array last for one engine life and are released by hooks added at registration.
 */
#include "engine/bindings/engine-classes/jsb_engine_manual.h"

#include "engine/bindings/core/ScriptNamespace.h"
#include "engine/bindings/engine-classes/Wtf8.h"
#include "engine/bindings/engine-classes/jsb_engine_auto.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/files/FileUtils.h"
#include "engine/files/LocalStorage.h"
#include "engine/files/PlistJsonDelegator.h"
#include "engine/foundation/Log.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"
#include "engine/script-engine/ValueBridge.h"
#include "platform/device/DeviceFunctions.h"

#include <cstdio>
#include <string>

namespace {

// The array getDeviceMotionValue hands out, rooted for one engine life.
se::Object* s_deviceMotionArray = nullptr;

} // namespace

// The localStorage functions' own count line.
#define LOCAL_STORAGE_CHECK_ARGC(state, n)                                                                  \
    do {                                                                                                    \
        if ((state).args().size() != size_t(n)) {                                                          \
            fprintf(stderr, "[ERROR] (%s, %d): Invalid number of arguments\n", __FILE__, __LINE__);         \
            fflush(stderr);                                                                                 \
            return false;                                                                                   \
        }                                                                                                   \
    } while (0)

// ---- PlistParser ----------------------------------------------------------------

static bool js_PlistParser_getInstance(se::State& s) {
    engine::PlistJsonDelegator* delegator = engine::PlistJsonDelegator::getInstance();
    SE_CHECK_ARG(delegator);
    // Rooted until the engine is cleaned up.
    SE_CHECK_ARG(jsb_native_ptr_to_rooted_value(delegator->getParser(), &s.rval()));
    return true;
}
SE_BIND_FUNC(js_PlistParser_getInstance)

static bool js_PlistParser_parse(se::State& s) {
    // The body never looks at its `this`: the text goes to the delegator singleton whichever
    // parser object the call was made on.
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        fprintf(stderr, "[ERROR] (%s, %d): js_PlistParser_parse : wrong number of arguments: %d, was expecting %d\n",
                __FILE__, __LINE__, int(args.size()), 1);
        fflush(stderr);
        return false;
    }
    std::string text;
    SE_CHECK_ARG(jsb_value_to_std_string(args[0], &text));
    engine::PlistJsonDelegator* delegator = engine::PlistJsonDelegator::getInstance();
    SE_CHECK_ARG(delegator);
    // The delegator escapes every string, so its text is JSON (or empty).
    std::string json = delegator->parseText(text);
    // Empty text from the delegator and text that createFromJSON cannot turn into an object both
    // end as null with a true return, so the script must test the result for null.
    se::Object* obj = json.empty() ? nullptr : se::Object::createFromJSON(json);
    if (!obj) {
        s.rval().assignNull();
        return true;
    }
    // The value takes hold of the object before the creation reference is dropped; in the other
    // order the object could be left with no holder.
    s.rval().assignObject(obj, true);
    obj->dropReference();
    return true;
}
SE_BIND_FUNC(js_PlistParser_parse)

// ---- sys.localStorage ----------------------------------------------------------
// A failed store operation prints the store's line and the invoke-failure
// line, so that the script's caller sees it on standard error.
//
// Keys and values cross without loss: games keep arbitrary UTF-16 code units
// there (compressed saves), so a string argument arrives, and a string result
// leaves, as WTF-8 rather than through the conversions' U+FFFD. Valid text is
// plain UTF-8 either way, so stores written before read the same.

namespace {

// Does the work of a frame for the storage bodies: converts the arguments, runs the body, converts
// the result. It has no exception parameter, so a failing body is only printed and the script
// still receives whatever rval() holds.
JSValueRef callStorageFunction(JSContextRef ctx, size_t argc, const JSValueRef argv[], se::BindingBody body,
                               const se::BindingSite& site) {
    se::ValueArray args(argc);
    for (size_t i = 0; i < argc; ++i) {
        // Only real strings take the WTF-8 path. Numbers, objects and a string whose copy could
        // not be made go through the ordinary argument conversion.
        JSStringRef str = JSValueIsString(ctx, argv[i]) ? JSValueToStringCopy(ctx, argv[i], nullptr) : nullptr;
        if (!str) {
            se::detail::argumentToValue(ctx, argv[i], &args[i]);
            continue;
        }
        // A lone surrogate such as D800 has no UTF-8 form; WTF-8 writes it as the bytes ED A0 80,
        // and toUtf16 below turns them back into D800. The length is passed along, so a zero code
        // unit does not cut the text short.
        std::string text;
        jsb::wtf8::fromUtf16(JSStringGetCharactersPtr(str), JSStringGetLength(str),
                             &text);
        JSStringRelease(str);
        args[i].assignString(text);
    }
    // The native object is null because these functions belong to a plain script object with
    // nothing native behind it.
    se::State state(static_cast<void*>(nullptr), args);
    if (!body(state)) {
        se::frame::printInvokeFailure(site);
    }
    const se::Value& result = state.rval();
    if (result.isString()) {
        // The reverse of the argument path. JavaScriptCore copies the units into its own string,
        // and the created JSStringRef is released once the value has been made from it.
        const std::u16string units = jsb::wtf8::toUtf16(result.asString().data(), result.asString().size());
        JSStringRef str = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
        JSValueRef value = JSValueMakeString(ctx, str);
        JSStringRelease(str);
        return value;
    }
    JSValueRef value = nullptr;
    se::valueToScriptValue(ctx, result, &value);
    return value;
}

} // namespace

// SE_BIND_FUNC with WTF-8 strings.
#define LOCAL_STORAGE_FUNC(body)                                                                              \
    JSValueRef body##_frame(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], \
                            JSValueRef*) {                                                                    \
        static constexpr se::BindingSite site{#body, __FILE__, __LINE__};                                    \
        return callStorageFunction(ctx, argc, argv, body, site);                                              \
    }

static bool JSB_localStorageGetItem(se::State& s) {
    LOCAL_STORAGE_CHECK_ARGC(s, 1);
    std::string key;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &key));
    std::string value;
    // A key that is not found gives null, while a key stored with an empty text gives "", so the
    // script can tell the two apart.
    if (engine::localStorageGetItem(key, &value)) {
        s.rval().assignString(value);
    } else {
        s.rval().assignNull();
    }
    return true;
}
LOCAL_STORAGE_FUNC(JSB_localStorageGetItem)

static bool JSB_localStorageRemoveItem(se::State& s) {
    LOCAL_STORAGE_CHECK_ARGC(s, 1);
    std::string key;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &key));
    // The store's own result is returned, so a failed removal reaches callStorageFunction as false
    // and gets the invoke-failure line.
    return engine::localStorageRemoveItem(key);
}
LOCAL_STORAGE_FUNC(JSB_localStorageRemoveItem)

static bool JSB_localStorageSetItem(se::State& s) {
    LOCAL_STORAGE_CHECK_ARGC(s, 2);
    std::string key, value;
    bool ok = jsb_value_to_std_string(s.args()[0], &key);
    // With &= the second conversion runs even when the first has failed; nothing is written to the
    // store unless both succeeded.
    ok &= jsb_value_to_std_string(s.args()[1], &value);
    SE_CHECK_ARG(ok);
    return engine::localStorageSetItem(key, value);
}
LOCAL_STORAGE_FUNC(JSB_localStorageSetItem)

static bool JSB_localStorageClear(se::State& s) {
    LOCAL_STORAGE_CHECK_ARGC(s, 0);
    return engine::localStorageClear();
}
// No string goes in or comes out here, so the ordinary frame is enough; the same holds for the
// length getter below.
SE_BIND_FUNC(JSB_localStorageClear)

static bool JSB_localStorageKey(se::State& s) {
    LOCAL_STORAGE_CHECK_ARGC(s, 1);
    int32_t index = 0;
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &index));
    std::string key;
    engine::localStorageGetKey(index, &key);
    s.rval().assignString(key);
    return true;
}
// The argument is a number, but the returned key is a string and needs the WTF-8 way out.
LOCAL_STORAGE_FUNC(JSB_localStorageKey)

static bool JSB_localStorage_getLength(se::State& s) {
    LOCAL_STORAGE_CHECK_ARGC(s, 0);
    int length = 0;
    engine::localStorageGetLength(length);
    s.rval().assignInt32(length);
    return true;
}
SE_BIND_FUNC(JSB_localStorage_getLength)

// ---- Device.getDeviceMotionValue -------------------------------------------------

static bool JSB_getDeviceMotionValue(se::State& s) {
    // The array is made at the first call and reused afterwards. It carries two holds, the
    // creation reference and the root, and the cleanup hook in registerDevice must undo both. A
    // failed creation leaves the pointer null, so the next call tries again.
    if (!s_deviceMotionArray) {
        s_deviceMotionArray = se::Object::newArrayObject(9);
        SE_CHECK_ARG(s_deviceMotionArray);
        s_deviceMotionArray->root();
    }
    const engine::Device::MotionValue& v = engine::Device::getDeviceMotionValue();
    // The order is the contract with the script: 0 to 2 acceleration, 3 to 5 acceleration
    // including gravity, 6 to 8 rotation rate. Index 6, for example, is rotationRateAlpha.
    const float values[9] = {v.accelerationX,
                             v.accelerationY,
                             v.accelerationZ,
                             v.accelerationIncludingGravityX,
                             v.accelerationIncludingGravityY,
                             v.accelerationIncludingGravityZ,
                             v.rotationRateAlpha,
                             v.rotationRateBeta,
                             v.rotationRateGamma};
    for (uint32_t i = 0; i < 9; ++i) {
        // Widening to double keeps the float's exact value, so a native 0.1f reads as about
        // 0.10000000149 in script.
        s_deviceMotionArray->setArrayElement(i, se::Value(double(values[i])));
    }
    // Each call returns the same array, overwritten in place. A script that wants to compare two
    // readings has to copy the numbers out of the first one.
    s.rval().assignObject(s_deviceMotionArray, false);
    return true;
}
SE_BIND_FUNC(JSB_getDeviceMotionValue)

// ---- Registration ----------------------------------------------------------------

namespace {

bool registerPlistParser(se::Object* jsb) {
    se::Value parserClass;
    FAIL_IF(!jsb->getProperty("PlistParser", &parserClass) || !parserClass.isObject(), false, "no jsb.PlistParser");
    FAIL_IF(!jsb_engine_SAXParser_proto, false, "no PlistParser prototype");
    // getInstance goes on the class object and parse on the prototype, which gives the script
    // `jsb.PlistParser.getInstance().parse(text)`. Both objects come from the generated
    // registration, which therefore has to run first.
    parserClass.asObject()->setFunctionProperty("getInstance", SE_FRAME(js_PlistParser_getInstance));
    jsb_engine_SAXParser_proto->setFunctionProperty("parse", SE_FRAME(js_PlistParser_parse));
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

bool registerLocalStorage(se::Object* global) {
    se::Value sysValue;
    if (!jsb::namespaceObject(global, "sys", sysValue)) return false;
    se::Object* storage = se::Object::newPlainObject();
    FAIL_IF(!storage, false, "no localStorage object");
    // The value holds the object from here on, so the creation reference can go at once; the raw
    // pointer stays usable while storageValue is in scope.
    se::Value storageValue(storage, true);
    storage->dropReference();
    sysValue.asObject()->setProperty("localStorage", storageValue);
    storage->setFunctionProperty("getItem", SE_FRAME(JSB_localStorageGetItem));
    storage->setFunctionProperty("removeItem", SE_FRAME(JSB_localStorageRemoveItem));
    storage->setFunctionProperty("setItem", SE_FRAME(JSB_localStorageSetItem));
    storage->setFunctionProperty("clear", SE_FRAME(JSB_localStorageClear));
    storage->setFunctionProperty("key", SE_FRAME(JSB_localStorageKey));
    // The null setter makes `length` an accessor that can only be read.
    storage->defineAccessor("length", SE_FRAME(JSB_localStorage_getLength), nullptr);

    // A writable path of "/data/app" gives "/data/app/jsb.sqlite". A store that cannot be opened
    // is logged but does not stop registration, so the functions exist in script either way.
    std::string path = engine::FileUtils::getInstance()->getWritablePath() + "/jsb.sqlite";
    if (!engine::localStorageInit(path)) {
        engine::log("localStorage: cannot open %s", path.c_str());
    }
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] { engine::localStorageFree(); });
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

bool registerDevice(se::Object* jsb) {
    se::Value deviceClass;
    FAIL_IF(!jsb->getProperty("Device", &deviceClass) || !deviceClass.isObject(), false, "no jsb.Device");
    deviceClass.asObject()->setFunctionProperty("getDeviceMotionValue", SE_FRAME(JSB_getDeviceMotionValue));
    // The array belongs to the engine that made it. Clearing the pointer as well makes the first
    // call after a restart build a new one instead of touching the old object.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] {
        if (s_deviceMotionArray) {
            s_deviceMotionArray->unroot();
            s_deviceMotionArray->dropReference();
            s_deviceMotionArray = nullptr;
        }
    });
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

} // namespace

// Defined by the canvas bindings when they are linked in (see jsb_engine_auto.cpp).
bool jsb_register_canvas_accessors(se::Object* global) __attribute__((weak));

// The namespace object is only read here, not made. Without it the PlistParser and Device parts
// are skipped, while localStorage is still registered because it hangs on the global. The helpers'
// results do not affect the return value.
bool register_all_engine_manual(se::Object* global) {
    se::Value jsbValue;
    if (global->getProperty("jsb", &jsbValue) && jsbValue.isObject()) {
        registerPlistParser(jsbValue.asObject());
    }
    registerLocalStorage(global);
    if (jsbValue.isObject()) {
        registerDevice(jsbValue.asObject());
    }
    // A weak function that nothing defines has a null address, so this test decides whether the
    // canvas bindings are linked in.
    if (jsb_register_canvas_accessors) jsb_register_canvas_accessors(global);
    return true;
}
