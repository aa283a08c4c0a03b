/*
 * Runs one JavaScriptCore context from creation to release and carries scripts, exceptions,
 * console output and collection requests between it and native code. start calls init, which
 * builds the context, the helpers' state and the globals, and then runs the registration
 * callbacks. Scripts enter through evalString, whose failures end in reportException. cleanup
 * takes things down in a fixed order: script handles are let go, the context is released, and then
 * the helpers forget it. The replaced console functions are kept in file-level values, which both
 * the replacements and cleanup use.
 */
#include "engine/script-engine/ScriptEngine.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "engine/foundation/Utf8.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/CollectorHeap.h"
#include "engine/script-engine/CollectorTimers.h"
#include "engine/script-engine/FreedNativeMemory.h"
#include "engine/script-engine/JscContext.h"
#include "engine/script-engine/JscExports.h"
#include "engine/script-engine/LiveObjects.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/NonRefNativePtrMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/OwnProperties.h"
#include "engine/script-engine/PrivateData.h"
#include "engine/script-engine/State.h"
#include "engine/script-engine/TypedArrayShim.h"
#include "engine/script-engine/Utf.h"
#include "engine/script-engine/TracedReferences.h"
#include "engine/script-engine/TypedArrayLayout.h"
#include "engine/script-engine/ValueBridge.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace se {

namespace {

// Made by the first getInstance, and made again by the next call after destroyInstance.
ScriptEngine* s_instance = nullptr;

// The console as it was before init replaced its functions.
Value s_console;
Value s_consoleLog;
Value s_consoleDebug;
Value s_consoleInfo;
Value s_consoleWarn;
Value s_consoleError;
Value s_consoleAssert;

Class* s_privateDataClass = nullptr;

struct ConsoleEntry {
    const char* name;
    Value* saved;
    JSObjectCallAsFunctionCallback replacement;
};

// One table drives both ends: installGlobals saves and replaces each function, and cleanup empties
// the saved values.
const ConsoleEntry kConsoleEntries[] = {
    {"log", &s_consoleLog, ScriptEngine::consoleLog},
    {"debug", &s_consoleDebug, ScriptEngine::consoleDebug},
    {"info", &s_consoleInfo, ScriptEngine::consoleInfo},
    {"warn", &s_consoleWarn, ScriptEngine::consoleWarn},
    {"error", &s_consoleError, ScriptEngine::consoleError},
    {"assert", &s_consoleAssert, ScriptEngine::consoleAssert},
};

// Reads a property by name without reporting (used while formatting an
// exception); undefined when absent or when reading throws.
JSValueRef readProperty(JSContextRef ctx, JSObjectRef obj, const char* name) {
    JSStringRef jsName = JSStringCreateWithUTF8CString(name);
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(ctx, obj, jsName, &exception);
    JSStringRelease(jsName);
    return exception || !value ? JSValueMakeUndefined(ctx) : value;
}

// Prints the arguments natively, then passes them to the function that was there before init, with
// the old console as its this. When there was no such function, only the native line appears.
JSValueRef consoleCall(JSContextRef ctx, size_t argc, const JSValueRef argv[], const char* prefix,
                       const Value& saved) {
    ValueArray args;
    scriptArgsToValues(ctx, argc, argv, &args);
    // printConsoleArgs reads nothing but the arguments, so the state needs no native object.
    State state(static_cast<void*>(nullptr), args);
    ScriptEngine::printConsoleArgs(state, prefix, 0);
    if (saved.isObject()) {
        saved.asObject()->call(args, s_console.isObject() ? s_console.asObject() : nullptr);
    }
    return JSValueMakeUndefined(ctx);
}

// Prints the first argument only and ignores the rest.
JSValueRef globalLog(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                     JSValueRef*) {
    if (argc > 0) {
        std::string text;
        scriptValueToStdString(ctx, argv[0], &text, false);
        printf("JS: %s\n", text.c_str());
        fflush(stdout);
    }
    return JSValueMakeUndefined(ctx);
}

JSValueRef globalForceGC(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
    if (s_instance) {
        s_instance->garbageCollect();
    }
    return JSValueMakeUndefined(ctx);
}

// "new __PrivateData()" from a script: no object, so JavaScriptCore throws.
JSObjectRef privateDataConstructor(JSContextRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
    return nullptr;
}

} // namespace

