/*
 * Keeps one script engine going for the benchmarks and remembers, in a set of addresses, which
 * set-up it already had. Engine cleanup empties that set, so registration and warm-up happen again
 * after a restart.
 */
#include "BenchScriptEngine.h"

#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/Object.h"

#include "PairTurns.h"

#include <set>

// Declared by hand; C linkage keeps the name unmangled so it links to JavaScriptCore's symbol.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace bench {

namespace {

// Keys seen since the engine last started; emptied when it cleans up.
std::set<const void*>& seenThisStart() {
    static std::set<const void*> seen;
    return seen;
}

} // namespace

se::ScriptEngine* runningScriptEngine() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() && !engine->init()) return nullptr;
    // Reached on every successful call, not only after a fresh init.
    NativeClassRegistry::init();
    return engine;
}

bool firstTimeThisStart(const void* key) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    std::set<const void*>& seen = seenThisStart();
    // Hooks run once: one is added whenever the set starts filling.
    if (seen.empty()) engine->addAfterCleanupHook([] { seenThisStart().clear(); });
    // A repeated key is not inserted, so second is false.
    return seen.insert(key).second;
}

bool registerOncePerStart(bool (*registerFn)(se::Object*)) {
    se::ScriptEngine* engine = runningScriptEngine();
    if (!engine) return false;
    // The function's address is the key, so suites passing the same function share one
    // registration.
    if (!firstTimeThisStart(reinterpret_cast<const void*>(registerFn))) return true;
    return registerFn(engine->getGlobalObject());
}

// Needs a started engine, whose context it passes on.
void collectHeap() { JSSynchronousGarbageCollectForDebugging(se::ScriptEngine::getInstance()->getContext()); }

void runLoopsInTurns(benchmark::State& state, const std::string& pair, pairturns::Side side, se::Object* oursLoop,
                     se::Object* baselineLoop, const se::ValueArray& args, int warmUpRuns) {
    // oursLoop doubles as the warm-up key whichever side is reported: with warmUpRuns 300, its
    // first use runs each loop 300 times untimed.
    runSidesInTurns(state, pair, side, oursLoop, warmUpRuns, [&] { oursLoop->call(args, nullptr); },
                    [&] { baselineLoop->call(args, nullptr); });
}

} // namespace bench
