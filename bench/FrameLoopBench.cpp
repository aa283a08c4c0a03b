// The frame loop's own cost (target: under 50 us a frame with an empty
// "gameTick") and the time from process start to the demo's first frame.

#include "engine/application/Application.h"
#include "engine/application/MainLoop.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/runloop/RunLoop.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class EmptyTickApplication : public engine::Application {
public:
    explicit EmptyTickApplication(engine::ApplicationSettings settings)
        : engine::Application("Bench", 64, 64, std::move(settings)) {}
    bool applicationDidFinishLaunching() override {
        se::ScriptEngine* se = se::ScriptEngine::getInstance();
        se->start();
        return se->evalString("var ticks = 0; function gameTick(ms) { ticks++; }");
    }
};

// One whole frame: scheduler, the script's tick (it only counts), present of
// a small headless surface, release pool.
void FrameLoop(benchmark::State& state) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::RunLoop loop(clock);
    engine::ApplicationSettings settings;
    settings.runLoop = &loop;
    auto* app = new EmptyTickApplication(settings);
    app->start();
    loop.runOnce();
    if (!app->getDelegate()->isRunning()) {
        state.SkipWithError("the application did not start");
        delete app;
        return;
    }
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        app->getDelegate()->doCaller(t);
    }
    // Proof that the script was called every frame.
    se::Value ticks;
    se::ScriptEngine::getInstance()->evalString("ticks", -1, &ticks);
    state.counters["ticks_per_frame"] = ticks.asDouble() / double(state.iterations());
    delete app;
}
BENCHMARK(FrameLoop)->Unit(benchmark::kMicrosecond);

std::string runtimePath() {
    // engine-bench lives in <build>/bench, game-runtime in <build>/app.
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path() / "app" / "game-runtime").string();
}

// Process start to the demo's first frame, as game-runtime measures it.
void StartToFirstFrame(benchmark::State& state) {
    std::string runtime = runtimePath();
    if (!std::filesystem::exists(runtime)) {
        state.SkipWithError("game-runtime not built");
        return;
    }
    std::string command = "EGL_PLATFORM=surfaceless " + runtime + " --headless --frames 1 --fast 2>&1";
    for (auto _ : state) {
        FILE* out = popen(command.c_str(), "r");
        double ms = -1;
        char line[512];
        while (out && fgets(line, sizeof line, out)) {
            sscanf(line, "game-runtime: first frame %lf ms after process start", &ms);
        }
        if (out) pclose(out);
        if (ms < 0) {
            state.SkipWithError("no first frame reported");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(StartToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
