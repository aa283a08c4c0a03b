// Nanoseconds per call from a script loop of three dragonBones members on a
// built "hero" (tests/data/dragonbones): display.getMaterialData() (the
// display's existing array), armature.getAnimation() (its existing object)
// and animation.fadeIn(name, 0.2) (a new state each call, the old one faded
// out). "ns_per_call" includes the loop.

#include "BenchMiddleware.h"
#include "BenchScriptEngine.h"
#include "engine/bindings/dragonbones/jsb_dragonbones_manual.h"
#include "engine/bindings/dragonbones/jsb_engine_dragonbones_auto.h"
#include "engine/bindings/middleware/jsb_engine_editor_support_auto.h"
#include "engine/dragonbones-adaptor/CCFactory.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/script-engine/ScriptEngine.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Times members called from inside script. Each benchmark passes runLoop the name of a script
// function, and runLoop asks heroScene for a ready scene before any timing starts. heroScene
// registers the bindings, hands the data files to script as global strings and evaluates a script
// that leaves the hero and the three loop functions as globals. One timed iteration is a single
// call into script that makes kCalls member calls.
constexpr int kCalls = 1000;

std::string readData(const char* name) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/tests/data/dragonbones/" + name);
    std::stringstream text;
    // A file that cannot be opened inserts no characters, so the result is then an empty string
    // and not an error.
    text << in.rdbuf();
    return text.str();
}

// The namespace registered into the running engine and "hero" built once per
// start of the engine.
bool heroScene() {
    static bool built = false;
    // Only the address is used, as the key of this scene; the value does not matter.
    static const char kScene = 0;
    se::ScriptEngine* engine = bench::runningScriptEngine();
    if (!engine) return false;
    if (!bench::firstTimeThisStart(&kScene)) return built;
    // Reset before the steps that can return early, so a failed build is remembered as false and
    // later calls in the same start do not retry it.
    built = false;
    bench::dropMiddlewareManagerAtCleanup(engine);
    // Evaluated left to right, stopping at the first failure.
    if (!bench::registerOncePerStart(register_all_editor_support_auto) ||
        !bench::registerOncePerStart(register_all_dragonbones_auto) ||
        !bench::registerOncePerStart(register_all_dragonbones_manual))
        return false;
    se::Object* global = engine->getGlobalObject();
    global->setProperty("BENCH_HERO", se::Value(readData("hero.json")));
    global->setProperty("BENCH_ATLAS", se::Value(readData("hero_tex.json")));
    se::Value ok;
    // Top-level var and function declarations become globals, which is how runLoop finds the
    // functions by name. The last expression is the value that lands in ok. In benchFadeIn even
    // turns fade to idle and odd ones to walk; after every 64th call time advances by 1, longer
    // than the 0.2 fade. With 1000 calls that happens 15 times (i = 63 to 959), and its cost is in
    // the figure.
    engine->evalString(
        "var benchFactory = dragonBones.CCFactory.getInstance();"
        "benchFactory.parseDragonBonesData(BENCH_HERO);"
        "benchFactory.parseTextureAtlasData(BENCH_ATLAS, new middleware.Texture2D());"
        "var benchDisplay = benchFactory.buildArmatureDisplay('hero');"
        "var benchArmature = benchDisplay.armature();"
        "var benchAnimation = benchArmature.getAnimation();"
        "function benchMaterial(n) { for (var i = 0; i < n; ++i) benchDisplay.getMaterialData(); }"
        "function benchGetAnimation(n) { for (var i = 0; i < n; ++i) benchArmature.getAnimation(); }"
        "function benchFadeIn(n) {"
        "  for (var i = 0; i < n; ++i) { benchAnimation.fadeIn((i & 1) ? 'walk' : 'idle', 0.2);"
        "    if ((i & 63) === 63) benchAnimation.advanceTime(1); } }"
        "benchAnimation !== null",
        -1, &ok);
    built = ok.isBoolean() && ok.asBool();
    return built;
}

void runLoop(benchmark::State& state, const char* function) {
    if (!heroScene()) {
        state.SkipWithError("hero not built");
        return;
    }
    se::Value fn;
    // Looked up once, outside the timed loop, so the property lookup is not measured.
    if (!se::ScriptEngine::getInstance()->getGlobalObject()->getProperty(function, &fn) || !fn.isObject()) {
        state.SkipWithError("hero not built");
        return;
    }
    se::ValueArray args{se::Value(int32_t(kCalls))};
    for (auto _ : state) fn.asObject()->call(args, nullptr);
    // The rate is billions of calls per second, and inverting it gives nanoseconds per call: 500
    // iterations make 0.0005, over 0.1 s that is 0.005, inverted 200.
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * kCalls / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The string must match a function name declared in heroScene's script.
void BM_DragonBonesGetMaterialData(benchmark::State& state) { runLoop(state, "benchMaterial"); }
void BM_DragonBonesGetAnimation(benchmark::State& state) { runLoop(state, "benchGetAnimation"); }
void BM_DragonBonesFadeIn(benchmark::State& state) { runLoop(state, "benchFadeIn"); }

} // namespace

BENCHMARK(BM_DragonBonesGetMaterialData)->Name("dragonbones_script/getMaterialData");
BENCHMARK(BM_DragonBonesGetAnimation)->Name("dragonbones_script/getAnimation");
BENCHMARK(BM_DragonBonesFadeIn)->Name("dragonbones_script/fadeIn");
