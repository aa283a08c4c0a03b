// spine_render/ours: vertices per second written by one manager frame
// without upload of 100 paused skeleton nodes of the shared bench data
// (tools/skeletal/bench_spine.py, the editor's 3.8 JSON: 16 bones plus two
// IK targets, two IK constraints, 8 region attachments, 2 weighted meshes of
// 200 vertices); paused nodes still compute world vertices and
// colours and write every frame. spine_render/baseline: the same vertex and
// index counts (taken from the ours run) written by a plain loop into
// preallocated arrays: one 2x3 affine per region vertex, the weighted sum
// over its bones per mesh vertex, a constant colour, indices copied with the
// base added; no checks, no segments. Target ratio >= 0.4.
//
// spine_frame_100/ours: vertices per second of one manager frame without
// upload of 100 animation nodes of the same data, track 0 playing "sway"
// and track 1 mixing (for the whole run) from "wave" to "pulse": render,
// advance, mix and apply. spine_frame_100/baseline: the same 100 animation
// nodes paused (the work of spine_render/ours), in the same run. Target ratio
// >= 0.25.
//
// Both pairs time their sides in the same turns (PairTurns.h runPair):
// /ours times both and keeps the baseline's times, which /baseline reports.

#include "engine/foundation/ReleasePool.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/RenderData.h"
#include "engine/middleware/Texture2D.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/spine-adaptor/SpineAnimation.h"
#include "engine/spine-adaptor/SpineHooks.h"
#include "engine/spine-adaptor/SpineRenderer.h"
#include "engine/spine-runtime/Spine.h"

#include "PairTurns.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace engine::middleware;

constexpr int kNodes = 100;

// The bench data of the given bone count, written once per run into a
// folder of its own.
std::string benchData(int bones = 16) {
    static std::string dirs[2];
    std::string& dir = dirs[bones == 16 ? 0 : 1];
    if (!dir.empty()) {
        return dir;
    }
    std::string path = "/tmp/spine-bench-" + std::to_string(getpid()) + "-" + std::to_string(bones);
    std::string script = std::string(ENGINE_SOURCE_DIR) + "/tools/skeletal/make_bench_data.py";
    std::string count = std::to_string(bones);
    const char* argv[] = {"python3", script.c_str(), path.c_str(), "--bones", count.c_str(), "--regions", "10", nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
        waitpid(pid, &status, 0);
    }
    if (status == 0) {
        dir = path;
    }
    return dir;
}

Texture2D* s_page = nullptr;
Texture2D* pageTexture(const char*) { return s_page; }

struct Scene {
    std::vector<spine::SpineRenderer*> nodes;
    bool ok = false;

    explicit Scene(bool animated = false) {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid()) {
            engine->init();
        }
        std::string dir = benchData();
        if (dir.empty()) {
            return;
        }
        s_page = new Texture2D();
        s_page->setPixelsWide(128);
        s_page->setPixelsHigh(128);
        for (int i = 0; i < kNodes; ++i) {
            spine::setTextureLoaderCallback(pageTexture);
            spAtlas* atlas = spAtlas_createFromFile((dir + "/spine.atlas").c_str(), nullptr);
            spine::setTextureLoaderCallback(nullptr);
            auto* animation = animated ? new spine::SpineAnimation() : nullptr;
            spine::SpineRenderer* node = animation ? animation : new spine::SpineRenderer();
            if (!node->initWithJsonFile(dir + "/spine.json", atlas)) {
                node->release();
                return;
            }
            if (animation) {
                animation->setMix("wave", "pulse", 1e9f);
                animation->setAnimation(0, "sway", true);
                animation->setAnimation(1, "wave", true);
                animation->update(0.25f);
                if (!animation->setAnimation(1, "pulse", true)) {
                    node->release();
                    return;
                }
            } else {
                node->paused(true);
            }
            nodes.push_back(node);
        }
        ok = true;
    }
    ~Scene() {
        for (auto* node : nodes) {
            node->release();
        }
        if (s_page) {
            s_page->release();
            s_page = nullptr;
        }
        MiddlewareManager::destroyInstance();
    }
};

constexpr size_t kNodeVertices = 8 * 4 + 2 * 200;

