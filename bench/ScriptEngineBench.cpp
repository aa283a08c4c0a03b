// Cost of the basic script-engine operations next to the bare JavaScriptCore
// C API doing the same work, measured in the same run.

#include "engine/script-engine/Object.h"
#include "engine/script-engine/PrivateData.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"
#include "engine/script-engine/ValueBridge.h"

#include "BenchScriptEngine.h"
#include "PairTurns.h"

#include <benchmark/benchmark.h>

#include <string>

// Exported by JavaScriptCore but not declared: JSGarbageCollect only hints.

namespace {

se::ScriptEngine* startedEngine() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        engine->init();
    }
    return engine;
}

se::Object* globalFunction(const char* name) {
    se::Value v;
    startedEngine()->getGlobalObject()->getProperty(name, &v);
    se::Object* obj = v.asObject();
    obj->addReference();
    return obj;
}

// se_plain_object: kObjectsPerRun objects made and let go a turn, both sides
// in the same turns on an undisturbed CPU (runSidesInTurns); ns per object.
// One after the other, each after its own warm-up, the sides met different
// spells of the machine and the ratio moved by 11 % between quiet runs.
constexpr int kObjectsPerRun = 1000;
constexpr int kObjectsWarmUpRuns = 300;
// Iterations of a repetition: 5 turns of both sides each (about 1.2 ms).
constexpr int kObjectsIterations = 100;

void runPlainObject(benchmark::State& state, pairturns::Side side) {
    se::ScriptEngine* engine = bench::runningScriptEngine();
    if (!engine) {
        state.SkipWithError("no script engine");
        return;
    }
    static char warmed;
    JSContextRef ctx = engine->getContext();
    bench::runSidesInTurns(
        state, "se_plain_object", side, &warmed, kObjectsWarmUpRuns,
        [&] {
            for (int i = 0; i < kObjectsPerRun; ++i) {
                se::Object* obj = se::Object::newPlainObject();
                benchmark::DoNotOptimize(obj);
                obj->dropReference();
            }
        },
        [&] {
            for (int i = 0; i < kObjectsPerRun; ++i) benchmark::DoNotOptimize(JSObjectMake(ctx, nullptr, nullptr));
        },
        kObjectsPerRun);
}

void se_plain_object_ours(benchmark::State& state) { runPlainObject(state, pairturns::Side::Ours); }
BENCHMARK(se_plain_object_ours)->Name("se_plain_object/ours")->Apply(pairturns::pairedSide<kObjectsIterations>);

void se_plain_object_baseline(benchmark::State& state) { runPlainObject(state, pairturns::Side::Baseline); }
BENCHMARK(se_plain_object_baseline)
    ->Name("se_plain_object/baseline")
    ->Apply(pairturns::pairedSide<kObjectsIterations>);

// se_number_property and se_call_script: each side runs kOpsPerRun
// operations a turn, both in the same turns on an undisturbed CPU
// (runSidesInTurns), after kOpsWarmUpRuns untimed runs of both once per
// start of the engine, so the called function has reached its last JIT tier.
constexpr int kOpsPerRun = 1000;
constexpr int kOpsWarmUpRuns = 300;
// Iterations of a repetition: 5 turns of both sides each (about 2 ms).
constexpr int kOpsIterations = 100;

