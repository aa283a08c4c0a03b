/*
 * Brings up the game process and relays system events to the SDK parts, the service classes and
 * the engine. Launch starts the channel SDK first, then builds the window, the engine application
 * and the root view controller, and starts the engine last. The channel answers later through
 * notifications, which observe() routes to the cp handlers; these read the error code, update the
 * shared launch flags and evaluate script calls. A channel start that failed can be repeated with
 * startChannelInit(), which reuses the configuration and options the launch stored.
 */
#include "app/AppController.h"

#include "app/AppDelegate.h"
#include "app/ViewLayerServices.h"
#include "app/RootViewController.h"
#include "app/SDKWrapper.h"
#include "app/ScriptCall.h"
#include "engine/foundation/Log.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runtime/ClassMethodRegistry.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Window.h"
#include "sdk/channel/AggregationPackage.h"
#include "sdk/channel/ChannelNotifications.h"
#include "sdk/channel/DataSDK.h"
#include "sdk/channel/sdkInitConfigure.h"
#include "sdk/channel/sdkpayinfo.h"

#include <cstdlib>
#include <vector>

namespace app {

namespace {

// Holds the newest controller. The destructor clears it only when it still points at the dying
// object, so destroying an older controller leaves a newer one reachable.
AppController* s_instance = nullptr;

// The value of "error" as the original read it (intValue): absent or not a number is 0.
int errorOf(const platform::Notification& notification) {
    // A missing key and text such as "abc" both give 0, which the handlers take as success; "2"
    // gives 2.
    auto it = notification.userInfo.find(sdk::kErrorKey);
    return it == notification.userInfo.end() ? 0 : atoi(it->second.c_str());
}

// A zero token means "not observing". Resetting it makes a second call harmless and lets the
// checks on the token register the observer again.
void removeObserver(platform::NotificationCenter::ObserverToken& token) {
    if (token) platform::NotificationCenter::defaultCenter().removeObserver(token);
    token = 0;
}

// An identifier for a log line: every character but the last four written as
// '*' (characters, not bytes: a UTF-8 sequence is one character).
std::string maskAllButLastFour(const std::string& id) {
    // "AB1234567" has nine starts, so keep is starts[5] = 5 and the result is five stars followed
    // by "4567".
    std::vector<size_t> starts; // byte offset of each character
    for (size_t i = 0; i < id.size(); ++i) {
        // UTF-8 continuation bytes have the bit form 10xxxxxx and give 0x80 under this mask.
        // Skipping them leaves one offset per character, so the cut never falls inside a sequence.
        if ((static_cast<unsigned char>(id[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    // This check also keeps the unsigned size() - 4 below from wrapping around.
    if (starts.size() <= 4) return id;
    const size_t keep = starts[starts.size() - 4];
    return std::string(starts.size() - 4, '*') + id.substr(keep);
}

} // namespace

AppController::AppController(AppControllerSettings settings)
    : _settings(std::move(settings)), _self(std::make_shared<AppController*>(this)) {
    // Resolved once and written into the application settings too, so the engine and the
    // notification hops use the same loop.
    _runLoop = _settings.runLoop ? _settings.runLoop : &platform::RunLoop::main();
    _settings.applicationSettings.runLoop = _runLoop;
    // Empty functions get their defaults here, so the launch and callScript() can call both
    // without testing them.
    if (!_settings.makeApplication) {
        _settings.makeApplication = [](int width, int height, engine::ApplicationSettings appSettings) {
            return static_cast<engine::Application*>(new AppDelegate(width, height, std::move(appSettings)));
        };
    }
    if (!_settings.evaluateScript) {
        _settings.evaluateScript = [](const std::string& script) {
            se::ScriptEngine::getInstance()->evalString(script.c_str(), -1, nullptr, nullptr);
        };
    }
    s_instance = this;
    // The flags have static storage, so this pointer stays valid after the controller is
    // destroyed.
    ShellMethodsHost::current().flags = &launchState();
}

AppController::~AppController() {
    // Blocks already queued on the loop are not cancelled here; they find _self expired once the
    // members are gone and do nothing.
    removeObserver(_initObserver);
    removeObserver(_loginObserver);
    removeObserver(_logoutObserver);
    removeObserver(_payObserver);
    if (s_instance == this) s_instance = nullptr;
}

AppController* AppController::getInstance() { return s_instance; }

LaunchState& AppController::launchState() {
    // One object for the whole process: a second controller starts with the flags as the first one
    // left them.
    static LaunchState state;
    return state;
}

SDKWrapper& AppController::sdkWrapper() {
    return _settings.sdkWrapper ? *_settings.sdkWrapper : SDKWrapper::getInstance();
}

// _application is not reset when the engine object deletes itself, so the pointer may be stale. It
// is therefore only compared with the current instance and handed out on a match.
engine::Application* AppController::application() const {
    // Gone when a script ended it (close()).
    return _application && engine::Application::getInstance() == _application ? _application : nullptr;
}

// The observer captures a weak handle and not the controller itself, so a late notification cannot
// reach a destroyed one. Callers must keep the token, since it is what ends the observation.
platform::NotificationCenter::ObserverToken AppController::observe(const char* name, Handler handler) {
    std::weak_ptr<AppController*> self = _self;
    platform::RunLoop* loop = _runLoop;
    return platform::NotificationCenter::defaultCenter().addObserver(
        name, [self, loop, handler](const platform::Notification& notification) {
            // The notification is captured by value because a posted block runs after the
            // reference passed in has ended.
            auto run = [self, handler, notification] {
                // The handle is locked when the block runs, not when it is posted, which covers a
                // controller destroyed in between.
                if (auto controller = self.lock()) ((*controller)->*handler)(notification);
            };
            // The handlers call into the script engine, which only the main thread may touch.
            if (platform::ui::isMainThread()) run();
            else loop->post(run);
        });
}

// May be called after every accepted start. The token checks prevent a second registration, which
// would run the handlers, and so the script calls, twice for one result.
void AppController::observeResults() {
    if (!_loginObserver) _loginObserver = observe(sdk::kLoginNotification, &AppController::cpLoginResult);
    if (!_logoutObserver) _logoutObserver = observe(sdk::kLogoutNotification, &AppController::cpLogoutResult);
    if (!_payObserver) _payObserver = observe(sdk::kPayNotification, &AppController::cpPaySuccsee);
}

void AppController::callScript(const char* function) { _settings.evaluateScript(scriptCall(function, "test")); }

bool AppController::applicationDidFinishLaunchingWithOptions(const sdk::LaunchOptions& options) {
    // Kept because startChannelInit() must pass the same options again.
    _launchOptions = options;
    sdkWrapper().applicationDidFinishLaunchingWithOptions(options);
    engine::log("启动初始化！");

    // Registered before the SDK is started, so that an answer posted from inside initWithConfig()
    // is not missed.
    _initObserver = observe(sdk::kInitNotification, &AppController::cpInitResult);
    auto& config = sdk::sdkInitConfigure::defaultInstance();
    // The configuration is a shared object: a later startChannelInit() passes it again without
    // setting the key and code anew.
    config.setProductKey(_settings.product.productKey);
    config.setProductCode(_settings.product.productCode);
    // Set before the call: a channel that answers inside it clears it there.
    _initUnderWay = true;
    // Zero only means that the start was accepted. Whether the channel is ready is told by
    // cpInitResult().
    int32_t result = sdk::DataSDK::defaultInstance().initWithConfig(config, options);
    if (result == 0) {
        observeResults();
    } else {
        // The init observer stays registered after a refusal, and startChannelInit() then reuses
        // it because its token is not zero.
        _initUnderWay = false;
        engine::log("不能启动初始:%d", result);
    }

    installViewLayerServices();
    const platform::DeviceProfile& profile = platform::DeviceProfile::current();
    auto& ui = platform::ui::Application::instance();
    // Must come before screenBounds() is read, as the window and the engine's size are both
    // derived from those bounds.
    ui.setScreen({profile.screenWidth, profile.screenHeight}, profile.scale);
    const platform::ui::Rect bounds = ui.screenBounds();
    const double scale = profile.scale;
    _window = platform::ui::Window::create(bounds);
    // Toasts look up their window through this registration, so it has to precede any toast.
    ui.setDelegateWindow(_window);

    // Bounds of 375 x 667 at scale 2 give an application of 750 x 1334; int() drops any fraction.
    _application = _settings.makeApplication(int(bounds.width * scale), int(bounds.height * scale),
                                             _settings.applicationSettings);
    // The maker may return null; the launch then goes on with the window but without an engine.
    if (_application) _application->setMultitouch(true);

    _viewController = std::make_shared<RootViewController>(_runLoop, _settings.bundleDirectory);
    // strtof stops at the second dot, so "5.1.1" reads as 5.1 and takes the subview path, while
    // "12.4" gets a root view controller.
    if (strtof(profile.systemVersion.c_str(), nullptr) < 6.0f) _window->addSubview(_viewController->view());
    else _window->setRootViewController(_viewController);

    _window->makeKeyAndVisible();
    _statusBarHidden = true;

    // Started last, when the window is already visible and the root view is in place. The launch
    // returns true even if the channel refused to start or there is no application.
    if (_application) _application->start();
    return true;
}

// The two flags let only one start be outstanding at a time and none after a success.
bool AppController::startChannelInit() {
    if (launchState().channelInitialised || _initUnderWay) return false;
    // cpInitResult() drops this observer with every answer, so a retry after a failed answer needs
    // a new one.
    if (!_initObserver) _initObserver = observe(sdk::kInitNotification, &AppController::cpInitResult);
    _initUnderWay = true; // before the call, as at launch
    int32_t result =
        sdk::DataSDK::defaultInstance().initWithConfig(sdk::sdkInitConfigure::defaultInstance(), _launchOptions);
    if (result != 0) {
        // Undoes the preparation, so that the next attempt is not turned away as already under
        // way.
        _initUnderWay = false;
        engine::log("不能启动初始:%d", result);
        removeObserver(_initObserver);
        return false;
    }
    // Needed when the launch itself was refused and these observers were never registered;
    // otherwise it changes nothing.
    observeResults();
    return true;
}

// Closes the current attempt before looking at the result: with the flag down and the observer
// gone, a new start is possible from here on.
void AppController::cpInitResult(const platform::Notification& notification) {
    _initUnderWay = false;
    removeObserver(_initObserver);
    LaunchState& state = launchState();
    if (errorOf(notification) == 0) {
        state.channelInitialised = true;
        if (state.loginPending) {
            // Both flags are updated before the login is invoked, so the login method meets an
            // initialised channel and no request left pending.
            state.loginPending = false;
            // The method is found by class and method name at run time, so renaming its
            // registration would break this path without a build error.
            const platform::ClassMethod* login = platform::ClassMethodRegistry::findMethod("AppController", "login");
            if (login) login->invoke({});
            else engine::log("AppController: no class method login to start the pending login");
        }
        engine::log("cp收到初始化成功");
        return;
    }
    engine::log("渠道初始化失败");
    // The login stays pending for a later start (startChannelInit), but the
    // script waiting for it is told now instead of never.
    if (state.loginPending) callScript("cc.NativeCallLogCancelSucc");
}

void AppController::cpLoginResult(const platform::Notification& notification) {
    // Cleared on success and failure alike, and before the script call, because the script may ask
    // for another login straight away.
    launchState().loginRunning = false;
    int error = errorOf(notification);
    if (error == 0) {
        engine::log("cp收到通知：登录成功");
        callScript("cc.NativeCallLoginSucc");
        return;
    }
    engine::log("cpLoginResult error:%d", error);
    // The script gets the same call for every non-zero code; the code itself only reaches the log.
    callScript("cc.NativeCallLogCancelSucc");
}

void AppController::cpLogoutResult(const platform::Notification& notification) {
    engine::log("cpLogoutResult");
    int error = errorOf(notification);
    // Code 2 restarts the game just as 0 does. Other codes leave the running game alone.
    if (error == 0 || error == 2) callScript("cc.NativeCallGameRestart");
    else engine::log("cpLogoutResult error:%d", error);
}

// The outcome is only logged here; no script function is called for a payment.
void AppController::cpPaySuccsee(const platform::Notification& notification) {
    int error = errorOf(notification);
    if (error != 0) {
        engine::log("cpPaySuccsee error:%d", error);
        return;
    }
    engine::log("支付成功");
    // The order number identifies the player's purchase: only its end is shown.
    engine::log("渠道的订单号：%s", maskAllButLastFour(sdk::sdkpayinfo::defaultInstance().sdkOrderID()).c_str());
}

void AppController::applicationWillResignActive() {
    sdk::AggregationPackage::instance().applicationWillResignActive();
    sdkWrapper().applicationWillResignActive();
    sdk::sdkInitConfigure::defaultInstance().applicationWillResignActive();
    // Posted after the three direct calls, so observers hear of the change once those have
    // returned. Becoming active keeps the same order.
    platform::NotificationCenter::defaultCenter().postNotification(platform::kApplicationWillResignActiveNotification);
}

void AppController::applicationDidBecomeActive() {
    sdk::AggregationPackage::instance().applicationDidBecomeActive();
    sdkWrapper().applicationDidBecomeActive();
    sdk::sdkInitConfigure::defaultInstance().applicationDidBecomeActive();
    platform::NotificationCenter::defaultCenter().postNotification(platform::kApplicationDidBecomeActiveNotification);
}

void AppController::applicationDidEnterBackground() {
    sdk::AggregationPackage::instance().applicationDidEnterBackground();
    sdkWrapper().applicationDidEnterBackground();
    // Asked for afresh at each event, since a script may have ended the application since the last
    // one.
    if (engine::Application* app = application()) app->applicationDidEnterBackground();
    sdk::sdkInitConfigure::defaultInstance().applicationDidEnterBackground();
}

void AppController::applicationWillEnterForeground() {
    sdk::AggregationPackage::instance().applicationWillEnterForeground();
    sdkWrapper().applicationWillEnterForeground();
    if (engine::Application* app = application()) app->applicationWillEnterForeground();
    sdk::sdkInitConfigure::defaultInstance().applicationWillEnterForeground();
}

void AppController::applicationWillTerminate() {
    sdk::AggregationPackage::instance().applicationWillTerminate();
    sdkWrapper().applicationWillTerminate();
    // Going through application() avoids deleting an object that has already deleted itself.
    if (engine::Application* app = application()) delete app;
    _application = nullptr;
    sdk::sdkInitConfigure::defaultInstance().applicationWillTerminate();
}

// Push events go to the package and the configuration object only; the service classes are not
// told.
void AppController::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) {
    sdk::AggregationPackage::instance().didRegisterForRemoteNotificationsWithDeviceToken(token);
    sdk::sdkInitConfigure::defaultInstance().didRegisterForRemoteNotificationsWithDeviceToken(token);
}

void AppController::didFailToRegisterForRemoteNotificationsWithError(const std::string& error) {
    sdk::AggregationPackage::instance().didFailToRegisterForRemoteNotificationsWithError(error);
    sdk::sdkInitConfigure::defaultInstance().didFailToRegisterForRemoteNotificationsWithError(error);
}

void AppController::didReceiveRemoteNotification(const sdk::LaunchOptions& userInfo) {
    sdk::AggregationPackage::instance().didReceiveRemoteNotification(userInfo);
    sdk::sdkInitConfigure::defaultInstance().didReceiveRemoteNotification(userInfo);
}

bool AppController::handleOpenURL(const std::string& url) {
    sdk::AggregationPackage::instance().handleOpenURL(url);
    // The package hears of the URL first, but only the configuration object's answer reaches the
    // caller. Both openURL() forms work the same way.
    return sdk::sdkInitConfigure::defaultInstance().handleOpenURL(url);
}

bool AppController::openURL(const std::string& url, const std::string& sourceApplication,
                            const std::string& annotation) {
    sdk::AggregationPackage::instance().openURL(url, sourceApplication, annotation);
    return sdk::sdkInitConfigure::defaultInstance().openURL(url, sourceApplication, annotation);
}

bool AppController::openURL(const std::string& url, const sdk::LaunchOptions& options) {
    sdk::AggregationPackage::instance().openURL(url, options);
    return sdk::sdkInitConfigure::defaultInstance().openURL(url, options);
}

bool AppController::continueUserActivity(const std::string& activityType) {
    sdk::AggregationPackage::instance().continueUserActivity(activityType);
    return true;
}

int AppController::supportedInterfaceOrientationsForWindow() {
    // Both are asked; their answers do not change the game's orientation.
    sdk::AggregationPackage::instance().supportedInterfaceOrientationsForWindow();
    sdk::sdkInitConfigure::defaultInstance().supportedInterfaceOrientationsForWindow();
    return 2;
}

} // namespace app
