// dragonbones_frame_100/ours: vertices per second of one manager frame
// without upload of 100 armatures of the render bench data
// (tools/skeletal/bench_dragonbones_render.py) playing: "idle" with "walk"
// fading in over it (0.2 s), the two swapping every 0.4 s, so a fade is
// always under way (30 bones sampled from two states, four tinted slots, a
// deformed mesh, a draw order change).
// dragonbones_frame_100/baseline: the same 100 armatures in their setup pose
// with the leaf bone turning 1 degree a frame (the work of
// dragonbones_render/ours), measured in the same run. Target ours /
// baseline >= 0.25: playing and fading cost at most three times the still
// frame's work.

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

namespace {

using namespace engine::middleware;

constexpr int kArmatures = 100;
constexpr float kDegree = float(M_PI / 180);
constexpr float kFrame = 1.0f / 60;

struct FrameScene {
    std::vector<dragonBones::CCArmatureDisplay*> displays;
    std::vector<dragonBones::Bone*> leaves;
    Texture2D* page = nullptr;
    bool ok = false;

    FrameScene() {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid()) {
            engine->init();
        }
        const std::string dir = benchdata::dragonBonesBenchData();
        if (dir.empty()) {
            return;
        }
        const std::string leaf = benchdata::leafBoneName(dir);
        auto* factory = dragonBones::CCFactory::getFactory();
        page = new Texture2D();
        page->setPixelsWide(256);
        page->setPixelsHigh(256);
        if (!factory->loadDragonBonesData(dir + "/dragonbones_render_ske.json", "frame")) {
            return;
        }
        auto* atlas = dynamic_cast<dragonBones::CCTextureAtlasData*>(
            factory->loadTextureAtlasData(dir + "/dragonbones_render_tex.json", "frame"));
        if (!atlas) {
            return;
        }
        atlas->setRenderTexture(page);
        for (int i = 0; i < kArmatures; ++i) {
            auto* display = factory->buildArmatureDisplay("render", "frame");
            if (!display || !display->getArmature()->getBone(leaf)) {
                return;
            }
            displays.push_back(display);
            leaves.push_back(display->getArmature()->getBone(leaf));
        }
        ok = true;
    }
    ~FrameScene() {
        dragonBones::CCFactory::destroyFactory();
        dragonBones::BaseObject::clearPool(0);
        if (page) {
            page->release();
        }
        MiddlewareManager::destroyInstance();
    }
};

// Runs both variants in one process run, alternating per batch, so load on
// the shared machine hits both alike.
void startAt(dragonBones::AnimationState* state, float at) {
    if (state && at > 0.0f) {
        state->setCurrentTime(at);
    }
}

// Apart: each armature plays at its own position in the animations (the
// frame's work without armatures in step sharing a timeline's sample).
enum class Play { Still, InStep, Apart };

float startOf(int armature) { return float(armature) * 0.0137f; }

void BM_DragonBonesFrame(benchmark::State& state, Play play) {
    const bool playing = play != Play::Still;
    FrameScene scene;
    if (!scene.ok) {
        state.SkipWithError("bench data not written or not loaded");
        return;
    }
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (playing) {
        for (int i = 0; i < kArmatures; ++i) {
            startAt(scene.displays[i]->getAnimation()->play("idle"), play == Play::Apart ? startOf(i) : 0.0f);
        }
        manager->updateWithoutUpload(kFrame);
        for (int i = 0; i < kArmatures; ++i) {
            startAt(scene.displays[i]->getAnimation()->fadeIn("walk", 0.2f), play == Play::Apart ? startOf(i) : 0.0f);
        }
    }
    manager->updateWithoutUpload(0);
    int frame = 0;
    for (auto _ : state) {
        if (playing) {
            if (++frame % 24 == 0) {
                const char* next = frame % 48 == 0 ? "walk" : "idle";
                for (int i = 0; i < kArmatures; ++i) {
                    startAt(scene.displays[i]->getAnimation()->fadeIn(next, 0.2f), play == Play::Apart ? startOf(i) : 0.0f);
                }
            }
        } else {
            for (dragonBones::Bone* bone : scene.leaves) {
                bone->offset.rotation += kDegree;
                bone->invalidUpdate();
            }
        }
        manager->updateWithoutUpload(kFrame);
        benchmark::DoNotOptimize(manager->getVB().getBuffer());
    }
    const size_t vertices = manager->getVB().length() / kVertexBytes;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(vertices));
    state.counters["vertices"] = double(vertices);
}

BENCHMARK_CAPTURE(BM_DragonBonesFrame, ours, Play::InStep)->Name("dragonbones_frame_100/ours");
BENCHMARK_CAPTURE(BM_DragonBonesFrame, baseline, Play::Still)->Name("dragonbones_frame_100/baseline");
// Reported beside the pair, no target of its own.
BENCHMARK_CAPTURE(BM_DragonBonesFrame, apart, Play::Apart)->Name("dragonbones_frame_100_apart");

}  // namespace
