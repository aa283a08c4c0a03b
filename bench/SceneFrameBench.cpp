// scene_frame: a real scene's frame, the main thread's CPU time per frame
// (the script's and the GL calls' thread), the mean of every turn; beside it
// the overhead per frame (ours' mean less the floor's), the slowest turn's
// main-thread time and the whole process's CPU per frame (the network
// thread and Mesa's rasterizer threads too: the rasteriser is about half of
// it and costs both sides alike, so the whole-process ratio hides most of
// ours' excess). A median of the turns would drop the slow ones.
//
// ours: the bundle bench/scene-frame launched as game-runtime launches it,
// headless at 667x375 points, scale 2, on fast frames: the engine's tick,
// the script's frame (200 sprites, the Spine export's skeleton and the
// DragonBones export's armature advanced by the middleware manager and
// drawn from its buffers, the canvas label's quad, one WebSocket message to
// the echo peer on 127.0.0.1 and the echoes' callbacks) and the present
// (glFinish, headless).
// baseline: the floor, the same GL calls made from C on Mesa into a
// framebuffer of the same formats (their own context): the same shaders,
// textures, vertices, uniforms and blend state; the
// skeletal vertices, indices and draw records are the ones ours computed,
// recorded per frame over a cycle before the timing, uploaded as the
// manager uploads them; one message a frame through libwebsockets on a
// service thread of its own, as our client does.
// chromium: headless Chromium running the same scene as a page
// (bench/scene-frame/page.js), its skeletal frames the recorded ones, its
// messages to tests/peers/scene_frame_peer.js, which also reads the CPU time
// of the browser's processes over the timed frames; one repetition per launch
// of a fresh browser, so its spread is the launches'.
//
// Both pair sides run in the same turns; a turn is kFramesPerTurn frames
// and its time the main thread's CPU time over them.

#include "BundleRun.h"
#include "ChromiumBenchPage.h"
#include "PairTurns.h"
#include "SceneFrameFloor.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/gl/Surface.h"
#include "tests/support/Peer.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <GLES2/gl2.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPointWidth = 667, kPointHeight = 375, kScale = 2;
constexpr int kFramesPerTurn = 2;
// Iterations of a repetition (each 5 turns of both sides).
constexpr int kIterations = 3;

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The WebSocket pairs' echo peer, started once per process.
testsupport::Peer* echoPeer() {
    static testsupport::Peer peer;
    static const bool started = peer.start(testsupport::nodePeer("ws_server.js", {"--quiet"}));
    return started ? &peer : nullptr;
}

// The bundle launched as game-runtime launches it, past its splash with its
// socket open.
class SceneRun {
public:
    explicit SceneRun(int peerPort)
        : run_("bench/scene-frame", kPointWidth, kPointHeight, kScale, "scene-frame-bench",
               [peerPort](const std::filesystem::path& writable) {
                   std::ofstream(writable / "peer-url.txt") << "ws://127.0.0.1:" << peerPort << "/\n";
               }) {
        if (!run_.started()) return;
        run_.runFrames(330);
        for (int i = 0; i < 600 && !run_.failed() && !scriptBool("__sceneFrame.open()"); ++i) run_.runFrames(1);
        ok_ = !run_.failed() && scriptBool("__sceneFrame.open()");
    }
    ~SceneRun() {
        // The game closes its socket first: an open one outlives the engine's
        // end, and with it the run loop's hold to real time, which would pace
        // the fast frames of every later benchmark in the process.
        if (!ok_) return;
        se::ScriptEngine::getInstance()->evalString("__sceneFrame.close()");
        for (int i = 0; i < 600 && !scriptBool("__sceneFrame.closed()"); ++i) run_.runFrames(1);
    }
    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;

    bool ok() const { return ok_; }
    platform::Surface* surface() const { return run_.surface(); }

    void frames(int count) { run_.runFrames(count); }

    double scriptNumber(const char* expression) {
        se::Value value;
        se::ScriptEngine::getInstance()->evalString(expression, -1, &value);
        return value.isNumber() ? value.asDouble() : -1;
    }
    bool scriptBool(const char* expression) {
        se::Value value;
        se::ScriptEngine::getInstance()->evalString(expression, -1, &value);
        return value.isBoolean() && value.asBool();
    }

