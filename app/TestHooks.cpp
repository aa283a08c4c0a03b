/*
 * Lets script tests see native state that scripts cannot reach by themselves, such as live object
 * counts, reference counts, resident memory, stored defaults and collector timings.
 * installTestHooks puts the functions on the global object; each call checks its arguments, does
 * its work on the native side and writes any answer into s.rval(). Several functions leave that
 * value unset when they have nothing to report, which the script sees as undefined. Counts are
 * readings of the moment, so a test looking for leaks runs __testCollectGarbage first and then
 * compares two readings.
 */
#include "app/TestHooks.h"

#include "engine/bindings/canvas/jsb_canvas.h"
#include "engine/bindings/core/ScriptCallback.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/bindings/middleware/jsb_engine_editor_support_auto.h"
#include "engine/middleware/Texture2D.h"
#include "engine/network/WebSocket.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/CollectorHeap.h"
#include "engine/script-engine/CollectorTimers.h"
#include "engine/script-engine/JscExports.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/NonRefNativePtrMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/webgl/WebGLObjects.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MovieView.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/FakeWebViewBackend.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Collects first and cleans up afterwards, so that whatever the collection leaves in the release
// pool or in the queue of unroots is dealt with before the call returns. In another order, counts
// read right after the call could still include those objects.
bool js_test_collectGarbage(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The synchronous entry point is looked up at run time and may be absent; the public
    // JSGarbageCollect then stands in for it.
    if (auto collect = se::detail::jscExports().collectSynchronously) {
        collect(engine->getContext());
    } else {
        JSGarbageCollect(engine->getContext());
    }
    if (auto* stack = engine::ReleasePoolStack::getInstance()) {
        // Only the current pool is emptied; others on the stack keep their objects.
        if (auto* pool = stack->currentPool()) pool->clear();
    }
    jsb::ScriptCallback::drainDeferredUnroots();
    return true;
}
SE_BIND_FUNC(js_test_collectGarbage)

bool js_test_refCount(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    const se::Value& arg = s.args()[0];
    SE_CHECK_ARG(arg.isObject());
    // Only classes whose natives are known to be engine::Ref objects.
    if (void* native = se::nativePtrOfClass(arg.asObject(), engine::webglBaseScriptClass())) {
        // The cast from void* is valid only because nativePtrOfClass has just matched the script
        // class. Another reference-counted class needs its own branch with its own cast, as
        // Texture2D has below.
        s.rval().assignUInt32(static_cast<engine::WebGLObject*>(native)->getReferenceCount());
    } else if (void* texture = se::nativePtrOfClass(arg.asObject(), jsb_engine_middleware_Texture2D_class)) {
        s.rval().assignUInt32(static_cast<engine::middleware::Texture2D*>(texture)->getReferenceCount());
    }
    return true;
}
SE_BIND_FUNC(js_test_refCount)

bool js_test_retainChild(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    const se::ValueArray& args = s.args();
    SE_CHECK_ARG(args[0].isObject() && args[1].isObject());
    // The script receives retainChild's own answer, so a test can check a refused tie as well as a
    // successful one.
    s.rval().assignBool(args[0].asObject()->retainChild(args[1].asObject()));
    return true;
}
SE_BIND_FUNC(js_test_retainChild)

bool js_test_nonRefNativeCount(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    s.rval().assignUInt32(uint32_t(se::NonRefNativePtrMap::size()));
    return true;
}
SE_BIND_FUNC(js_test_nonRefNativeCount)

bool js_test_canvasMaxWidth(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    const se::Value& arg = s.args()[0];
    SE_CHECK_ARG(arg.isObject());
    // An object of another class gives null here, and the result stays undefined instead of
    // becoming a width of 0.
    if (void* native = se::nativePtrOfClass(arg.asObject(), jsb_engine_CanvasRenderingContext2D_class)) {
        s.rval().assignDouble(double(static_cast<engine::CanvasRenderingContext2D*>(native)->lastTextMaxWidth()));
    }
    return true;
}
SE_BIND_FUNC(js_test_canvasMaxWidth)

// Movie views alive in the process, and those in a window's view tree.
bool js_test_movieViews(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    s.rval().assignInt32(platform::media::MovieView::liveCount());
    return true;
}
SE_BIND_FUNC(js_test_movieViews)

