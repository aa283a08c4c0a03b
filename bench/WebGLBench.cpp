// Immediate `__gl` calls from script next to the same script loops in
// headless Chromium's WebGL on this machine, measured in the same run. The
// loops (tests/webgl/scenes/lib/bench-loops.js) are shared: each makes a
// fixed number of calls and ends with a one-pixel readPixels, since WebGL's
// finish may return before the work is done. Chromium's loops call its WebGL
// context directly (the test adapter sets the scene up only), with the
// uniform location in the form WebGL takes. Every entry's time is ns per
// call. Each repetition of ours reports the fastest of its loops, the
// repetitions' median is the figure; the counters give the loops' median
// and slowest. Chromium's side comes from several launches of the page
// (ChromiumBenchPage.h): a repetition of a baseline is one launch, reporting
// the median of the fastest loop of each of its groups of loops, so the
// figure is the median of the launches. Without chromium the baselines are
// skipped with an error.
//
// The floor figures (`gl_<loop>_floor/callback`, `/frame`) run the same
// loops with the same timing on `__gl` functions that do nothing: a bare
// JavaScriptCore callback, and the wrappers' frame with an empty body. What
// one native call per WebGL call costs before any WebGL or GL work. Ours and
// the empty callback, the pair with a target, are timed in turns (their
// loops alternate on one quiet core in each repetition).

#include "engine/bindings/core/jsb_global.h"
#include "engine/bindings/webgl/jsb_opengl_manual.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/ValueBridge.h"
#include "engine/webgl/DriverHeap.h"
#include "engine/webgl/GLStateCache.h"
#include "engine/webgl/WebGLObjects.h"
#include "platform/gl/Surface.h"

#include "ChromiumBenchPage.h"
#include "PairTurns.h"