void reportNsPerOp(benchmark::State& state) {
    // Seconds per (operations / 1e9): nanoseconds per operation.
    state.counters["ns_per_op"] = benchmark::Counter(double(state.iterations()) * kOpsPerRun / 1e9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Reading a number property: ours through se::Object, the baseline through
// the C API with the name made once, as a C API user keeps it (ours keeps
// its recent names too). The baseline used to make and release the name on
// every read, work ours does not do.
void runNumberProperty(benchmark::State& state, pairturns::Side side) {
    se::ScriptEngine* engine = bench::runningScriptEngine();
    if (!engine) {
        state.SkipWithError("no script engine");
        return;
    }
    // Made once per start of the engine, so the warmed-up object is the one timed.
    static char made, warmed;
    if (bench::firstTimeThisStart(&made)) engine->evalString("var benchPoint = {x: 1.5, y: 2};");
    se::Object* point = globalFunction("benchPoint");
    JSContextRef ctx = engine->getContext();
    JSObjectRef obj = point->getJSObject();
    JSStringRef name = JSStringCreateWithUTF8CString("x");
    bench::runSidesInTurns(
        state, "se_number_property", side, &warmed, kOpsWarmUpRuns,
        [&] {
            se::Value v;
            for (int i = 0; i < kOpsPerRun; ++i) {
                point->getProperty("x", &v);
                benchmark::DoNotOptimize(v.asDouble());
            }
        },
        [&] {
            for (int i = 0; i < kOpsPerRun; ++i) {
                JSValueRef value = JSObjectGetProperty(ctx, obj, name, nullptr);
                benchmark::DoNotOptimize(JSValueToNumber(ctx, value, nullptr));
            }
        });
    JSStringRelease(name);
    point->dropReference();
    reportNsPerOp(state);
}

void se_number_property_ours(benchmark::State& state) { runNumberProperty(state, pairturns::Side::Ours); }
BENCHMARK(se_number_property_ours)->Name("se_number_property/ours")->Apply(pairturns::pairedSide<kOpsIterations>);

void se_number_property_baseline(benchmark::State& state) { runNumberProperty(state, pairturns::Side::Baseline); }
BENCHMARK(se_number_property_baseline)
    ->Name("se_number_property/baseline")
    ->Apply(pairturns::pairedSide<kOpsIterations>);

// Calling a script function with two numbers and reading the number it
// returns: ours through se::Object::call, the baseline through the C API.
void runCallScript(benchmark::State& state, pairturns::Side side) {
    se::ScriptEngine* engine = bench::runningScriptEngine();
    if (!engine) {
        state.SkipWithError("no script engine");
        return;
    }
    // Made once per start of the engine, so the warmed-up function is the one timed.
    static char made, warmed;
    if (bench::firstTimeThisStart(&made)) engine->evalString("function benchAdd(a, b) { return a + b; }");
    se::Object* add = globalFunction("benchAdd");
    JSContextRef ctx = engine->getContext();
    bench::runSidesInTurns(
        state, "se_call_script", side, &warmed, kOpsWarmUpRuns,
        [&] {
            se::ValueArray args{se::Value(1.0), se::Value(2.0)};
            se::Value rval;
            for (int i = 0; i < kOpsPerRun; ++i) {
                add->call(args, nullptr, &rval);
                benchmark::DoNotOptimize(rval.asDouble());
            }
        },
        [&] {
            for (int i = 0; i < kOpsPerRun; ++i) {
                JSValueRef argv[2] = {JSValueMakeNumber(ctx, 1.0), JSValueMakeNumber(ctx, 2.0)};
                JSValueRef result = JSObjectCallAsFunction(ctx, add->getJSObject(), nullptr, 2, argv, nullptr);
                benchmark::DoNotOptimize(JSValueToNumber(ctx, result, nullptr));
            }
        });
    add->dropReference();
    reportNsPerOp(state);
}

void se_call_script_ours(benchmark::State& state) { runCallScript(state, pairturns::Side::Ours); }
BENCHMARK(se_call_script_ours)->Name("se_call_script/ours")->Apply(pairturns::pairedSide<kOpsIterations>);

void se_call_script_baseline(benchmark::State& state) { runCallScript(state, pairturns::Side::Baseline); }
BENCHMARK(se_call_script_baseline)->Name("se_call_script/baseline")->Apply(pairturns::pairedSide<kOpsIterations>);

double g_sink = 0;

// A native function written the way bindings write them: native this,
// arguments as se::Values in a call state, return value converted back.
JSValueRef nativeOurs(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                      JSValueRef*) {
    void* nativeThis = se::getNativePrivate(thisObject);
    se::ValueArray args;
    se::scriptArgsToValues(ctx, uint16_t(argc), argv, &args);
    se::State s(nativeThis, args);
    g_sink += s.args()[0].asDouble() + s.args()[1].asDouble() + s.args()[2].asDouble();
    JSValueRef result;
    se::valueToScriptValue(ctx, s.rval(), &result);
    return result;
}

JSValueRef nativeBaseline(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                          JSValueRef*) {
    g_sink += JSValueToNumber(ctx, argv[0], nullptr) + JSValueToNumber(ctx, argv[1], nullptr) +
              JSValueToNumber(ctx, argv[2], nullptr);
    return JSValueMakeUndefined(ctx);
}

constexpr int kCallsPerRun = 1000;
// Untimed runs of both loops before the pair's first timing.
constexpr int kWarmUpRuns = 300;

// One loop per side, each calling its own target, set up once per start of
// the engine: a loop shared by both sides would see its call site change
// target between them and be compiled again.
se::Value nativeCallLoop(se::ScriptEngine* engine, const char* side) {
    static const char* const kSides[] = {"Ours", "Baseline"};
    if (bench::firstTimeThisStart(kSides)) {
        const JSObjectCallAsFunctionCallback callbacks[] = {nativeOurs, nativeBaseline};
        for (int i = 0; i < 2; ++i) {
            se::Object* target = se::Object::newPlainObject();
            target->setFunctionProperty("f", callbacks[i]);
            const std::string name = kSides[i];
            engine->getGlobalObject()->setProperty(("benchTarget" + name).c_str(), se::Value(target));
            target->dropReference();
            engine->evalString(("function benchNativeCalls" + name + "(n) { var t = benchTarget" + name +
                                "; for (var i = 0; i < n; ++i) t.f(i, 2, 3.5); }")
                                   .c_str());
        }
    }
    se::Value fn;
    engine->getGlobalObject()->getProperty((std::string("benchNativeCalls") + side).c_str(), &fn);
    return fn;
}

// Both sides' loops in the same turns, each timed, reporting `side`
// (PairTurns.h), after a fixed warm-up of both once per start of the engine
// and a collection of the heap earlier benchmarks left.
void runNativeCalls(benchmark::State& state, pairturns::Side side) {
    se::ScriptEngine* engine = bench::runningScriptEngine();
    const se::Value oursValue = engine ? nativeCallLoop(engine, "Ours") : se::Value();
    const se::Value baselineValue = engine ? nativeCallLoop(engine, "Baseline") : se::Value();
    if (!oursValue.isObject() || !baselineValue.isObject()) {
        state.SkipWithError("no loop function");
        return;
    }
    bench::runLoopsInTurns(state, "se_native_call", side, oursValue.asObject(), baselineValue.asObject(),
                           se::ValueArray{se::Value(kCallsPerRun)}, kWarmUpRuns);
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

// Iterations of a repetition: 5 turns of both loops each (about 3 ms).
constexpr int kNativeCallIterations = 100;

void se_native_call_ours(benchmark::State& state) { runNativeCalls(state, pairturns::Side::Ours); }
BENCHMARK(se_native_call_ours)->Name("se_native_call/ours")->Apply(pairturns::pairedSide<kNativeCallIterations>);

void se_native_call_baseline(benchmark::State& state) { runNativeCalls(state, pairturns::Side::Baseline); }
BENCHMARK(se_native_call_baseline)
    ->Name("se_native_call/baseline")
    ->Apply(pairturns::pairedSide<kNativeCallIterations>);

} // namespace
