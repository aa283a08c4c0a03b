/*
 * Builds the game's view and covers it with a channel-dependent splash image while the game gets
 * going. Loading the view creates the GL view; once loaded, the controller finds a window, hides
 * that window's root view, lays the splash on top and schedules the change-over. The scheduled
 * work holds weak references to the two views and none to the controller, so it can run after
 * either view or the controller is gone.
 */
#include "app/RootViewController.h"

#include "engine/files/FileUtils.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "sdk/channel/sdkuserinfo.h"

#include <cstdlib>

namespace app {

namespace {

// The analytics client's application id and channel (identifiers, not secrets).
constexpr const char* kAnalyticsAppId = "7d3f0a9c2e614b85a0c9e2d71f4b6a38";
constexpr const char* kAnalyticsChannel = "quellbay_ios";

constexpr double kSplashHoldSeconds = 2.0;
constexpr double kSplashFadeSeconds = 2.0;

} // namespace

// The run loop is kept as a raw pointer and not owned, so one passed in must outlive the loading
// of the view.
RootViewController::RootViewController(platform::RunLoop* runLoop, std::string bundleDirectory)
    : _runLoop(runLoop ? runLoop : &platform::RunLoop::main()), _bundleDirectory(std::move(bundleDirectory)) {}

std::string RootViewController::splashImageName(int channelId) {
    switch (channelId) {
    case 1208:
    case 1227:
    case 1281:
    case 1310:
    case 1335:
        return "splash1";
    default:
        return {};
    }
}

// Takes its size from the screen bounds at the moment of loading.
void RootViewController::loadView() {
    auto glView = platform::ui::View::create(platform::ui::Application::instance().screenBounds());
    glView->setName("CCEAGLView");
    glView->setHostsGameFrame(true);
    setView(std::move(glView));
}

void RootViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Posted so that the client starts from the run loop, not in the middle of view loading. This
    // comes before the window check, so it is queued even when no splash can be shown.
    _runLoop->post([] {
        auto& analytics = platform::AnalyticsClient::instance();
        analytics.start(kAnalyticsAppId, kAnalyticsChannel);
        analytics.setLogEnabled(false);
    });

    auto& ui = platform::ui::Application::instance();
    // The delegate's window is preferred; failing that, the last one in the application's list is
    // used. With neither, the method leaves before changing the alpha, so the game view stays
    // visible.
    std::shared_ptr<platform::ui::Window> window = ui.delegateWindow();
    if (!window) {
        auto windows = ui.windows();
        if (!windows.empty()) window = windows.back();
    }
    if (!window) return; // not shown in a window: no splash

    // During launch this controller is already the window's root, being loaded.
    auto rootController = window->rootViewController();
    // If another controller is the window's root, its view is the one hidden and faded in. Without
    // a root controller this is null: the splash is still shown and removed, but nothing fades.
    std::shared_ptr<platform::ui::View> rootView =
        rootController.get() == this ? view() : rootController ? rootController->view() : nullptr;
    if (rootView) rootView->setAlpha(0);

    // atoi gives 0 for an empty or non-numeric id, which lands in the default case: "1208" yields
    // "splash1", "" yields no image name. The image view is made and later removed in both cases.
    int channelId = atoi(sdk::sdkuserinfo::defaultInstance().sdkChannelId().c_str());
    std::string directory =
        _bundleDirectory.empty() ? engine::FileUtils::getInstance()->getDefaultResourceRootPath() : _bundleDirectory;
    auto splash = platform::ui::ImageView::create(ui.screenBounds(),
                                                  platform::ui::Image::named(splashImageName(channelId), directory));
    splash->setName("splash");
    window->addSubview(splash);
    // Only a weak reference is kept, so splashView() turns null once the splash has been removed
    // and nobody else holds it.
    _splash = splash;

    std::weak_ptr<platform::ui::View> weakRoot = rootView;
    std::weak_ptr<platform::ui::ImageView> weakSplash = splash;
    _runLoop->postDelayed(kSplashHoldSeconds, [weakRoot, weakSplash] {
        platform::ui::Animation::animate(
            kSplashFadeSeconds,
            [weakRoot] {
                if (auto root = weakRoot.lock()) root->setAlpha(1);
            },
            [weakSplash](bool) {
                // The completion's flag is ignored: the splash is removed whatever value it has,
                // so it cannot stay above the game.
                if (auto splash = weakSplash.lock()) splash->removeFromSuperview();
            });
    });
}

} // namespace app
