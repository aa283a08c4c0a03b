#pragma once
// A bundle launched as game-runtime launches it, headless, on fast frames
// (virtual time), its frames run one at a time: the benchmarks that measure
// a game's frame through the real engine (SdkOverlayBench, SceneFrameBench).
// With Pace::RealTime its frames keep to the display's 60 a second, as a
// player's (the soak runs).
// The view layer ticks before each frame, as in game-runtime. Its writable
// folder is a fresh one in the temporary folder, removed at the end.
// Main thread of the benchmarks.

#include "app/AppController.h"
#include "engine/files/FileUtilsLinux.h"
#include "engine/application/Application.h"
#include "engine/application/CCEAGLView.h"
#include "platform/device/DeviceProfile.h"
#include "platform/gl/Surface.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace bench {

enum class Pace { Fast, RealTime };

class BundleRun {
public:
    // Called after each frame with the frame's work time in seconds.
    using FrameObserver = std::function<void(double workSeconds)>;

    // `bundle` relative to the source tree; the screen in points at `scale`;
    // `prepare` fills the writable folder before the launch.
    BundleRun(const std::string& bundle, int pointWidth, int pointHeight, double scale, const std::string& name,
              const std::function<void(const std::filesystem::path&)>& prepare = {}, Pace pace = Pace::Fast,
              FrameObserver observer = {})
        : observer_(std::move(observer)) {
        platform::DeviceProfile profile = platform::DeviceProfile::defaults();
        profile.screenWidth = pointWidth;
        profile.screenHeight = pointHeight;
        profile.scale = scale;
        platform::DeviceProfile::setCurrent(profile);
        const std::string root = std::string(ENGINE_SOURCE_DIR) + "/" + bundle;
        writable_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(writable_);
        if (prepare) prepare(writable_);
        auto* files = new engine::FileUtilsLinux();
        files->init();
        files->setBundleRoot(root);
        files->setWritablePath(writable_.string() + "/");
        engine::FileUtils::setDelegate(files);

        platform::RunLoop::main().setFastFrames(pace == Pace::Fast);
        engine::ApplicationSettings settings;
        settings.window = false;
        settings.beforeFrame = [](uint64_t) { platform::ui::Application::instance().tick(); };
        settings.afterFrame = [this](uint64_t, double workSeconds) {
            if (observer_) observer_(workSeconds);
            if (++frames_ >= target_) platform::RunLoop::main().stop();
        };
        settings.onStartFailed = [this](const std::string&) {
            failed_ = true;
            platform::RunLoop::main().stop();
        };
        app::AppControllerSettings controllerSettings;
        controllerSettings.applicationSettings = settings;
        controllerSettings.bundleDirectory = root;
        controller_ = std::make_unique<app::AppController>(std::move(controllerSettings));
        controller_->applicationDidFinishLaunchingWithOptions();
        engine::Application* application = controller_->application();
        if (!failed_ && application && application->getView() && application->getView()->surface())
            surface_ = application->getView()->surface();
    }
    ~BundleRun() {
        controller_->applicationWillTerminate();
        controller_.reset();
        platform::RunLoop::main().setFastFrames(false);
        std::error_code error;
        std::filesystem::remove_all(writable_, error);
    }
    BundleRun(const BundleRun&) = delete;
    BundleRun& operator=(const BundleRun&) = delete;

    // False when the start failed or the view has no surface.
    bool started() const { return surface_ && !failed_; }
    bool failed() const { return failed_; }
    platform::Surface* surface() const { return surface_; }

    void runFrames(int count) {
        target_ = frames_ + count;
        platform::RunLoop::main().run();
    }

private:
    FrameObserver observer_;
    std::filesystem::path writable_;
    std::unique_ptr<app::AppController> controller_;
    platform::Surface* surface_ = nullptr;
    int64_t frames_ = 0, target_ = 0;
    bool failed_ = false;
};

} // namespace bench
