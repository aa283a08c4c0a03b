// dragonbones_frame_100/ours: vertices per second of one manager frame
// without upload of 100 armatures of the render bench data
// (tools/skeletal/bench_dragonbones_render.py) playing: "idle" with "walk"
// fading in over it (0.2 s), the two swapping every 0.4 s, so a fade is
// always under way (30 bones sampled from two states, four tinted slots, a
// deformed mesh, a draw order change, two IK constraints solved).
// dragonbones_frame_100/baseline: the same 100 armatures in their setup pose
// with the leaf bone turning 1 degree a frame (the work of
// dragonbones_render/ours), measured in the same run. Target ours /
// baseline >= 0.25: playing and fading cost at most three times the still
// frame's work.
// dragonbones_frame_100_apart/ours: the same, each armature at a different
// time in its animations (armatures in step let the runtime's last sample
// of a timeline serve 99 of them), against the same still baseline; target
// >= 0.25 (this pair, which a game's armatures meet).
// Both sides play in the same turns on an undisturbed CPU (PairTurns.h), a
// turn being one cycle of 24 frames of each (one swap of the animations);
// times are per frame.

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
constexpr float kDegree = float(M_PI / 180);
constexpr float kFrame = 1.0f / 60;
// Frames between two swaps of the animations: a turn of a side.
constexpr int kCycle = 24;

// Apart: each armature plays at its own position in the animations (the
// frame's work without armatures in step sharing a timeline's sample).
enum class Play { Still, InStep, Apart };

float startOf(int armature) { return float(armature) * 0.0137f; }

void startAt(dragonBones::AnimationState* state, float at) {
    if (state && at > 0.0f) {
        state->setCurrentTime(at);
    }
}

// One side's armatures on a clock of their own. The sides of a pair live in
// one scene, and a manager frame advances the runtime's clock, so a side's
// frame hangs its clock under the runtime's for that frame only: the frame
// advances and draws that side's armatures alone.
class ArmatureSet {
public:
    explicit ArmatureSet(Play play) : _play(play) {}

    bool build(dragonBones::CCFactory* factory, const std::string& leaf) {
        for (int i = 0; i < kArmatures; ++i) {
            auto* display = factory->buildArmatureDisplay("render", "frame");
            dragonBones::Bone* bone = display ? display->getArmature()->getBone(leaf) : nullptr;
            if (!bone) {
                return false;
            }
            display->getArmature()->setClock(&_clock);
            _displays.push_back(display);
            _leaves.push_back(bone);
        }
        return true;
    }

    // The state the timed frames start from: playing sides have "walk"
    // fading in over "idle".
    void start() {
        if (_play != Play::Still) {
            for (int i = 0; i < kArmatures; ++i) {
                startAt(_displays[i]->getAnimation()->play("idle"), offset(i));
            }
            advance(kFrame);
            fadeIn("walk");
        }
        advance(0);
    }

    // One cycle of frames: playing sides swap their animations once, the
    // still side turns its leaf bones every frame.
    void cycle() {
        for (int i = 0; i < kCycle; ++i) {
            if (_play != Play::Still) {
                if (++_frame % kCycle == 0) {
                    fadeIn(_frame % (2 * kCycle) == 0 ? "walk" : "idle");
                }
            } else {
                for (dragonBones::Bone* bone : _leaves) {
                    bone->offset.rotation += kDegree;
                    bone->invalidUpdate();
                }
            }
            advance(kFrame);
        }
    }

    size_t vertices() const { return _vertices; }

private:
    float offset(int armature) const { return _play == Play::Apart ? startOf(armature) : 0.0f; }

    void fadeIn(const char* name) {
        for (int i = 0; i < kArmatures; ++i) {
            startAt(_displays[i]->getAnimation()->fadeIn(name, 0.2f), offset(i));
        }
    }

    void advance(float dt) {
        dragonBones::WorldClock* runtime = dragonBones::CCFactory::getClock();
        runtime->add(&_clock);
        MiddlewareManager* manager = MiddlewareManager::getInstance();
        manager->updateWithoutUpload(dt);
        runtime->remove(&_clock);
        benchmark::DoNotOptimize(manager->getVB().getBuffer());
        _vertices = manager->getVB().length() / kVertexBytes;
    }

