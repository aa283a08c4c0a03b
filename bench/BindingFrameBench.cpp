// Cost of one call through the binding frame next to a bare JavaScriptCore
// callback that does the same conversions by hand, for the argument mixes
// (), (3 numbers), (3 numbers + a plain object) and (a Float32Array).
// Each iteration runs a script loop of kCallsPerRun calls, the two sides in
// turns (PairTurns.h); "ns_per_call" is the time per call including the
// loop, and "jsc_calls" the JavaScriptCore C API calls per bound call,
// counted by the wrappers below. The wrappers interpose for the whole
// executable, so these pairs are a program of their own
// (binding-frame-bench).

#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"
#include "tests/support/RealSymbol.h"

#include "BenchScriptEngine.h"
#include "PairTurns.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int kCallsPerRun = 1000;
// Untimed runs of both loops of a pair before its first timing.
constexpr int kWarmUpRuns = 300;
// Iterations of a repetition: 5 turns of both loops each (about 3 ms).
constexpr int kIterations = 100;

// Counting is switched on only for one extra run after the timed ones.
bool g_counting = false;
long g_jscCalls = 0;

using testsupport::real;

inline void countCall() { g_jscCalls += g_counting; }

} // namespace

// Every C API call a frame or a baseline may make passes through here.
extern "C" {
#define BENCH_WRAP(ret, name, params, args)                                        \
    ret name params {                                                              \
        static auto fn = real<ret(*) params>(#name);                               \
        countCall();                                                               \
        return fn args;                                                            \
    }
BENCH_WRAP(void*, JSObjectGetPrivate, (JSObjectRef o), (o))
BENCH_WRAP(bool, JSObjectSetPrivate, (JSObjectRef o, void* d), (o, d))
BENCH_WRAP(JSType, JSValueGetType, (JSContextRef c, JSValueRef v), (c, v))
BENCH_WRAP(double, JSValueToNumber, (JSContextRef c, JSValueRef v, JSValueRef* e), (c, v, e))
BENCH_WRAP(JSObjectRef, JSValueToObject, (JSContextRef c, JSValueRef v, JSValueRef* e), (c, v, e))
BENCH_WRAP(bool, JSValueIsObjectOfClass, (JSContextRef c, JSValueRef v, JSClassRef k), (c, v, k))
BENCH_WRAP(bool, JSValueIsUndefined, (JSContextRef c, JSValueRef v), (c, v))
BENCH_WRAP(void, JSValueProtect, (JSContextRef c, JSValueRef v), (c, v))
BENCH_WRAP(void, JSValueUnprotect, (JSContextRef c, JSValueRef v), (c, v))
BENCH_WRAP(JSValueRef, JSValueMakeUndefined, (JSContextRef c), (c))
BENCH_WRAP(JSValueRef, JSValueMakeNumber, (JSContextRef c, double d), (c, d))
BENCH_WRAP(JSValueRef, JSObjectGetProperty, (JSContextRef c, JSObjectRef o, JSStringRef n, JSValueRef* e),
           (c, o, n, e))
BENCH_WRAP(bool, JSObjectHasProperty, (JSContextRef c, JSObjectRef o, JSStringRef n), (c, o, n))
BENCH_WRAP(JSTypedArrayType, JSValueGetTypedArrayType, (JSContextRef c, JSValueRef v, JSValueRef* e), (c, v, e))
BENCH_WRAP(void*, JSObjectGetTypedArrayBytesPtr, (JSContextRef c, JSObjectRef o, JSValueRef* e), (c, o, e))
BENCH_WRAP(size_t, JSObjectGetTypedArrayByteLength, (JSContextRef c, JSObjectRef o, JSValueRef* e), (c, o, e))
BENCH_WRAP(size_t, JSObjectGetTypedArrayByteOffset, (JSContextRef c, JSObjectRef o, JSValueRef* e), (c, o, e))
#undef BENCH_WRAP
} // extern "C"

namespace {

struct Accumulator {
    double total = 0;
};

se::Class* s_accumulatorClass = nullptr;
Accumulator s_native;

// ---- through the frame ----

bool bench_Accumulator_none(se::State& s) {
    static_cast<Accumulator*>(s.nativeThisObject())->total += 1;
    return true;
}
SE_BIND_METHOD(bench_Accumulator_none, s_accumulatorClass)

bool bench_Accumulator_add3(se::State& s) {
    const se::ValueArray& args = s.args();
    SE_CHECK_ARGC(s, 3);
    SE_CHECK_ARG(args[0].isNumber() && args[1].isNumber() && args[2].isNumber());
    auto* acc = static_cast<Accumulator*>(s.nativeThisObject());
    acc->total += args[0].asDouble() + args[1].asDouble() + args[2].asDouble();
    s.rval().assignDouble(acc->total);
    return true;
}
SE_BIND_METHOD(bench_Accumulator_add3, s_accumulatorClass)

bool bench_Accumulator_add3obj(se::State& s) {
    const se::ValueArray& args = s.args();
    SE_CHECK_ARGC(s, 4);
    SE_CHECK_ARG(args[0].isNumber() && args[1].isNumber() && args[2].isNumber() && args[3].isObject());
    auto* acc = static_cast<Accumulator*>(s.nativeThisObject());
    acc->total += args[0].asDouble() + args[1].asDouble() + args[2].asDouble();
    benchmark::DoNotOptimize(args[3].asObject());
    s.rval().assignDouble(acc->total);
    return true;
}
SE_BIND_METHOD(bench_Accumulator_add3obj, s_accumulatorClass)

bool bench_Accumulator_floats(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(s.args()[0].isObject());
    uint8_t* bytes = nullptr;
    size_t length = 0;
    SE_CHECK_ARG(s.args()[0].asObject()->getTypedArrayBytes(&bytes, &length));
    auto* acc = static_cast<Accumulator*>(s.nativeThisObject());
    acc->total += length ? reinterpret_cast<float*>(bytes)[0] : 0;
    s.rval().assignDouble(acc->total);
    return true;
}
SE_BIND_METHOD(bench_Accumulator_floats, s_accumulatorClass)

// ---- bare callbacks, conversions by hand ----

Accumulator* nativeOf(JSObjectRef thisObject) { return static_cast<Accumulator*>(JSObjectGetPrivate(thisObject)); }

JSValueRef bare_none(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*) {
    if (Accumulator* acc = nativeOf(thisObject)) {
        acc->total += 1;
    }
    return JSValueMakeUndefined(ctx);
}

JSValueRef bare_add3(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                     JSValueRef*) {
    Accumulator* acc = nativeOf(thisObject);
    if (!acc || argc != 3) {
        return JSValueMakeUndefined(ctx);
    }
    acc->total += JSValueToNumber(ctx, argv[0], nullptr) + JSValueToNumber(ctx, argv[1], nullptr) +
                  JSValueToNumber(ctx, argv[2], nullptr);
    return JSValueMakeNumber(ctx, acc->total);
}

JSValueRef bare_add3obj(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                        JSValueRef*) {
    Accumulator* acc = nativeOf(thisObject);
    if (!acc || argc != 4) {
        return JSValueMakeUndefined(ctx);
    }
    acc->total += JSValueToNumber(ctx, argv[0], nullptr) + JSValueToNumber(ctx, argv[1], nullptr) +
                  JSValueToNumber(ctx, argv[2], nullptr);
    benchmark::DoNotOptimize(JSValueToObject(ctx, argv[3], nullptr));
    return JSValueMakeNumber(ctx, acc->total);
}

JSValueRef bare_floats(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                       JSValueRef*) {
    Accumulator* acc = nativeOf(thisObject);
    if (!acc || argc != 1) {
        return JSValueMakeUndefined(ctx);
    }
    JSObjectRef array = JSValueToObject(ctx, argv[0], nullptr);
    if (!array || JSValueGetTypedArrayType(ctx, array, nullptr) == kJSTypedArrayTypeNone) {
        return JSValueMakeUndefined(ctx);
    }
    size_t length = JSObjectGetTypedArrayByteLength(ctx, array, nullptr);
    size_t offset = JSObjectGetTypedArrayByteOffset(ctx, array, nullptr);
    auto* bytes = static_cast<uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr)) + offset;
    acc->total += length ? reinterpret_cast<float*>(bytes)[0] : 0;
    return JSValueMakeNumber(ctx, acc->total);
}

