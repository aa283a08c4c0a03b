/*
 * Fills a fresh script context with the engine's native functions and takes its own hold away
 * again at cleanup. jsb_register_global_variables installs the binding functions on the global
 * object and on the `jsb` object; each binding reads its arguments from the State, writes a result
 * to s.rval() where it has one, and returns false to report a failed call. The bindings mostly
 * forward to ApplicationServices or the script engine. Registration, the getters and the cleanup
 * hooks share the two object pointers and the image pool. The jsb object must exist before image
 * loading is registered, because that step fetches it through jsb_get_jsb_object.
 */
#include "engine/bindings/core/jsb_global.h"

#include "engine/bindings/core/ApplicationServices.h"
#include "engine/bindings/core/ModuleLoader.h"
#include "engine/bindings/core/ScriptFileOperations.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/bindings/core/jsb_image_loading.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/ThreadPool.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/NonRefNativePtrMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/RootedObjectHolder.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Each of the two pointers owns one reference from registration until the after-cleanup hook drops
// it and sets the pointer back to null.
se::Object* s_jsbObject = nullptr;
se::Object* s_glObject = nullptr;
// May be null even while the engine runs, when the pool could not be made;
// jsb_get_image_thread_pool then tries again.
std::unique_ptr<engine::ThreadPool> s_imageThreadPool;

engine::ApplicationServices& services() { return engine::ApplicationServices::getInstance(); }

// The precondition line of hand-written bindings: the "jsb: ERROR" line, then
// the bare text without a line end (the invoke-failure line follows).
void printPreconditionText(const char* file, int line, const char* function, const char* text) {
    // Both pieces are flushed at once so that they keep their place before the invoke-failure
    // line. The text goes out through fputs and not as a format, so a percent sign in it prints as
    // it is.
    fprintf(stderr, "jsb: ERROR: File %s: Line: %d, Function: %s\n", file, line, function);
    fflush(stderr);
    fputs(text, stderr);
    fflush(stderr);
}

// A missing argument and an explicit undefined or null are both no text.
std::string optionalStringArgument(const se::ValueArray& args, size_t index) {
    std::string text;
    // The bounds test must come first, since it guards the access behind it. With one argument and
    // index 1, 1 < 1 is false and the empty string is returned without touching args[1].
    if (index < args.size() && !args[index].isNullOrUndefined()) {
        jsb_value_to_std_string(args[index], &text);
    }
    return text;
}

// ---- Module functions ----------------------------------------------------

bool require(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        se::frame::printArgumentCount(__FILE__, __LINE__, 0, 1);
        return false;
    }
    std::string path;
    jsb_value_to_std_string(args[0], &path);
    // A path with a NUL character is turned away before it reaches the script loader. The call
    // still counts as handled, so the script sees undefined and no failed invocation.
    if (jsb_path_has_nul(path, __func__)) {
        return true; // undefined, as for a missing script
    }
    // The script's result is written straight into this call's return value; a false result is
    // passed on as a failed call.
    return jsb_execute_script_file(path, &s.rval());
}
SE_BIND_FUNC(require)

bool moduleRequire(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        se::frame::printArgumentCount(__FILE__, __LINE__, 0, 2);
        return false;
    }
    std::string path;
    jsb_value_to_std_string(args[0], &path);
    // Only the first argument is required, although the message above names two. A call with just
    // a path searches with an empty current directory.
    std::string currentDir = optionalStringArgument(args, 1);
    // Joining the strings lets one check cover both: the joined text holds a NUL exactly when one
    // of its parts does.
    if (jsb_path_has_nul(path + currentDir, __func__)) {
        return true; // undefined, as for a missing module
    }
    return doModuleRequire(path, &s.rval(), currentDir);
}
SE_BIND_FUNC(moduleRequire)

// ---- jsb -------------------------------------------------------------------

bool JSB_garbageCollect(se::State&) {
    se::ScriptEngine::getInstance()->garbageCollect();
    return true;
}
SE_BIND_FUNC(JSB_garbageCollect)

