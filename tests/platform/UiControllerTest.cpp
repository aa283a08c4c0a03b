// Controllers and windows: presses routed through windows by level, present
// and dismiss on virtual time with completions in order, navigation pushes
// and pops with the transitioning flag, the responder chain, and the key
// window's replaceable implementation.

#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// Records its appearance calls.
class Recorder : public ViewController {
public:
    // The log is borrowed, not owned, and must outlive the recorder. Several recorders can share
    // one log, which makes the order of calls across controllers visible.
    explicit Recorder(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }
    void touchesBegan(Point) override { log_->push_back(name_ + ".touchesBegan"); }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

} // namespace

// The result of a press call tells who gets it: true means a window of the view layer took it,
// false leaves it to the game. Windows are asked from the front, and a hidden one or one that
// doesn't contain the point is passed over.
TEST(UiController, PressesGoToTheFrontWindowThatTakesThemElseToTheGame) {
    TestDriver driver;
    auto& app = Application::instance();
    auto game = Window::create({0, 0, 375, 667});
    auto glView = View::create({0, 0, 375, 667});
    // This mark makes presses on the view fall through to the game instead of being taken like
    // those on a plain view.
    glView->setHostsGameFrame(true);
    game->addSubview(glView);
    game->makeKeyAndVisible();

    auto floating = Window::create({10, 100, 60, 60});
    floating->setWindowLevel(Window::kLevelAlert * 2);
    int taps = 0;
    auto button = Button::create({0, 0, 60, 60});
    button->addTarget([&](Button&) { ++taps; });
    floating->addSubview(button);
    floating->setHidden(false);
    EXPECT_EQ(app.windows().back(), floating); // back to front

    // The window covers x from 10 to 70 and y from 100 to 160, so the press lands at (30, 30)
    // inside the button. The tap is counted once the press with the same id has ended.
    EXPECT_TRUE(app.pressBegan(1, {40, 130})); // inside the 60-point window
    EXPECT_TRUE(app.pressEnded(1, {40, 130}));
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(app.pressBegan(2, {100, 130})); // beside it: the game's
    floating->setHidden(true);
    EXPECT_FALSE(app.pressBegan(3, {40, 130})); // a hidden window takes nothing
    EXPECT_EQ(taps, 1);
    glView->setAlpha(0); // under the launch splash: still the game's window
    EXPECT_FALSE(app.pressBegan(5, {200, 300}));
    glView->setAlpha(1);

    // A plain view of an SDK window takes its press, through the responder chain.
    std::vector<std::string> log;
    auto sdk = Window::create({0, 0, 375, 667});
    // One level above normal puts this window in front of the game's, so it takes the same point
    // (200, 300) that went to the game above.
    sdk->setWindowLevel(Window::kLevelNormal + 1);
    auto controller = std::make_shared<Recorder>(&log, "sdk");
    sdk->setRootViewController(controller);
    sdk->setHidden(false);
    EXPECT_TRUE(app.pressBegan(4, {200, 300}));
    app.pressEnded(4, {200, 300});
    // Nothing in the controller's view handles the press, so it travels up to the controller, and
    // only the start of the press is recorded.
    EXPECT_EQ(log, std::vector<std::string>{"sdk.touchesBegan"});
    EXPECT_EQ(sdk->className(), "UIWindow");
}

