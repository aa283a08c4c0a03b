#pragma once
// The native application object: it creates and owns the GL view, the
// scheduler, the script engine, event dispatch and the frame loop (MainLoop),
// and answers the platform questions the scripts ask (language, platform,
// system version, opening URLs). One instance at a time.
// Main thread only, except getScheduler (any thread).

#include "engine/foundation/LanguageType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class RunLoop;
}

namespace engine {

class CCEAGLView;
class MainLoop;
class Scheduler;

// What the Linux process hands the application beside its size.
struct ApplicationSettings {
    platform::RunLoop* runLoop = nullptr; // null: the process's main run loop
    bool window = false;                  // an SDL2 window instead of a headless surface
    // The start sequence failed (view, registration or engine start): no frames will run.
    std::function<void(const std::string& why)> onStartFailed;
    // close() is about to shut everything down; the view still holds the last presented frame.
    std::function<void()> beforeEnd;
    // close() has shut everything down; the application no longer exists.
    std::function<void()> onEnded;
    // Each frame: before the scheduler (input sources) and after the release
    // pool was drained, with the frame's own working time.
    std::function<void(uint64_t frame)> beforeFrame;
    std::function<void(uint64_t frame, double workSeconds)> afterFrame;
};

class Application {
public:
    enum class Platform { IPHONE = 4, IPAD = 5 };

    Application(const std::string& name, int width, int height, ApplicationSettings settings = {});
    // Ends audio and event dispatch, destroys the script engine, stops the
    // frame loop and releases the view.
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual bool applicationDidFinishLaunching() { return true; }
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    // pixelFormat 1 RGB565, 2 RGBA8; depthFormat 0-6 (see .cpp); samples 0: none.
    virtual void onCreateView(int& pixelFormat, int& depthFormat, int& multisamplingCount);

    static Application* getInstance();
    static std::shared_ptr<Scheduler> getScheduler();

    // Runs the start sequence on the next run-loop turn.
    void start();
    // Stops the frame loop and runs the start sequence again on the next turn,
    // after the script call that asked has returned. Further requests before
    // that turn merge into it; after end() a restart is ignored.
    void restart();
    // Deferred to the end of the current frame (the next run-loop turn); then
    // the ordered shutdown of the destructor, and settings.onEnded.
    void end();
    bool isEndRequested() const { return _endRequested; }

    // Negative rates are ignored; 0 means the display rate.
    void setPreferredFramesPerSecond(int fps);
    void setMultitouch(bool enabled);
    bool isMultitouch() const { return _multitouch; }

    std::string getCurrentLanguageCode() const;
    LanguageType getCurrentLanguage() const;
    Platform getPlatform() const;
    std::string getSystemVersion() const;
    // http and https only; never through a shell. Only logged unless a
    // windowed run names an opener in ENGINE_URL_OPENER.
    bool openURL(const std::string& url);

    CCEAGLView* getView() const { return _view.get(); }
    MainLoop* getDelegate() const { return _delegate.get(); }
    platform::RunLoop& runLoop() const { return *_runLoop; }
    const ApplicationSettings& settings() const { return _settings; }

    // Called by the start sequence when it cannot go on.
    void startFailed(const std::string& why);

private:
    void connectServices();

    std::unique_ptr<CCEAGLView> _view;
    std::unique_ptr<MainLoop> _delegate;
    bool _multitouch = false;
    bool _endRequested = false;
    bool _restartPending = false;
    ApplicationSettings _settings;
    platform::RunLoop* _runLoop = nullptr;
};

} // namespace engine
