// dragonbones_render/ours: vertices per second written by one manager frame
// without upload of 100 armatures of the shared bench data
// (tools/skeletal/bench_dragonbones_render.py: 30 bones, 26 region quads,
// 4 meshes of 32 vertices, 2 of them weighted) in their setup pose, except
// that the leaf bone weighting both weighted meshes turns by 1 degree every
// frame, so those meshes are recomputed each frame.
// dragonbones_render/baseline: the same vertex and index counts (taken from
// the ours run) written by a plain loop into preallocated arrays: one 2x3
// affine per region vertex, the weighted sum over its two bones per weighted
// mesh vertex with that bone turning likewise, a constant colour, indices
// copied with the base added; no checks, no segments. Target ratio >= 0.3.
// Both sides are timed in the same turns on an undisturbed CPU (PairTurns.h),
// as time per frame.

#include "engine/dragonbones-adaptor/CCFactory.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/RenderData.h"
#include "engine/middleware/Texture2D.h"
#include "engine/script-engine/ScriptEngine.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/DragonBonesBenchData.h"
#include "bench/PairTurns.h"

namespace {

using namespace engine::middleware;

constexpr int kArmatures = 100;
constexpr size_t kPerArmatureVertices = 26 * 4 + 4 * 32;
constexpr float kDegree = float(M_PI / 180);

struct Scene {
    std::vector<dragonBones::Bone*> leaves;
    Texture2D* page = nullptr;
    bool ok = false;

    Scene() {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid()) {
            engine->init();
        }
        std::string dir = benchdata::dragonBonesBenchData();
        if (dir.empty()) {
            return;
        }
        const std::string leaf = benchdata::leafBoneName(dir);
        auto* factory = dragonBones::CCFactory::getFactory();
        page = new Texture2D();
        page->setPixelsWide(256);
        page->setPixelsHigh(256);
        if (!factory->loadDragonBonesData(dir + "/dragonbones_render_ske.json", "render")) {
            return;
        }
        auto* atlas = dynamic_cast<dragonBones::CCTextureAtlasData*>(
            factory->loadTextureAtlasData(dir + "/dragonbones_render_tex.json", "render"));
        if (!atlas) {
            return;
        }
        atlas->setRenderTexture(page);
        for (int i = 0; i < kArmatures; ++i) {
            auto* display = factory->buildArmatureDisplay("render", "render");
            if (!display) {
                return;
            }
            dragonBones::Bone* bone = display->getArmature()->getBone(leaf);
            if (!bone) {
                return;
            }
            leaves.push_back(bone);
        }
        ok = true;
    }
    ~Scene() {
        dragonBones::CCFactory::destroyFactory();
        dragonBones::BaseObject::clearPool(0);
        if (page) {
            page->release();
        }
        MiddlewareManager::destroyInstance();
    }
    void turn() {
        for (dragonBones::Bone* bone : leaves) {
            bone->offset.rotation += kDegree;
            bone->invalidUpdate();
        }
    }
};

// The baseline's loop over the same vertex and index counts.
class PlainFrames {
public:
    PlainFrames(size_t vertices, size_t indices)
        : _perIndices(indices / kArmatures), vb(vertices), ib(indices), matrices(30 * 6),
          corners(kAffineVertices * 2), weights(kWeightedVertices * 6), sourceIndices(_perIndices) {
        for (size_t i = 0; i < matrices.size(); ++i) matrices[i] = float(i % 7) * 0.25f;
        for (size_t i = 0; i < corners.size(); ++i) corners[i] = float(i % 31);
        for (size_t i = 0; i < weights.size(); ++i) weights[i] = float(i % 5);
        for (size_t i = 0; i < sourceIndices.size(); ++i) sourceIndices[i] = uint16_t(i % 32);
    }

