// What building the engine's own objects costs next to the [[Set]]s they
// replaced (JSObjectSetProperty), in the same turns (engine/script-engine/
// README.md, "Own properties"; target: at most 1.5 times):
// - own_touch_fields: the five fields of a touch written into a pooled
//   object that has them as its own (the frame loop's touch events), in one
//   call of the strict assignment prepared for those names
//   (se::Object::setProperties);
// - own_new_record: a new four-number record (`getSafeAreaEdge`, and every
//   ObjectBuilder record: measureText, Spine bones), made by the object
//   literal prepared for its names.
// ns per touch or record.

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/bindings/core/jsb_conversions_detail.h"
#include "engine/foundation/MathTypes.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include "BenchScriptEngine.h"
#include "PairTurns.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kUnitsPerRun = 1000;
constexpr int kWarmUpRuns = 100;
constexpr int kIterations = 100;

void reportNsPerUnit(benchmark::State& state) {
    state.counters["ns_per_unit"] = benchmark::Counter(double(state.iterations()) * kUnitsPerRun / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const char* const kTouchFields[] = {"identifier", "clientX", "clientY", "pageX", "pageY"};

void runTouchFields(benchmark::State& state, pairturns::Side side) {
    se::ScriptEngine* engine = bench::runningScriptEngine();
    if (!engine) {
        state.SkipWithError("no script engine");
        return;
    }
    static char warmed;
    JSContextRef ctx = engine->getContext();
    se::Object* touch = se::Object::newPlainObject();
    touch->root();
    JSStringRef names[5];
    for (int f = 0; f < 5; ++f) names[f] = JSStringCreateWithUTF8CString(kTouchFields[f]);
    bench::runSidesInTurns(
        state, "own_touch_fields", side, &warmed, kWarmUpRuns,
        [&] {
            for (int i = 0; i < kUnitsPerRun; ++i) {
                const se::Value values[] = {se::Value(i & 7), se::Value(float(i + 1)), se::Value(float(i + 2)),
                                            se::Value(float(i + 3)), se::Value(float(i + 4))};
                touch->setProperties(5, kTouchFields, values);
            }
        },
        [&] {
            JSObjectRef obj = touch->getJSObject();
            for (int i = 0; i < kUnitsPerRun; ++i) {
                JSObjectSetProperty(ctx, obj, names[0], JSValueMakeNumber(ctx, i & 7), kJSPropertyAttributeNone,
                                    nullptr);
                for (int f = 1; f < 5; ++f)
                    JSObjectSetProperty(ctx, obj, names[f], JSValueMakeNumber(ctx, double(float(i + f))),
                                        kJSPropertyAttributeNone, nullptr);
            }
        },
        kUnitsPerRun);
    for (JSStringRef name : names) JSStringRelease(name);
    touch->unroot();
    touch->dropReference();
    reportNsPerUnit(state);
}

void own_touch_fields_ours(benchmark::State& state) { runTouchFields(state, pairturns::Side::Ours); }
BENCHMARK(own_touch_fields_ours)->Name("own_touch_fields/ours")->Apply(pairturns::pairedSide<kIterations>);

void own_touch_fields_baseline(benchmark::State& state) { runTouchFields(state, pairturns::Side::Baseline); }
BENCHMARK(own_touch_fields_baseline)->Name("own_touch_fields/baseline")->Apply(pairturns::pairedSide<kIterations>);

void runNewRecord(benchmark::State& state, pairturns::Side side) {
    se::ScriptEngine* engine = bench::runningScriptEngine();
    if (!engine) {
        state.SkipWithError("no script engine");
        return;
    }
    static char warmed;
    JSContextRef ctx = engine->getContext();
    const char* const fields[] = {"x", "y", "z", "w"};
    JSStringRef names[4];
    for (int f = 0; f < 4; ++f) names[f] = JSStringCreateWithUTF8CString(fields[f]);
    bench::runSidesInTurns(
        state, "own_new_record", side, &warmed, kWarmUpRuns,
        [&] {
            for (int i = 0; i < kUnitsPerRun; ++i) {
                se::Value out;
                jsb_Vec4_to_value(engine::Vector4(float(i), 1.0f, 2.0f, 3.0f), &out);
                benchmark::DoNotOptimize(out.isObject());
            }
        },
        [&] {
            for (int i = 0; i < kUnitsPerRun; ++i) {
                JSObjectRef obj = JSObjectMake(ctx, nullptr, nullptr);
                const double values[] = {double(float(i)), 1.0, 2.0, 3.0};
                for (int f = 0; f < 4; ++f)
                    JSObjectSetProperty(ctx, obj, names[f], JSValueMakeNumber(ctx, values[f]),
                                        kJSPropertyAttributeNone, nullptr);
                // Handed over as ours is: a handle in a value.
                se::Value out;
                jsb::conversions::assignNewObject(obj, &out);
                benchmark::DoNotOptimize(out.isObject());
            }
        },
        kUnitsPerRun);
    for (JSStringRef name : names) JSStringRelease(name);
    reportNsPerUnit(state);
}

void own_new_record_ours(benchmark::State& state) { runNewRecord(state, pairturns::Side::Ours); }
BENCHMARK(own_new_record_ours)->Name("own_new_record/ours")->Apply(pairturns::pairedSide<kIterations>);

void own_new_record_baseline(benchmark::State& state) { runNewRecord(state, pairturns::Side::Baseline); }
BENCHMARK(own_new_record_baseline)->Name("own_new_record/baseline")->Apply(pairturns::pairedSide<kIterations>);

} // namespace