// The shared engine, with both forms installed on one class once per start:
// "f_<mix>" through the frame, "b_<mix>" bare.
se::ScriptEngine* benchEngine() {
    se::ScriptEngine* engine = bench::runningScriptEngine();
    if (!engine || !bench::firstTimeThisStart(&s_accumulatorClass)) {
        return engine;
    }
    se::Class* cls = se::Class::create("BenchAccumulator", engine->getGlobalObject(), nullptr, nullptr);
    cls->addInstanceFunction("f_none", SE_FRAME(bench_Accumulator_none));
    cls->addInstanceFunction("f_3num", SE_FRAME(bench_Accumulator_add3));
    cls->addInstanceFunction("f_3num_obj", SE_FRAME(bench_Accumulator_add3obj));
    cls->addInstanceFunction("f_f32", SE_FRAME(bench_Accumulator_floats));
    cls->addInstanceFunction("b_none", bare_none);
    cls->addInstanceFunction("b_3num", bare_add3);
    cls->addInstanceFunction("b_3num_obj", bare_add3obj);
    cls->addInstanceFunction("b_f32", bare_floats);
    cls->install();
    s_accumulatorClass = cls;
    se::Object* acc = se::Object::createWithClass(cls);
    acc->setPrivateData(&s_native);
    engine->getGlobalObject()->setProperty("benchAcc", se::Value(acc));
    std::string loops;
    for (const char* prefix : {"f", "b"}) {
        std::string p = prefix;
        loops += "function run_" + p + "_none(n) { for (var i = 0; i < n; ++i) benchAcc." + p + "_none(); }\n";
        loops += "function run_" + p + "_3num(n) { for (var i = 0; i < n; ++i) benchAcc." + p +
                 "_3num(i, 2.5, 3); }\n";
        loops += "function run_" + p + "_3num_obj(n) { var o = {k: 1}; for (var i = 0; i < n; ++i) benchAcc." + p +
                 "_3num_obj(i, 2.5, 3, o); }\n";
        loops += "function run_" + p + "_f32(n) { var a = new Float32Array(16); for (var i = 0; i < n; ++i) benchAcc." +
                 p + "_f32(a); }\n";
    }
    engine->evalString(loops.c_str());
    return engine;
}

