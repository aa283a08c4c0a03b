// The SDK's window registry and its top-window rule, as a table of window
// stacks, with the toast that then has nowhere to go.

#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/ui/REZMessage.h"
#include "sdk/gamebox/ui/REZWindowManager.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using sdk::gamebox::REZMessage;
using sdk::gamebox::REZWindowManager;

namespace {

struct Fixture : ::testing::Test {
    TestDriver driver;
    Fixture() {
        Application::instance().setScreen({667, 375}, 2);
        REZWindowManager::shared().reset();
    }
    ~Fixture() override { REZWindowManager::shared().reset(); }
};

std::shared_ptr<Window> window(Rect frame, bool shown = true, bool opaque = true, double level = 0) {
    auto w = Window::create(frame);
    w->setOpaque(opaque);
    w->setWindowLevel(level);
    w->setRootViewController(std::make_shared<ViewController>());
    if (shown) w->setHidden(false);
    return w;
}

} // namespace

TEST_F(Fixture, TopWindowTable) {
    struct Case {
        const char* name;
        int expected; // index into the windows made, -1: null, -2: the key window
    };
    Rect full{0, 0, 667, 375};
    {
        SCOPED_TRACE("game under the 60-point button window");
        auto game = window(full);
        game->makeKeyAndVisible();
        auto button = window({10, 100, 60, 60}, true, true, Window::kLevelAlert * 2);
        EXPECT_EQ(REZWindowManager::topWindow(), game);
    }
    Application::instance().reset();
    Application::instance().setScreen({667, 375}, 2);
    {
        SCOPED_TRACE("hidden and translucent full-screen windows are skipped");
        auto game = window(full);
        auto hidden = window(full, false, true, 1);
        auto clear = window(full, true, false, 2);
        EXPECT_EQ(REZWindowManager::topWindow(), game);
    }
    Application::instance().reset();
    Application::instance().setScreen({667, 375}, 2);
    {
        SCOPED_TRACE("bounds off by one point: the key window");
        auto game = window({0, 0, 667, 374});
        auto key = window({0, 0, 100, 100});
        key->makeKeyWindow();
        EXPECT_EQ(REZWindowManager::topWindow(), key);
    }
    Application::instance().reset();
    Application::instance().setScreen({667, 375}, 2);
    {
        SCOPED_TRACE("no windows: null, and a toast does nothing");
        EXPECT_EQ(REZWindowManager::topWindow(), nullptr);
        REZMessage::showMessage(std::string("登录成功"));
        EXPECT_TRUE(driver.liveToasts().empty());
    }
}

TEST_F(Fixture, RegistryShowsHidesAndDestroysByKey) {
    auto floating = window({0, 0, 60, 60}, false);
    REZWindowManager::saveWindow(floating, "md5key");
    std::weak_ptr<Window> weak = floating;
    floating.reset();
    ASSERT_TRUE(weak.lock()); // held while registered
    REZWindowManager::showWindowForKey("md5key");
    EXPECT_FALSE(weak.lock()->isHidden());
    REZWindowManager::hideWindowForKey("md5key");
    EXPECT_TRUE(weak.lock()->isHidden());
    // Unknown keys change nothing.
    REZWindowManager::showWindowForKey("other");
    REZWindowManager::destroyWindowForKey("other");
    EXPECT_EQ(REZWindowManager::windowForKey("other"), nullptr);
    EXPECT_TRUE(weak.lock()->isHidden());
    EXPECT_EQ(REZWindowManager::shared().count(), 1u);

    // Destroy dismisses a presented controller at once.
    REZWindowManager::showWindowForKey("md5key");
    auto root = weak.lock()->rootViewController();
    auto menu = std::make_shared<ViewController>();
    bool completed = false;
    ASSERT_TRUE(root->present(menu, true, [&] { completed = true; }));
    REZWindowManager::destroyWindowForKey("md5key");
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(menu->view()->superview());
    EXPECT_EQ(REZWindowManager::windowForKey("md5key"), nullptr);
    EXPECT_FALSE(weak.lock()); // released with the key
}
