// The user agreement page on WebKitGTK: pushed onto the login screen's
// stack, it loads the page the fake platform server serves at the API base,
// and its spinner stops when WebKit has finished. Run under Xvfb (main
// prepares WebKit before anything else).

#include "platform/runloop/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebKitWebViewBackend.h"
#include "sdk/gamebox/account/OVShowHTMLVC.h"
#include "sdk/gamebox/ui/OVBaseNav.h"
#include "sdk/net/Endpoints.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace platform::ui;
using namespace sdk::gamebox;

TEST(AgreementPage, FinishesLoadingFromTheWebHost) {
    testsupport::Peer server;
    ASSERT_TRUE(server.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py")}));
    setenv("GAMEBOX_WEB_HOST", server.url().c_str(), 1);
    sdk::net::Endpoints::reload("/nonexistent");
    {
        TestDriver driver(platform::RunLoop::main());
        driver.setPump([] { web::pumpWebViews(); });
        auto window = Window::create(Application::instance().screenBounds());
        auto host = std::make_shared<ViewController>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        auto nav = OVBaseNav::create(std::make_shared<OVBaseVC>());
        nav->setNavigationBarHidden(true);
        ASSERT_TRUE(host->present(nav, false));
        auto page = OVShowHTMLVC::create();
        nav->pushViewController(page, false);
        driver.settle();
        ASSERT_TRUE(page->WebView());
        auto spinner =
            std::dynamic_pointer_cast<ActivityIndicatorView>(page->view()->viewWithTag(OVShowHTMLVC::kSpinnerTag));
        ASSERT_TRUE(spinner);
        EXPECT_TRUE(driver.waitUntil([&] { return !spinner->isAnimating(); }, 60));
        // Finished, not failed: the page's own title is there.
        EXPECT_TRUE(driver.waitUntil([&] { return page->WebView()->title() == "agreement"; }, 20))
            << page->WebView()->title();
        bool served = false;
        for (const auto& line : server.lines())
            served = served || line.find("\"/sdkapicoupon/Agreement/xieyi\"") != std::string::npos;
        EXPECT_TRUE(served);
        nav->dismiss(false);
    }
    unsetenv("GAMEBOX_WEB_HOST");
    sdk::net::Endpoints::reload("/nonexistent");
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        std::printf("no display: skipped\n");
        return 77;
    }
    // Before any script engine or page view of the process.
    web::prepareWebViews();
    return RUN_ALL_TESTS();
}