ScriptEngine* ScriptEngine::getInstance() {
    if (!s_instance) {
        s_instance = new (std::nothrow) ScriptEngine();
    }
    return s_instance;
}

void ScriptEngine::destroyInstance() {
    if (s_instance) {
        // The instance stays set while cleanup runs: a hook or finalizer that calls getInstance
        // must get this engine, not a second one.
        s_instance->cleanup();
        delete s_instance;
        s_instance = nullptr;
    }
}

void ScriptEngine::runHooks(std::vector<std::function<void()>>* hooks) {
    // Hooks added while these run wait for the next run.
    std::vector<std::function<void()>> running;
    // The swap also empties the list, so a hook runs once and has to be added again before a
    // restart. It keeps a hook that adds another from changing the vector being walked.
    running.swap(*hooks);
    for (auto& hook : running) {
        hook();
    }
}

bool ScriptEngine::init() {
    // Calling init on a running engine restarts it; on a first start this returns at once.
    cleanup();
    printf("Initializing JavaScriptCore \n");
    fflush(stdout);
    ++_vmId;
    detail::recordMainThread();
    runHooks(&_beforeInitHookArray);

    detail::beginContextCreation();
    _cx = JSGlobalContextCreate(nullptr);
    detail::endContextCreation();
    FAIL_IF(!_cx, false, "JSGlobalContextCreate failed");
    JSStringRef name = JSStringCreateWithUTF8CString("Game JSB");
    JSGlobalContextSetName(_cx, name);
    JSStringRelease(name);

    NativePtrToSeObjectMap::init();
    NonRefNativePtrMap::init();
    setHelperContext(_cx);
    Class::setContext(_cx);
    Object::setContext(_cx);
    detail::probeValueEncoding(_cx);
    detail::probeTypedArrayLayout(_cx);
    // The helpers told of the context from here on, apart from the timers, have a matching forget
    // call in cleanup.
    detail::probeCollectorHeap(_cx);
    detail::resetCollectorTimers();
    detail::initFullCollectionSign(_cx);
    detail::initLiveObjects(_cx);
    detail::initTracedReferences(_cx);
    detail::initOwnProperties(_cx);

    JSObjectRef global = JSContextGetGlobalObject(_cx);
    FAIL_IF(!global, false, "no global object");
    _globalObj = Object::wrapJSObject(nullptr, global);
    FAIL_IF(!_globalObj, false, "cannot wrap the global object");
    _globalObj->root();

    if (!installGlobals()) {
        return false;
    }
    // From here on cleanup has an engine to tear down; while the flag is false it returns at once.
    // The hooks below run with the globals already in place.
    _isValid = true;
    runHooks(&_afterInitHookArray);
    return true;
}

bool ScriptEngine::installGlobals() {
    _globalObj->setProperty("window", Value(_globalObj));

    // This JavaScriptCore has the typed-array functions; the shim runs only
    // when the switch asks for it.
    if (!systemHasTypedArrayApi()) {
        FAIL_IF(!TypedArrayShim::install(_cx), false, "cannot install the typed-array shim");
    }

    if (_globalObj->getProperty("console", &s_console) && s_console.isObject()) {
        for (const ConsoleEntry& entry : kConsoleEntries) {
            // The original is read before it is replaced, since the replacement passes its
            // arguments on to it.
            s_console.asObject()->getProperty(entry.name, entry.saved);
            s_console.asObject()->setFunctionProperty(entry.name, entry.replacement);
        }
    }

    _globalObj->setProperty("scriptEngineType", Value("JavaScriptCore"));

    const std::pair<const char*, JSObjectCallAsFunctionCallback> globals[] = {{"log", globalLog},
                                                                              {"forceGC", globalForceGC}};
    for (auto [fnName, fn] : globals) {
        JSStringRef jsName = JSStringCreateWithUTF8CString(fnName);
        JSObjectRef func = JSObjectMakeFunctionWithCallback(_cx, jsName, fn);
        // Read-only keeps a script from assigning over these two names, though they can still be
        // enumerated and deleted.
        JSObjectSetProperty(_cx, _globalObj->getJSObject(), jsName, func, kJSPropertyAttributeReadOnly, nullptr);
        JSStringRelease(jsName);
    }

    s_privateDataClass = Class::create("__PrivateData", _globalObj, nullptr, privateDataConstructor);
    FAIL_IF(!s_privateDataClass, false, "cannot make the private data class");
    s_privateDataClass->defineFinalizeFunction(privateDataFinalize);
    s_privateDataClass->install();
    // Registered last: as soon as PrivateData knows the class, setNativePrivate may make objects
    // of it, and those need the finalizer to be in place.
    detail::setPrivateDataClass(s_privateDataClass);
    return true;
}