TEST(UiController, PresentAndDismissTakeThreeTenthsAndCompleteInOrder) {
    TestDriver driver;
    std::vector<std::string> log;
    auto window = Window::create({0, 0, 375, 667});
    auto root = std::make_shared<Recorder>(&log, "root");
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // The clock has not moved: a root controller appears without a transition.
    EXPECT_EQ(log, (std::vector<std::string>{"root.willAppear", "root.didAppear"})); // with its window
    log.clear();
    auto screen = std::make_shared<Recorder>(&log, "screen");
    ASSERT_TRUE(root->present(screen, true, [&] { log.push_back("presented"); }));
    EXPECT_EQ(root->presentedViewController(), screen);
    EXPECT_EQ(screen->presentingViewController(), root);
    // The window is 667 high, so this offset puts the view just under its lower edge, from where
    // it slides up to 0.
    EXPECT_EQ(screen->view()->frame().y, 667); // starts below the screen
    driver.advance(0.15);
    EXPECT_GT(screen->view()->frame().y, 0);
    EXPECT_TRUE(screen->isInTransition());
    driver.advance(0.15);
    EXPECT_EQ(screen->view()->frame().y, 0);
    // Called on the presenting controller, this dismisses the one it presented. Further down, the
    // presented controller dismisses itself with the same effect.
    root->dismiss(true, [&] { log.push_back("dismissed"); });
    // 0.29 s falls just short of the 0.3 s transition and the next 0.02 s passes it, so the view
    // must stay attached until the end.
    driver.advance(0.29);
    EXPECT_TRUE(screen->view()->superview());
    driver.advance(0.02);
    EXPECT_FALSE(screen->view()->superview());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Each completion comes after the matching did-call, so code in it can rely on the transition
    // being over.
    EXPECT_EQ(log, (std::vector<std::string>{"screen.willAppear", "screen.didAppear", "presented",
                                             "screen.willDisappear", "screen.didDisappear", "dismissed"}));

    // A cross-dissolve fades; a dismiss asked during the present runs after it.
    log.clear();
    auto fade = std::make_shared<Recorder>(&log, "fade");
    // With this style the view fades in place, which is why alpha is checked halfway instead of
    // the frame.
    fade->setModalPresentationStyle(ModalPresentationStyle::Custom);
    root->present(fade, true, [&] { log.push_back("presented"); });
    driver.advance(0.15);
    EXPECT_GT(fade->view()->alpha(), 0);
    EXPECT_LT(fade->view()->alpha(), 1);
    fade->dismiss(false, [&] { log.push_back("dismissed"); }); // at once
    driver.settle();
    // The dismiss was asked for at 0.15 s, yet "presented" still comes before
    // "fade.willDisappear": the request is held until the present has completed, even without
    // animation.
    EXPECT_EQ(log, (std::vector<std::string>{"fade.willAppear", "fade.didAppear", "presented", "fade.willDisappear",
                                             "fade.didDisappear", "dismissed"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST(UiController, NavigationPushAndPopWithTheTransitioningFlag) {
    TestDriver driver;
    std::vector<std::string> log;
    auto window = Window::create({0, 0, 375, 667});
    auto first = std::make_shared<Recorder>(&log, "first");
    auto nav = NavigationController::create(first);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    EXPECT_EQ(first->navigationController(), nav);
    nav->setBarTintColor(Color::white());
    auto title = View::create({0, 0, 120, 30});
    first->navigationItem().titleView = title;
    // The title view is set after the window is shown, and this call brings the bar in line with
    // the item.
    nav->updateNavigationBar();
    EXPECT_EQ(title->superview(), nav->navigationBar());
    // The 120-point title is centred in the 375-point bar: 375 / 2 = 187.5.
    EXPECT_DOUBLE_EQ(title->center().x, 187.5);

    auto second = std::make_shared<Recorder>(&log, "second");
    ASSERT_TRUE(nav->pushViewController(second, true));
    EXPECT_TRUE(nav->isTransitioning());
    // The stack changes at once; only the views and the flag wait for the transition.
    EXPECT_EQ(nav->topViewController(), second);
    driver.advance(0.3);
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(second->view()->frame().x, 0);
    // The covered controller stays on the stack, but its view leaves the hierarchy once the push
    // ends.
    EXPECT_FALSE(first->view()->superview());
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    EXPECT_EQ(nav->popViewController(true), second);
    EXPECT_TRUE(nav->isTransitioning());
    // A refused pop returns null and is not queued: the log at the end shows a single pop.
    EXPECT_EQ(nav->popViewController(true), nullptr); // waits for the running one
    driver.advance(0.3);
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(second->navigationController(), nullptr);
    EXPECT_EQ(nav->popViewController(false), nullptr); // the root stays
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    // With the bar hidden, the content takes the full window height.
    EXPECT_EQ(first->view()->frame().height, 667);
    // In a push the new controller's willAppear comes first and its didAppear last, around both
    // calls of the covered one. In a pop the leaving controller starts, and the two then
    // alternate. The refused pops add no entries.
    EXPECT_EQ(log, (std::vector<std::string>{"first.willAppear", "first.didAppear", "second.willAppear",
                                             "first.willDisappear", "first.didDisappear", "second.didAppear",
                                             "second.willDisappear", "first.willAppear", "second.didDisappear",
                                             "first.didAppear"}));
}

TEST(UiController, KeyWindowImplementationIsReplaceableAndNotificationsArePosted) {
    TestDriver driver;
    auto& app = Application::instance();
    auto window = Window::create({0, 0, 375, 667});
    window->makeKeyAndVisible();
    auto other = Window::create({0, 0, 10, 10});
    // Setting an implementation returns the one it replaces. The lambda refers to a local
    // variable, so the old one has to be put back before the test ends.
    auto previous = app.setKeyWindowImplementation([&] { return other; });
    EXPECT_EQ(app.keyWindow(), other);
    EXPECT_EQ(previous(), window); // the replacement can call through
    app.setKeyWindowImplementation(previous);
    EXPECT_EQ(app.keyWindow(), window);

    std::vector<std::string> names;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The default center outlives this test and the observers write to a local vector, so the
    // tokens are kept to remove them below.
    std::vector<platform::NotificationCenter::ObserverToken> tokens;
    for (const char* name : {platform::kApplicationDidBecomeActiveNotification,
                             platform::kApplicationWillResignActiveNotification,
                             platform::kDeviceOrientationDidChangeNotification})
        tokens.push_back(center.addObserver(name, [&](const platform::Notification& n) { names.push_back(n.name); }));
    TestDriver::postWillResignActive();
    TestDriver::postDidBecomeActive();
    TestDriver::postOrientationChange();
    for (auto token : tokens) center.removeObserver(token);
    // The names follow the order of posting, not of registration, and are spelled out so that a
    // changed constant value would fail here.
    EXPECT_EQ(names, (std::vector<std::string>{"UIApplicationWillResignActiveNotification",
                                               "UIApplicationDidBecomeActiveNotification",
                                               "UIDeviceOrientationDidChangeNotification"}));
    app.setStatusBarOrientation(3);
    EXPECT_EQ(app.statusBarOrientation(), 3);
}
