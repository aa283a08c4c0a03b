#pragma once
// The suites run scripts without a GL context: a middleware manager a script
// makes then has no buffers, and the manager outlives the engine, so the next
// start (the demo's, with a context) would draw nothing through it. A suite
// whose scripts may make the manager calls this once it has the engine.

#include "BenchScriptEngine.h"

#include "engine/middleware/MiddlewareManager.h"
#include "engine/script-engine/ScriptEngine.h"

namespace bench {

inline void dropMiddlewareManagerAtCleanup(se::ScriptEngine* engine) {
    static const char kHook = 0;
    if (firstTimeThisStart(&kHook))
        engine->addAfterCleanupHook([] { engine::middleware::MiddlewareManager::destroyInstance(); });
}

} // namespace bench