    void frame() {
        angle += kDegree;
        size_t v = 0, x = 0;
        for (int n = 0; n < kArmatures; ++n) {
            // The turning leaf bone, recomputed per armature as ours does.
            float leaf[6] = {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 3, 4};
            const float* parent = &matrices[6 * 26];
            const size_t base = v;
            for (size_t k = 0; k < kAffineVertices; ++k, ++v) {
                const float* m = &matrices[(k / 4 % 30) * 6];
                float cx = corners[2 * k], cy = corners[2 * k + 1];
                vb[v] = {cx * m[0] + cy * m[2] + m[4], cx * m[1] + cy * m[3] + m[5], 0.5f, 0.5f, 255, 255, 255, 255};
            }
            for (size_t k = 0; k < kWeightedVertices; ++k, ++v) {
                const float* w = &weights[6 * k];
                float wx = (w[0] * parent[0] + w[1] * parent[2] + parent[4]) * w[2] +
                           (w[3] * leaf[0] + w[4] * leaf[2] + leaf[4]) * w[5];
                float wy = (w[0] * parent[1] + w[1] * parent[3] + parent[5]) * w[2] +
                           (w[3] * leaf[1] + w[4] * leaf[3] + leaf[5]) * w[5];
                vb[v] = {wx, -wy, 0.5f, 0.5f, 255, 255, 255, 255};
            }
            for (size_t k = 0; k < _perIndices; ++k) {
                ib[x++] = uint16_t(sourceIndices[k] + base);
            }
        }
        benchmark::DoNotOptimize(vb.data());
        benchmark::DoNotOptimize(ib.data());
        benchmark::ClobberMemory();
    }

private:
    static constexpr size_t kAffineVertices = 26 * 4 + 2 * 32;
    static constexpr size_t kWeightedVertices = 2 * 32;
    const size_t _perIndices;
    std::vector<Vertex> vb;
    std::vector<uint16_t> ib;
    std::vector<float> matrices, corners, weights;
    std::vector<uint16_t> sourceIndices;
    float angle = 0;
};

// Frames a side draws per turn (ours about 5 ms).
constexpr int kFramesPerTurn = 50;

// Both sides in the same turns on an undisturbed CPU (pairturns::runPair):
// as two benchmarks one after the other, ours moved by 12 % between quiet
// full runs while its work did not change.
void runRenderPair(benchmark::State& state, pairturns::Side side) {
    static size_t vertices = kArmatures * kPerArmatureVertices;
    auto report = [&] {
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(vertices));
        state.counters["vertices"] = double(vertices);
    };
    if (pairturns::replayKept(state, "dragonbones_render", side)) {
        report();
        return;
    }
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("bench data not written or not loaded");
        return;
    }
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->updateWithoutUpload(0);
    scene.turn();
    manager->updateWithoutUpload(1.0f / 60);
    vertices = manager->getVB().length() / kVertexBytes;
    if (vertices != kArmatures * kPerArmatureVertices) {
        state.SkipWithError("not every armature drew all its slots");
        return;
    }
    PlainFrames plain(vertices, manager->getIB().length() / 2);
    auto ours = [&] {
        for (int i = 0; i < kFramesPerTurn; ++i) {
            scene.turn();
            manager->updateWithoutUpload(1.0f / 60);
            benchmark::DoNotOptimize(manager->getVB().getBuffer());
        }
    };
    auto baseline = [&] {
        for (int i = 0; i < kFramesPerTurn; ++i) plain.frame();
    };
    pairturns::runPair(state, "dragonbones_render", side, ours, baseline, pairturns::Core::Quiet, kFramesPerTurn);
    report();
}

// Iterations of a repetition: 5 turns of both sides each (about 35 ms).
constexpr int kRenderIterations = 4;

void BM_DragonBonesRenderOurs(benchmark::State& state) { runRenderPair(state, pairturns::Side::Ours); }
BENCHMARK(BM_DragonBonesRenderOurs)
    ->Name("dragonbones_render/ours")
    ->Apply(pairturns::pairedSide<kRenderIterations>)
    ->Unit(benchmark::kMicrosecond);

void BM_DragonBonesRenderBaseline(benchmark::State& state) { runRenderPair(state, pairturns::Side::Baseline); }
BENCHMARK(BM_DragonBonesRenderBaseline)
    ->Name("dragonbones_render/baseline")
    ->Apply(pairturns::pairedSide<kRenderIterations>)
    ->Unit(benchmark::kMicrosecond);

} // namespace