bool js_test_movieViewsShown(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    s.rval().assignInt32(platform::media::MovieView::inWindowCount());
    return true;
}
SE_BIND_FUNC(js_test_movieViewsShown)
// Engine WebSocket objects alive in the process, and the main loop's
// real-time holds: what an engine's end must leave at zero.
bool js_test_webSockets(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    s.rval().assignUInt32(uint32_t(engine::network::WebSocket::getInstanceCount()));
    return true;
}
SE_BIND_FUNC(js_test_webSockets)

bool js_test_realTimeHolds(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    s.rval().assignInt32(platform::RunLoop::main().realTimeHoldCount());
    return true;
}
SE_BIND_FUNC(js_test_realTimeHolds)

// The lines the fake web view back ends recorded so far (see
// FakeWebViewBackend.h), as an array of strings.
bool js_test_webViewLog(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // The conversion's success is the call's success, so a failed conversion is reported as a
    // failed call, not as an empty log.
    return jsb_std_vector_string_to_value(platform::ui::FakeWebViewBackend::log(), &s.rval());
}
SE_BIND_FUNC(js_test_webViewLog)

bool js_test_residentKiB(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // The file exists on Linux only. Where it cannot be opened the loop body never runs and the
    // result stays undefined.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // Skips the six characters of "VmRSS:"; atof then passes over the blanks and stops at
            // the unit, so "VmRSS:   51234 kB" gives 51234.
            s.rval().assignDouble(std::atof(line.c_str() + 6));
            break;
        }
    }
    return true;
}
SE_BIND_FUNC(js_test_residentKiB)

bool js_test_tiedObjects(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    s.rval().assignUInt32(uint32_t(se::NativePtrToSeObjectMap::size()));
    return true;
}
SE_BIND_FUNC(js_test_tiedObjects)

bool js_test_webglRecords(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    const se::Value& arg = s.args()[0];
    SE_CHECK_ARG(arg.isString());
    // Compares the text with the class name of each type in turn. An unknown or misspelt kind
    // leaves the result undefined, which a test can tell apart from a real count of 0.
    for (uint32_t k = 0; k < engine::WebGLObject::kTypeCount; ++k) {
        auto type = static_cast<engine::WebGLObject::Type>(k);
        if (arg.asString() == engine::WebGLObject::className(type)) {
            s.rval().assignUInt32(uint32_t(engine::WebGLObject::liveCount(type)));
        }
    }
    return true;
}
SE_BIND_FUNC(js_test_webglRecords)