// Either clock may be empty: without a reading clock, read answers what now does, and without a
// clock, now uses the steady clock.
void ScriptEngine::setClock(Clock clock, Clock reading) {
    _clock = std::move(clock);
    _readingClock = std::move(reading);
}

std::chrono::nanoseconds ScriptEngine::read() const {
    if (_readingClock) return _readingClock();
    return now();
}

std::chrono::nanoseconds ScriptEngine::now() const {
    if (_clock) return _clock();
    // Steady time is not moved by changes to the system clock, so intervals do not turn negative.
    // Its starting point is arbitrary: only differences mean something.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

bool ScriptEngine::start() {
    if (!init()) {
        return false;
    }
    // The reading performance.now uses: under virtual time the frame's time
    // lags what code in this turn reads, and that lag is no part of the run.
    _startTime = read();
    // The answer is that of the last callback run, so it stays false when none was registered,
    // even though init succeeded.
    bool ok = false;
    // The first callback to fail stops the rest. The list is emptied either way, so a restart must
    // register its callbacks again.
    for (RegistrationCallback cb : _registrationCallbacks) {
        ok = cb(_globalObj);
        if (!ok) {
            break;
        }
    }
    _registrationCallbacks.clear();
    return ok;
}

// Does nothing unless init ran to its end. The first hooks still see a working engine; the last
// ones run when the context and the classes are gone.
void ScriptEngine::cleanup() {
    if (!_isValid) {
        return;
    }
    printf("ScriptEngine::cleanup begin ...\n");
    fflush(stdout);
    // While this is set, no native memory is reported and neither due full collections nor
    // collectAtStartEnd run.
    _isInCleanup = true;
    runHooks(&_beforeCleanupHookArray);

    _globalObj->dropReference();
    _globalObj = nullptr;
    Object::cleanup();
    // Gives the objects let go so far a chance to be finalized while _cx is still set; the release
    // below takes the rest.
    JSGarbageCollect(_cx);
    // File-level values outlive the engine, so they must give up their script objects before the
    // context goes.
    s_console.assignUndefined();
    for (const ConsoleEntry& entry : kConsoleEntries) {
        entry.saved->assignUndefined();
    }

    // Runs every remaining finalizer, protected objects included. From here
    // on every old JSObjectRef dangles: handles are marked before any hook.
    JSGlobalContextRelease(_cx);
    // With a null context, evalString, garbageCollect and reportException turn away calls made
    // from the hooks below.
    _cx = nullptr;
    detail::forgetOwnProperties();
    detail::forgetCollectorHeap();
    detail::forgetFullCollectionSign();
    detail::forgetTracedReferences();
    detail::forgetLiveObjects();
    Object::markAllCleanedAfterRelease();
    // Holder lookups answer null from now on, instead of comparing against a class that is about
    // to be deleted.
    detail::setPrivateDataClass(nullptr);
    s_privateDataClass = nullptr;

    Class::cleanup();
    // Its classes are deleted below: an embedder that restarts the engine
    // without the registry hooks would otherwise reach them.
    NativeClassRegistry::clear();
    _isValid = false;
    _registrationCallbacks.clear();
    // These hooks run before the native pointer maps are destroyed.
    runHooks(&_afterCleanupHookArray);
    _isInCleanup = false;
    // Bytes counted for the released context must not be charged to the next one.
    _nativeMemoryPending = 0;

    NativePtrToSeObjectMap::destroy();
    NonRefNativePtrMap::destroy();
    printf("ScriptEngine::cleanup end ...\n");
    fflush(stdout);
}

// A negative length means that the script ends at its NUL. A syntax error and a thrown exception
// both give false and are reported; result is written only on success.
bool ScriptEngine::evalString(const char* script, ssize_t length, Value* result, const char* fileName) {
    FAIL_IF(!_cx || !script, false, "no script engine or no script");
    if (length < 0) {
        length = ssize_t(strlen(script));
    }
    if (!fileName) {
        fileName = "(no filename)";
    }
    std::string sourceUrl = fileName;
    static const char kQuickScripts[] = "/temp/quick-scripts/";
    size_t at = sourceUrl.find(kQuickScripts);
    if (at != std::string::npos) {
        // Everything up to and including the marker is dropped: "/p/temp/quick-scripts/a/b.js"
        // becomes "a/b.js". The - 1 leaves out the array's closing NUL, which find did not match
        // either.
        sourceUrl = sourceUrl.substr(at + sizeof(kQuickScripts) - 1);
    }

    // The source ends at its first NUL byte; what follows is not evaluated,
    // which is said once.
    std::string source(script, strnlen(script, size_t(length)));
    if (source.size() < size_t(length)) {
        fprintf(stderr, "ScriptEngine::evalString script %s: a NUL byte at offset %zu ends the script\n",
                engine::clipForLog(fileName).c_str(), source.size());
        fflush(stderr);
    }
    // Valid UTF-8 goes in as it is (JavaScriptCore keeps Latin-1 text in 8
    // bits); anything else is decoded with U+FFFD, since JavaScriptCore
    // would turn it into an empty script that "succeeds".
    JSStringRef jsScript = engine::isValidUtf8(source.data(), source.size()) ? JSStringCreateWithUTF8CString(source.c_str())
                                                                     : createJSString(source);
    JSStringRef jsUrl = createJSString(sourceUrl);

    JSValueRef exception = nullptr;
    JSValueRef value = nullptr;
    bool ok = false;
    // A failed check skips the evaluation, and the exception it leaves goes through the same
    // report below as one thrown by the running script. Lines are counted from 1.
    if (JSCheckScriptSyntax(_cx, jsScript, jsUrl, 1, &exception)) {
        value = JSEvaluateScript(_cx, jsScript, nullptr, jsUrl, 1, &exception);
        ok = exception == nullptr && value != nullptr;
    } else if (!exception) {
        printf("Unknown syntax error parsing file %s\n", engine::clipForLog(fileName).c_str());
        fflush(stdout);
    }
    JSStringRelease(jsScript);
    JSStringRelease(jsUrl);

    if (ok && result) {
        scriptValueToValue(_cx, value, result);
    }
    if (!ok) {
        fprintf(stderr, "ScriptEngine::evalString script %s, failed!\n", engine::clipForLog(fileName).c_str());
        fflush(stderr);
    }
    // Returns at once on success, where the exception is null. The shortened URL serves as the
    // location of errors that carry none.
    reportException(exception, sourceUrl.c_str());
    return ok;
}

bool ScriptEngine::runScript(const std::string& path, Value* result) {
    FAIL_IF(!_fileOperationDelegate.onGetStringFromFile, false, "no file operation delegate");
    std::string text = _fileOperationDelegate.onGetStringFromFile(path);
    // An empty text counts as a failed load, so a script file with nothing in it gives false too.
    if (text.empty()) {
        fprintf(stderr, "ScriptEngine::runScript script %s, buffer is empty!\n", engine::clipForLog(path).c_str());
        fflush(stderr);
        return false;
    }
    // Passing the size lets evalString notice and log a NUL inside the text; with -1 it would stop
    // there silently.
    return evalString(text.c_str(), ssize_t(text.size()), result, path.c_str());
}

void ScriptEngine::garbageCollect() {
    if (_cx) {
        JSGarbageCollect(_cx);
    }
}

// Pending native bytes are reported first, so that the collector knows of them by the time its
// timers run. The timers and the trimming run on every call; only the full collection is held back
// during cleanup or inside a collection.
bool ScriptEngine::runCollectorTimers() {
    reportNativeMemory();
    if (!_isInCleanup && !_isGarbageCollecting) {
        detail::runFullCollectionWhenDue(_cx);
    }
    const bool globalContext = detail::runCollectorTimers();
    detail::trimFreedMemoryWhenDue();
    return globalContext;
}

void ScriptEngine::collectAtStartEnd() {
    // Inside a collection, starting another would enter the collector again from one of its own
    // finalizers.
    if (_cx && !_isInCleanup && !_isGarbageCollecting) {
        reportNativeMemory();
        detail::collectAtStartEnd(_cx);
    }
}

void ScriptEngine::noteNativeMemoryFreed(size_t bytes) { detail::noteNativeMemoryFreed(bytes); }

void ScriptEngine::reportNativeMemory() {
    const size_t bytes = _nativeMemoryPending;
    // Returning here leaves the count as it is, so bytes that cannot be reported now go out with a
    // later call.
    if (bytes == 0 || !_cx || _isInCleanup || _isGarbageCollecting) {
        return;
    }
    // Zeroed before the call, so that bytes added while it runs are kept for the next report.
    _nativeMemoryPending = 0;
    // Without the call (JscExports.h) the collector paces itself by its
    // own objects alone.
    if (auto report = detail::jscExports().reportExtraMemoryCost) report(_cx, bytes);
}

// The two flags change together: one serves the helpers, the other the guards in the methods
// above.
void ScriptEngine::setGarbageCollecting(bool value) {
    detail::setInFinalizer(value);
    _isGarbageCollecting = value;
}

void ScriptEngine::addBeforeInitHook(const std::function<void()>& hook) { _beforeInitHookArray.push_back(hook); }
void ScriptEngine::addAfterInitHook(const std::function<void()>& hook) { _afterInitHookArray.push_back(hook); }
void ScriptEngine::addBeforeCleanupHook(const std::function<void()>& hook) { _beforeCleanupHookArray.push_back(hook); }
void ScriptEngine::addAfterCleanupHook(const std::function<void()>& hook) { _afterCleanupHookArray.push_back(hook); }
void ScriptEngine::addRegistrationCallback(RegistrationCallback cb) { _registrationCallbacks.push_back(cb); }

namespace {

const char* kindOf(JSContextRef ctx, JSValueRef value) {
    switch (JSValueGetType(ctx, value)) {
    case kJSTypeUndefined: return "undefined";
    case kJSTypeNull: return "null";
    case kJSTypeBoolean: return "boolean";
    case kJSTypeNumber: return "number";
    case kJSTypeString: return "string";
    case kJSTypeObject: return "object";
    case kJSTypeSymbol: return "symbol";
    // Covers kinds that a newer JavaScriptCore may add to the enum.
    default: return "value";
    }
}

// The thrown value's text. When it is empty or cannot be made (no default
// value, a throwing toString, no stack left), a text that says so and names
// the kind of value thrown: a report never comes out empty.
std::string exceptionMessage(JSContextRef ctx, JSValueRef exception) {
    std::string message;
    JSValueRef conversionError = nullptr;
    if (JSStringRef text = JSValueToStringCopy(ctx, exception, &conversionError)) {
        jsStringToStdString(ctx, text, &message);
        JSStringRelease(text);
        if (!message.empty()) {
            return message;
        }
        // A script that runs throw "" is reported as "thrown string: <no message>".
        return std::string("thrown ") + kindOf(ctx, exception) + ": <no message>";
    }
    // An error object thrown with the stack all but used up (a stack
    // overflow) cannot run its toString: its own name and message are still
    // there to read.
    if (JSValueIsObject(ctx, exception)) {
        JSObjectRef obj = JSValueToObject(ctx, exception, nullptr);
        JSValueRef name = obj ? readProperty(ctx, obj, "name") : nullptr;
        JSValueRef text = obj ? readProperty(ctx, obj, "message") : nullptr;
        // Only real strings are taken, since converting anything else could run script again and
        // fail the same way. The name "RangeError" and the message "too deep" give "RangeError:
        // too deep".
        if (name && text && JSValueIsString(ctx, name) && JSValueIsString(ctx, text)) {
            std::string nameText;
            scriptValueToStdString(ctx, name, &nameText, true);
            scriptValueToStdString(ctx, text, &message, true);
            if (!nameText.empty()) {
                return message.empty() ? nameText : nameText + ": " + message;
            }
        }
    }
    std::string why;
    if (conversionError) {
        // One attempt only: the failure's own text may fail the same way.
        if (JSStringRef text = JSValueToStringCopy(ctx, conversionError, nullptr)) {
            jsStringToStdString(ctx, text, &why);
            JSStringRelease(text);
        }
    }
    // Throwing Object.create(null) ends here: it has no toString, name or message. The text starts
    // with "thrown object: <message not convertible" and goes on with the conversion's own error,
    // if that can be read.
    return std::string("thrown ") + kindOf(ctx, exception) + ": <message not convertible" +
           (why.empty() ? std::string() : ": " + why) + ">";
}

} // namespace

// Fills in what can be read and leaves the rest empty; a null exception or a missing context gives
// an empty result. The message is made for any kind of value, while the stack and the position are
// looked for on objects only.
ScriptEngine::ExceptionInfo ScriptEngine::formatException(JSValueRef exception, const char* fileName) {
    ExceptionInfo info;
    if (!exception || !_cx) {
        return info;
    }
    info.message = exceptionMessage(_cx, exception);
    // A value without a location of its own (a thrown string, an object
    // without "sourceURL") is placed in the script being evaluated, if any,
    // for the printed line and the callback; filePath and lineno stay "" and
    // 0, since the value names no file.
    auto fallback = [&] {
        if (info.location.empty() && fileName) {
            info.location = fileName;
        }
        return info;
    };
    if (!JSValueIsObject(_cx, exception)) {
        return fallback();
    }
    JSObjectRef obj = JSValueToObject(_cx, exception, nullptr);
    if (!obj) {
        return fallback();
    }
    JSValueRef stack = readProperty(_cx, obj, "stack");
    if (JSValueIsString(_cx, stack)) {
        scriptValueToStdString(_cx, stack, &info.stack, true);
    }
    // These are not enumerable in this JavaScriptCore: read them by name.
    std::string line, column;
    JSValueRef value = readProperty(_cx, obj, "line");
    if (!JSValueIsUndefined(_cx, value)) {
        scriptValueToStdString(_cx, value, &line, true);
        double d = JSValueToNumber(_cx, value, nullptr);
        // Converting a double outside the range of uint32_t is undefined, hence the limits: NaN, 0
        // and -3 give 0, 12.7 gives 12, and 5e9 gives 4294967295.
        info.lineno = std::isnan(d) || d <= 0 ? 0 : d >= 4294967295.0 ? 4294967295u : uint32_t(d);
    }
    value = readProperty(_cx, obj, "column");
    if (!JSValueIsUndefined(_cx, value)) {
        scriptValueToStdString(_cx, value, &column, true);
    }
    value = readProperty(_cx, obj, "sourceURL");
    if (!JSValueIsUndefined(_cx, value)) {
        scriptValueToStdString(_cx, value, &info.filePath, true);
    }
    if (info.filePath.empty() && line.empty()) {
        return fallback();
    }
    info.location = info.filePath + ":" + line + ":" + column;
    return info;
}

// Reports in three steps: a line on stderr, the native callback, then the script's __errorHandler.
// A null exception returns at once, so callers may pass theirs on unchecked.
void ScriptEngine::reportException(JSValueRef exception, const char* fileName) {
    if (!exception || !_cx) {
        return;
    }
    // Every exception is reported, also one whose message is empty or
    // cannot be made: a silent failure would hide the game's fault.
    ExceptionInfo info = formatException(exception, fileName);
    // Script text in the line is cut short; the callback and the handler get it whole.
    std::string text = engine::clipForLog(info.message) + ", location: " + engine::clipForLog(info.location);
    if (!info.stack.empty()) {
        text += "\nSTACK:\n" + info.stack;
    }
    fprintf(stderr, "ERROR: %s\n", text.c_str());
    fflush(stderr);
    if (_exceptionCallback) {
        _exceptionCallback(info.location.c_str(), info.message.c_str(), info.stack.c_str());
    }
    // An exception reported while the handler runs arrives here with the flag set. It has been
    // printed and given to the callback by now, but calling the handler again could recurse
    // without end.
    if (_isErrorHandleWorking) {
        fprintf(stderr, "ERROR: __errorHandler has exception\n");
        fflush(stderr);
        return;
    }
    _isErrorHandleWorking = true;
    Value handler;
    if (_globalObj && _globalObj->getProperty("__errorHandler", &handler) && handler.isObject() &&
        handler.asObject()->isFunction()) {
        ValueArray args;
        args.reserve(4);
        // The handler gets filePath and lineno, not the fallback location, so for a thrown string
        // these are "" and 0. The order of the four arguments is what scripts rely on.
        args.emplace_back(info.filePath);
        args.emplace_back(info.lineno);
        args.emplace_back(info.message);
        args.emplace_back(info.stack);
        handler.asObject()->call(args, _globalObj);
    }
    _isErrorHandleWorking = false;
}

// Runs when a hidden holder object is collected: obj is that object, not the one the data was tied
// to.
void ScriptEngine::privateDataFinalize(JSObjectRef obj) {
    detail::assertMainThread();
    auto* holder = static_cast<PrivateDataHolder*>(JSObjectGetPrivate(obj));
    // Null after clearPrivateData freed the holder.
    if (!holder) {
        return;
    }
    // The callback can then read its data with JSObjectGetPrivate(obj), just as it would on an
    // object that keeps the data in its own slot.
    JSObjectSetPrivate(obj, holder->data);
    if (holder->finalizeCb) {
        detail::setFinalizingHolder(obj, holder->owner);
        holder->finalizeCb(obj);
        // Reset at once, since a later object may be given the same address and would be mistaken
        // for this one.
        detail::setFinalizingHolder(nullptr, nullptr);
    }
    free(holder);
}

// Prints the arguments from firstIndex on: a single one as it is, several with the first as a
// format for the others.
void ScriptEngine::printConsoleArgs(State& state, const char* prefix, size_t firstIndex) {
    const ValueArray& args = state.args();
    if (args.size() == firstIndex + 1) {
        printf("JS: %s%s\n", prefix, args[firstIndex].toDisplayString().c_str());
        fflush(stdout);
        return;
    }
    // With nothing at firstIndex, as in console.log() or console.assert(false), no line is
    // printed.
    if (args.size() < 2 || firstIndex >= args.size()) {
        return;
    }
    std::string text = args[firstIndex].toDisplayString();
    // Text that came from arguments is never taken for a format.
    size_t scanFrom = 0;
    for (size_t i = firstIndex + 1; i < args.size(); ++i) {
        std::string arg = args[i].toDisplayString();
        size_t pos = text.find('%', scanFrom);
        if (pos != std::string::npos && pos + 1 < text.size() &&
            (text[pos + 1] == 'd' || text[pos + 1] == 's' || text[pos + 1] == 'f')) {
            text.replace(pos, 2, arg);
            // The search goes on behind the inserted text: "%s is %d" with "%d" and 7 becomes "%d
            // is %d" with scanFrom 2, then "%d is 7".
            scanFrom = pos + arg.size();
        } else {
            // An argument whose next percent sign is no placeholder is appended, and so are all
            // after it: "100% of %d" with 5 gives "100% of %d 5".
            text += " " + arg;
            scanFrom = text.size();
        }
    }
    printf("JS: %s%s\n", prefix, text.c_str());
    fflush(stdout);
}

JSValueRef ScriptEngine::consoleLog(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                                    JSValueRef*) {
    return consoleCall(ctx, argc, argv, "", s_consoleLog);
}

// The prefix marks the native line only; the original function gets the arguments without it.
JSValueRef ScriptEngine::consoleDebug(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                                      const JSValueRef argv[], JSValueRef*) {
    return consoleCall(ctx, argc, argv, "[DEBUG]: ", s_consoleDebug);
}

JSValueRef ScriptEngine::consoleInfo(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                                     JSValueRef*) {
    return consoleCall(ctx, argc, argv, "[INFO]: ", s_consoleInfo);
}

JSValueRef ScriptEngine::consoleWarn(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                                     JSValueRef*) {
    return consoleCall(ctx, argc, argv, "[WARN]: ", s_consoleWarn);
}

JSValueRef ScriptEngine::consoleError(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                                      const JSValueRef argv[], JSValueRef*) {
    return consoleCall(ctx, argc, argv, "[ERROR]: ", s_consoleError);
}

JSValueRef ScriptEngine::consoleAssert(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                                       const JSValueRef argv[], JSValueRef*) {
    ValueArray args;
    scriptArgsToValues(ctx, argc, argv, &args);
    // Only the boolean false fails an assertion: 0, "", undefined or no argument at all pass
    // without a line, and the original function is not called for them.
    if (!args.empty() && args[0].isBoolean() && !args[0].asBool()) {
        State state(static_cast<void*>(nullptr), args);
        printConsoleArgs(state, "[ASSERT]: ", 1);
        if (s_consoleAssert.isObject()) {
            // The original gets every argument, the condition included, while the line printed
            // above starts at the second.
            s_consoleAssert.asObject()->call(args, s_console.isObject() ? s_console.asObject() : nullptr);
        }
    }
    return JSValueMakeUndefined(ctx);
}

} // namespace se
