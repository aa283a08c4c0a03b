#include "engine/application/Application.h"

#include <optional>

#include "engine/audio/AudioEngine.h"
#include "engine/bindings/core/ApplicationServices.h"
#include "engine/bindings/core/TextInputEvents.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/foundation/StartupPhases.h"
#include "engine/network/HttpClient.h"
#include "engine/application/CCEAGLView.h"
#include "engine/application/EventDispatcher.h"
#include "engine/application/MainLoop.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/net/UrlPolicy.h"
#include "engine/widgets/InputBox.h"
#include "platform/device/DeviceProfile.h"
#include "platform/gl/Surface.h"
#include "platform/runloop/RunLoop.h"

#include <cstdlib>

namespace engine {

namespace {

Application* s_instance = nullptr;
std::shared_ptr<Scheduler> s_scheduler;

constexpr uint32_t kDepthFormats[7] = {0, 0x81A6, 0x81A6, 0x81A6, 0x88F0, 0x88F0, 0x84F9};

} // namespace

Application::Application(const std::string& /*name*/, int width, int height, ApplicationSettings settings)
    : _settings(std::move(settings)) {
    _runLoop = _settings.runLoop ? _settings.runLoop : &platform::RunLoop::main();
    s_instance = this;

    s_scheduler = std::make_shared<Scheduler>();
    setEngineScheduler(s_scheduler);

    int pixelFormat = 1, depthFormat = 4, samples = 0;
    onCreateView(pixelFormat, depthFormat, samples);
    if (pixelFormat != 1 && pixelFormat != 2) {
        engine::log("Unsupported pixel format is set, iOS only support RGB565 or RGBA8. Change to use RGB565");
        pixelFormat = 1;
    }
    if (depthFormat < 0 || depthFormat > 6) {
        engine::log("Unsupported depth format %d, using 4 (24-bit depth, 8-bit stencil)", depthFormat);
        depthFormat = 4;
    }
    _view = std::make_unique<CCEAGLView>(CCEAGLView::Frame{width, height}, pixelFormat == 2 ? "RGBA8" : "RGB565",
                                         kDepthFormats[depthFormat], false, samples != 0, uint32_t(samples),
                                         _settings.window, platform::DeviceProfile::current().scale);
    _view->setMultipleTouchEnabled(_multitouch);
    engine::startup::mark(engine::startup::Mark::Gl);
    // The system lays a new view out on a later turn; the view is ready after that.
    _runLoop->post([] {
        if (s_instance && s_instance->_view) s_instance->_view->layoutSubviews();
    });

    if (!_view->hasFailed()) Configuration::getInstance();
    // "gameTick" and performance.now count on the frames' clock (virtual under
    // --fast); performance.now reads it as code inside a frame does.
    se::ScriptEngine::getInstance()->setClock([clock = _runLoop->sharedClock()] { return clock->now(); },
                                              [clock = _runLoop->sharedLoopClock()] { return clock->read(); });
    // Sound follows the same clock: the minimum delay between plays, and the
    // mix when it runs on virtual time.
    AudioEngine::setClock(_runLoop->sharedClock());
    EventDispatcher::init();
    _delegate = std::make_unique<MainLoop>(this);
    connectServices();
}

void Application::connectServices() {
    // The global script functions reach the application through these.
    auto& services = ApplicationServices::getInstance();
    services.getPlatform = [] { return s_instance ? int(s_instance->getPlatform()) : int(Platform::IPHONE); };
    services.getSystemVersion = [] { return s_instance ? s_instance->getSystemVersion() : std::string(); };
    services.getCurrentLanguage = [] { return s_instance ? int(s_instance->getCurrentLanguage()) : 0; };
    services.getCurrentLanguageCode = [] { return s_instance ? s_instance->getCurrentLanguageCode() : "en"; };
    services.openURL = [](const std::string& url) { return s_instance && s_instance->openURL(url); };
    services.setPreferredFramesPerSecond = [](int fps) {
        if (s_instance) s_instance->setPreferredFramesPerSecond(fps);
    };
    services.restart = [] {
        if (s_instance) s_instance->restart();
    };
    services.end = [] {
        if (s_instance) s_instance->end();
    };
    services.showInputBox = [](const ApplicationServices::InputBoxOptions& options) { InputBox::show(options); };
    services.hideInputBox = [] { InputBox::hide(); };
    // The box holds the GL view's touches back while shown; a touch that
    // begins on the view then completes the box.
    InputBox::setTouchGate([](bool prevent) {
        if (s_instance && s_instance->_view) s_instance->_view->setPreventTouchEvent(prevent);
    });
    CCEAGLView::setInputBoxCompleter([] { InputBox::complete(); });
    InputBox::setEventHandler(jsb::deliverTextInput);
}

Application::~Application() {
    AudioEngine::end();
    AudioEngine::setClock(nullptr);
    if (_view && _view->surface()) _view->surface()->makeCurrent();
    // The network thread stops first: nothing it finishes is posted after this.
    network::HttpClient::getInstance()->stop();
    EventDispatcher::destroy();
    se::ScriptEngine::destroyInstance();
    if (_delegate) _delegate->stopMainLoop();
    _delegate.reset();
    _view.reset();
    if (s_instance == this) {
        s_instance = nullptr;
        ApplicationServices::getInstance().resetToDefaults();
    }
}

void Application::onCreateView(int& pixelFormat, int& depthFormat, int& multisamplingCount) {
    pixelFormat = 1;
    depthFormat = 4;
    multisamplingCount = 0;
}

Application* Application::getInstance() { return s_instance; }

std::shared_ptr<Scheduler> Application::getScheduler() { return s_scheduler; }

void Application::start() {
    if (!_delegate) return;
    _runLoop->post([] {
        if (s_instance && s_instance->_delegate) s_instance->_delegate->firstStart(s_instance->_view.get());
    });
}

void Application::restart() {
    // Requests made before the restart has run are one request; after close()
    // there is nothing left to restart.
    if (!_delegate || _endRequested || _restartPending) return;
    _restartPending = true;
    _delegate->stopMainLoop();
    _runLoop->post([] {
        Application* app = s_instance;
        if (!app || !app->_restartPending) return;
        app->_restartPending = false;
        if (app->_endRequested || !app->_delegate) return;
        app->_delegate->firstStart(app->_view.get());
    });
}

void Application::end() {
    if (_endRequested) return;
    _endRequested = true;
    _restartPending = false; // close wins over a restart not yet run
    if (_delegate) _delegate->stopMainLoop();
    // Never from inside the script call that asked: the engine is still running it.
    _runLoop->post([] {
        Application* app = s_instance;
        if (!app || !app->_endRequested) return;
        auto onEnded = app->_settings.onEnded;
        if (app->_settings.beforeEnd) app->_settings.beforeEnd();
        delete app;
        if (onEnded) onEnded();
    });
}

void Application::setPreferredFramesPerSecond(int fps) {
    if (_delegate) _delegate->setPreferredFPS(fps);
}

void Application::setMultitouch(bool enabled) {
    if (enabled == _multitouch) return;
    _multitouch = enabled;
    if (_view) _view->setMultipleTouchEnabled(enabled);
}

std::string Application::getCurrentLanguageCode() const {
    const auto& languages = platform::DeviceProfile::current().languages;
    return languages.empty() || languages.front().empty() ? "en" : languages.front();
}

LanguageType Application::getCurrentLanguage() const { return languageTypeFromIdentifier(getCurrentLanguageCode()); }

Application::Platform Application::getPlatform() const {
    return platform::DeviceProfile::current().idiom == "pad" ? Platform::IPAD : Platform::IPHONE;
}

std::string Application::getSystemVersion() const { return platform::DeviceProfile::current().systemVersion; }

bool Application::openURL(const std::string& url) {
    const std::optional<platform::net::Url> address = platform::net::readAddress(url);
    const bool web = address && (address->scheme() == "http" || address->scheme() == "https");
    FAIL_IF(!web, false, "openURL: only http and https URLs are opened");
    // Off the network unless a windowed run names an opener (such as xdg-open).
    const char* opener = getenv("ENGINE_URL_OPENER");
    if (!_settings.window || !opener || !*opener) {
        engine::log("openURL: %s (not opened: headless or no ENGINE_URL_OPENER)", engine::urlForLog(url).c_str());
        return true;
    }
    return spawnURLOpener(opener, url); // argv, never a shell
}

void Application::startFailed(const std::string& why) {
    engine::log("game-runtime: start failed: %s", why.c_str());
    if (_settings.onStartFailed) _settings.onStartFailed(why);
}

} // namespace engine