#include <EGL/egl.h>
#include <JavaScriptCore/JavaScript.h>
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Exported by JavaScriptCore, not in its public headers.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace {

// ---- The floor: calls that do nothing ----

// Returns undefined as the wrappers' frame does (no call when the engine's
// value encoding is known).
JSValueRef floorCallback(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
    return se::detail::makeUndefined(ctx);
}

// The frame reads the arguments (the object argument claimed as a WebGL
// object) and runs a body that does nothing.
JSB_GL_FUNC(floorFrameNumbers) { return true; }
JSB_GL_FUNC_OBJECTS(floorFrameObject, JSB_GL_ARG(1)) { return true; }

struct FloorFunction {
    const char* variant; // callback or frame
    const char* loop;    // the bench loop whose GL call it stands for
    JSObjectCallAsFunctionCallback native;
};
constexpr FloorFunction kFloorFunctions[] = {
    {"callback", "uniform4f", floorCallback},
    {"callback", "bindTexture", floorCallback},
    {"frame", "uniform4f", floorFrameNumbers},
    {"frame", "bindTexture", floorFrameObject},
};

std::string floorFunctionName(const std::string& variant, const std::string& loop) {
    return "_benchFloor_" + variant + "_" + loop;
}

// Puts the floor functions on `__gl` itself, as its own functions are put
// there (so `this` is `__gl`, which the frame tests first), and makes each
// floor loop from the bench loop's own text with its GL call renamed, so
// the loops differ in that name only.
bool installFloor(se::ScriptEngine* engine) {
    se::Object* gl = jsb_get_gl_object();
    if (!gl) return false;
    std::string loops = "var BENCH_FLOOR_LOOPS = {};"
                        "function benchFloorLoop(loop, name) {"
                        "  var text = BENCH_LOOPS[loop].toString(), call = 'gl.' + loop + '(';"
                        "  if (text.split(call).length !== 2) throw new Error('no single ' + call);"
                        "  return (0, eval)('(' + text.split(call).join('gl.' + name + '(') + ')');"
                        "}";
    for (const FloorFunction& f : kFloorFunctions) {
        const std::string name = floorFunctionName(f.variant, f.loop);
        if (!gl->setFunctionProperty(name.c_str(), f.native)) return false;
        loops += "BENCH_FLOOR_LOOPS['" + std::string(f.variant) + "_" + f.loop + "'] = benchFloorLoop('" + f.loop +
                 "', '" + name + "');";
    }
    return engine->evalString(loops.c_str(), -1, nullptr, "bench-floor-loops.js");
}

// Each repetition times this many loops on a side and reports the fastest
// (ns per call), as timeit does: within one run both sides have loops that
// lost time to something else (Chromium's page to its collector and JIT
// tiers, ours to the machine), and the fastest of a few is the figure that
// repeats from run to run. The same statistic for both sides; the
// repetitions' median is the figure to read.
constexpr int kLoopsPerRepetition = chromiumbench::kLoopsPerGroup;
// One repetition of a baseline per launch of Chromium.
constexpr int kRepetitions = chromiumbench::kLaunches;
// Untimed loops before each repetition of ours: the first repetition's
// also let the loop reach its last JIT tier.
constexpr int kWarmUpLoops = 2;

// The fastest of a repetition's loops, and their median for the counters.
struct LoopFigures {
    double fastest = 0;
    double median = 0;
};

LoopFigures loopFigures(std::vector<double> nsPerCall) {
    LoopFigures f;
    if (nsPerCall.empty()) return f;
    std::sort(nsPerCall.begin(), nsPerCall.end());
    f.fastest = nsPerCall.front();
    f.median = nsPerCall[nsPerCall.size() / 2];
    return f;
}

void reportLoops(benchmark::State& state, const std::vector<double>& nsPerCall, int calls) {
    LoopFigures f = loopFigures(nsPerCall);
    state.SetIterationTime(f.fastest * 1e-9);
    state.counters["calls_per_run"] = calls;
    state.counters["loop_median_ns"] = f.median;
    state.counters["loop_slowest_ns"] = nsPerCall.empty() ? 0 : *std::max_element(nsPerCall.begin(), nsPerCall.end());
}

using chromiumbench::callsFor;
using chromiumbench::loopScripts;

platform::Surface* benchSurface() {
    static std::unique_ptr<platform::Surface> surface = [] {
        // The runtime's heap policy for GL (see engine/webgl/DriverHeap.h).
        webglKeepDriverHeap();
        platform::SurfaceOptions options;
        options.width = 64;
        options.height = 64;
        return platform::Surface::create(options);
    }();
    return surface.get();
}

// The engine the other benchmarks share (never cleaned up here, others keep
// objects in it), with `__gl` and the loops set up on this file's surface.
// Null on failure.
se::ScriptEngine* glEngine() {
    platform::Surface* surface = benchSurface();
    if (!surface || !surface->makeCurrent()) return nullptr;
    // Another benchmark's context may have been current: forget its state.
    glStateCacheReset();
    engine::webglSetViewFramebuffer(surface->defaultFramebuffer());
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() && !engine->init()) return nullptr;
    se::Object* global = engine->getGlobalObject();
    se::Value ready;
    if (engine->evalString("typeof __benchState === 'object'", -1, &ready) && ready.isBoolean() && ready.asBool()) {
        engine->evalString("gl.bindFramebuffer(GL.FRAMEBUFFER, __benchState.target.framebuffer);"
                           "gl.useProgram(__benchState.program); gl.enableVertexAttribArray(0);"
                           "gl.enableVertexAttribArray(1); gl.enable(GL.BLEND)");
        return engine;
    }
    se::Value gl;
    if (!global->getProperty("__gl", &gl) || !gl.isObject()) {
        if (!jsb_register_global_variables(global) || !JSB_register_opengl(global)) return nullptr;
    }
    for (const std::string& script : loopScripts())
        if (!engine->evalString(script.c_str(), -1, nullptr, "bench-loops.js")) return nullptr;
    if (!installFloor(engine)) return nullptr;
    se::Value ok;
    if (!engine->evalString("var gl = __gl; var __benchState = benchSetup(gl); gl.getError() === 0", -1, &ok) ||
        !ok.isBoolean() || !ok.asBool())
        return nullptr;
    return engine;
}

// Puts back the context that was current before a benchmark of this file.
class CurrentContextKeeper {
public:
    CurrentContextKeeper()
        : _display(eglGetCurrentDisplay()), _draw(eglGetCurrentSurface(EGL_DRAW)),
          _read(eglGetCurrentSurface(EGL_READ)), _context(eglGetCurrentContext()) {}
    ~CurrentContextKeeper() {
        if (_context == EGL_NO_CONTEXT || _context == eglGetCurrentContext()) return;
        eglMakeCurrent(_display, _draw, _read, _context);
        glStateCacheReset();
    }

private:
    EGLDisplay _display;
    EGLSurface _draw;
    EGLSurface _read;
    EGLContext _context;
};

// `table[key]`, a loop of `loop`'s shape, on `__gl`, made callable and run
// once; not an object (the benchmark skipped) when it fails or leaves a GL
// error. The value holds the function while the caller keeps it.
se::Value loopFunction(benchmark::State& state, se::ScriptEngine* engine, const std::string& loop,
                         const std::string& table, const std::string& key) {
    std::string name = "__benchRun_" + table + "_" + key;
    std::string define = "function " + name + "() { " + table + "['" + key + "'](gl, __benchState, " +
                         std::to_string(callsFor(loop)) + "); } " + name + "(); gl.getError()";
    se::Value error;
    if (!engine->evalString(define.c_str(), -1, &error) || !error.isNumber() || error.asInt32() != 0) {
        state.SkipWithError("the loop failed or left a GL error");
        return {};
    }
    se::Value fn;
    engine->getGlobalObject()->getProperty(name.c_str(), &fn);
    return fn;
}

