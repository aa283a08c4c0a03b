// The menu's customer-service page and web page on WebKitGTK, on the fake
// platform's help-desk chat page: taps on its copy link and copy button put
// their numbers on the pasteboard and the chat page stays; the page's own
// script clicking the link, or navigating from a timer, copies nothing and
// hands no QQ address to the system; a web page without a name shows the
// page's <title>. The pages sit in a content area (tag 1000) of a host
// controller, as in the menu.

#include "platform/device/Clipboard.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/SystemURL.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebKitWebViewBackend.h"
#include "sdk/gamebox/menu/OVSuServiceVC.h"
#include "sdk/gamebox/menu/OVSuWebVC.h"
#include "sdk/net/Endpoints.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

class MenuWebKit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py")}));
        setenv("GAMEBOX_WEB_HOST", server_.url("").c_str(), 1);
        setenv("GAMEBOX_HELP_HOST", server_.url("").c_str(), 1);
        sdk::net::Endpoints::reload("/nonexistent");
        SystemURL::reset();
        platform::Clipboard::setText("kept");
        driver_ = std::make_unique<TestDriver>(platform::RunLoop::main());
        driver_->setPump([] { web::pumpWebViews(); });
        Application::instance().setScreen({667, 375}, 1);
        window_ = Window::create(Application::instance().screenBounds());
        host_ = std::make_shared<ViewController>();
        window_->setRootViewController(host_);
        window_->makeKeyAndVisible();
        auto area = View::create({0, 0, 300, 375});
        area->setTag(1000);
        host_->view()->addSubview(area);
        service_ = std::make_shared<OVSuServiceVC>();
        host_->addChildViewController(service_);
        service_->view()->setFrame(area->bounds());
        area->addSubview(service_->view());
        service_->viewDidAppear(false);
    }
    void TearDown() override {
        service_.reset();
        host_.reset();
        window_.reset();
        driver_.reset();
        SystemURL::reset();
        unsetenv("GAMEBOX_WEB_HOST");
        unsetenv("GAMEBOX_HELP_HOST");
        sdk::net::Endpoints::reload("/nonexistent");
    }
    bool titled(WebViewBackend* web, const std::string& title, double seconds = 60) {
        return driver_->waitUntil([&] { return web->title() == title; }, seconds);
    }
    void pumpFor(double seconds) { driver_->waitUntil([] { return false; }, seconds); }
    // The chat page is still the one shown: its title, then its address.
    void chatStillShown(const std::string& address) {
        auto* web = service_->webView();
        EXPECT_EQ(web->title(), "help desk");
        web->evaluateJS("document.title = location.href");
        EXPECT_TRUE(titled(web, address, 20)) << web->title();
        web->evaluateJS("document.title = 'help desk'");
        EXPECT_TRUE(titled(web, "help desk", 20));
    }

    testsupport::Peer server_;
    std::unique_ptr<TestDriver> driver_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<ViewController> host_;
    std::shared_ptr<OVSuServiceVC> service_;
};

} // namespace

TEST_F(MenuWebKit, TappedCopyLinkAndButtonCopyAndTheChatStays) {
    auto* web = service_->webView();
    ASSERT_TRUE(web);
    ASSERT_TRUE(titled(web, "help desk"));
    const std::string chat = OVSuServiceVC::chatAddress();
    // The page lies under the 44-point title bar: the link at its top, the
    // button 80 points lower.
    struct Case {
        Point at;
        const char* copied;
    } cases[] = {{{100, 44 + 30}, "12345"}, {{100, 44 + 110}, "555"}};
    for (const auto& c : cases) {
        platform::Clipboard::setText("kept");
        driver_->tap(c.at);
        EXPECT_TRUE(driver_->waitUntil([&] { return platform::Clipboard::getText() == c.copied; }, 30))
            << platform::Clipboard::getText();
        pumpFor(0.5); // WebKit fails the scheme; nothing may replace the page
        chatStillShown(chat);
    }
    // A QQ link goes to the recording opener (which opens nothing else).
    driver_->tap(Point{100, 44 + 190});
    EXPECT_TRUE(driver_->waitUntil([] { return !SystemURL::opened().empty(); }, 30));
    pumpFor(0.5);
    chatStillShown(chat);
}

TEST_F(MenuWebKit, ThePagesOwnScriptCopiesNothing) {
    auto* web = service_->webView();
    ASSERT_TRUE(titled(web, "help desk"));
    struct Case {
        const char* query;
        const char* title;
    } cases[] = {{"?click=1", "clicked"}, {"?timer=1", "timed"}};
    for (const auto& c : cases) {
        platform::Clipboard::setText("kept");
        service_->loadUrlWithStr(server_.url(std::string("/robot/h5chat.html") + c.query));
        ASSERT_TRUE(titled(web, c.title)) << web->title();
        pumpFor(1); // the navigation's decision and its failure
        EXPECT_EQ(platform::Clipboard::getText(), "kept") << c.query;
        EXPECT_EQ(web->title(), c.title);
    }
}

// The chat page's own script goes to an http address holding "mqq://": the
// page view loads it, and nothing reaches the system opener.
TEST_F(MenuWebKit, ThePagesOwnScriptOpensNoQQAddress) {
    auto* web = service_->webView();
    ASSERT_TRUE(titled(web, "help desk"));
    service_->loadUrlWithStr(server_.url("/robot/h5chat.html?phish=1"));
    ASSERT_TRUE(titled(web, "phished")) << web->title();
    EXPECT_TRUE(driver_->waitUntil(
        [&] {
            for (const auto& line : server_.lines())
                if (line.find("\"path\": \"/phish\"") != std::string::npos) return true;
            return false;
        },
        30));
    pumpFor(0.5);
    EXPECT_EQ(SystemURL::opened(), std::vector<std::string>{});
}

TEST_F(MenuWebKit, AWebPageWithoutANameShowsThePagesTitle) {
    auto page = subpage::loadWebVcWithUrl(*service_, server_.url("/appview/User/sdkuser"), "");
    ASSERT_TRUE(page);
    EXPECT_TRUE(driver_->waitUntil([&] { return page->titleL()->text() == "user centre"; }, 60))
        << page->titleL()->text() << " / " << page->webView()->title();
    page->removeClick();
    driver_->advance(1);
    EXPECT_FALSE(page->view()->superview());
}