// The user defaults as the SDKs use them: one argument reads a key (its
// text, or null when absent or not a text); two store a text there and
// answer whether it was stored. Secret keys ("OV_sid" ...) go to the sealed file.
bool js_test_userDefault(se::State& s) {
    const se::ValueArray& args = s.args();
    // Checks the count by hand because both one and two arguments are valid here.
    SE_CHECK_ARG((args.size() == 1 || args.size() == 2) && args[0].isString());
    auto& defaults = platform::UserDefaults::standard();
    if (args.size() == 1) {
        platform::Value value = defaults.objectForKey(args[0].asString());
        // A value of another type is answered with null, exactly like a missing key, so null does
        // not prove that the key is unused.
        if (value.type() == platform::Value::Type::Text) s.rval().assignString(value.asText());
        else s.rval().assignNull();
        return true;
    }
    SE_CHECK_ARG(args[1].isString());
    s.rval().assignBool(defaults.setObject(platform::Value(args[1].asString()), args[0].asString()));
    return true;
}
SE_BIND_FUNC(js_test_userDefault)
bool js_test_collector(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // One snapshot is taken before the record is created, so the figures from counts belong to the
    // same moment and are not affected by building the answer.
    const se::detail::CollectorTimerCounts counts = se::detail::collectorTimerCounts();
    se::Object* record = se::Object::newPlainObject();
    SE_CHECK_ARG(record);
    // The result takes hold of the record before the reference from newPlainObject is dropped.
    // With the two steps swapped, the record could be gone before the loop below sets its
    // properties.
    s.rval().assignObject(record, false);
    record->dropReference();
    // Names and values are paired by position. A new figure has to go into both arrays at the same
    // index, or the later properties carry the wrong numbers.
    const char* const names[] = {"heapKnown",   "startCollections", "synchronous",   "concurrent",     "readings",
                                 "unconfirmed", "longestStopMs",    "estimateMs",    "framesSinceFull",
                                 "startStopMs", "longestStopOwnMs", "startStopOwnMs", "fullCollectionsSeen", "longestSignCheckMs",
                                 "followingReports"};
    // Times are kept in seconds and handed out in milliseconds: 0.0125 becomes 12.5. A negative
    // estimate means there is none and is passed as exactly -1, without the scaling that would
    // turn -1 into -1000.
    const se::Value values[] = {se::Value(se::detail::collectorHeapKnown()), se::Value(counts.startCollections),
                                se::Value(counts.synchronous), se::Value(counts.concurrent),
                                se::Value(counts.readings), se::Value(counts.unconfirmed),
                                se::Value(counts.longestStopSeconds * 1e3),
                                se::Value(counts.estimateSeconds < 0 ? -1.0 : counts.estimateSeconds * 1e3),
                                se::Value(counts.framesSinceFull), se::Value(counts.startStopSeconds * 1e3),
                                se::Value(counts.longestStopOwnSeconds * 1e3),
                                se::Value(counts.startStopOwnSeconds * 1e3), se::Value(counts.fullCollectionsSeen),
                                se::Value(counts.longestSignCheckSeconds * 1e3),
                                se::Value(counts.followingReports)};
    for (size_t i = 0; i < std::size(names); ++i) record->setProperty(names[i], values[i]);
    return true;
}
SE_BIND_FUNC(js_test_collector)

} // namespace

namespace app {

// Only the exact text "1" switches the hooks on; "true", "01", an empty value and an unset
// variable all give false. installTestHooks does not repeat this check, so its caller has to ask
// first.
bool testHooksRequested() {
    const char* flag = getenv("GAME_RUNTIME_TEST_HOOKS");
    return flag && strcmp(flag, "1") == 0;
}

// A new hook needs its function, the SE_BIND_FUNC line after it and an entry here; the property
// names are what test scripts call, so renaming one breaks them. The fake web view back end is
// only ever switched on here: any other value of GAME_RUNTIME_WEBVIEW leaves the back end as it
// was.
bool installTestHooks(se::Object* global) {
    global->setFunctionProperty("__testCollectGarbage", SE_FRAME(js_test_collectGarbage));
    global->setFunctionProperty("__testRefCount", SE_FRAME(js_test_refCount));
    global->setFunctionProperty("__testRetainChild", SE_FRAME(js_test_retainChild));
    global->setFunctionProperty("__testNonRefNativeCount", SE_FRAME(js_test_nonRefNativeCount));
    global->setFunctionProperty("__testCanvasMaxWidth", SE_FRAME(js_test_canvasMaxWidth));
    global->setFunctionProperty("__testMovieViews", SE_FRAME(js_test_movieViews));
    global->setFunctionProperty("__testMovieViewsShown", SE_FRAME(js_test_movieViewsShown));
    global->setFunctionProperty("__testWebViewLog", SE_FRAME(js_test_webViewLog));
    global->setFunctionProperty("__testWebSockets", SE_FRAME(js_test_webSockets));
    global->setFunctionProperty("__testRealTimeHolds", SE_FRAME(js_test_realTimeHolds));
    global->setFunctionProperty("__testResidentKiB", SE_FRAME(js_test_residentKiB));
    global->setFunctionProperty("__testTiedObjects", SE_FRAME(js_test_tiedObjects));
    global->setFunctionProperty("__testWebGLRecords", SE_FRAME(js_test_webglRecords));
    global->setFunctionProperty("__testUserDefault", SE_FRAME(js_test_userDefault));
    global->setFunctionProperty("__testCollector", SE_FRAME(js_test_collector));
    // GAME_RUNTIME_WEBVIEW=fake: web views answer from the scripted fake.
    if (const char* backend = getenv("GAME_RUNTIME_WEBVIEW"); backend && strcmp(backend, "fake") == 0)
        platform::ui::FakeWebViewBackend::install(true);
    return true;
}

} // namespace app
