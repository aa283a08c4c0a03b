#include "engine/application/MainLoop.h"

#include "engine/audio/AudioEngine.h"
#include "engine/foundation/EngineGeneration.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/application/Application.h"
#include "engine/application/CCEAGLView.h"
#include "engine/application/EventDispatcher.h"
#include "engine/webgl/GLStateCache.h"
#include "engine/webgl/WebGLObjects.h"
#include "engine/application/RegisterWindowSize.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/gl/Surface.h"
#include "platform/runloop/RunLoop.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace engine {

namespace {

void drainReleasePool() {
    if (ReleasePoolStack* stack = ReleasePoolStack::getInstance()) {
        if (ReleasePool* pool = stack->currentPool()) pool->clear();
    }
}

} // namespace

MainLoop::MainLoop(Application* application)
    : _application(application), _scheduler(Application::getScheduler().get()) {
    _systemVersion = float(atof(application->getSystemVersion().c_str()));
}

MainLoop::~MainLoop() { stopMainLoop(); }

void MainLoop::firstStart(CCEAGLView* view) {
    if (!view || view->hasFailed()) {
        _application->startFailed("the GL view could not be created");
        return;
    }
    if (!view->isReady()) {
        _application->runLoop().post([] {
            Application* app = Application::getInstance();
            if (app && app->getDelegate()) app->getDelegate()->firstStart(app->getView());
        });
        return;
    }
    _scheduler->removeAllFunctionsToBePerformed();
    _scheduler->unscheduleAll();
    se::ScriptEngine::getInstance()->cleanup();
    // Work of the old engine that finished during cleanup (a deleted pool
    // still runs its queued tasks) posted here meanwhile: drop it too.
    _scheduler->removeAllFunctionsToBePerformed();
    EngineGeneration::advance();
    drainReleasePool();
    EventDispatcher::init();
    glStateCacheReset();
    // What scripts mean by the null framebuffer, named before the bindings
    // register: the old engine may have left its own framebuffer bound, and
    // the cleanup has just deleted it. A new engine starts drawing to the view.
    webglSetViewFramebuffer(view->drawingFramebuffer());
    glStateCacheBindFramebuffer(GL_FRAMEBUFFER, view->drawingFramebuffer());
    se::ScriptEngine::getInstance()->addRegistrationCallback(registerWindowSize);
    if (!_application->applicationDidFinishLaunching()) {
        _application->startFailed("the application did not finish launching");
        return;
    }
    // A start-up script that called close() gets no frame.
    if (_application->isEndRequested()) return;
    // Nothing is drawn yet: the start-up's garbage goes before the first
    // frame (a small heap's collection stops nothing the player sees).
    se::ScriptEngine::getInstance()->collectAtStartEnd();
    // The engine's clock started at a reading inside this turn: the frames
    // count on from the latest reading, so the first tick is one interval.
    _application->runLoop().catchUpWithReading();
    startMainLoop();
}

DisplayLinkRate MainLoop::displayLinkRate() const { return engine::displayLinkRate(_fps, _systemVersion); }

void MainLoop::startMainLoop() {
    stopMainLoop();
    _running = true;
    _application->runLoop().startFrameTimer(displayLinkRate().framesPerSecond(),
                                            [this](double timestamp) { doCaller(timestamp); });
}

void MainLoop::stopMainLoop() {
    if (!_running) return;
    _running = false;
    _application->runLoop().stopFrameTimer();
}

void MainLoop::setPreferredFPS(int fps) {
    auto sane = sanitizePreferredFramesPerSecond(fps);
    if (!sane) return;
    _fps = *sane;
    if (_running) startMainLoop();
}

namespace {
constinit std::atomic<void (*)()> frameStartHook{nullptr};
} // namespace

void MainLoop::setFrameStartHook(void (*hook)()) { frameStartHook.store(hook); }

void MainLoop::doCaller(double timestamp) {
    auto workStart = std::chrono::steady_clock::now();
    if (auto hook = frameStartHook.load(std::memory_order_relaxed)) hook();
    _dt = _hasFrameStart ? float(timestamp - _frameStart) : 0.0f;
    _frameStart = timestamp;
    _hasFrameStart = true;
    const ApplicationSettings& settings = _application->settings();
    if (settings.beforeFrame) settings.beforeFrame(_frames);

    // Sound mixed on virtual time reaches this frame's time before the
    // audio update sees which sounds ended.
    AudioEngine::renderVirtualOutput();
    _scheduler->update(_dt);
    EventDispatcher::dispatchTickEvent(_dt);
    // The script may have ended the application during this frame; its view
    // lives until the deferred end has run.
    CCEAGLView* view = _application->getView();
    if (view) view->swapBuffers();
    // Finalizers of objects found dead run here (the records they let go of
    // go at the drain below), and timed collections find what nothing
    // allocating would.
    if (se::ScriptEngine::getInstance()->runCollectorTimers() && view && view->surface())
        view->surface()->makeCurrent();
    drainReleasePool();

    if (settings.afterFrame) {
        settings.afterFrame(_frames,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - workStart).count());
    }
    ++_frames;
}

} // namespace engine