    // The frame just run, as the floor replays it: the manager's buffers and
    // the nodes' material records.
    bool record(scenefloor::SkeletalFrame* out) {
        auto* manager = engine::middleware::MiddlewareManager::getInstance();
        const auto& vb = manager->getVB();
        const auto& ib = manager->getIB();
        out->vertices.assign(vb.getBuffer(), vb.getBuffer() + vb.length());
        out->indices.assign(ib.getBuffer(), ib.getBuffer() + ib.length());
        se::Value text;
        if (!se::ScriptEngine::getInstance()->evalString("__sceneFrame.records()", -1, &text) || !text.isString())
            return false;
        rapidjson::Document doc;
        doc.Parse(text.asString().c_str());
        if (doc.HasParseError() || !doc.IsArray()) return false;
        out->records.clear();
        for (auto& node : doc.GetArray()) {
            std::vector<float> record;
            if (node.IsArray())
                for (auto& v : node.GetArray()) record.push_back(v.GetFloat());
            out->records.push_back(std::move(record));
        }
        return true;
    }

private:
    bench::BundleRun run_;
    bool ok_ = false;
};

// Frames recorded for the floor (and the Chromium page): a second at 60 fps.
constexpr int kRecordedFrames = 60;

struct Scene {
    std::unique_ptr<SceneRun> ours;
    std::unique_ptr<scenefloor::Floor> floor;
    std::vector<scenefloor::SkeletalFrame> recorded;
    std::string error;
};

// The game and its floor: made at the pair's first repetition and ended
// after its last (the other side replays the times kept), before anything
// else starts an engine.
std::unique_ptr<Scene>& scene() {
    // Never destroyed: a run that ends it early (fewer repetitions asked)
    // leaves it to the process's exit, not to the static destructors.
    static auto* made = new std::unique_ptr<Scene>();
    return *made;
}

