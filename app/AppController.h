#pragma once
// The application delegate: the launch sequence (service classes, the
// publisher channel SDK, the window, the native application object, the root
// view controller and the engine start), the channel SDK's notifications
// turned into script calls, and the system's lifecycle calls fanned out to
// the aggregation package, the service classes, the native application
// object and the channel SDK's configuration object.
//
// Threads: main thread only. The channel SDK's notifications may be posted
// from any thread: posted on the main thread they are handled inline, from
// another thread they hop to the main queue first.

#include "app/ShellMethodsHost.h"
#include "engine/application/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "sdk/channel/LaunchOptions.h"
#include "sdk/channel/ProductSettings.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class RunLoop;
}

namespace platform::ui {
class Window;
}

namespace app {

class RootViewController;
class SDKWrapper;

// The launch state the shell's login methods share with the launch sequence:
// channel-initialised (set once the channel SDK reports a good start),
// login-pending (a login asked for before that, started right after it) and
// login-running (cleared by every login result).
using LaunchState = ShellMethodsHost::LaunchFlags;

struct AppControllerSettings {
    platform::RunLoop* runLoop = nullptr; // the main queue; null: the process's main loop
    // Handed to the native application object (its run loop is set to runLoop).
    engine::ApplicationSettings applicationSettings;
    // Makes the native application object of width x height pixels; default:
    // an AppDelegate. The controller deletes it at termination.
    std::function<engine::Application*(int width, int height, engine::ApplicationSettings)> makeApplication;
    // Evaluates one script string; default: the script engine.
    std::function<void(const std::string& script)> evaluateScript;
    SDKWrapper* sdkWrapper = nullptr; // null: SDKWrapper::getInstance()
    std::string bundleDirectory;      // bundle images; empty: the file access root
    sdk::ProductSettings product = sdk::ProductSettings::fromEnvironment();
};

class AppController {
public:
    explicit AppController(AppControllerSettings settings = {});
    ~AppController(); // stops observing; the native application object is left to applicationWillTerminate
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // The delegate of the process (the last one made and not yet destroyed), or null.
    static AppController* getInstance();
    // The flags of the launch state (all false at process start); the
    // controller points the shell methods at them.
    static LaunchState& launchState();

    // The launch sequence; always true.
    bool applicationDidFinishLaunchingWithOptions(const sdk::LaunchOptions& options = {});

    // Starts the channel SDK's initialisation again after a failed one (the
    // login methods call it while a login is pending). False when the channel
    // is initialised already, a start is under way, or the start was refused.
    bool startChannelInit();

    // The channel SDK's notifications (user info "error").
    void cpInitResult(const platform::Notification& notification);
    void cpLoginResult(const platform::Notification& notification);
    void cpLogoutResult(const platform::Notification& notification);
    void cpPaySuccsee(const platform::Notification& notification);

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    // Deletes the native application object (unless it ended itself).
    void applicationWillTerminate();
    void applicationDidReceiveMemoryWarning() {}
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    void didReceiveRemoteNotification(const sdk::LaunchOptions& userInfo);
    bool handleOpenURL(const std::string& url);
    bool openURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation);
    bool openURL(const std::string& url, const sdk::LaunchOptions& options);
    bool continueUserActivity(const std::string& activityType);
    int supportedInterfaceOrientationsForWindow(); // 2: portrait
    void doPay() {}

    std::shared_ptr<platform::ui::Window> window() const { return _window; }
    std::shared_ptr<RootViewController> viewController() const { return _viewController; }
    // Null before the launch and after termination.
    engine::Application* application() const;
    bool isStatusBarHidden() const { return _statusBarHidden; }

private:
    using Handler = void (AppController::*)(const platform::Notification&);
    platform::NotificationCenter::ObserverToken observe(const char* name, Handler handler);
    void observeResults();
    void callScript(const char* function);
    SDKWrapper& sdkWrapper();

    AppControllerSettings _settings;
    platform::RunLoop* _runLoop;
    sdk::LaunchOptions _launchOptions;
    std::shared_ptr<platform::ui::Window> _window;
    std::shared_ptr<RootViewController> _viewController;
    // Made at launch; it deletes itself when a script ends the application,
    // so it is only deleted here while it is still the current instance.
    engine::Application* _application = nullptr;
    bool _statusBarHidden = false;
    bool _initUnderWay = false;
    platform::NotificationCenter::ObserverToken _initObserver = 0;
    platform::NotificationCenter::ObserverToken _loginObserver = 0;
    platform::NotificationCenter::ObserverToken _logoutObserver = 0;
    platform::NotificationCenter::ObserverToken _payObserver = 0;
    // Expires with the controller, so that a hop still queued does nothing.
    std::shared_ptr<AppController*> _self;
};

} // namespace app