// Times one run of `run` on the quiet core: ns per call, or a negative
// value when the core was disturbed (the run is to be made again).
double timedLoop(pairturns::QuietCore& quietCore, se::Object* run, int calls) {
    se::ValueArray none;
    const bool quietBefore = quietCore.quiet();
    auto start = std::chrono::steady_clock::now();
    run->call(none, nullptr);
    std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    if (!quietCore.counts(quietBefore, quietCore.quiet(), elapsed.count() * 1e-9)) return -1;
    return elapsed.count() / calls;
}

// The shared engine set up for the loops; null (the benchmark skipped) when
// it cannot be.
se::ScriptEngine* loopEngine(benchmark::State& state) {
    se::ScriptEngine* engine = glEngine();
    if (!engine) state.SkipWithError("no GL surface or script engine");
    return engine;
}

// Times `table[key]`, a loop of `loop`'s shape, on `__gl`.
void runLoop(benchmark::State& state, const std::string& loop, const std::string& table, const std::string& key) {
    CurrentContextKeeper keeper;
    se::ScriptEngine* engine = loopEngine(state);
    if (!engine) return;
    const int calls = callsFor(loop);
    const se::Value fn = loopFunction(state, engine, loop, table, key);
    if (!fn.isObject()) return;
    se::Object* run = fn.asObject();
    se::ValueArray none;
    // The engine is shared: a collection that earlier benchmarks started
    // would otherwise run during the timed loops, its collector taking the
    // heap each time a call lets go of the engine's lock.
    JSSynchronousGarbageCollectForDebugging(engine->getContext());
    for (int i = 0; i < kWarmUpLoops; ++i) run->call(none, nullptr);
    // Ours runs on an undisturbed CPU, as the script pairs do: a host that
    // shares a virtual CPU's core slows these calls by half for seconds at
    // a time, longer than a whole repetition, so the fastest of its loops
    // alone cannot leave such a spell out.
    pairturns::QuietCore quietCore;
    for (auto _ : state) {
        std::vector<double> nsPerCall;
        while (int(nsPerCall.size()) < kLoopsPerRepetition) {
            const double ns = timedLoop(quietCore, run, calls);
            if (ns >= 0) nsPerCall.push_back(ns);
        }
        reportLoops(state, nsPerCall, calls);
    }
    state.counters["redone"] = quietCore.redoneShare();
}

// gl_<loop>/ours and gl_<loop>_floor/callback in turns: each repetition
// alternates the two loops (ours first on even turns) on the same quiet
// core until each has its loops, reports its own side and keeps the
// other's figures, which the other benchmark then reports (pairturns), so
// the ratio compares loops of the same spells.
void runOursAndFloor(benchmark::State& state, const std::string& loop, pairturns::Side side) {
    const std::string pair = "gl_" + loop + "_floor";
    if (pairturns::replayKept(state, pair, side)) return;
    CurrentContextKeeper keeper;
    se::ScriptEngine* engine = loopEngine(state);
    if (!engine) return;
    const int calls = callsFor(loop);
    const se::Value oursFn = loopFunction(state, engine, loop, "BENCH_LOOPS", loop);
    if (!oursFn.isObject()) return;
    const se::Value floorFn = loopFunction(state, engine, loop, "BENCH_FLOOR_LOOPS", "callback_" + loop);
    if (!floorFn.isObject()) return;
    se::Object* ours = oursFn.asObject();
    se::Object* floor = floorFn.asObject();
    se::ValueArray none;
    JSSynchronousGarbageCollectForDebugging(engine->getContext()); // as in runLoop
    for (int i = 0; i < kWarmUpLoops; ++i) {
        ours->call(none, nullptr);
        floor->call(none, nullptr);
    }
    pairturns::QuietCore quietCore;
    const pairturns::Side other = side == pairturns::Side::Ours ? pairturns::Side::Baseline : pairturns::Side::Ours;
    std::vector<double> otherTimes;
    benchmark::UserCounters otherCounters;
    for (auto _ : state) {
        std::vector<double> oursNs, floorNs;
        for (int turn = 0; int(oursNs.size()) < kLoopsPerRepetition || int(floorNs.size()) < kLoopsPerRepetition;
             ++turn) {
            for (int step = 0; step < 2; ++step) {
                const bool runOurs = (step == 0) == (turn % 2 == 0);
                std::vector<double>& into = runOurs ? oursNs : floorNs;
                const double ns = timedLoop(quietCore, runOurs ? ours : floor, calls);
                if (ns >= 0 && int(into.size()) < kLoopsPerRepetition) into.push_back(ns);
            }
        }
        const std::vector<double>& mine = side == pairturns::Side::Ours ? oursNs : floorNs;
        const std::vector<double>& theirs = side == pairturns::Side::Ours ? floorNs : oursNs;
        reportLoops(state, mine, calls);
        const LoopFigures f = loopFigures(theirs);
        otherTimes.push_back(f.fastest * 1e-9);
        otherCounters["calls_per_run"] = calls;
        otherCounters["loop_median_ns"] = f.median;
        otherCounters["loop_slowest_ns"] = *std::max_element(theirs.begin(), theirs.end());
    }
    state.counters["redone"] = quietCore.redoneShare();
    otherCounters["redone"] = quietCore.redoneShare();
    pairturns::detail::keptTimes(pair, other).push_back(std::move(otherTimes));
    pairturns::keepCounters(pair, other, otherCounters);
}

