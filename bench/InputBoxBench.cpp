// The input box open and idle, headless at 1280x720 points at scale 1 on
// Mesa's software driver: a clear-and-readback frame with the view layer
// composited (ours) against the same frame plus uploading and blending one
// plain 1280x40 RGBA texture (baseline), the least a compositor that kept
// nothing between frames would do. Each side draws one frame before timing
// (the box's first drawing, the driver's shader compiles). Also the frames
// from an injected key to the composited text.

#include "engine/widgets/InputBox.h"
#include "platform/device/DeviceProfile.h"
#include "platform/gl/Surface.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kStrip = 40;

// A surface, a window whose root view hosts the game frame, and the box open.
struct Scene {
    std::unique_ptr<platform::Surface> surface;
    std::shared_ptr<platform::ui::Window> window;

    Scene() {
        platform::SurfaceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        surface = platform::Surface::create(options);
        if (!surface) return;
        platform::DeviceProfile profile = platform::DeviceProfile::defaults();
        profile.screenWidth = kWidth;
        profile.screenHeight = kHeight;
        profile.scale = 1;
        platform::DeviceProfile::setCurrent(profile);
        auto& ui = platform::ui::Application::instance();
        ui.setScreen({kWidth, kHeight}, 1);
        window = platform::ui::Window::create({0, 0, kWidth, kHeight});
        auto gameView = platform::ui::View::create({0, 0, kWidth, kHeight});
        gameView->setHostsGameFrame(true);
        window->addSubview(gameView);
        ui.setDelegateWindow(window);
        window->makeKeyAndVisible();
        engine::InputBox::Options box;
        box.defaultValue = "Player name";
        box.maxLength = -1;
        engine::InputBox::show(box);
    }
    ~Scene() {
        engine::InputBox::hide();
        platform::ui::Compositor::instance().reset();
        platform::ui::Application::instance().reset();
    }
    void frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, surface->defaultFramebuffer());
        glClearColor(0.2f, 0.3f, 0.4f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void readBack() {
        uint8_t pixel[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        benchmark::DoNotOptimize(pixel[0]);
    }
};

void InputBoxIdleOurs(benchmark::State& state) {
    Scene scene;
    if (!scene.surface) return state.SkipWithError("no headless GL surface");
    auto& compositor = platform::ui::Compositor::instance();
    auto frame = [&] {
        scene.frame();
        compositor.drawOver(scene.surface->defaultFramebuffer(), kWidth, kHeight); // as a window's present does
        scene.readBack();
    };
    frame(); // the box's first drawing and the driver's shader compiles: not idle frames
    for (auto _ : state) frame();
    state.counters["overlay_renders"] = double(compositor.renderCount());
}

void InputBoxIdleBaseline(benchmark::State& state) {
    Scene scene;
    if (!scene.surface) return state.SkipWithError("no headless GL surface");
    const char* vs = "attribute vec2 p; varying vec2 uv; void main() { uv = p * 0.5 + 0.5; "
                     "gl_Position = vec4(p.x, -1.0 + (p.y + 1.0) * 40.0 / 720.0, 0.0, 1.0); }";
    const char* fs = "precision mediump float; uniform sampler2D t; varying vec2 uv; "
                     "void main() { gl_FragColor = texture2D(t, uv); }";
    auto compile = [](GLenum type, const char* source) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vs));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs));
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};
    GLuint buffer = 0, texture = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kStrip, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    std::vector<uint8_t> pixels(size_t(kWidth) * kStrip * 4, 200);
    auto frame = [&] {
        scene.frame();
        glUseProgram(program);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kStrip, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glDisable(GL_BLEND);
        scene.readBack();
    };
    frame(); // the driver's shader compiles, as on our side
    for (auto _ : state) frame();
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
}

// Frames from a key typed into the box until the frame shows it (1: the next frame).
void InputBoxKeyToText(benchmark::State& state) {
    Scene scene;
    if (!scene.surface) return state.SkipWithError("no headless GL surface");
    auto& compositor = platform::ui::Compositor::instance();
    std::vector<uint8_t> before(size_t(kWidth) * kStrip * 4), after(before.size());
    auto strip = [&](std::vector<uint8_t>& out) {
        scene.frame();
        bool drawn = compositor.begin(scene.surface->defaultFramebuffer(), kWidth, kHeight);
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
