// The input box open and idle, headless at 1280x720 points at scale 1 on
// Mesa's software driver: a clear-and-readback frame with the view layer
// composited (ours) against the same frame plus uploading and blending one
// plain 1280x40 RGBA texture (baseline), the least a compositor that kept
// nothing between frames would do. Each side draws one frame before timing
// (the box's first drawing, the driver's shader compiles). Also the frames
// from an injected key to the composited text.

#include "HeadlessUiScene.h"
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

void InputBoxIdleOurs(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no headless GL surface");
    scene.frame(); // the box's first drawing and the driver's shader compiles: not idle frames
    for (auto _ : state) scene.frame();
    state.counters["overlay_renders"] = double(platform::ui::Compositor::instance().renderCount());
}

void InputBoxIdleBaseline(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no headless GL surface");
    // The strip of the box's height at the bottom of the view.
    bench::BareTexturedQuad quad("attribute vec2 p; varying vec2 uv; void main() { uv = p * 0.5 + 0.5; "
                                 "gl_Position = vec4(p.x, -1.0 + (p.y + 1.0) * 40.0 / 720.0, 0.0, 1.0); }",
                                 kWidth, kStrip, GL_NEAREST);
    std::vector<uint8_t> pixels(size_t(kWidth) * kStrip * 4, 200);
    auto frame = [&] {
        scene.clear();
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        quad.draw(pixels.data());
        glDisable(GL_BLEND);
        scene.readBack();
    };
    frame(); // the driver's shader compiles, as on our side
    for (auto _ : state) frame();
}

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

BENCHMARK(InputBoxIdleOurs)->Name("input_box_idle_frame/ours")->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(InputBoxIdleBaseline)->Name("input_box_idle_frame/baseline")->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(InputBoxKeyToText)->Name("input_box_key_to_text")->Unit(benchmark::kMicrosecond)->Iterations(50);
