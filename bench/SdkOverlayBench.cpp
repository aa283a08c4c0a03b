// SDK windows over the game: one headless frame of samples/demo at
// 1334x750 pixels (667x375 points at scale 2): the view layer's tick, the
// demo's script tick and draw and its present, then the present a window
// makes (the game's framebuffer copied to the shown one, the view layer
// composited over it) and glFinish, so that the driver's work is counted.
// Both sides of each pair run the same frame in the same turns
// (pairturns::runPair); only what the view layer shows differs:
//
// sdk_overlay_idle_frame: a 60x60-point window at twice the alert level
// holding an image button, shown and static (ours), against no SDK window
// (baseline: the window hidden).
// sdk_toast_fade_frame: a toast (REZMessage) over the game's window whose
// alpha changes every frame, as its fade does (ours), against no toast
// (baseline: the toast hidden).
//
// The sides alternate in every turn, so the window or toast is hidden and
// shown again between them: the compositor keeps a hidden window's surface
// while its views live, so showing it draws and uploads nothing.

#include "PairTurns.h"
#include "app/AppController.h"
#include "engine/files/FileUtilsLinux.h"
#include "engine/application/Application.h"
#include "engine/application/CCEAGLView.h"
#include "platform/device/DeviceProfile.h"
#include "platform/gl/Surface.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/ui/REZMessage.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kPixelWidth = 1334, kPixelHeight = 750;
constexpr int kIterations = 30;

// The demo launched as game-runtime launches it, on fast frames (virtual
// time), past its splash; frames are run one at a time.
class DemoRun {
public:
    DemoRun() {
        platform::DeviceProfile profile = platform::DeviceProfile::defaults();
        profile.screenWidth = 667;
        profile.screenHeight = 375;
        profile.scale = 2;
        platform::DeviceProfile::setCurrent(profile);
        const std::string bundle = std::string(ENGINE_SOURCE_DIR) + "/samples/demo";
        writable_ = std::filesystem::temp_directory_path() / ("sdk-overlay-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(writable_);
        auto* files = new engine::FileUtilsLinux();
        files->init();
        files->setBundleRoot(bundle);
        files->setWritablePath(writable_.string() + "/");
        engine::FileUtils::setDelegate(files);

        auto& loop = platform::RunLoop::main();
        loop.setFastFrames(true);
        engine::ApplicationSettings settings;
        settings.window = false;
        settings.beforeFrame = [](uint64_t) { platform::ui::Application::instance().tick(); };
        settings.afterFrame = [this](uint64_t, double) {
            if (++frames_ >= target_) platform::RunLoop::main().stop();
        };
        settings.onStartFailed = [this](const std::string&) {
            failed_ = true;
            platform::RunLoop::main().stop();
        };
        app::AppControllerSettings controllerSettings;
        controllerSettings.applicationSettings = settings;
        controllerSettings.bundleDirectory = bundle;
        controller_ = std::make_unique<app::AppController>(std::move(controllerSettings));
        controller_->applicationDidFinishLaunchingWithOptions();
        engine::Application* application = controller_->application();
        if (failed_ || !application || !application->getView() || !application->getView()->surface()) return;
        surface_ = application->getView()->surface();
        runFrames(330); // 5.5 s of virtual time: past the splash
        if (failed_) return;
        // The framebuffer a window shows.
        glGenTextures(1, &shownTexture_);
        glBindTexture(GL_TEXTURE_2D, shownTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPixelWidth, kPixelHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &shown_);
        glBindFramebuffer(GL_FRAMEBUFFER, shown_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, shownTexture_, 0);
        ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, surface_->defaultFramebuffer());
    }
    ~DemoRun() {
        if (surface_ && surface_->makeCurrent()) {
            glDeleteFramebuffers(1, &shown_);
            glDeleteTextures(1, &shownTexture_);
        }
        controller_->applicationWillTerminate();
        controller_.reset();
        platform::RunLoop::main().setFastFrames(false);
        std::error_code error;
        std::filesystem::remove_all(writable_, error);
    }
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;

    bool ok() const { return ok_ && !failed_; }

    // One frame: tick, script, present, the window's present, glFinish.
    void frame() {
        runFrames(1);
        GLint read = 0, draw = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, surface_->defaultFramebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shown_);
        glBlitFramebuffer(0, 0, kPixelWidth, kPixelHeight, 0, 0, kPixelWidth, kPixelHeight, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
        platform::ui::Compositor::instance().drawOver(shown_, kPixelWidth, kPixelHeight);
        glFinish();
    }

private:
    void runFrames(int count) {
        target_ = frames_ + count;
        platform::RunLoop::main().run();
    }

    std::filesystem::path writable_;
    std::unique_ptr<app::AppController> controller_;
    platform::Surface* surface_ = nullptr;
    GLuint shown_ = 0, shownTexture_ = 0;
    int64_t frames_ = 0, target_ = 0;
    bool ok_ = false, failed_ = false;
};

// The demo run of a pair: made at its first repetition and ended after its
// last (the other side replays the times kept and needs none), before
// anything else starts an engine.
std::unique_ptr<DemoRun>& demoRun() {
    static std::unique_ptr<DemoRun> run;
    return run;
}
DemoRun* startRepetition() {
    if (!demoRun()) demoRun() = std::make_unique<DemoRun>();
    return demoRun().get();
}
void endRepetition(int& repetitions) {
    if (++repetitions < pairturns::kRepetitions) return;
    repetitions = 0;
    demoRun().reset();
}