void runOurs(benchmark::State& state, const std::string& loop) { runLoop(state, loop, "BENCH_LOOPS", loop); }

// The immediate pairs with a floor: ours and the empty callback in turns.
void runOursInTurns(benchmark::State& state, const std::string& loop) {
    runOursAndFloor(state, loop, pairturns::Side::Ours);
}
void runFloorCallback(benchmark::State& state, const std::string& loop) {
    runOursAndFloor(state, loop, pairturns::Side::Baseline);
}

void runFloorFrame(benchmark::State& state, const std::string& loop) {
    runLoop(state, loop, "BENCH_FLOOR_LOOPS", "frame_" + loop);
}

void runBaseline(benchmark::State& state, const std::string& loop) {
    const chromiumbench::Figures& figures = chromiumbench::figures();
    if (!figures.error.empty() || figures.launches.empty()) {
        state.SkipWithError(figures.error.empty() ? "no figure from Chromium" : figures.error.c_str());
        return;
    }
    // Each repetition takes the next launch.
    static std::map<std::string, size_t> next;
    const size_t index = next[loop]++ % figures.launches.size();
    const chromiumbench::LaunchLoops& launch = figures.launches[index];
    const chromiumbench::LaunchRedone& redone = figures.redone[index];
    std::vector<double> fastest;
    for (std::vector<double>& group : chromiumbench::groups(launch, loop)) fastest.push_back(loopFigures(group).fastest);
    const std::vector<double>& loops = launch.at(loop);
    for (auto _ : state) {
        state.SetIterationTime(chromiumbench::median(fastest) * 1e-9);
        state.counters["calls_per_run"] = callsFor(loop);
        state.counters["loop_median_ns"] = chromiumbench::median(loops);
        state.counters["loop_slowest_ns"] = *std::max_element(loops.begin(), loops.end());
        state.counters["redone"] = redone.count(loop) ? redone.at(loop) : 0.0;
    }
}

} // namespace

#define WEBGL_BENCH(fn, name, loop, run)                                                                         \
    void fn(benchmark::State& state) { run(state, #loop); }                                                       \
    BENCHMARK(fn)                                                                                                 \
        ->Name(name)                                                                                              \
        ->UseManualTime()                                                                                         \
        ->Iterations(1)                                                                                           \
        ->Repetitions(kRepetitions)                                                                               \
        ->Unit(benchmark::kNanosecond)                                                                            \
        ->Apply(pairturns::extremes);
#define WEBGL_BENCH_SIDE(loop, side, run) WEBGL_BENCH(gl_##loop##_##side, "gl_" #loop "/" #side, loop, run)
#define WEBGL_BENCH_PAIR(loop) WEBGL_BENCH_SIDE(loop, ours, runOurs) WEBGL_BENCH_SIDE(loop, baseline, runBaseline)
// A pair whose ours is timed in turns with its empty-callback floor.
#define WEBGL_BENCH_PAIR_FLOORED(loop)                                                                           \
    WEBGL_BENCH_SIDE(loop, ours, runOursInTurns) WEBGL_BENCH_SIDE(loop, baseline, runBaseline)
// The floor of a loop: gl_<loop>_floor/<variant>.
#define WEBGL_BENCH_FLOOR(loop, variant, run)                                                                    \
    WEBGL_BENCH(gl_##loop##_floor_##variant, "gl_" #loop "_floor/" #variant, loop, run)

WEBGL_BENCH_PAIR_FLOORED(uniform4f)
WEBGL_BENCH_FLOOR(uniform4f, callback, runFloorCallback)
WEBGL_BENCH_FLOOR(uniform4f, frame, runFloorFrame)
WEBGL_BENCH_PAIR_FLOORED(bindTexture)
WEBGL_BENCH_FLOOR(bindTexture, callback, runFloorCallback)
WEBGL_BENCH_FLOOR(bindTexture, frame, runFloorFrame)
WEBGL_BENCH_PAIR(bufferSubData)
WEBGL_BENCH_PAIR(getActiveAttrib)
WEBGL_BENCH_PAIR(sprite_mix)