    Play _play;
    dragonBones::WorldClock _clock;
    std::vector<dragonBones::CCArmatureDisplay*> _displays;
    std::vector<dragonBones::Bone*> _leaves;
    int _frame = 0;
    size_t _vertices = 0;
};

// The two sides of a pair, built from one load of the render bench data.
struct FrameScene {
    ArmatureSet first;
    ArmatureSet second;
    Texture2D* page = nullptr;
    bool ok = false;

    FrameScene(Play firstPlay, Play secondPlay) : first(firstPlay), second(secondPlay) {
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
        ok = first.build(factory, leaf) && second.build(factory, leaf);
        if (ok) {
            first.start();
            second.start();
        }
    }
    // The armatures go with the factory, before their clocks.
    ~FrameScene() {
        dragonBones::CCFactory::destroyFactory();
        dragonBones::BaseObject::clearPool(0);
        if (page) {
            page->release();
        }
        MiddlewareManager::destroyInstance();
    }
};

// `played` against the still armatures in the same turns, one cycle each.
void framePair(benchmark::State& state, const std::string& pair, pairturns::Side side, Play played) {
    if (pairturns::replayKept(state, pair, side)) {
        return;
    }
    FrameScene scene(played, Play::Still);
    if (!scene.ok) {
        state.SkipWithError("bench data not written or not loaded");
        return;
    }
    pairturns::runPair(
        state, pair, side, [&] { scene.first.cycle(); }, [&] { scene.second.cycle(); }, pairturns::Core::Quiet,
        kCycle);
    // Each side's rate, for the benchmark that reports it.
    const bool ours = side == pairturns::Side::Ours;
    for (const ArmatureSet* set : {&scene.first, &scene.second}) {
        const double vertices = double(set->vertices());
        benchmark::UserCounters counters{
            {"items_per_second",
             benchmark::Counter(double(state.iterations()) * vertices, benchmark::Counter::kIsRate)},
            {"vertices", vertices}};
        if ((set == &scene.first) == ours) {
            for (const auto& [name, counter] : counters) state.counters[name] = counter;
        } else {
            pairturns::keepCounters(pair, ours ? pairturns::Side::Baseline : pairturns::Side::Ours, counters);
        }
    }
}

void BM_DragonBonesFrameOurs(benchmark::State& state) {
    framePair(state, "dragonbones_frame_100", pairturns::Side::Ours, Play::InStep);
}
void BM_DragonBonesFrameBaseline(benchmark::State& state) {
    framePair(state, "dragonbones_frame_100", pairturns::Side::Baseline, Play::InStep);
}
void BM_DragonBonesFrameApartOurs(benchmark::State& state) {
    framePair(state, "dragonbones_frame_100_apart", pairturns::Side::Ours, Play::Apart);
}
void BM_DragonBonesFrameApartBaseline(benchmark::State& state) {
    framePair(state, "dragonbones_frame_100_apart", pairturns::Side::Baseline, Play::Apart);
}

// Iterations of a repetition: 5 turns of a cycle of each side (about 50 ms
// quiet for the pair).
constexpr int kFrameIterations = 4;

BENCHMARK(BM_DragonBonesFrameOurs)->Name("dragonbones_frame_100/ours")->Apply(pairturns::pairedSide<kFrameIterations>);
BENCHMARK(BM_DragonBonesFrameBaseline)
    ->Name("dragonbones_frame_100/baseline")
    ->Apply(pairturns::pairedSide<kFrameIterations>);
BENCHMARK(BM_DragonBonesFrameApartOurs)
    ->Name("dragonbones_frame_100_apart/ours")
    ->Apply(pairturns::pairedSide<kFrameIterations>);
BENCHMARK(BM_DragonBonesFrameApartBaseline)
    ->Name("dragonbones_frame_100_apart/baseline")
    ->Apply(pairturns::pairedSide<kFrameIterations>);

}  // namespace