bool JSB_dumpNativePtrToSeObjectMap(se::State&) {
    se::NativePtrToSeObjectMap::Map* map = se::NativePtrToSeObjectMap::instance();
    // The map pointer may be null. The dump then reports a total of 0 and still prints its first
    // and last line, so the output keeps its shape.
    const size_t total = map ? map->size() : 0;
    engine::log(">>> total: %d, Dump (native -> jsobj) map begin", int(total));
    // The entries are copied out so that they can be sorted by class name without touching the
    // map. An entry with no object or no class is listed under a placeholder name.
    std::vector<std::pair<std::string, void*>> entries;
    if (map) {
        entries.reserve(map->size());
        for (const auto& [native, object] : *map) {
            se::Class* cls = object ? object->getClass() : nullptr;
            entries.emplace_back(cls ? cls->getName() : "(no class)", native);
        }
    }
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold for non-ASCII bytes.
    auto lowerLess = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) < std::tolower(static_cast<unsigned char>(b));
    };
    // Sorting by name ignoring case puts objects of one class next to each other, which makes a
    // growing class easy to spot. std::sort is not stable, so the order within one name can differ
    // between dumps.
    std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                            lowerLess);
    });
    for (const auto& [name, native] : entries) {
        engine::log("%s: %p", name.c_str(), native);
    }
    engine::log(">>> total: %d, nonRefMap: %d, Dump (native -> jsobj) map end", int(total),
                int(se::NonRefNativePtrMap::size()));
    return true;
}
SE_BIND_FUNC(JSB_dumpNativePtrToSeObjectMap)

bool js_setDebugViewText(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    const se::ValueArray& args = s.args();
    // The arguments are still converted although nothing is shown: an index that does not convert
    // fails the call, while the outcome of the text conversion is not looked at.
    int32_t index = 0;
    if (!jsb_value_to_int32(args[0], &index)) {
        printPreconditionText(__FILE__, __LINE__, "js_setDebugViewText", "Convert arg0 index failed!");
        return false;
    }
    std::string text;
    jsb_value_to_std_string(args[1], &text);
    return true; // there is no debug view
}
SE_BIND_FUNC(js_setDebugViewText)

bool JSB_doNothing(se::State&) { return true; }
SE_BIND_FUNC(JSB_doNothing)

bool JSB_openURL(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        se::frame::printArgumentCount(__FILE__, __LINE__, 0, 1);
        return false;
    }
    std::string url;
    jsb_value_to_std_string(args[0], &url);
    services().openURL(url);
    return true;
}
SE_BIND_FUNC(JSB_openURL)

bool JSB_setPreferredFramesPerSecond(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        se::frame::printArgumentCount(__FILE__, __LINE__, 0, 1);
        return false;
    }
    int32_t fps = 0;
    if (!jsb_value_to_int32(args[0], &fps)) {
        printPreconditionText(__FILE__, __LINE__, "JSB_setPreferredFramesPerSecond", "fps is invalid!");
        return false;
    }
    services().setPreferredFramesPerSecond(fps);
    return true;
}
SE_BIND_FUNC(JSB_setPreferredFramesPerSecond)