// The plain loop of spine_render/baseline, over arrays sized from ours' frame.
class PlainWriter {
public:
    PlainWriter(size_t vertices, size_t indices)
        : perNodeIndices_(indices / kNodes), meshVertices_(vertices / kNodes - 32), vb_(vertices), ib_(indices),
          matrices_(16 * 6), corners_(32 * 2), weights_(meshVertices_ * 6), bones_(meshVertices_ * 2),
          sourceIndices_(perNodeIndices_) {
        for (size_t i = 0; i < matrices_.size(); ++i) matrices_[i] = float(i % 7) * 0.25f;
        for (size_t i = 0; i < corners_.size(); ++i) corners_[i] = float(i);
        for (size_t i = 0; i < weights_.size(); ++i) weights_[i] = float(i % 5);
        for (size_t i = 0; i < bones_.size(); ++i) bones_[i] = uint16_t(i % 16);
        for (size_t i = 0; i < sourceIndices_.size(); ++i) sourceIndices_[i] = uint16_t(i % 200);
    }

    // Per node: 8 quads on one bone each, 2 meshes of 200 vertices on 2 bones.
    void frame() {
        size_t v = 0, x = 0;
        for (int n = 0; n < kNodes; ++n) {
            size_t base = v;
            for (size_t k = 0; k < 32; ++k, ++v) {
                const float* m = &matrices_[(k / 4) * 6];
                float cx = corners_[2 * k], cy = corners_[2 * k + 1];
                vb_[v] = {cx * m[0] + cy * m[1] + m[2], cx * m[3] + cy * m[4] + m[5], 0.5f, 0.5f, 255, 255, 255, 255};
            }
            for (size_t k = 0; k < meshVertices_; ++k, ++v) {
                float wx = 0, wy = 0;
                for (size_t b = 0; b < 2; ++b) {
                    const float* m = &matrices_[size_t(bones_[2 * k + b]) * 6];
                    const float* w = &weights_[6 * k + 3 * b];
                    wx += (w[0] * m[0] + w[1] * m[1] + m[2]) * w[2];
                    wy += (w[0] * m[3] + w[1] * m[4] + m[5]) * w[2];
                }
                vb_[v] = {wx, wy, 0.5f, 0.5f, 255, 255, 255, 255};
            }
            for (size_t k = 0; k < perNodeIndices_; ++k) ib_[x++] = uint16_t(sourceIndices_[k] + base);
        }
        benchmark::DoNotOptimize(vb_.data());
        benchmark::DoNotOptimize(ib_.data());
        benchmark::ClobberMemory();
    }

private:
    size_t perNodeIndices_, meshVertices_;
    std::vector<Vertex> vb_;
    std::vector<uint16_t> ib_;
    std::vector<float> matrices_, corners_, weights_;
    std::vector<uint16_t> bones_, sourceIndices_;
};

void spineRender(benchmark::State& state, pairturns::Side side) {
    const int64_t vertices = int64_t(kNodes) * int64_t(kNodeVertices);
    if (pairturns::replayKept(state, "spine_render", side)) {
        state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
        return;
    }
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("bench data not written or not loaded");
        return;
    }
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->updateWithoutUpload(0);
    manager->updateWithoutUpload(1.0f / 60);
    const size_t drawn = manager->getVB().length() / kVertexBytes;
    if (drawn != size_t(vertices)) {
        state.SkipWithError("not every node drew all its attachments");
        return;
    }
    PlainWriter plain(drawn, manager->getIB().length() / 2);
    pairturns::runPair(
        state, "spine_render", side,
        [&] {
            manager->updateWithoutUpload(1.0f / 60);
            benchmark::DoNotOptimize(manager->getVB().getBuffer());
        },
        [&] { plain.frame(); });
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
    state.counters["vertices"] = double(drawn);
}

void BM_SpineRenderOurs(benchmark::State& state) { spineRender(state, pairturns::Side::Ours); }
void BM_SpineRenderBaseline(benchmark::State& state) { spineRender(state, pairturns::Side::Baseline); }
// A frame is about 0.1-0.3 ms a side: 200 iterations of 5 turns a repetition.
BENCHMARK(BM_SpineRenderOurs)->Name("spine_render/ours")->Apply(pairturns::pairedSide<200>);
BENCHMARK(BM_SpineRenderBaseline)->Name("spine_render/baseline")->Apply(pairturns::pairedSide<200>);

