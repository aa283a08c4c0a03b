// The agreement and forgot-password pages on the recording web view: their
// addresses from the web host setting, the agreement's spinner, every
// navigation let through, the shown bar and the two kinds of back.

#include "platform/runloop/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/FakeWebViewBackend.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/account/OVForgetPasswordVC.h"
#include "sdk/gamebox/account/OVShowHTMLVC.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/ui/OVBaseNav.h"
#include "sdk/net/Endpoints.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

constexpr const char* kHost = "http://127.0.0.1:9";

struct Pages : ::testing::Test {
    // The fake page posts its answers on the main run loop.
    TestDriver driver{platform::RunLoop::main()};
    std::shared_ptr<Window> game;
    std::shared_ptr<ViewController> host;
    std::shared_ptr<OVBaseNav> nav;
    Pages() {
        setenv("GAMEBOX_WEB_HOST", kHost, 1);
        sdk::net::Endpoints::reload("/nonexistent");
        FakeWebViewBackend::install(false);
        Application::instance().setScreen({667, 375}, 2);
        game = Window::create({0, 0, 667, 375});
        host = std::make_shared<ViewController>();
        game->setRootViewController(host);
        game->makeKeyAndVisible();
        // The login screen's stack: its own screen hides the bar.
        nav = OVBaseNav::create(std::make_shared<OVBaseVC>());
        nav->setNavigationBarHidden(true);
        host->present(nav, false);
        driver.settle();
    }
    ~Pages() override {
        WebViewBackend::setFactory(nullptr);
        unsetenv("GAMEBOX_WEB_HOST");
        sdk::net::Endpoints::reload("/nonexistent");
    }
    template <typename Page> std::shared_ptr<Page> push() {
        auto page = Page::create();
        nav->pushViewController(page, true);
        driver.advance(0.4);
        return page;
    }
    static FakeWebViewBackend* fake(WebViewBackend* backend) { return dynamic_cast<FakeWebViewBackend*>(backend); }
    std::shared_ptr<ActivityIndicatorView> spinner(const std::shared_ptr<OVShowHTMLVC>& page) {
        return std::dynamic_pointer_cast<ActivityIndicatorView>(page->view()->viewWithTag(OVShowHTMLVC::kSpinnerTag));
    }
};

} // namespace

TEST_F(Pages, AgreementAddressIsTheApiBaseWithTheAgreementPath) {
    auto page = push<OVShowHTMLVC>();
    auto web = fake(page->WebView());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->lastRequest().url, std::string(kHost) + "/sdkapicoupon/Agreement/xieyi");
    EXPECT_EQ(web->lastRequest().url, apiBase() + "Agreement/xieyi");
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_TRUE(driver.findByText("用户协议"));
    EXPECT_TRUE(web->hasSuperview());
    EXPECT_EQ(web->frame(), page->view()->bounds());
}

TEST_F(Pages, ForgotPasswordPageCarriesNoQuery) {
    auto page = push<OVForgetPasswordVC>();
    auto web = fake(page->web());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->lastRequest().url, std::string(kHost) + "/appview/User/forgetpwd");
    EXPECT_EQ(web->lastRequest().url.find('?'), std::string::npos);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_TRUE(driver.findByText("忘记密码"));
}

TEST_F(Pages, SpinnerRunsUntilTheLoadFinishesOrFails) {
    for (bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finish" : "fail");
        auto page = push<OVShowHTMLVC>();
        auto web = fake(page->WebView());
        ASSERT_TRUE(web);
        auto spin = spinner(page);
        ASSERT_TRUE(spin);
        EXPECT_TRUE(spin->isAnimating());
        EXPECT_EQ(spin->frame(), (Rect{667.0 / 2 - 50, 375.0 / 2 - 80, 100, 100}));
        EXPECT_EQ(spin->color(), (Color{1, 0, 0, 1}));
        driver.advance(1);
        EXPECT_TRUE(spin->isAnimating());
        if (finish)
            web->emitFinish(web->lastRequest().url);
        else
            web->emitFail(web->lastRequest().url);
        EXPECT_FALSE(spin->isAnimating());
        nav->popViewController(false);
    }
}

TEST_F(Pages, WithoutAWebHostTheAgreementFailsAtOnceAndTheSpinnerStops) {
    unsetenv("GAMEBOX_WEB_HOST");
    sdk::net::Endpoints::reload("/nonexistent");
    FakeWebViewBackend::install(true); // answers loads as the null and WebKit back ends do
    auto page = push<OVShowHTMLVC>();
    EXPECT_EQ(fake(page->WebView())->lastRequest().url, "");
    driver.settle();
    auto spin = spinner(page);
    ASSERT_TRUE(spin);
    EXPECT_FALSE(spin->isAnimating());
}

TEST_F(Pages, EveryNavigationIsLetThrough) {
    auto agreement = push<OVShowHTMLVC>();
    auto forgot = push<OVForgetPasswordVC>();
    for (auto* web : {fake(agreement->WebView()), fake(forgot->web())}) {
        ASSERT_TRUE(web);
        EXPECT_TRUE(web->emitShouldStart(std::string(kHost) + "/other"));
        EXPECT_TRUE(web->emitShouldStart("https://127.0.0.1/x"));
        EXPECT_TRUE(web->tapLink("orvcopy://x?1"));
    }
}

TEST_F(Pages, BackIsAnimatedOnTheAgreementAndNotOnForgotPassword) {
    auto agreement = push<OVShowHTMLVC>();
    ASSERT_TRUE(driver.tap(driver.findByName("OVBaseVC.back")));
    EXPECT_TRUE(nav->isTransitioning());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    driver.advance(0.4);
    EXPECT_FALSE(nav->isTransitioning());

    auto forgot = push<OVForgetPasswordVC>();
    auto arrow = forgot->navigationItem().leftBarButtonItem->customView;
    ASSERT_TRUE(driver.tap(driver.findByName("OVBaseVC.back")));
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // None of the base's other back steps: the arrow stays.
    EXPECT_EQ(forgot->navigationItem().leftBarButtonItem->customView, arrow);
    EXPECT_EQ(host->presentedViewController(), nav);
}