bool JSB_showInputBox(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    const se::Value& arg = s.args()[0];
    // A non-object argument reads as an object without properties.
    se::Object* options = arg.isObject() ? arg.asObject() : nullptr;
    // With null options every read is false before any property is touched, so a non-object
    // argument ends at the first required key with "defaultValue is invalid!".
    auto read = [&](const char* key, se::Value* out) { return options && options->getProperty(key, out); };
    auto fail = [](const char* text) {
        printPreconditionText(__FILE__, __LINE__, "JSB_showInputBox", text);
        return false;
    };

    // The box is filled step by step but handed over only at the end, so a bad option at any point
    // returns before anything is shown. defaultValue, maxLength and multiple are required; the
    // other keys may be absent, and the box then keeps its own default for them.
    engine::ApplicationServices::InputBoxOptions box;
    se::Value v;
    if (!read("defaultValue", &v) || !v.isString()) {
        return fail("defaultValue is invalid!");
    }
    box.defaultValue = v.asString();
    if (!read("maxLength", &v) || !v.isNumber()) {
        return fail("maxLength is invalid!");
    }
    box.maxLength = v.asInt32();
    if (!read("multiple", &v) || !v.isBoolean()) {
        return fail("multiple is invalid!");
    }
    box.multiple = v.asBool();
    if (read("confirmHold", &v)) {
        if (!v.isBoolean()) {
            return fail("confirmHold is invalid!");
        }
        box.confirmHold = v.asBool();
    }
    // Each row ties a key to the box field it fills and to its error text. The targets point into
    // `box`, which must therefore stay in place while the loop runs.
    struct OptionalText {
        const char* key;
        std::string* target;
        const char* error;
    } texts[] = {{"confirmType", &box.confirmType, "confirmType is invalid!"},
                 {"inputType", &box.inputType, "inputType is invalid!"}};
    for (const OptionalText& t : texts) {
        if (read(t.key, &v)) {
            if (!v.isString()) {
                return fail(t.error);
            }
            *t.target = v.asString();
        }
    }
    struct OptionalNumber {
        const char* key;
        int32_t* target;
        const char* error;
    } numbers[] = {{"originX", &box.x, "originX is invalid!"},
                   {"originY", &box.y, "originY is invalid!"},
                   {"width", &box.width, "width is invalid!"},
                   {"height", &box.height, "height is invalid!"}};
    // A key that can be read must hold a number. With originX 10 and originY "5", box.x becomes
    // 10, then originY prints "originY is invalid!" and the call fails without an input box.
    for (const OptionalNumber& n : numbers) {
        if (read(n.key, &v)) {
            if (!v.isNumber()) {
                return fail(n.error);
            }
            *n.target = v.asInt32();
        }
    }
    services().showInputBox(box);
    return true;
}
SE_BIND_FUNC(JSB_showInputBox)

bool JSB_hideInputBox(se::State&) {
    services().hideInputBox();
    return true;
}
SE_BIND_FUNC(JSB_hideInputBox)

// ---- Global functions ----------------------------------------------------

bool JSB_getPlatform(se::State& s) {
    s.rval().assignInt32(services().getPlatform());
    return true;
}
SE_BIND_FUNC(JSB_getPlatform)

bool JSB_getOS(se::State& s) {
    s.rval().assignCString("iOS");
    return true;
}
SE_BIND_FUNC(JSB_getOS)

bool JSB_getOSVersion(se::State& s) {
    s.rval().assignString(services().getSystemVersion());
    return true;
}
SE_BIND_FUNC(JSB_getOSVersion)

bool JSB_getCurrentLanguage(se::State& s) {
    s.rval().assignCString(jsb_language_code(services().getCurrentLanguage()));
    return true;
}
SE_BIND_FUNC(JSB_getCurrentLanguage)

bool JSB_getCurrentLanguageCode(se::State& s) {
    s.rval().assignString(services().getCurrentLanguageCode());
    return true;
}
SE_BIND_FUNC(JSB_getCurrentLanguageCode)

bool JSB_restartVM(se::State&) {
    services().restart();
    return true;
}
SE_BIND_FUNC(JSB_restartVM)

bool JSB_isObjectValid(se::State& s) {
    const se::ValueArray& args = s.args();
    // Exactly one argument is accepted; an extra one fails the call just as a missing one does.
    if (args.size() != 1) {
        fprintf(stderr, "[ERROR] (%s, %d): Invalid number of arguments: %d. Expecting: 1\n", __FILE__, __LINE__,
                int(args.size()));
        fflush(stderr);
        return false;
    }
    // Starts as null, and the answer rests on this pointer alone: the conversion's own result is
    // not consulted, so a value that yields no native pointer reads as false and not as a failed
    // call.
    void* native = nullptr;
    jsb_value_to_native_ptr(args[0], &native);
    s.rval().assignBool(native != nullptr);
    return true;
}
SE_BIND_FUNC(JSB_isObjectValid)

bool JSB_close(se::State&) {
    // The application ends after this call has returned, never inside it.
    services().end();
    return true;
}
SE_BIND_FUNC(JSB_close)

bool JSB_performanceNow(se::State& s) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    const auto elapsed = engine->read() - engine->getStartTime();
    // The integer division cuts the time to whole microseconds, and the factor turns those into
    // the milliseconds scripts expect. For example, 1234567 ns becomes 1234 µs and then 1.234 ms.
    const int64_t nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    s.rval().assignDouble(double(nanoseconds / 1000) * 0.001);
    return true;
}
SE_BIND_FUNC(JSB_performanceNow)

