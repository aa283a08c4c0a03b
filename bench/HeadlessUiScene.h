#pragma once
// The frame the view-layer benchmarks share (engine-bench and webview-bench):
// a windowless GL surface on Mesa's software driver, a window (at scale 1
// unless asked) whose root view hosts the game frame, the game's clear, the
// view layer composited as a window's present does, and a one-pixel readback
// so the driver finishes the frame's work. Also the bare textured quad their
// baselines draw instead of a compositor. Header only: webview-bench is a
// program of its own.

#include "platform/device/DeviceProfile.h"
#include "platform/gl/Surface.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Window.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <memory>

namespace bench {

class HeadlessUiScene {
public:
    // No surface (check `ok()`) when the driver gives none. `width` and
    // `height` are pixels; the screen has them over `scale` in points.
    HeadlessUiScene(int width, int height, double scale = 1) : width_(width), height_(height) {
        platform::SurfaceOptions options;
        options.width = width;
        options.height = height;
        surface_ = platform::Surface::create(options);
        if (!surface_) return;
        platform::DeviceProfile profile = platform::DeviceProfile::defaults();
        const double points[2] = {width / scale, height / scale};
        profile.screenWidth = float(points[0]);
        profile.screenHeight = float(points[1]);
        profile.scale = float(scale);
        platform::DeviceProfile::setCurrent(profile);
        auto& ui = platform::ui::Application::instance();
        ui.setScreen({points[0], points[1]}, scale);
        window_ = platform::ui::Window::create({0, 0, points[0], points[1]});
        gameView_ = platform::ui::View::create({0, 0, points[0], points[1]});
        gameView_->setHostsGameFrame(true);
        window_->addSubview(gameView_);
        ui.setDelegateWindow(window_);
        window_->makeKeyAndVisible();
    }
    virtual ~HeadlessUiScene() {
        platform::ui::Compositor::instance().reset();
        platform::ui::Application::instance().reset();
    }
    HeadlessUiScene(const HeadlessUiScene&) = delete;
    HeadlessUiScene& operator=(const HeadlessUiScene&) = delete;

    bool ok() const { return surface_ != nullptr; }
    uint32_t framebuffer() const { return surface_->defaultFramebuffer(); }
    const std::shared_ptr<platform::ui::View>& gameView() const { return gameView_; }

    // The game's frame: its framebuffer bound and cleared.
    void clear() {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer());
        glClearColor(0.2f, 0.3f, 0.4f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The view layer over the game's frame, as a window's present draws it.
    void composite() { platform::ui::Compositor::instance().drawOver(framebuffer(), width_, height_); }
    void readBack() {
        uint8_t pixel[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        benchmark::DoNotOptimize(pixel[0]);
    }
    // One composited frame: clear, view layer, readback.
    void frame() {
        clear();
        composite();
        readBack();
    }

private:
    int width_, height_;
    std::unique_ptr<platform::Surface> surface_;
    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<platform::ui::View> gameView_;
};

// A side's main-thread CPU time per frame: the rest of a software-rendered
// frame's time is the rasterizer's threads and the waits for them.
class MainThreadCpu {
public:
    // `frame` wrapped so that each call adds its thread CPU time.
    template <class Frame>
    auto tallied(Frame frame) {
        return [this, frame] {
            const double start = threadSeconds();
            frame();
            seconds_ += threadSeconds() - start;
            ++frames_;
        };
    }
    double perFrameUs() const { return frames_ ? seconds_ / double(frames_) * 1e6 : 0; }

private:
    static double threadSeconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
    double seconds_ = 0;
    int64_t frames_ = 0;
};

// A texture of width x height uploaded whole and drawn as two triangles of
// (-1..1) positions, through `vertexShader` (attribute `p`, varying `uv`),
// unblended unless the caller enables blending.
class BareTexturedQuad {
public:
    BareTexturedQuad(const char* vertexShader, int width, int height, GLint filter)
        : width_(width), height_(height) {
        const char* fs = "precision mediump float; uniform sampler2D t; varying vec2 uv; "
                         "void main() { gl_FragColor = texture2D(t, uv); }";
        program_ = glCreateProgram();
        glAttachShader(program_, compile(GL_VERTEX_SHADER, vertexShader));
        glAttachShader(program_, compile(GL_FRAGMENT_SHADER, fs));
        glBindAttribLocation(program_, 0, "p");
        glLinkProgram(program_);
        const float quad[] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    ~BareTexturedQuad() {
        glDeleteTextures(1, &texture_);
        glDeleteBuffers(1, &buffer_);
        glDeleteProgram(program_);
    }
    BareTexturedQuad(const BareTexturedQuad&) = delete;
    BareTexturedQuad& operator=(const BareTexturedQuad&) = delete;

    // Uploads `rgba` whole into the texture.
    void upload(const uint8_t* rgba) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    // Draws the texture as it stands, one quad: what a compositor that keeps
    // an unchanged texture between frames does. Binds what it uses, as it
    // cannot know what the frame left bound.
    void drawKept() {
        glUseProgram(program_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    // A texture whose content changes every frame (a video's): upload, draw.
    void draw(const uint8_t* rgba) {
        upload(rgba);
        drawKept();
    }

private:
    static GLuint compile(GLenum type, const char* source) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    int width_, height_;
    GLuint program_ = 0, buffer_ = 0, texture_ = 0;
};

} // namespace bench
