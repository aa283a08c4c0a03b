#pragma once
// The skeletal render pairs: one manager frame without upload of a built
// scene ("ours") against a plain loop writing the same vertex and index
// counts ("baseline"), both timed in the same turns on an undisturbed CPU
// (PairTurns.h). /ours builds the scene, times both and keeps the
// baseline's times, which /baseline reports; the baseline takes its counts
// from ours' first frame. Main thread only.

#include "bench/PairTurns.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/RenderData.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace middlewarepair {

// `Scene` is built with no arguments and has `ok`; `Bare` is built from the
// vertex and index counts and writes them with `frame()`; `beforeFrame`
// runs on the scene before each of ours' frames.
template <class Scene, class Bare, class BeforeFrame>
void renderPair(benchmark::State& state, const std::string& pair, pairturns::Side side, size_t expectedVertices,
                const char* shortfall, BeforeFrame&& beforeFrame) {
    // Per pair, for the benchmark that replays the baseline's times.
    static std::map<std::string, size_t> counts;
    size_t& vertices = counts[pair];
    if (pairturns::replayKept(state, pair, side)) {
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(vertices));
        return;
    }
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("bench data not written or not loaded");
        return;
    }
    auto* manager = engine::middleware::MiddlewareManager::getInstance();
    manager->updateWithoutUpload(0);
    auto oursFrame = [&] {
        beforeFrame(scene);
        manager->updateWithoutUpload(1.0f / 60);
        benchmark::DoNotOptimize(manager->getVB().getBuffer());
    };
    oursFrame();
    vertices = manager->getVB().length() / engine::middleware::kVertexBytes;
    if (vertices != expectedVertices) {
        state.SkipWithError(shortfall);
        return;
    }
    Bare bare(vertices, manager->getIB().length() / 2);
    pairturns::runPair(state, pair, side, oursFrame, [&] { bare.frame(); }, pairturns::Core::Quiet);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(vertices));
    if (side == pairturns::Side::Ours) state.counters["vertices"] = double(vertices);
}

// Iterations of a repetition: 5 turns of a frame of each side (about 1 ms).
constexpr int kIterations = 250;

} // namespace middlewarepair
