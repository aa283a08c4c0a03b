// The user agreement page on WebKitGTK: pushed onto the login screen's
// stack, it loads the page the fake platform server serves at the API base,
// and its spinner stops when WebKit has finished. Run under Xvfb (main
// prepares WebKit before anything else).

#include "WebHostStack.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "sdk/gamebox/account/OVShowHTMLVC.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace platform::ui;
using namespace sdk::gamebox;

TEST(AgreementPage, FinishesLoadingFromTheWebHost) {
    pagesweb::WebHostStack stack;
    ASSERT_TRUE(stack.start());
    auto& driver = stack.driver;
    stack.nav->setNavigationBarHidden(true);
    auto page = OVShowHTMLVC::create();
    stack.nav->pushViewController(page, false);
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
    for (const auto& line : stack.server.lines())
        served = served || line.find("\"/sdkapicoupon/Agreement/xieyi\"") != std::string::npos;
    EXPECT_TRUE(served);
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