// The value keeps the function's object alive while it is used.
se::Value loopFunction(se::ScriptEngine* engine, const char* name) {
    se::Value fn;
    engine->getGlobalObject()->getProperty(name, &fn);
    return fn;
}

// Runs both sides' loops in the same turns, each timed, and reports `side`
// (PairTurns.h). Before timing, both loops are run a fixed number of times
// once per start of the engine (the JIT has then tiered both the same way,
// whatever time a loaded machine leaves for the warm-up), and the heap left
// by earlier benchmarks is collected, so no collection of their garbage
// falls inside.
void runCalls(benchmark::State& state, const std::string& mix, pairturns::Side side) {
    se::ScriptEngine* engine = benchEngine();
    if (!engine) {
        state.SkipWithError("no script engine");
        return;
    }
    const se::Value oursValue = loopFunction(engine, ("run_f_" + mix).c_str());
    const se::Value baselineValue = loopFunction(engine, ("run_b_" + mix).c_str());
    if (!oursValue.isObject() || !baselineValue.isObject()) {
        state.SkipWithError("no loop function");
        return;
    }
    se::Object* loop = (side == pairturns::Side::Ours ? oursValue : baselineValue).asObject();
    se::ValueArray args{se::Value(int32_t(kCallsPerRun))};
    bench::runLoopsInTurns(state, "bound_call_" + mix, side, oursValue.asObject(), baselineValue.asObject(), args,
                           kWarmUpRuns);
    // Seconds per (calls / 1e9): nanoseconds per call.
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * kCallsPerRun / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g_jscCalls = 0;
    g_counting = true;
    loop->call(args, nullptr);
    g_counting = false;
    state.counters["jsc_calls"] = double(g_jscCalls) / kCallsPerRun;
}

} // namespace

#define BENCH_PAIR(mix)                                                                                        \
    void bound_call_##mix##_ours(benchmark::State& state) { runCalls(state, #mix, pairturns::Side::Ours); }   \
    BENCHMARK(bound_call_##mix##_ours)                                                                         \
        ->Name("bound_call_" #mix "/ours")                                                                     \
        ->Apply(pairturns::pairedSide<kIterations>);                                                           \
    void bound_call_##mix##_baseline(benchmark::State& state) {                                                \
        runCalls(state, #mix, pairturns::Side::Baseline);                                                      \
    }                                                                                                          \
    BENCHMARK(bound_call_##mix##_baseline)                                                                     \
        ->Name("bound_call_" #mix "/baseline")                                                                 \
        ->Apply(pairturns::pairedSide<kIterations>);

BENCH_PAIR(none)
BENCH_PAIR(3num)
BENCH_PAIR(3num_obj)
BENCH_PAIR(f32)