void recordThreads(benchmark::State& state) {
    const char* threads = getenv("LP_NUM_THREADS");
    state.counters["lp_num_threads"] = threads ? std::atof(threads) : 0;
}

// A 60x60-point image: a filled disc with a ring, as a floating button.
std::shared_ptr<platform::ui::Image> buttonImage() {
    platform::ui::RgbaImage pixels{120, 120, std::vector<uint8_t>(120 * 120 * 4, 0)};
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            double d = std::hypot(x - 59.5, y - 59.5);
            if (d > 58) continue;
            uint8_t* p = &pixels.pixels[size_t(y * 120 + x) * 4];
            bool ring = d > 50;
            p[0] = ring ? 255 : 240;
            p[1] = ring ? 255 : 120;
            p[2] = ring ? 255 : 30;
            p[3] = 255;
        }
    return platform::ui::Image::fromRgba(pixels);
}

void overlayIdle(benchmark::State& state, pairturns::Side side) {
    constexpr const char* kPair = "sdk_overlay_idle_frame";
    if (pairturns::replayKept(state, kPair, side)) return;
    static int repetitions = 0;
    DemoRun* demo = startRepetition();
    if (!demo->ok()) {
        endRepetition(repetitions);
        return state.SkipWithError("the demo did not start headless");
    }
    auto window = platform::ui::Window::create({20, 150, 60, 60});
    window->setWindowLevel(platform::ui::Window::kLevelAlert * 2);
    auto button = platform::ui::Button::create({0, 0, 60, 60});
    button->setImage(buttonImage());
    window->addSubview(button);
    auto& compositor = platform::ui::Compositor::instance();
    const uint64_t renders = compositor.renderCount(), rows = compositor.uploadedRows();
    pairturns::runPair(state, kPair, side,
                       [&] {
                           window->setHidden(false);
                           demo->frame();
                       },
                       [&] {
                           window->setHidden(true);
                           demo->frame();
                       });
    window->setHidden(true);
    window.reset();
    button.reset();
    endRepetition(repetitions);
    recordThreads(state);
    // Idle: the window's surface is drawn and uploaded once.
    state.counters["surface_renders"] = double(compositor.renderCount() - renders);
    state.counters["uploaded_rows"] = double(compositor.uploadedRows() - rows);
}

void toastFade(benchmark::State& state, pairturns::Side side) {
    constexpr const char* kPair = "sdk_toast_fade_frame";
    if (pairturns::replayKept(state, kPair, side)) return;
    static int repetitions = 0;
    DemoRun* demo = startRepetition();
    if (!demo->ok()) {
        endRepetition(repetitions);
        return state.SkipWithError("the demo did not start headless");
    }
    auto window = platform::ui::Application::instance().keyWindow();
    auto toast = window ? sdk::gamebox::REZMessage::showMessage(std::string("网络连接失败，请稍后重试"), window)
                        : nullptr;
    if (!toast) {
        endRepetition(repetitions);
        return state.SkipWithError("no toast");
    }
    // Its own fade would end it (its completion takes it away, also when
    // cancelled): the frames fade it instead.
    toast->cancelAnimations();
    demo->frame(); // the completion runs from the main queue
    window->addSubview(toast);
    toast->setAlpha(1);
    auto& compositor = platform::ui::Compositor::instance();
    const uint64_t renders = compositor.renderCount(), rows = compositor.uploadedRows();
    int step = 0;
    pairturns::runPair(state, kPair, side,
                       [&] {
                           toast->setHidden(false);
                           toast->setAlpha(0.95 - 0.9 * double(step++ % 18) / 18.0); // 0.3 s at 60 fps
                           demo->frame();
                       },
                       [&] {
                           toast->setHidden(true);
                           demo->frame();
                       });
    toast->setHidden(false);
    demo->frame();
    state.counters["surfaces"] = double(compositor.surfaceCount());
    toast->removeFromSuperview();
    toast.reset();
    endRepetition(repetitions);
    recordThreads(state);
    // The fade draws and uploads the toast once.
    state.counters["surface_renders"] = double(compositor.renderCount() - renders);
    state.counters["uploaded_rows"] = double(compositor.uploadedRows() - rows);
}

void OverlayIdleOurs(benchmark::State& state) { overlayIdle(state, pairturns::Side::Ours); }
void OverlayIdleBaseline(benchmark::State& state) { overlayIdle(state, pairturns::Side::Baseline); }
void ToastFadeOurs(benchmark::State& state) { toastFade(state, pairturns::Side::Ours); }
void ToastFadeBaseline(benchmark::State& state) { toastFade(state, pairturns::Side::Baseline); }

} // namespace

BENCHMARK(OverlayIdleOurs)->Name("sdk_overlay_idle_frame/ours")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<kIterations>);
BENCHMARK(OverlayIdleBaseline)->Name("sdk_overlay_idle_frame/baseline")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<kIterations>);
BENCHMARK(ToastFadeOurs)->Name("sdk_toast_fade_frame/ours")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<kIterations>);
BENCHMARK(ToastFadeBaseline)->Name("sdk_toast_fade_frame/baseline")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<kIterations>);
