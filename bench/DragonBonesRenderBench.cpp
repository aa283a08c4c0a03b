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
// copied with the base added; no checks, no segments. Its bones are per
// armature and get the same work as ours each frame: the two IK constraints
// of the data solved from their bones' parents, the bones below them and the
// turning leaf recomputed (each once), checked against ours' pose before
// timing. Target ratio >= 0.3.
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

#include <algorithm>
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
    std::vector<dragonBones::Armature*> armatures;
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
            armatures.push_back(display->getArmature());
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

// The baseline: the same vertex and index counts written by a plain loop,
// and the same bone work as a plain renderer with IK does it, per armature:
// each bone a 2x3 world matrix, its parent's times a local one made once
// (the turning leaf's made again each frame from its angle), no checks, no
// segments, each bone recomputed once a frame.
class PlainFrames {
public:
    struct Affine {
        float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    };

    // `armature` gives the bone tree, the constraints and the leaf bone
    // (`leaf`); false when they do not fit this loop.
    bool init(const dragonBones::Armature& armature, const dragonBones::Bone* leaf, size_t vertices, size_t indices) {
        const std::vector<dragonBones::Bone*>& bones = armature.getBones();
        auto indexOf = [&](const dragonBones::Bone* bone) {
            return int(std::find(bones.begin(), bones.end(), bone) - bones.begin());
        };
        _bones = bones.size();
        if (_bones < 30 || vertices != kArmatures * kPerArmatureVertices) return false;
        for (const dragonBones::Bone* bone : bones) {
            const int parent = bone->getParent() ? indexOf(bone->getParent()) : -1;
            dragonBones::Matrix m;
            m.fromTransform(bone->getBoneData()->transform);
            _parent.push_back(parent);
            _local.push_back({m.a, m.b, m.c, m.d, m.tx, m.ty});
            _length.push_back(bone->getBoneData()->length);
        }
        _leaf = indexOf(leaf);
        if (_leaf >= int(_bones) || _parent[size_t(_leaf)] < 0) return false;
        const dragonBones::Transform& t = leaf->getBoneData()->transform;
        if (t.skew != 0) return false;
        _leafRotation = t.rotation;
        _leafScale[0] = t.scaleX, _leafScale[1] = t.scaleY, _leafAt[0] = t.x, _leafAt[1] = t.y;
        // The constraints' bones start from their parents each frame, then
        // each constraint turns them and recomputes the bones below it.
        std::vector<bool> reset(_bones, false), below(_bones, false);
        auto descends = [&](int bone, int from) {
            for (int at = _parent[size_t(bone)]; at >= 0; at = _parent[size_t(at)])
                if (at == from) return true;
            return false;
        };
        for (const dragonBones::ConstraintData* data : armature.getArmatureData()->sortedConstraints) {
            Constraint ik;
            ik.bone = indexOf(armature.getBone(data->bone->name));
            ik.target = indexOf(armature.getBone(data->target->name));
            ik.parent = data->chain == 1 ? _parent[size_t(ik.bone)] : -1;
            ik.weight = data->weight;
            ik.bendPositive = data->bendPositive;
            const int turned = ik.parent >= 0 ? ik.parent : ik.bone;
            for (int i = 0; i < int(_bones); ++i)
                if (i != ik.bone && descends(i, turned)) {
                    ik.below.push_back(i);
                    below[size_t(i)] = true;
                }
            reset[size_t(ik.bone)] = true;
            if (ik.parent >= 0) reset[size_t(ik.parent)] = true;
            _constraints.push_back(std::move(ik));
        }
        // Before the constraints: the reset bones and the leaf with what
        // hangs from them, but for the bones a constraint recomputes after.
        std::vector<bool> moves(_bones, false);
        for (int i = 0; i < int(_bones); ++i) {
            const int parent = _parent[size_t(i)];
            moves[size_t(i)] = reset[size_t(i)] || i == _leaf || (parent >= 0 && moves[size_t(parent)]);
            if (moves[size_t(i)] && !below[size_t(i)]) _before.push_back(i);
        }
        _perIndices = indices / kArmatures;
        _world.resize(kArmatures * _bones);
        for (int n = 0; n < kArmatures; ++n)
            for (size_t i = 0; i < _bones; ++i) {
                const int parent = _parent[i];
                _world[n * _bones + i] = parent < 0 ? _local[i] : times(_world[n * _bones + size_t(parent)], _local[i]);
            }
        vb.resize(vertices);
        ib.resize(indices);
        corners.resize(kAffineVertices * 2);
        weights.resize(kWeightedVertices * 6);
        sourceIndices.resize(_perIndices);
        for (size_t i = 0; i < corners.size(); ++i) corners[i] = float(i % 31);
        for (size_t i = 0; i < weights.size(); ++i) weights[i] = float(i % 5);
        for (size_t i = 0; i < sourceIndices.size(); ++i) sourceIndices[i] = uint16_t(i % 32);
        return true;
    }