// The current context's framebuffer as a PNG file (SCENE_FRAME_SNAPSHOTS=dir
// writes ours.png and floor.png, to see that both draw the same scene).
void snapshot(const std::string& path) {
    const int width = kPointWidth * kScale, height = kPointHeight * kScale;
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Rows from the top, as an image has them.
    std::vector<uint8_t> flipped(rgba.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(&rgba[size_t(height - 1 - y) * size_t(width) * 4], size_t(width) * 4,
                    &flipped[size_t(y) * size_t(width) * 4]);
    const std::vector<uint8_t> png = platform::encodePng(flipped.data(), width, height);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// The recorded frames, kept for the Chromium page.
std::vector<scenefloor::SkeletalFrame>& keptRecording() {
    static std::vector<scenefloor::SkeletalFrame> kept;
    return kept;
}

Scene* startScene() {
    if (scene()) return scene().get();
    scene() = std::make_unique<Scene>();
    Scene* s = scene().get();
    testsupport::Peer* peer = echoPeer();
    if (!peer) {
        s->error = "the echo peer did not start";
        return s;
    }
    s->ours = std::make_unique<SceneRun>(peer->port());
    if (!s->ours->ok()) {
        s->error = "the scene did not start headless with its socket open";
        return s;
    }
    for (int i = 0; i < kRecordedFrames; ++i) {
        s->ours->frames(1);
        s->recorded.emplace_back();
        if (!s->ours->record(&s->recorded.back())) {
            s->error = "the skeletal frame could not be recorded";
            return s;
        }
    }
    keptRecording() = s->recorded;
    scenefloor::Shaders shaders;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    const std::pair<const char*, std::string*> sources[] = {{"SceneFrame.SHADERS.quadVertex", &shaders.quadVertex},
                                                            {"SceneFrame.SHADERS.quadFragment", &shaders.quadFragment},
                                                            {"SceneFrame.SHADERS.skeletalVertex", &shaders.skeletalVertex},
                                                            {"SceneFrame.SHADERS.skeletalFragment", &shaders.skeletalFragment}};
    for (const auto& [expression, text] : sources) {
        se::Value value;
        if (!engine->evalString(expression, -1, &value) || !value.isString()) {
            s->error = "the scene's shaders are not readable";
            return s;
        }
        *text = value.asString();
    }
    s->floor = std::make_unique<scenefloor::Floor>(kPointWidth * kScale, kPointHeight * kScale, shaders,
                                                   &s->recorded, peer->port());
    if (!s->floor->ok()) s->error = "the floor's context, scene or socket did not start";
    const char* snapshots = getenv("SCENE_FRAME_SNAPSHOTS");
    if (snapshots && s->error.empty()) {
        s->ours->surface()->makeCurrent();
        snapshot(std::string(snapshots) + "/ours.png");
        s->floor->makeCurrent();
        s->floor->frames(1);
        snapshot(std::string(snapshots) + "/floor.png");
    }
    s->ours->surface()->makeCurrent();
    return s;
}


void endRepetition(int& repetitions) {
    if (++repetitions < pairturns::kRepetitions) return;
    repetitions = 0;
    scene().reset();
}

// Both sides in turns on the main thread's CPU clock: each benchmark times
// its own side and keeps the other's (PairTurns.h's replay), with the
// process's CPU time per frame beside. Not the wall time: an open WebSocket
// holds the run loop to real time, so our frames keep to 60 fps while the
// floor's run back to back.
void sceneFrame(benchmark::State& state, pairturns::Side side) {
    const std::string pair = "scene_frame";
    if (pairturns::replayKept(state, pair, side)) return;
    static int repetitions = 0;
    Scene* s = startScene();
    if (!s->error.empty()) {
        endRepetition(repetitions);
        return state.SkipWithError(s->error.c_str());
    }
    SceneRun& ours = *s->ours;
    scenefloor::Floor& floor = *s->floor;
    struct Times {
        double process, thread;
    };
    auto turn = [&](bool runOurs) {
        if (runOurs) ours.surface()->makeCurrent();
        else floor.makeCurrent();
        const Times start{cpuSeconds(CLOCK_PROCESS_CPUTIME_ID), cpuSeconds(CLOCK_THREAD_CPUTIME_ID)};
        if (runOurs) ours.frames(kFramesPerTurn);
        else floor.frames(kFramesPerTurn);
        return Times{(cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start.process) / kFramesPerTurn,
                     (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start.thread) / kFramesPerTurn};
    };
    const double echoesBefore = ours.scriptNumber("__sceneFrame.echoes()");
    const double framesBefore = ours.scriptNumber("__sceneFrame.frames()");
    for (int i = 0; i < 5; ++i) {
        turn(true);
        turn(false);
    }
    auto mean = [](const auto& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    // Every turn's time per frame, per side (0 ours, 1 the floor).
    std::array<std::array<double, pairturns::kTurns>, 2> thread{};
    std::array<std::vector<double>, 2> allThread, allProcess;
    std::vector<double> otherTimes;
    const int mine = side == pairturns::Side::Ours ? 0 : 1;
    for (auto _ : state) {
        for (int t = 0; t < pairturns::kTurns; ++t) {
            const bool oursFirst = t % 2 == 0;
            for (int step = 0; step < 2; ++step) {
                const bool runOurs = (step == 0) == oursFirst;
                const Times times = turn(runOurs);
                const int k = runOurs ? 0 : 1;
                thread[k][t] = times.thread;
                allThread[k].push_back(times.thread);
                allProcess[k].push_back(times.process);
            }
        }
        state.SetIterationTime(mean(thread[mine]));
        otherTimes.push_back(mean(thread[1 - mine]));
    }
    ours.surface()->makeCurrent();
    auto counters = [&](int k) {
        benchmark::UserCounters c{
            {"process_us", mean(allProcess[k]) * 1e6},
            {"slowest_turn_us", *std::max_element(allThread[k].begin(), allThread[k].end()) * 1e6}};
        if (k == 0) c["overhead_us"] = (mean(allThread[0]) - mean(allThread[1])) * 1e6;
        return c;
    };
    for (const auto& [name, counter] : counters(mine)) state.counters[name] = counter;
    const pairturns::Side other = mine == 0 ? pairturns::Side::Baseline : pairturns::Side::Ours;
    pairturns::detail::keptTimes(pair, other).push_back(std::move(otherTimes));
    pairturns::keepCounters(pair, other, counters(1 - mine));
    // Every frame of ours sent a message; the echoes of nearly all came back.
    const double frames = ours.scriptNumber("__sceneFrame.frames()") - framesBefore;
    const double echoes = ours.scriptNumber("__sceneFrame.echoes()") - echoesBefore;
    if (frames <= 0 || echoes < frames * 0.9 || floor.echoes() == 0)
        state.SkipWithError("the echoes did not come back");
    if (!floor.glOk()) state.SkipWithError("the floor's frame left a GL error");
    endRepetition(repetitions);
}


// ---- Chromium ----------------------------------------------------------------

// Chromium's frame of this scene takes 0.2-0.5 s of CPU here (bench/README.md):
// few frames and launches keep its side within the run's budget.
constexpr int kChromiumWarmUpFrames = 3;
constexpr int kChromiumFrames = 8;
constexpr int kChromiumLaunches = 4;

std::string bytesJson(const std::vector<uint8_t>& bytes) {
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(bytes[i]);
    }
    return out + "]";
}

std::string recordedJson(const std::vector<scenefloor::SkeletalFrame>& frames) {
    std::string out = "[";
    for (size_t f = 0; f < frames.size(); ++f) {
        if (f) out += ',';
        out += "{\"vertices\":" + bytesJson(frames[f].vertices) + ",\"indices\":" + bytesJson(frames[f].indices) +
               ",\"records\":[";
        for (size_t n = 0; n < frames[f].records.size(); ++n) {
            out += n ? ",[" : "[";
            for (size_t k = 0; k < frames[f].records[n].size(); ++k) {
                if (k) out += ',';
                out += std::to_string(frames[f].records[n][k]);
            }
            out += "]";
        }
        out += "]}";
    }
    return out + "]";
}

struct ChromiumFigures {
    std::string error;
    std::vector<double> cpuPerFrame, wallPerFrame;
    std::string renderer;
};

// Launches of a fresh browser, each giving the CPU time per frame of all
// its processes over the timed frames. Measured once per process.
const ChromiumFigures& chromiumFigures() {
    static const ChromiumFigures measured = [] {
        ChromiumFigures f;
        if (keptRecording().empty()) {
            startScene();
            scene().reset();
        }
        if (keptRecording().empty()) {
            f.error = "no recorded skeletal frames";
            return f;
        }
        testsupport::Peer peer;
        if (!peer.start(testsupport::nodePeer("scene_frame_peer.js"))) {
            f.error = "the page's peer did not start";
            return f;
        }
        const std::string dir = std::string(ENGINE_SOURCE_DIR) + "/bench/scene-frame/";
        const std::string port = std::to_string(peer.port());
        const std::string start =
            "function sceneFrameStart() {"
            "  var hold = new Image(); hold.src = 'http://127.0.0.1:" + port + "/hold'; document.body.appendChild(hold);"
            "  sceneFramePage(" + std::to_string(kPointWidth * kScale) + ", " + std::to_string(kPointHeight * kScale) +
            ", 'ws://127.0.0.1:" + port + "/', " + recordedJson(keptRecording()) + ", " +
            std::to_string(kChromiumWarmUpFrames) + ", " + std::to_string(kChromiumFrames) +
            ", function (text) { document.getElementById('out').textContent = text; });"
            "  return ''; }";
        const std::vector<std::string> scripts = {ChromiumOracle::readFile(dir + "scene.js"),
                                                  ChromiumOracle::readFile(dir + "page.js"), start};
        for (int launch = 0; launch < kChromiumLaunches; ++launch) {
            std::string text;
            {
                pairturns::PinnedThread pinned(pairturns::quietestCpus(chromiumbench::kCpus));
                text = ChromiumOracle::evaluate(scripts, "sceneFrameStart()", &f.error, 180,
                                                chromiumbench::kTimingFlags);
            }
            rapidjson::Document doc;
            doc.Parse(text.c_str());
            if (text.empty() || doc.HasParseError() || !doc.IsObject() || !doc.HasMember("cpu") ||
                !doc["cpu"].IsNumber() || !doc.HasMember("error") || !doc["error"].IsInt() ||
                doc["error"].GetInt() != 0 || doc["cpu"].GetDouble() <= 0) {
                if (f.error.empty()) f.error = "the page gave no figure: " + text.substr(0, 200);
                f.cpuPerFrame.clear();
                return f;
            }
            f.cpuPerFrame.push_back(doc["cpu"].GetDouble() / kChromiumFrames);
            f.wallPerFrame.push_back(doc["wall"].GetDouble() / kChromiumFrames);
            if (doc.HasMember("renderer") && doc["renderer"].IsString()) f.renderer = doc["renderer"].GetString();
        }
        return f;
    }();
    return measured;
}

// One repetition per launch.
void SceneFrameChromium(benchmark::State& state) {
    const ChromiumFigures& figures = chromiumFigures();
    if (!figures.error.empty() || figures.cpuPerFrame.empty()) {
        state.SkipWithError(figures.error.empty() ? "no figure from Chromium" : figures.error.c_str());
        return;
    }
    static size_t next = 0;
    const size_t launch = next++ % figures.cpuPerFrame.size();
    for (auto _ : state) state.SetIterationTime(figures.cpuPerFrame[launch]);
    state.counters["wall_us"] = figures.wallPerFrame[launch] * 1e6;
    state.SetLabel(figures.renderer);
}

void SceneFrameOurs(benchmark::State& state) { sceneFrame(state, pairturns::Side::Ours); }
void SceneFrameBaseline(benchmark::State& state) { sceneFrame(state, pairturns::Side::Baseline); }

} // namespace

BENCHMARK(SceneFrameOurs)->Name("scene_frame/ours")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<kIterations>);
BENCHMARK(SceneFrameBaseline)->Name("scene_frame/baseline")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<kIterations>);
BENCHMARK(SceneFrameChromium)
    ->Name("scene_frame/chromium")
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kChromiumLaunches)
    ->Apply(pairturns::extremes);
