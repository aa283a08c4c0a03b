// Process entry of game-runtime: reads the command line and the device
// profile, points file access at the bundle, runs the application delegate's
// launch (service classes, channel SDK, window, application) and the frame
// loop until the frame budget is spent, the window is closed or a
// script calls close(). Exit status: 0 for a clean run, 1 when the start
// failed or a script exception was reported (also in a run that close()
// ended), 2 for a bad command line.

#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/HeapSetting.h"
#include "app/LargeStack.h"
#include "app/MemoryMaps.h"
#include "app/Screenshot.h"
#include "app/SdlInput.h"
#include "app/SystemLifecycle.h"
#include "app/TouchReplay.h"
#include "engine/audio/AudioEngine.h"
#include "engine/files/AtomicFile.h"
#include "engine/files/FileUtilsLinux.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StartupPhases.h"
#include "engine/application/CCEAGLView.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/Surface.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebViewModule.h"

#include <cstdlib>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>

// LeakSanitizer: what the shared libraries' load-time constructors allocate
// lives as long as the process. GLib's constructor makes its first quark
// table there and drops it unfreed once the table grows (GStreamer outgrows
// it); GLib has no frame pointers, so the report's stack (malloc, g_malloc)
// names nothing a suppression could single out. The loader runs the
// program's pre-initialisers before any library constructor, and the
// program's own constructors after all of them.
static void ignoreLibraryConstructors() { __lsan_disable(); }
__attribute__((section(".preinit_array"), used)) static void (*const s_ignoreLibraryConstructors)() =
    ignoreLibraryConstructors;
__attribute__((constructor(101))) static void checkFromProgramConstructorsOn() { __lsan_enable(); }
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHeadlessDefaultFrames = 180; // a few seconds at 60 fps

} // namespace

