#pragma once
// The script engine singleton: owns the JavaScriptCore global context, runs
// init/start/cleanup (a restart is a new init with the next VM id), the
// one-shot lifecycle hooks and the binding registration callbacks, evaluates
// scripts, reports script exceptions, and replaces the script console.
// Main thread only: nothing here is locked.

#include "engine/script-engine/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace se {

class Object;
class State;

class ScriptEngine {
public:
    using RegistrationCallback = bool (*)(Object* global);
    using ExceptionCallback = std::function<void(const char* location, const char* message, const char* stack)>;

    struct FileOperationDelegate {
        std::function<void(const std::string& path, const std::function<void(const uint8_t*, size_t)>& reader)>
            onGetDataFromFile;
        // Empty when the file cannot be read.
        std::function<std::string(const std::string& path)> onGetStringFromFile;
        std::function<bool(const std::string& path)> onCheckFileExists;
        std::function<std::string(const std::string& path)> onGetFullPath;
    };

    struct ExceptionInfo {
        std::string location;
        std::string message;
        std::string stack;
        std::string filePath;
        uint32_t lineno = 0;
    };

    static ScriptEngine* getInstance();
    static void destroyInstance();

    bool init();
    // init, then the registration callbacks until one returns false; the
    // result of the last one called (false when none was queued).
    bool start();
    void cleanup();

    // length -1: NUL-terminated. The text ends at its first NUL byte either
    // way (a NUL within `length` prints one line with its offset); invalid
    // UTF-8 is evaluated with U+FFFD in its place.
    bool evalString(const char* script, ssize_t length = -1, Value* result = nullptr,
                    const char* fileName = nullptr);
    bool runScript(const std::string& path, Value* result = nullptr);

    // Only a hint to this JavaScriptCore: nothing is freed synchronously.
    void garbageCollect();
    // Runs the collector's timers that are due (the sweeper that finalizes
    // dead objects, timed collections; CollectorTimers.h), without waiting.
    // The frame loop calls it once a frame. True when it turned GLib's global
    // default context, whose other sources may change the current GL context.
    bool runCollectorTimers();
    // A full collection at the end of start-up, before the first frame
    // (synchronous for a small heap; CollectorTimers.h).
    void collectAtStartEnd();
    // Native memory that script objects hold and the collector cannot see
    // (GL storage, the driver's objects): without it the collector paces
    // itself by the small script objects alone while what dropped ones hold
    // piles up. Added bytes wait for the next reportNativeMemory, which may
    // collect at once, so it is called only where an allocation could be (a
    // binding's body; runCollectorTimers between frames), never inside a
    // finalizer or a batch. Main thread only.
    void addNativeMemory(size_t bytes) { _nativeMemoryPending += bytes; }
    // What a native that counted memory above gave back when it went; the
    // frame loop returns malloc's free pages once enough went
    // (FreedNativeMemory.h). Main thread only; also inside finalizers.
    void noteNativeMemoryFreed(size_t bytes);
    void reportNativeMemory();
    bool isGarbageCollecting() const { return _isGarbageCollecting; }
    // Set by every finalizer while it runs (asserts the main thread).
    void setGarbageCollecting(bool value);

    bool isValid() const { return _isValid; }
    bool isInCleanup() const { return _isInCleanup; }
    uint32_t getVMId() const { return _vmId; }
    // The clock of "gameTick" (now: the frame's time) and the one of
    // performance.now (read: a reading during the frame's work, which in fast
    // mode adds the real time spent in the frame so far). By default both are
    // the steady clock; the application sets its run loop's clock, virtual in
    // fast mode. Without a reading clock, read() is now().
    using Clock = std::function<std::chrono::nanoseconds()>;
    void setClock(Clock clock, Clock reading = nullptr);
    std::chrono::nanoseconds now() const;
    std::chrono::nanoseconds read() const;
    // read() at the last start, so performance.now begins near 0.
    std::chrono::nanoseconds getStartTime() const { return _startTime; }
    // No reference is added.
    Object* getGlobalObject() const { return _globalObj; }
    JSGlobalContextRef getContext() const { return _cx; }

    // One-shot: each list runs once and is emptied.
    void addBeforeInitHook(const std::function<void()>& hook);
    void addAfterInitHook(const std::function<void()>& hook);
    void addBeforeCleanupHook(const std::function<void()>& hook);
    void addAfterCleanupHook(const std::function<void()>& hook);
    void addRegistrationCallback(RegistrationCallback cb);
    // Hooks waiting for the next cleanup (tests check that callers do not pile them up).
    size_t beforeCleanupHookCount() const { return _beforeCleanupHookArray.size(); }

    void installFileOperationDelegate(const FileOperationDelegate& delegate) { _fileOperationDelegate = delegate; }
    const FileOperationDelegate& fileOperationDelegate() const { return _fileOperationDelegate; }

    // Kept across cleanups.
    void setExceptionCallback(const ExceptionCallback& cb) { _exceptionCallback = cb; }
    // Prints "ERROR: ...", calls the callback and the script's __errorHandler.
    // Every exception is reported: an empty message reads "thrown <kind>:
    // <no message>", one that cannot be converted "thrown <kind>: <message
    // not convertible: why>". fileName: where a thrown value without a
    // location of its own (a string) came from, when known; it becomes the
    // printed location and the callback's, while __errorHandler gets the
    // file "" and the line 0 for such a value.
    void reportException(JSValueRef exception, const char* fileName = nullptr);
    ExceptionInfo formatException(JSValueRef exception, const char* fileName = nullptr);
    // This engine keeps no pending exception.
    void discardPendingException() {}

    // The finalizer of the hidden "__PrivateData" objects.
    static void privateDataFinalize(JSObjectRef obj);

    static JSValueRef consoleLog(JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*);
    static JSValueRef consoleDebug(JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*);
    static JSValueRef consoleInfo(JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*);
    static JSValueRef consoleWarn(JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*);
    static JSValueRef consoleError(JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*);
    static JSValueRef consoleAssert(JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*);
    static void printConsoleArgs(State& state, const char* prefix, size_t firstIndex);

private:
    ScriptEngine() = default;
    ~ScriptEngine() = default;

    static void runHooks(std::vector<std::function<void()>>* hooks);
    bool installGlobals();

    Clock _clock;
    Clock _readingClock;
    std::chrono::nanoseconds _startTime{0};
    std::vector<RegistrationCallback> _registrationCallbacks;
    std::vector<std::function<void()>> _beforeInitHookArray;
    std::vector<std::function<void()>> _afterInitHookArray;
    std::vector<std::function<void()>> _beforeCleanupHookArray;
    std::vector<std::function<void()>> _afterCleanupHookArray;
    JSGlobalContextRef _cx = nullptr;
    size_t _nativeMemoryPending = 0;
    Object* _globalObj = nullptr;
    FileOperationDelegate _fileOperationDelegate;
    ExceptionCallback _exceptionCallback;
    uint32_t _vmId = 0;
    bool _isGarbageCollecting = false;
    bool _isValid = false;
    bool _isInCleanup = false;
    bool _isErrorHandleWorking = false;
};

// Opened by bindings around each call from native code into script; it has
// nothing to do with this engine.
class ScriptCallScope {
public:
    ScriptCallScope() = default;
    ScriptCallScope(const ScriptCallScope&) = delete;
    ScriptCallScope& operator=(const ScriptCallScope&) = delete;
};

} // namespace se
