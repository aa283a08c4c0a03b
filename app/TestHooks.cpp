#include "app/TestHooks.h"

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/webgl/WebGLObjects.h"

#include <cstdlib>
#include <cstring>

// Exported by JavaScriptCore but not declared: JSGarbageCollect only hints.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace {

bool js_test_collectGarbage(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    JSSynchronousGarbageCollectForDebugging(engine->getContext());
    if (auto* stack = engine::ReleasePoolStack::getInstance()) {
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
        s.rval().assignUInt32(static_cast<engine::WebGLObject*>(native)->getReferenceCount());
    }
    return true;
}
SE_BIND_FUNC(js_test_refCount)

bool js_test_retainChild(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    const se::ValueArray& args = s.args();
    SE_CHECK_ARG(args[0].isObject() && args[1].isObject());
    s.rval().assignBool(args[0].asObject()->retainChild(args[1].asObject()));
    return true;
}
SE_BIND_FUNC(js_test_retainChild)

} // namespace

namespace app {

bool testHooksRequested() {
    const char* flag = getenv("GAME_RUNTIME_TEST_HOOKS");
    return flag && strcmp(flag, "1") == 0;
}

bool installTestHooks(se::Object* global) {
    global->setFunctionProperty("__testCollectGarbage", SE_FRAME(js_test_collectGarbage));
    global->setFunctionProperty("__testRefCount", SE_FRAME(js_test_refCount));
    global->setFunctionProperty("__testRetainChild", SE_FRAME(js_test_retainChild));
    return true;
}

} // namespace app