// One scene of animation nodes; ours' turn plays them, the baseline's turn
// pauses them (the work of spine_render/ours) for one frame.
void spineFrame(benchmark::State& state, pairturns::Side side) {
    const int64_t vertices = int64_t(kNodes) * int64_t(kNodeVertices);
    if (pairturns::replayKept(state, "spine_frame_100", side)) {
        state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
        return;
    }
    Scene scene(true);
    if (!scene.ok) {
        state.SkipWithError("bench data not written or not loaded");
        return;
    }
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->updateWithoutUpload(0);
    engine::ReleasePool* pool = engine::ReleasePoolStack::getInstance()->currentPool();
    size_t drawn[2] = {0, 0};
    auto frame = [&](bool paused) {
        for (auto* node : scene.nodes) node->paused(paused);
        manager->updateWithoutUpload(1.0f / 60);
        // The frame loop drains the pool once per frame; the nodes hold
        // themselves there across their update.
        pool->clear();
        benchmark::DoNotOptimize(manager->getVB().getBuffer());
        drawn[paused ? 1 : 0] = manager->getVB().length() / kVertexBytes;
    };
    pairturns::runPair(state, "spine_frame_100", side, [&] { frame(false); }, [&] { frame(true); });
    if (drawn[0] != size_t(vertices) || drawn[1] != size_t(vertices)) {
        state.SkipWithError("not every node drew all its attachments");
    }
    if (!static_cast<spine::SpineAnimation*>(scene.nodes[0])->getCurrent(1)->mixingFrom) {
        state.SkipWithError("track 1 stopped mixing");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
}

void BM_SpineFrameOurs(benchmark::State& state) { spineFrame(state, pairturns::Side::Ours); }
void BM_SpineFrameBaseline(benchmark::State& state) { spineFrame(state, pairturns::Side::Baseline); }
// A frame is about 0.3-1 ms a side: 100 iterations of 5 turns a repetition.
BENCHMARK(BM_SpineFrameOurs)->Name("spine_frame_100/ours")->Apply(pairturns::pairedSide<100>);
BENCHMARK(BM_SpineFrameBaseline)->Name("spine_frame_100/baseline")->Apply(pairturns::pairedSide<100>);

// spine_parse_json/ours: the time of reading the 200-bone bench
// skeleton (the editor's 3.8 JSON: bones, two IK constraints, slots, a skin
// with weighted meshes, three animations keying every bone) into skeleton
// data and disposing it. spine_parse_json/baseline: rapidjson parsing the
// same text into a DOM (and freeing it) without building anything. Target
// ratio >= 0.5. spine_parse_tagged_binary: the same skeleton in our own
// tagged binary form, reported beside it (a time per read, and bytes of the
// JSON text per second so the two read the same skeleton per unit), not in
// turns. spine_parse_binary/ours: the
// editor's binary export (.skel 3.8) of the same skeleton read into skeleton
// data; /baseline: the JSON read of spine_parse_json/ours. Target ratio >= 2.
// Both parse pairs time their sides in the same turns, as the frame pairs.
struct ParseInput {
    std::string json, binary, skel;
    spAtlas* atlas = nullptr;

    ParseInput() {
        std::string dir = benchData(200);
        if (dir.empty()) {
            return;
        }
        json = readFile(dir + "/spine.json");
        binary = readFile(dir + "/spine.skel");
        skel = readFile(dir + "/spine38.skel");
        atlas = spAtlas_createFromFile((dir + "/spine.atlas").c_str(), nullptr);
    }
    static std::string readFile(const std::string& path) {
        std::string bytes;
        if (FILE* f = fopen(path.c_str(), "rb")) {
            char buffer[65536];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
                bytes.append(buffer, n);
            }
            fclose(f);
        }
        return bytes;
    }
    static ParseInput& get() {
        static ParseInput input;
        return input;
    }
};

// One read of the bench skeleton from one of its files (the JSON text, our
// tagged binary or the editor's .skel) into skeleton data, disposed after;
// false with the reader's error kept when it refused the bytes.
enum class Form { Json, Binary };
class SkeletonRead {
public:
    SkeletonRead()
        : json_(spSkeletonJson_createWithAtlas(ParseInput::get().atlas)),
          binary_(spSkeletonBinary_createWithAtlas(ParseInput::get().atlas)) {}
    ~SkeletonRead() {
        spSkeletonJson_dispose(json_);
        spSkeletonBinary_dispose(binary_);
    }
    SkeletonRead(const SkeletonRead&) = delete;
    SkeletonRead& operator=(const SkeletonRead&) = delete;