void clearCurrentReleasePool() {
    // Either the stack or its current pool may be missing, and then there is nothing to clear.
    // Both cleanup hooks call this, so objects pooled while the cleanup runs are let go as well.
    if (engine::ReleasePoolStack* stack = engine::ReleasePoolStack::getInstance()) {
        if (engine::ReleasePool* pool = stack->currentPool()) {
            pool->clear();
        }
    }
}

} // namespace

// The language number is the index into the table, so inserting or reordering entries would change
// the code of every language behind that place. There are 19 entries: 18 gives "bg", while 19 and
// -1 give "unknown". The strings are literals, so callers may keep the pointer.
const char* jsb_language_code(int language) {
    static constexpr const char* kCodes[] = {"en", "zh", "fr", "it", "de", "es", "du", "ru", "ko", "ja",
                                             "hu", "pt", "ar", "no", "pl", "tr", "uk", "ro", "bg"};
    if (language < 0 || language >= int(std::size(kCodes))) {
        return "unknown";
    }
    return kCodes[language];
}

se::Object* jsb_get_jsb_object() { return s_jsbObject; }
se::Object* jsb_get_gl_object() { return s_glObject; }
// Made at every script-engine start; a start whose threads the system
// refused makes it again at the next image.
bool s_imageThreadPoolWanted = false;

engine::ThreadPool* jsb_get_image_thread_pool() {
    // A pool is made here only between registration and cleanup. The before-cleanup hook clears
    // the flag ahead of the reset, so a late request gets null and does not start new threads. The
    // result can also be null when creation fails again, so callers must check it.
    if (!s_imageThreadPool && s_imageThreadPoolWanted)
        s_imageThreadPool = engine::ThreadPool::createFixedSizePool(3);
    return s_imageThreadPool.get();
}

