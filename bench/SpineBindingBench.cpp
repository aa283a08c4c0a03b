// Cost from script of the `spine` bindings a game calls every frame, in
// nanoseconds per call (a script loop of kCallsPerRun calls per iteration,
// the loop included): getMaterialData() of a loaded, rendered node (the
// node's own typed array), getCurrent(0) answering an entry that already has
// its TrackEntry object, and setAnimation(0, name, true) (a new entry each
// call and its object made; the replaced ones stay in its mix chain until
// the next frame, which runs untimed between iterations). The node is the `mini`
// skeleton of tests/data/spine with script textures. No target: figures only.

#include "BenchMiddleware.h"
#include "BenchScriptEngine.h"
#include "engine/bindings/middleware/jsb_engine_editor_support_auto.h"
#include "engine/bindings/spine/jsb_engine_spine_auto.h"
#include "engine/bindings/spine/jsb_spine_manual.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int kCallsPerRun = 1000;

std::string sourceText(const std::string& path) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The engine of the run (shared with other benchmarks), with the middleware
// and spine classes registered and one playing node made once per start.
se::ScriptEngine* spineEngine() {
    se::ScriptEngine* engine = bench::runningScriptEngine();
    static const char kScene = 0;
    if (!engine || !bench::firstTimeThisStart(&kScene)) return engine;
    bench::dropMiddlewareManagerAtCleanup(engine);
    if (!bench::registerOncePerStart(register_all_editor_support_auto) ||
        !bench::registerOncePerStart(register_all_spine_auto) ||
        !bench::registerOncePerStart(js_register_spine_TrackEntry))
        return engine;
    se::Object* global = engine->getGlobalObject();
    global->setProperty("BENCH_ATLAS", se::Value(sourceText("tests/data/spine/mini.atlas")));
    global->setProperty("BENCH_JSON", se::Value(std::string(ENGINE_SOURCE_DIR) + "/tests/data/spine/mini.json"));
    engine->evalString(R"(
        (function () {
            function page(size) {
                var t = new middleware.Texture2D();
                t.setPixelsWide(size);
                t.setPixelsHigh(size);
                return t;
            }
            var node = new spine.SpineAnimation();
            spine._initSkeletonRenderer(node, BENCH_JSON, BENCH_ATLAS, { 'mini.png': page(64), 'mini2.png': page(32) }, 1);
            node.setAnimation(0, 'idle', true);
            var manager = middleware.MiddlewareManager.getInstance();
            manager.addTimer(node);
            manager.update(1 / 60);
            globalThis.benchSpineNode = node;
            globalThis.run_getMaterialData = function (n) { for (var i = 0; i < n; ++i) node.getMaterialData(); };
            globalThis.run_getCurrent = function (n) { for (var i = 0; i < n; ++i) node.getCurrent(0); };
            globalThis.run_frame = function () { manager.update(0); };
            globalThis.run_setAnimation = function (n) { for (var i = 0; i < n; ++i) node.setAnimation(0, 'run', true); };
        })();
    )");
    return engine;
}

void runCalls(benchmark::State& state, const char* loopName) {
    se::ScriptEngine* engine = spineEngine();
    se::Value fn;
    if (!engine || !engine->getGlobalObject()->getProperty(loopName, &fn) || !fn.isObject()) {
        state.SkipWithError("the spine bindings did not set up");
        return;
    }
    se::Value frame;
    engine->getGlobalObject()->getProperty("run_frame", &frame);
    se::ValueArray args{se::Value(int32_t(kCallsPerRun))};
    for (auto _ : state) {
        fn.asObject()->call(args, nullptr);
        // A frame between runs, untimed: it ends the mixes the replaced
        // entries were left in (each is disposed, its object let go).
        state.PauseTiming();
        frame.asObject()->call({}, nullptr);
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
        state.ResumeTiming();
    }
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * kCallsPerRun / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

void spine_script_getMaterialData(benchmark::State& state) { runCalls(state, "run_getMaterialData"); }
BENCHMARK(spine_script_getMaterialData)->Name("spine_script_call/getMaterialData");
void spine_script_getCurrent(benchmark::State& state) { runCalls(state, "run_getCurrent"); }
BENCHMARK(spine_script_getCurrent)->Name("spine_script_call/getCurrent0");
void spine_script_setAnimation(benchmark::State& state) { runCalls(state, "run_setAnimation"); }
BENCHMARK(spine_script_setAnimation)->Name("spine_script_call/setAnimation");