    bool operator()(const std::string& bytes, Form form) {
        spSkeletonData* data =
            form == Form::Json
                ? spSkeletonJson_readSkeletonData(json_, bytes.data(), int(bytes.size()))
                : spSkeletonBinary_readSkeletonData(binary_, reinterpret_cast<const unsigned char*>(bytes.data()),
                                                    int(bytes.size()));
        if (!data) {
            if (error_.empty()) error_ = form == Form::Json ? json_->error : binary_->error;
            return false;
        }
        benchmark::DoNotOptimize(data->bonesCount);
        spSkeletonData_dispose(data);
        return true;
    }
    const std::string& error() const { return error_; }

private:
    spSkeletonJson* json_;
    spSkeletonBinary* binary_;
    std::string error_;
};

bool parseInputReady(benchmark::State& state, const std::string& bytes) {
    if (ParseInput::get().atlas && !bytes.empty()) return true;
    state.SkipWithError("bench data not written");
    return false;
}

// Reports the JSON text's bytes a second of a lone figure.
void parseAlone(benchmark::State& state, const std::string& bytes, Form form) {
    if (!parseInputReady(state, bytes)) return;
    SkeletonRead read;
    for (auto _ : state) {
        if (!read(bytes, form)) return state.SkipWithError(read.error().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ParseInput::get().json.size()));
}

// The JSON text parsed by rapidjson into a DOM and freed.
void parseDom(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(document.IsObject());
}

// spine_parse_json: our JSON read against rapidjson's DOM of the same text.
void parseJsonPair(benchmark::State& state, pairturns::Side side) {
    constexpr const char* kPair = "spine_parse_json";
    if (pairturns::replayKept(state, kPair, side)) return;
    const ParseInput& input = ParseInput::get();
    if (!parseInputReady(state, input.json)) return;
    SkeletonRead read;
    bool ok = true;
    pairturns::runPair(state, kPair, side, [&] { ok = read(input.json, Form::Json) && ok; },
                       [&] { parseDom(input.json); });
    if (!ok) state.SkipWithError(read.error().c_str());
}

// spine_parse_binary: the editor's .skel read against the JSON read.
void parseBinaryPair(benchmark::State& state, pairturns::Side side) {
    constexpr const char* kPair = "spine_parse_binary";
    if (pairturns::replayKept(state, kPair, side)) return;
    const ParseInput& input = ParseInput::get();
    if (!parseInputReady(state, input.skel) || !parseInputReady(state, input.json)) return;
    SkeletonRead read;
    bool ok = true;
    pairturns::runPair(state, kPair, side, [&] { ok = read(input.skel, Form::Binary) && ok; },
                       [&] { ok = read(input.json, Form::Json) && ok; });
    if (!ok) state.SkipWithError(read.error().c_str());
}

// A read is 0.3-2 ms a side: 40 iterations of 5 turns a repetition.
void BM_SpineParseJsonOurs(benchmark::State& state) { parseJsonPair(state, pairturns::Side::Ours); }
void BM_SpineParseJsonBaseline(benchmark::State& state) { parseJsonPair(state, pairturns::Side::Baseline); }
BENCHMARK(BM_SpineParseJsonOurs)->Name("spine_parse_json/ours")->Apply(pairturns::pairedSide<40>);
BENCHMARK(BM_SpineParseJsonBaseline)->Name("spine_parse_json/baseline")->Apply(pairturns::pairedSide<40>);

void BM_SpineParseTaggedBinary(benchmark::State& state) { parseAlone(state, ParseInput::get().binary, Form::Binary); }
BENCHMARK(BM_SpineParseTaggedBinary)->Name("spine_parse_tagged_binary")->MinWarmUpTime(0.2)->Repetitions(5);

void BM_SpineParseSkelOurs(benchmark::State& state) { parseBinaryPair(state, pairturns::Side::Ours); }
void BM_SpineParseSkelBaseline(benchmark::State& state) { parseBinaryPair(state, pairturns::Side::Baseline); }
BENCHMARK(BM_SpineParseSkelOurs)->Name("spine_parse_binary/ours")->Apply(pairturns::pairedSide<40>);
BENCHMARK(BM_SpineParseSkelBaseline)->Name("spine_parse_binary/baseline")->Apply(pairturns::pairedSide<40>);

} // namespace