bool jsb_register_global_variables(se::Object* global) {
    // Set before the first attempt, so that a pool that cannot be made now does not fail the
    // registration and is tried again on demand.
    s_imageThreadPoolWanted = true;
    s_imageThreadPool = engine::ThreadPool::createFixedSizePool(3);

    global->setFunctionProperty("require", SE_FRAME(require));
    global->setFunctionProperty("requireModule", SE_FRAME(moduleRequire));

    se::Value jsbValue;
    // An existing `jsb` object is kept with whatever it already carries, and a reference is added
    // for the static pointer. A new object already comes with its reference, so both branches
    // leave exactly one for the after-cleanup hook to drop.
    if (global->getProperty("jsb", &jsbValue) && jsbValue.isObject()) {
        s_jsbObject = jsbValue.asObject();
        s_jsbObject->addReference();
    } else {
        s_jsbObject = se::Object::newPlainObject();
        global->setProperty("jsb", se::Value(s_jsbObject));
    }

    se::Class* glClass = se::Class::create("WebGLRenderingContext", global, nullptr, nullptr);
    glClass->install();
    if (s_glObject) {
        s_glObject->dropReference();
        s_glObject = nullptr;
    }
    // A plain object under the class's prototype (so still an instance of
    // it): scripts read its functions on every call, and JavaScriptCore
    // caches property reads on plain objects only, not on class instances.
    s_glObject = se::Object::newPlainObject();
    JSContextRef ctx = se::ScriptEngine::getInstance()->getContext();
    // Without a context or a prototype the object stays plain: its functions still work, but it is
    // no instance of the class.
    if (ctx && glClass->getProto()) {
        JSObjectSetPrototype(ctx, s_glObject->getJSObject(), glClass->getProto()->getJSObject());
    }
    global->setProperty("__gl", se::Value(s_glObject));

    se::Object* jsb = s_jsbObject;
    jsb->setFunctionProperty("garbageCollect", SE_FRAME(JSB_garbageCollect));
    jsb->setFunctionProperty("dumpNativePtrToSeObjectMap", SE_FRAME(JSB_dumpNativePtrToSeObjectMap));
    // Adds loadImage and saveImageData to the jsb object, which it gets from s_jsbObject and not
    // from the argument, so it cannot move above the block that sets that pointer. It also adds a
    // before-cleanup hook of its own.
    jsb_register_image_loading(global);
    jsb->setFunctionProperty("setDebugViewText", SE_FRAME(js_setDebugViewText));
    // JSB_doNothing stands behind four names here, two on jsb and two on the global object.
    // Scripts can call them with any arguments; the call succeeds and sets no return value.
    jsb->setFunctionProperty("openDebugView", SE_FRAME(JSB_doNothing));
    jsb->setFunctionProperty("disableBatchGLCommandsToNative", SE_FRAME(JSB_doNothing));
    jsb->setFunctionProperty("openURL", SE_FRAME(JSB_openURL));
    jsb->setFunctionProperty("setPreferredFramesPerSecond", SE_FRAME(JSB_setPreferredFramesPerSecond));
    jsb->setFunctionProperty("showInputBox", SE_FRAME(JSB_showInputBox));
    jsb->setFunctionProperty("hideInputBox", SE_FRAME(JSB_hideInputBox));

    global->setFunctionProperty("__getPlatform", SE_FRAME(JSB_getPlatform));
    global->setFunctionProperty("__getOS", SE_FRAME(JSB_getOS));
    global->setFunctionProperty("__getOSVersion", SE_FRAME(JSB_getOSVersion));
    global->setFunctionProperty("__getCurrentLanguage", SE_FRAME(JSB_getCurrentLanguage));
    global->setFunctionProperty("__getCurrentLanguageCode", SE_FRAME(JSB_getCurrentLanguageCode));
    global->setFunctionProperty("__getVersion", SE_FRAME(JSB_doNothing));
    global->setFunctionProperty("__restartVM", SE_FRAME(JSB_restartVM));
    global->setFunctionProperty("__cleanScript", SE_FRAME(JSB_doNothing));
    global->setFunctionProperty("__isObjectValid", SE_FRAME(JSB_isObjectValid));
    global->setFunctionProperty("close", SE_FRAME(JSB_close));

    {
        // The native hold is meant for this block only; afterwards the global's property keeps the
        // object alive.
        se::RootedObjectHolder performance(se::Object::newPlainObject());
        performance->setFunctionProperty("now", SE_FRAME(JSB_performanceNow));
        global->setProperty("performance", se::Value(performance.get()));
    }

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // An exception left over from the property work above is dropped, so that it is not taken for
    // an error of the code that runs next.
    engine->discardPendingException();

    engine->addBeforeCleanupHook([] {
        // Lets queued decodes finish and joins the workers.
        s_imageThreadPoolWanted = false;
        s_imageThreadPool.reset();
        clearCurrentReleasePool();
    });
    // The references are dropped only in this second phase, so the jsb and gl objects stay valid
    // for whatever the cleanup itself still does. Nulling the pointers makes the getters return
    // null until the next registration.
    engine->addAfterCleanupHook([] {
        clearCurrentReleasePool();
        jsb_clear_module_cache();
        if (s_jsbObject) {
            s_jsbObject->dropReference();
            s_jsbObject = nullptr;
        }
        if (s_glObject) {
            s_glObject->dropReference();
            s_glObject = nullptr;
        }
    });
    return true;
}

bool jsb_copy_cc_class_extend(const char* ns, const char* cls) {
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    FAIL_IF(!global, false, "no script engine");
    se::Value nsValue;
    if (!global->getProperty(ns, &nsValue) || !nsValue.isObject()) {
        return false;
    }
    se::Value ccValue;
    if (!global->getProperty("cc", &ccValue) || !ccValue.isObject()) {
        return false;
    }
    se::Value classValue;
    if (!ccValue.asObject()->getProperty("Class", &classValue) || !classValue.isObject()) {
        return false;
    }
    se::Value extendValue;
    // Being an object is not enough: the value must be callable, or scripts would get an `extend`
    // that throws when used.
    if (!classValue.asObject()->getProperty("extend", &extendValue) || !extendValue.isObject() ||
        !extendValue.asObject()->isFunction()) {
        return false;
    }
    se::Value clsValue;
    if (!nsValue.asObject()->getProperty(cls, &clsValue) || !clsValue.isObject()) {
        return false;
    }
    // Defined on the class itself, so it takes precedence over an `extend` inherited through the
    // prototype chain. Both classes then refer to the same function object.
    return clsValue.asObject()->defineOwnProperty("extend", extendValue);
}
