// texture_switch_runtime: texture switching as game-runtime does it, with its
// own heap setting and threads, against the same draws from C in a program
// that does nothing else (bench/texture-switch-floor). Ours is game-runtime
// on the texture-switch bundle; each side is a process of its own, started
// in turns with the other, and reports the median time a draw takes when
// each draw binds the other of two textures. gl_texture_switch times the
// same kind of draws inside this process, whose heap is not the runtime's;
// this pair is the one a change to the runtime's heap or threads shows in.

#include "PairTurns.h"
#include "RuntimeChild.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum class Side { Runtime, Floor };

std::string bundlePath() { return std::string(ENGINE_SOURCE_DIR) + "/bench/texture-switch"; }
std::string floorPath() {
    return (runtimechild::buildDir() / "bench" / "texture-switch-floor" / "texture-switch-floor").string();
}

// Seconds a switching draw took in one run of `side`; false with `error` set.
bool switchingDraw(Side side, double* seconds, std::string* error) {
    runtimechild::Child child;
    const bool started = side == Side::Runtime ? runtimechild::spawn(bundlePath(), 600, {}, &child, error)
                                               : runtimechild::spawnProgram(floorPath(), {}, {}, &child, error);
    if (!started) return false;
    double micros = -1;
    char line[1024];
    while (micros < 0 && fgets(line, sizeof line, child.out)) {
        const char* at = strstr(line, "switching ");
        if (strstr(line, "texture-switch:") && at) micros = strtod(at + strlen("switching "), nullptr);
    }
    std::string ended;
    if (!runtimechild::finish(&child, nullptr, &ended)) {
        *error = (side == Side::Runtime ? "game-runtime" : "texture-switch-floor") + std::string(" failed");
        return false;
    }
    if (micros <= 0) {
        *error = "no texture-switch line";
        return false;
    }
    *seconds = micros / 1e6;
    return true;
}

// One run of each side an iteration, the other side first every other
// time. No median of turns: a run in which the heap churns is the fault this
// pair is for, so its target reads the mean of every run.
void TextureSwitch(benchmark::State& state, Side timedSide) {
    const Side other = timedSide == Side::Runtime ? Side::Floor : Side::Runtime;
    static int order = 0;
    std::string error;
    for (auto _ : state) {
        const bool otherFirst = order++ % 2 == 1;
        double seconds = 0, ignored = 0;
        if (otherFirst && !switchingDraw(other, &ignored, &error)) break;
        if (!switchingDraw(timedSide, &seconds, &error)) break;
        if (!otherFirst && !switchingDraw(other, &ignored, &error)) break;
        state.SetIterationTime(seconds);
    }
    if (!error.empty()) state.SkipWithError(error.c_str());
}

void runs(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMicrosecond);
    pairturns::extremes(b);
}

BENCHMARK_CAPTURE(TextureSwitch, ours, Side::Runtime)->Name("texture_switch_runtime/ours")->Apply(runs);
BENCHMARK_CAPTURE(TextureSwitch, baseline, Side::Floor)->Name("texture_switch_runtime/baseline")->Apply(runs);

} // namespace