    void frame() {
        angle += kDegree;
        size_t v = 0, x = 0;
        for (int n = 0; n < kArmatures; ++n) {
            Affine* world = &_world[size_t(n) * _bones];
            // The turning leaf's local matrix, per armature as ours does.
            const float r = _leafRotation + angle, cr = std::cos(r), sr = std::sin(r);
            _local[size_t(_leaf)] = {cr * _leafScale[0], sr * _leafScale[0], -sr * _leafScale[1],
                                     cr * _leafScale[1], _leafAt[0], _leafAt[1]};
            for (int i : _before) world[i] = times(world[_parent[size_t(i)]], _local[size_t(i)]);
            for (const Constraint& ik : _constraints) solve(world, ik);
            const Affine& parent = world[_parent[size_t(_leaf)]];
            const Affine& leaf = world[_leaf];
            const size_t base = v;
            for (size_t k = 0; k < kAffineVertices; ++k, ++v) {
                const Affine& m = world[k / 4 % 30];
                float cx = corners[2 * k], cy = corners[2 * k + 1];
                vb[v] = {cx * m.a + cy * m.c + m.tx, cx * m.b + cy * m.d + m.ty, 0.5f, 0.5f, 255, 255, 255, 255};
            }
            for (size_t k = 0; k < kWeightedVertices; ++k, ++v) {
                const float* w = &weights[6 * k];
                float wx = (w[0] * parent.a + w[1] * parent.c + parent.tx) * w[2] +
                           (w[3] * leaf.a + w[4] * leaf.c + leaf.tx) * w[5];
                float wy = (w[0] * parent.b + w[1] * parent.d + parent.ty) * w[2] +
                           (w[3] * leaf.b + w[4] * leaf.d + leaf.ty) * w[5];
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

    // The first armature's bone `i` as this loop has it now.
    const Affine& world(size_t i) const { return _world[i]; }
    size_t boneCount() const { return _bones; }

private:
    struct Constraint {
        int bone = 0, parent = -1, target = 0;
        float weight = 1;
        bool bendPositive = true;
        std::vector<int> below;
    };

    static Affine times(const Affine& p, const Affine& l) {
        return {p.a * l.a + p.c * l.b,          p.b * l.a + p.d * l.b,          p.a * l.c + p.c * l.d,
                p.b * l.c + p.d * l.d,          p.a * l.tx + p.c * l.ty + p.tx, p.b * l.tx + p.d * l.ty + p.ty};
    }
    static double wrap(double r) { return r - 2 * M_PI * std::floor((r + M_PI) / (2 * M_PI)); }
    static void turn(Affine& m, double delta) {
        const double c = std::cos(delta), s = std::sin(delta);
        const double a = m.a, b = m.b, cc = m.c, d = m.d;
        m = {float(c * a - s * b), float(s * a + c * b), float(c * cc - s * d), float(s * cc + c * d), m.tx, m.ty};
    }
    // A two-bone chain by the law of cosines, then the bone aimed at the
    // target, each by the constraint's weight.
    void solve(Affine* world, const Constraint& ik) const {
        const double w = ik.weight;
        if (!(w > 0)) return;
        const double tx = world[ik.target].tx, ty = world[ik.target].ty;
        Affine& q = world[ik.bone];
        if (ik.parent >= 0) {
            Affine& p = world[ik.parent];
            const double px = p.tx, py = p.ty;
            const double l1 = std::hypot(q.tx - px, q.ty - py);
            const double l2 = _length[size_t(ik.bone)] * std::hypot(double(q.a), double(q.b));
            const double d = std::hypot(tx - px, ty - py);
            if (l1 > 0 && d > 0) {
                const double cosA = std::clamp((l1 * l1 + d * d - l2 * l2) / (2 * l1 * d), -1.0, 1.0);
                const double bend = std::acos(cosA), phi = std::atan2(ty - py, tx - px);
                const double theta = ik.bendPositive ? phi - bend : phi + bend;
                turn(p, w * wrap(theta - std::atan2(q.ty - py, q.tx - px)));
            }
            q = times(p, _local[size_t(ik.bone)]);
        }
        if (tx != q.tx || ty != q.ty)
            turn(q, w * wrap(std::atan2(ty - q.ty, tx - q.tx) - std::atan2(double(q.b), double(q.a))));
        for (int i : ik.below) world[i] = times(world[_parent[size_t(i)]], _local[size_t(i)]);
    }

    static constexpr size_t kAffineVertices = 26 * 4 + 2 * 32;
    static constexpr size_t kWeightedVertices = 2 * 32;
    size_t _bones = 0, _perIndices = 0;
    std::vector<int> _parent, _before;
    std::vector<Affine> _local, _world;
    std::vector<float> _length;
    std::vector<Constraint> _constraints;
    int _leaf = 0;
    float _leafRotation = 0, _leafScale[2] = {1, 1}, _leafAt[2] = {0, 0};
    std::vector<Vertex> vb;
    std::vector<uint16_t> ib;
    std::vector<float> corners, weights;
    std::vector<uint16_t> sourceIndices;
    float angle = 0;
};

// Whether the baseline's bones after its first frame are ours after our
// frame at the same angle (to float rounding): the same pose computed.
bool samePose(const PlainFrames& plain, const dragonBones::Armature& armature) {
    const std::vector<dragonBones::Bone*>& bones = armature.getBones();
    for (size_t i = 0; i < plain.boneCount(); ++i) {
        const dragonBones::Matrix& m = bones[i]->globalTransformMatrix;
        const PlainFrames::Affine& p = plain.world(i);
        const float ours[] = {m.a, m.b, m.c, m.d, m.tx, m.ty}, theirs[] = {p.a, p.b, p.c, p.d, p.tx, p.ty};
        for (int k = 0; k < 6; ++k)
            if (std::fabs(ours[k] - theirs[k]) > 1e-3f * std::max(1.0f, std::fabs(ours[k]))) return false;
    }
    return true;
}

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
    PlainFrames plain;
    if (!plain.init(*scene.armatures.front(), scene.leaves.front(), vertices, manager->getIB().length() / 2)) {
        state.SkipWithError("the bench data's bones do not fit the baseline");
        return;
    }
    plain.frame(); // at ours' angle: one degree
    if (!samePose(plain, *scene.armatures.front())) {
        state.SkipWithError("the baseline's pose is not ours");
        return;
    }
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
