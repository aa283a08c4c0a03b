// Process entry of game-runtime.

#include "app/CommandLine.h"
#include "engine/foundation/Log.h"
#include "platform/gl/Surface.h"
#include "platform/runloop/RunLoop.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kHeadlessDefaultFrames = 180; // a few seconds at 60 fps
constexpr double kFrameRate = 60.0;

void drawPlaceholderFrame(const platform::Surface& surface, int frame) {
    // A slowly turning colour, so a screenshot shows the loop really ran.
    float t = float(frame) / float(kFrameRate);
    glBindFramebuffer(GL_FRAMEBUFFER, surface.defaultFramebuffer());
    glViewport(0, 0, surface.width(), surface.height());
    glClearColor(0.5f + 0.5f * std::sin(t), 0.5f + 0.5f * std::sin(t + 2.1f), 0.5f + 0.5f * std::sin(t + 4.2f), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    auto line = app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        fprintf(stderr, "game-runtime: %s\n%s", error.c_str(), app::usage());
        return 2;
    }
    int frames = line->frames;
    if (frames < 0 && !line->window) frames = kHeadlessDefaultFrames;

    platform::SurfaceOptions options;
    options.window = line->window;
    auto surface = platform::Surface::create(options);
    if (!surface) {
        fprintf(stderr, "game-runtime: cannot create the GL surface\n");
        return 1;
    }
    engine::log("game-runtime: %dx%d %s, GL %s (%s)", surface->width(), surface->height(),
                line->window ? "window" : "headless", glGetString(GL_VERSION), glGetString(GL_RENDERER));
    engine::log("game-runtime: no script engine is built yet; drawing a placeholder frame loop");

    using Clock = std::chrono::steady_clock;
    auto& loop = platform::RunLoop::main();
    loop.setFastFrames(line->fast);
    auto start = Clock::now();
    double workSeconds = 0;
    int frame = 0;
    loop.startFrameTimer(int(kFrameRate), [&](double) {
        auto t0 = Clock::now();
        drawPlaceholderFrame(*surface, frame);
        surface->present();
        workSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        if (++frame == frames) {
            loop.stopFrameTimer();
            loop.stop();
        }
    });
    if (frames != 0) loop.run();
    double wall = std::chrono::duration<double>(Clock::now() - start).count();

    if (!line->screenshot.empty()) {
        auto pixels = surface->readPixels();
        if (!platform::writePng(line->screenshot, pixels.data(), surface->width(), surface->height())) return 1;
        engine::log("game-runtime: screenshot written to %s", line->screenshot.c_str());
    }
    engine::log("frames: %d, mean frame time: %.3f ms, wall time: %.2f s, %.1f fps", frame,
                frame ? workSeconds * 1000.0 / frame : 0.0, wall, wall > 0 ? frame / wall : 0.0);
    return 0;
}
