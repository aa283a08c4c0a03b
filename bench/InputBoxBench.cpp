// The input box open and idle, headless at 1280x720 points at scale 1 on
// Mesa's software driver: a clear-and-readback frame with the view layer
// composited (ours) against the same frame with one plain opaque 1280x40
// RGBA texture, uploaded once and kept, drawn as one unblended quad
// (baseline): what a compositor a user would write does while nothing
// changes. Both are timed in the same turns (PairTurns.h, runPair) and draw
// one frame before timing (the box's first drawing, the driver's shader
// compiles). Also the frames from an injected key to the composited text.

#include "HeadlessUiScene.h"
#include "PairTurns.h"
#include "engine/widgets/InputBox.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Keyboard.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kStrip = 40;

// The shared headless frame with the box open.
struct Scene : bench::HeadlessUiScene {
    Scene() : HeadlessUiScene(kWidth, kHeight) {
        if (!ok()) return;
        engine::InputBox::Options box;
        box.defaultValue = "Player name";
        box.maxLength = -1;
        engine::InputBox::show(box);
    }
    ~Scene() override { engine::InputBox::hide(); }
};

// The baseline's frame: the game's clear, then the strip of the box's height
// at the bottom of the view drawn from its kept texture (uploaded once, as
// nothing changes while the box is idle; opaque, as the box's tiles are, so
// unblended), then the readback.
struct BareStrip {
    bench::BareTexturedQuad quad{"attribute vec2 p; varying vec2 uv; void main() { uv = p * 0.5 + 0.5; "
                                 "gl_Position = vec4(p.x, -1.0 + (p.y + 1.0) * 40.0 / 720.0, 0.0, 1.0); }",
                                 kWidth, kStrip, GL_NEAREST};

    BareStrip() { quad.upload(std::vector<uint8_t>(size_t(kWidth) * kStrip * 4, 255).data()); }

    void frame(Scene& scene) {
        scene.clear();
        quad.drawKept();
        scene.readBack();
    }
};

// Both sides' frames in one scene, timed in the same turns
// (pairturns::runPair): the benchmark that runs first times both sides and
// the other reports the times kept for it. Timed one after the other, the
// sides met the software rasterizer's threads in different states (asleep
// or spinning, other processes on their cores) and the ratio moved by 20 %
// between full runs; timed each in a benchmark of its own, with the other
// side untimed beside it, it still moved by 16 %, with the main thread's
// work of both within a few per cent: the two benchmarks, a few seconds
// apart, met different spells of the machine.
constexpr const char* kPair = "input_box_idle_frame";

void idleFramePair(benchmark::State& state, pairturns::Side side) {
    if (pairturns::replayKept(state, kPair, side)) return;
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no headless GL surface");
    BareStrip bare;
    // The box's first drawing and the driver's shader compiles: not idle frames.
    scene.frame();
    bare.frame(scene);
    // Main-thread CPU per frame, warm-up included, for both sides.
    bench::MainThreadCpu oursCpu, bareCpu;
    const uint64_t rendersBefore = platform::ui::Compositor::instance().renderCount();
    pairturns::runPair(state, kPair, side, oursCpu.tallied([&] { scene.frame(); }),
                       bareCpu.tallied([&] { bare.frame(scene); }));
    const bool ours = side == pairturns::Side::Ours;
    state.counters["main_thread_cpu_us"] = (ours ? oursCpu : bareCpu).perFrameUs();
    pairturns::keepCounters(kPair, ours ? pairturns::Side::Baseline : pairturns::Side::Ours,
                            {{"main_thread_cpu_us", (ours ? bareCpu : oursCpu).perFrameUs()}});
    // Cairo renders of the overlay while idle (none: the box is cached).
    if (ours)
        state.counters["overlay_renders"] = double(platform::ui::Compositor::instance().renderCount() - rendersBefore);
}

void InputBoxIdleOurs(benchmark::State& state) { idleFramePair(state, pairturns::Side::Ours); }
void InputBoxIdleBaseline(benchmark::State& state) { idleFramePair(state, pairturns::Side::Baseline); }

// Frames from a key typed into the box until the frame shows it (1: the next frame).
void InputBoxKeyToText(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no headless GL surface");
    auto& compositor = platform::ui::Compositor::instance();
    std::vector<uint8_t> before(size_t(kWidth) * kStrip * 4), after(before.size());
    auto strip = [&](std::vector<uint8_t>& out) {
        scene.clear();
        bool drawn = compositor.begin(scene.framebuffer(), kWidth, kHeight);
        glReadPixels(0, 0, kWidth, kStrip, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        if (drawn) compositor.end();
    };
    double frames = 0;
    int keys = 0;
    for (auto _ : state) {
        strip(before);
        platform::ui::Keyboard::instance().insertText(keys++ % 2 ? "x" : "w");
        int n = 0;
        do {
            strip(after);
            ++n;
        } while (std::memcmp(before.data(), after.data(), before.size()) == 0 && n < 10);
        frames += n;
        if (keys % 40 == 0) engine::InputBox::currentControl()->setText("");
    }
    state.counters["frames_to_text"] = frames / double(state.iterations());
}

} // namespace

// 100 iterations of 5 turns of both sides' frames: about half a second a repetition.
BENCHMARK(InputBoxIdleOurs)->Name("input_box_idle_frame/ours")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<100>);
BENCHMARK(InputBoxIdleBaseline)->Name("input_box_idle_frame/baseline")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<100>);
BENCHMARK(InputBoxKeyToText)->Name("input_box_key_to_text")->Unit(benchmark::kMicrosecond)->Iterations(50);
