// The official WeChat web pay page on WebKitGTK: the fake platform server
// records the "Referer" of the page request the page view sent, with the
// address escaped as the page escapes it. Run under Xvfb by this folder's
// program (its main prepares WebKit).

#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebKitWebViewBackend.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/pay/OVWebPayVC.h"
#include "sdk/gamebox/ui/OVBaseNav.h"
#include "sdk/net/Endpoints.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace platform::ui;
using namespace sdk::gamebox;

TEST(WebPayPage, OfficialWayIsRequestedWithTheReferer) {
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
        ASSERT_TRUE(host->present(nav, false));
        // "/page" answers a small page; the query carries a space and Chinese.
        auto page = OVWebPayVC::create(server.url("/page?order=PO1&name=六 元"));
        page->setIsGFWXH5(true);
        nav->pushViewController(page, false);
        driver.settle();
        ASSERT_TRUE(page->webView());
        EXPECT_TRUE(driver.waitUntil([&] { return !page->avi()->isAnimating(); }, 60));
        std::string seen;
        EXPECT_TRUE(driver.waitUntil(
            [&] {
                for (const auto& line : server.lines())
                    if (line.find("\"path\": \"/page\"") != std::string::npos) seen = line;
                return !seen.empty();
            },
            20));
        EXPECT_NE(seen.find("\"Referer\": \"" + webPayReferrer() + "\""), std::string::npos) << seen;
        EXPECT_NE(seen.find("\"query\": \"order=PO1&name=%E5%85%AD%20%E5%85%83\""), std::string::npos) << seen;
        EXPECT_NE(seen.find("\"method\": \"GET\""), std::string::npos) << seen;
        nav->dismiss(false);
    }
    unsetenv("GAMEBOX_WEB_HOST");
    sdk::net::Endpoints::reload("/nonexistent");
}
