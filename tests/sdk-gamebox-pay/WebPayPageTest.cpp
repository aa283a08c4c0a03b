// The web pay page on the recording web view back end: the request each
// pay way makes (the official WeChat way escaped, with GET, the Referer and
// 60 s; the others as the address came), the spinner, and the page-closed
// callback from the back button and from every did-become-active while the
// page lives. The Referer on the wire is checked with WebKitGTK in
// tests/sdk-gamebox-pages-web.

#include "AccountServer.h"
#include "platform/ui/FakeWebViewBackend.h"
#include "platform/ui/NavigationController.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/pay/OVWebPayVC.h"
#include "sdk/gamebox/ui/OVBaseNav.h"

#include <gtest/gtest.h>

using namespace sdk::gamebox;
using platform::ui::FakeWebViewBackend;
using platform::ui::TestDriver;

namespace {

class WebPayPage : public gbtest::AccountServer {
protected:
    void SetUp() override {
        AccountServer::SetUp();
        useHost("http://127.0.0.1:9");
        FakeWebViewBackend::install(false);
        FakeWebViewBackend::clearLog();
        nav_ = OVBaseNav::create(std::make_shared<OVBaseVC>());
        ASSERT_TRUE(game_->rootViewController()->present(nav_, false));
        driver_.settle();
    }
    void TearDown() override {
        if (nav_) nav_->dismiss(false);
        nav_.reset();
        driver_.settle();
        platform::ui::WebViewBackend::setFactory(nullptr);
        AccountServer::TearDown();
    }
    // Pushes a page for `url` whose callback counts into `closed`.
    std::shared_ptr<OVWebPayVC> push(const std::string& url, bool official, int& closed) {
        auto page = OVWebPayVC::create(url);
        page->setIsGFWXH5(official);
        page->setWebViewCallBack([&closed](const std::shared_ptr<OVWebPayVC>& p) {
            ++closed;
            EXPECT_TRUE(p);
        });
        nav_->pushViewController(page, false);
        driver_.settle();
        return page;
    }
    std::shared_ptr<platform::ui::NavigationController> nav_;
};

TEST_F(WebPayPage, EachWayLoadsItsRequest) {
    const std::string host = "http://127.0.0.1:9";
    struct Case {
        std::string url;
        bool official;
        std::string sent;
        bool referer;
    };
    const Case cases[] = {
        // Spaces and Chinese escaped as UTF-8; the platform's own '%' too.
        {host + "/wxpage?order=PO1&name=六 元&r=https%3A%2F%2Fx", true,
         host + "/wxpage?order=PO1&name=%E5%85%AD%20%E5%85%83&r=https%253A%252F%252Fx", true},
        {host + "/wxpage?order=PO2", true, host + "/wxpage?order=PO2", true},
        // The other ways: the address as it came, as the page view reads it
        // (its serialization: what the parser encodes, encoded).
        {host + "/paypage?order=PO3&name=六 元", false, host + "/paypage?order=PO3&name=%E5%85%AD%20%E5%85%83", false},
        {host + "/paypage?order=PO4&r=https%3A%2F%2Fx", false, host + "/paypage?order=PO4&r=https%3A%2F%2Fx", false},
    };
    for (const auto& c : cases) {
        int closed = 0;
        auto page = push(c.url, c.official, closed);
        auto* web = FakeWebViewBackend::last();
        ASSERT_TRUE(web);
        const auto& request = web->lastRequest();
        EXPECT_EQ(request.url, c.sent);
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.timeoutSeconds, 60);
        if (c.referer) {
            ASSERT_EQ(request.headers.size(), 1u) << c.url;
            EXPECT_EQ(request.headers[0], "Referer: 127.0.0.1:9://");
            EXPECT_EQ(request.headers[0], "Referer: " + webPayReferrer());
        } else {
            EXPECT_TRUE(request.headers.empty()) << c.url;
        }
        nav_->popViewController(false);
        driver_.settle();
    }
}

TEST_F(WebPayPage, SpinnerStopsOnFinishAndTurnsOnAfterAFailure) {
    int closed = 0;
    auto page = push("http://127.0.0.1:9/paypage?order=PO1", false, closed);
    ASSERT_TRUE(page->avi());
    EXPECT_TRUE(page->avi()->isAnimating());
    EXPECT_EQ(page->avi()->frame().width, 100);
    FakeWebViewBackend::last()->emitFail("http://127.0.0.1:9/paypage?order=PO1");
    EXPECT_TRUE(page->avi()->isAnimating());
    FakeWebViewBackend::last()->emitFinish("http://127.0.0.1:9/paypage?order=PO1");
    EXPECT_FALSE(page->avi()->isAnimating());
    EXPECT_EQ(closed, 0);
}

TEST_F(WebPayPage, BackButtonAndEveryReturnCallTheCallbackWhileThePageLives) {
    int closed = 0;
    std::weak_ptr<OVWebPayVC> weak;
    {
        auto page = push("http://127.0.0.1:9/paypage?order=PO1", false, closed);
        weak = page;
        // The back arrow: the callback, and the page stays (its owner pops it).
        auto item = page->navigationItem().leftBarButtonItem;
        ASSERT_TRUE(item && item->customView && !item->customView->subviews().empty());
        EXPECT_TRUE(driver_.tap(item->customView->subviews().front()));
        driver_.settle();
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(nav_->viewControllers().back(), page);
        TestDriver::postDidBecomeActive();
        TestDriver::postDidBecomeActive();
        EXPECT_EQ(closed, 3);
        nav_->popViewController(false);
        driver_.settle();
    }
    EXPECT_TRUE(weak.expired());
    // Gone with the page: the observer.
    TestDriver::postDidBecomeActive();
    EXPECT_EQ(closed, 3);
}

TEST_F(WebPayPage, TheCallbackMayPopAndReleaseThePage) {
    std::weak_ptr<OVWebPayVC> weak;
    int calls = 0;
    {
        auto page = OVWebPayVC::create("http://127.0.0.1:9/paypage?order=PO1");
        page->setWebViewCallBack([&calls](const std::shared_ptr<OVWebPayVC>& p) {
            ++calls;
            p->navigationController()->popViewController(false);
        });
        nav_->pushViewController(page, false);
        driver_.settle();
        weak = page;
    }
    TestDriver::postDidBecomeActive();
    driver_.settle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(weak.expired());
    TestDriver::postDidBecomeActive();
    EXPECT_EQ(calls, 1);
}

} // namespace
