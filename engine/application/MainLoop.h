#pragma once
// The frame driver: the start sequence (waits for the view, cleans and starts
// the script engine) and one frame per display refresh: scheduler, "gameTick",
// present, the script collector's timers, release pool. The scheduler gets the time between successive frame
// starts on the run loop's clock (0 for the first frame), so timers follow
// wall time, or virtual time under fast frames. Before the scheduler, sound
// mixed on virtual time (AudioEngine's virtual output) is rendered up to the
// frame's time.
// Main thread only.

#include "engine/application/DisplayLinkRate.h"

#include <cstdint>

namespace engine {

class Application;
class CCEAGLView;
class Scheduler;

class MainLoop {
public:
    explicit MainLoop(Application* application);
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The start sequence; re-posts itself while the view is not yet ready.
    void firstStart(CCEAGLView* view);
    void startMainLoop();
    void stopMainLoop();
    void setPreferredFPS(int fps);
    // One frame; timestamp: the run loop's time of the frame start, seconds.
    void doCaller(double timestamp);

    bool isRunning() const { return _running; }
    int preferredFPS() const { return _fps; }
    DisplayLinkRate displayLinkRate() const;
    float lastDt() const { return _dt; }
    uint64_t frameCount() const { return _frames; }

    // Called at the start of every frame (null: none). The speed overlay,
    // which depends on this module, sets it to catch objects that the loader
    // added without a redirected dlopen.
    static void setFrameStartHook(void (*hook)());

private:
    Application* _application;
    Scheduler* _scheduler;
    int _fps = kDisplayFramesPerSecond;
    float _systemVersion = 0;
    bool _running = false;
    bool _hasFrameStart = false;
    double _frameStart = 0;
    float _dt = 0;
    uint64_t _frames = 0;
};

} // namespace engine