static int runGameRuntime(int argc, char** argv) {
    const auto processStart = Clock::now();

    std::string error;
    auto line = app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        fprintf(stderr, "game-runtime: %s\n%s", error.c_str(), app::usage());
        return 2;
    }
    if (line->help) {
        fputs(app::usage(), stdout);
        return 0;
    }
    // A headless run has no one to hear it: OpenAL Soft mixes to its null
    // device unless the caller chose a driver. On virtual time (--fast) that
    // mix follows the frames instead, so sounds end when the game's clock
    // says; a driver the caller named keeps its real-time device.
    if (!line->window) {
        setenv("ALSOFT_DRIVERS", "null", 0);
        if (line->fast && app::firstOpenALDriverIsNull(getenv("ALSOFT_DRIVERS"))) {
            engine::AudioEngine::setVirtualOutput(true);
        }
    }

    platform::DeviceProfile profile = platform::DeviceProfile::defaults();
    if (!line->profile.empty() && !platform::DeviceProfile::load(line->profile, &profile)) {
        fprintf(stderr, "game-runtime: cannot use the profile %s\n", line->profile.c_str());
        return 2;
    }
    platform::DeviceProfile::setCurrent(profile);
    platform::ui::prepareWebViewModule();

    std::optional<app::TouchReplay> replay;
    if (!line->touchReplay.empty()) {
        replay = app::TouchReplay::load(line->touchReplay);
        if (!replay) {
            fprintf(stderr, "game-runtime: cannot use the touch replay %s\n", line->touchReplay.c_str());
            return 2;
        }
    }

    // The sample bundle copied into the build tree with the SDK's resources.
    std::string bundle = line->bundle.empty() ? std::string(ENGINE_SAMPLE_BUNDLE) : line->bundle;
    struct stat bundleInfo {};
    int bundleError = stat(bundle.c_str(), &bundleInfo) != 0 ? errno : S_ISDIR(bundleInfo.st_mode) ? 0 : ENOTDIR;
    if (bundleError) {
        fprintf(stderr, "game-runtime: no bundle directory %s: %s\n", bundle.c_str(), strerror(bundleError));
        return 2;
    }
    auto* files = new engine::FileUtilsLinux();
    files->init();
    files->setBundleRoot(bundle);
    // Games append file names to getWritablePath(), so it ends in '/'.
    if (!line->writable.empty()) {
        files->setWritablePath(line->writable.back() == '/' ? line->writable : line->writable + '/');
    }
    engine::FileUtils::setDelegate(files);
    // The writable directory stands for Documents, which always exists: made
    // now, and again at its next use when this fails.
    if (files->ensureWritableFolder()) engine::AtomicFile::clearStaleTemporaries(files->getWritablePath());
    // The SDKs' stored values sit in the writable directory, each set written whole and atomically.
    platform::UserDefaults::standard().configure(
        files->getWritablePath(), [files](const std::string& path, const std::string& bytes, unsigned mode) {
            files->ensureWritableFolder();
            return engine::AtomicFile::write(path, bytes.data(), bytes.size(), mode);
        });

    int frames = line->frames;
    if (frames < 0 && !line->window) frames = kHeadlessDefaultFrames;

    auto& loop = platform::RunLoop::main();
    loop.setFastFrames(line->fast);

    std::unique_ptr<app::SystemLifecycle> lifecycle; // made with the controller
    // close() deletes the application: the screenshot is taken just before.
    std::optional<app::Screenshot> screenshot;
    bool startFailed = false;
    int frameCount = 0;
    double workSeconds = 0;
    double firstFrameMs = -1;
    Clock::time_point loopStart;

    engine::ApplicationSettings settings;
    settings.window = line->window;
    settings.onStartFailed = [&](const std::string&) {
        startFailed = true;
        loop.stop();
    };
    settings.beforeEnd = [&] {
        engine::Application* app = engine::Application::getInstance();
        if (!line->screenshot.empty() && app && app->getView()) screenshot = app::captureScreenshot(*app->getView());
    };
    settings.onEnded = [&] { loop.stop(); };
    settings.beforeFrame = [&](uint64_t frame) {
        engine::Application* app = engine::Application::getInstance();
        if (!app) return;
        platform::ui::Application::instance().tick(); // view animations (the splash fade)
        if (line->window) app::pumpSdlInput(*app, *lifecycle);
        if (replay) replay->deliver(frame, *app, *lifecycle);
    };
    settings.afterFrame = [&](uint64_t, double seconds) {
        if (firstFrameMs < 0) {
            firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - processStart).count();
            engine::log("game-runtime: first frame %.1f ms after process start", firstFrameMs);
            engine::startup::mark(engine::startup::Mark::Frame);
            engine::startup::report();
        }
        workSeconds += seconds;
        if (++frameCount == frames) {
            app::writeMemoryMapsIfAsked();
            loop.stop();
        }
    };

    app::AppControllerSettings controllerSettings;
    controllerSettings.applicationSettings = settings;
    controllerSettings.bundleDirectory = bundle; // the splash image is a bundle image
    app::AppController controller(std::move(controllerSettings));
    controller.applicationDidFinishLaunchingWithOptions();
    lifecycle = std::make_unique<app::SystemLifecycle>(controller);
    lifecycle->launched();
    if (engine::Application* application = controller.application()) {
        if (auto* view = application->getView(); view && view->surface()) {
            engine::log("game-runtime: %dx%d %s, bundle %s", profile.pixelWidth(), profile.pixelHeight(),
                        line->window ? "window" : "headless", bundle.c_str());
        }
    }
    loopStart = Clock::now();
    if (frames != 0) loop.run();
    double wall = std::chrono::duration<double>(Clock::now() - loopStart).count();

    int status = 0;
    if (startFailed) {
        status = 1;
    } else if (app::AppDelegate::scriptExceptionCount() > 0) {
        engine::log("game-runtime: %d script exception(s) reported", app::AppDelegate::scriptExceptionCount());
        status = 1;
    }

    if (!line->screenshot.empty()) {
        engine::Application* app = engine::Application::getInstance();
        if (!screenshot && app && app->getView()) screenshot = app::captureScreenshot(*app->getView());
        if (!screenshot) {
            engine::log("game-runtime: no frame was presented, no screenshot written to %s", line->screenshot.c_str());
        } else if (!app::writeScreenshot(line->screenshot, *screenshot)) {
            status = 1;
        } else {
            engine::log("game-runtime: screenshot written to %s", line->screenshot.c_str());
        }
    }
    controller.applicationWillTerminate();
    engine::log("frames: %d, mean frame time: %.3f ms, wall time: %.2f s, %.1f fps", frameCount,
                frameCount ? workSeconds * 1000.0 / frameCount : 0.0, wall, wall > 0 ? frameCount / wall : 0.0);
    if (platform::ui::webViewModuleStarted()) exit(status); // this thread must outlive WebKit
    return status;
}

// The driver's shader compiler needs more stack than a process's first thread has.
int main(int argc, char** argv) {
    engine::startup::mark(engine::startup::Mark::Main);
    app::allocateFromOneArenaKeepingFreedMemory(); // before the application thread takes an arena of its own
    return app::runOnLargeStack(app::kApplicationStackBytes, runGameRuntime, argc, argv);
}
