// middleware_write/ours: bytes per second through the one render-data writer
// into the manager's shared buffers: 50 nodes of 200 blocks each (4 vertices
// and 6 indices per block, a new segment every 8 blocks: 25 segments per
// node), a frame without upload per turn; every record's segment count is
// checked after the run. middleware_write/baseline: memcpy of the same
// vertex blocks and a loop adding the base to the same indices, into
// preallocated arrays. Both sides write the same bytes into buffers already
// at their size and faulted in (the first frame; zero-filled vectors), in
// the same turns on an undisturbed CPU after 0.05 s of untimed turns, 9
// repetitions: compare the medians. Target ratio >= 0.5.
// middleware_update: microseconds per update of those 50 nodes, uploads
// included, on a headless Mesa context (a figure, no target).

#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/RenderData.h"
#include "engine/webgl/GLStateCache.h"
#include "platform/gl/Surface.h"

#include "PairTurns.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace engine::middleware;

constexpr int kNodes = 50;
constexpr int kBlocks = 200;
constexpr int kBlocksPerSegment = 8;
constexpr uint32_t kSegments = kBlocks / kBlocksPerSegment;
constexpr size_t kBlockVertexBytes = 4 * kVertexBytes;
constexpr size_t kBytesPerFrame = size_t(kNodes) * kBlocks * (kBlockVertexBytes + 6 * 2);

const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};

std::vector<Vertex> blockVertices() {
    std::vector<Vertex> v(size_t(kBlocks) * 4);
    for (size_t i = 0; i < v.size(); ++i) v[i] = {float(i), float(i) * 0.5f, 0.25f, 0.75f, 255, 128, 64, 255};
    return v;
}

class BenchNode : public IMiddleware {
public:
    BenchNode(MiddlewareManager* manager, const std::vector<Vertex>* vertices)
        : _manager(manager), _vertices(vertices), _material(kMaterialRecordBytes) {}
    void update(float) override {
        MaterialWriter writer(*_manager, _material);
        for (int b = 0; b < kBlocks; ++b) {
            writer.append(uint32_t(b / kBlocksPerSegment), GL_ONE, GL_ONE_MINUS_SRC_ALPHA, &(*_vertices)[size_t(b) * 4],
                          4, kQuad, 6);
        }
        _count = writer.finish();
    }
    uint32_t count() const { return _count; }

private:
    MiddlewareManager* _manager;
    const std::vector<Vertex>* _vertices;
    IOBuffer _material;
    uint32_t _count = 0;
};

struct Scene {
    explicit Scene(MiddlewareManager* manager) : vertices(blockVertices()) {
        for (int i = 0; i < kNodes; ++i) {
            nodes.push_back(std::make_unique<BenchNode>(manager, &vertices));
            manager->addTimer(nodes.back().get());
        }
    }
    bool allDrawn() const {
        for (const auto& n : nodes)
            if (n->count() != kSegments) return false;
        return true;
    }
    std::vector<Vertex> vertices;
    std::vector<std::unique_ptr<BenchNode>> nodes;
};

// The baseline: memcpy of the same vertex blocks and the same indices with
// the base added, into arrays at their size.
class BareWriter {
public:
    explicit BareWriter(const std::vector<Vertex>* vertices)
        : _vertices(vertices), _vb(size_t(kNodes) * kBlocks * kBlockVertexBytes), _ib(size_t(kNodes) * kBlocks * 6) {}
    void frame() {
        size_t v = 0, i = 0;
        uint32_t base = 0;
        for (int n = 0; n < kNodes; ++n) {
            for (int b = 0; b < kBlocks; ++b) {
                std::memcpy(_vb.data() + v, &(*_vertices)[size_t(b) * 4], kBlockVertexBytes);
                v += kBlockVertexBytes;
                for (int k = 0; k < 6; ++k) _ib[i++] = uint16_t(kQuad[k] + base);
                base += 4;
            }
        }
        benchmark::DoNotOptimize(_vb.data());
        benchmark::DoNotOptimize(_ib.data());
        benchmark::ClobberMemory();
    }

private:
    const std::vector<Vertex>* _vertices;
    std::vector<uint8_t> _vb;
    std::vector<uint16_t> _ib;
};

// Both sides' frames in the same turns, timed only on an undisturbed CPU
// (pairturns::runPair with Core::Quiet). Timed in benchmarks of their own,
// one after the other, each side met its own spell of the CPU: between two
// quiet full runs ours moved from 30.5 to 34.9 us and the baseline from
// 17.3 to 22.0 us.
void middlewareWritePair(benchmark::State& state, pairturns::Side side) {
    if (pairturns::replayKept(state, "middleware_write", side)) {
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytesPerFrame));
        return;
    }
    // No GL: the driver's buffer names stay 0 and no upload runs.
    MiddlewareManager manager;
    Scene scene(&manager);
    manager.updateWithoutUpload(0); // buffers at their working size
    BareWriter bare(&scene.vertices);
    auto oursFrame = [&] {
        manager.updateWithoutUpload(0);
        benchmark::DoNotOptimize(manager.getVB().getBuffer());
    };
    pairturns::runPair(state, "middleware_write", side, oursFrame, [&] { bare.frame(); }, pairturns::Core::Quiet);
    if (!scene.allDrawn()) state.SkipWithError("a node's record does not hold its 25 segments");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytesPerFrame));
}

// Iterations of a repetition: 5 turns of both sides each (about 0.3 ms).
constexpr int kWriteIterations = 300;

void BM_MiddlewareWriteOurs(benchmark::State& state) { middlewareWritePair(state, pairturns::Side::Ours); }
BENCHMARK(BM_MiddlewareWriteOurs)->Name("middleware_write/ours")->Apply(pairturns::pairedSide<kWriteIterations>);

void BM_MiddlewareWriteBaseline(benchmark::State& state) { middlewareWritePair(state, pairturns::Side::Baseline); }
BENCHMARK(BM_MiddlewareWriteBaseline)
    ->Name("middleware_write/baseline")
    ->Apply(pairturns::pairedSide<kWriteIterations>);

void BM_MiddlewareUpdate(benchmark::State& state) {
    platform::SurfaceOptions options;
    options.width = 16;
    options.height = 16;
    std::unique_ptr<platform::Surface> surface = platform::Surface::create(options);
    if (!surface || !surface->makeCurrent()) {
        state.SkipWithError("no headless GL surface");
        return;
    }
    glStateCacheReset();
    {
        MiddlewareManager manager;
        Scene scene(&manager);
        for (auto _ : state) {
            manager.update(0);
        }
        glFinish();
        if (!scene.allDrawn()) state.SkipWithError("a node's record does not hold its 25 segments");
    }
    glStateCacheReset();
}
BENCHMARK(BM_MiddlewareUpdate)->Name("middleware_update")->Unit(benchmark::kMicrosecond);

} // namespace
