// The official WeChat web pay page on WebKitGTK: the fake platform server
// records the "Referer" of the page request the page view sent, with the
// address escaped as the page escapes it. Run under Xvfb by this folder's
// program (its main prepares WebKit).

#include "WebHostStack.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/pay/OVWebPayVC.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace platform::ui;
using namespace sdk::gamebox;

TEST(WebPayPage, OfficialWayIsRequestedWithTheReferer) {
    pagesweb::WebHostStack stack;
    ASSERT_TRUE(stack.start());
    auto& driver = stack.driver;
    // "/page" answers a small page; the query carries a space and Chinese.
    auto page = OVWebPayVC::create(stack.server.url("/page?order=PO1&name=六 元"));
    page->setIsGFWXH5(true);
    stack.nav->pushViewController(page, false);
    driver.settle();
    ASSERT_TRUE(page->webView());
    EXPECT_TRUE(driver.waitUntil([&] { return !page->avi()->isAnimating(); }, 60));
    std::string seen;
    EXPECT_TRUE(driver.waitUntil(
        [&] {
            for (const auto& line : stack.server.lines())
                if (line.find("\"path\": \"/page\"") != std::string::npos) seen = line;
            return !seen.empty();
        },
        20));
    EXPECT_NE(seen.find("\"Referer\": \"" + webPayReferrer() + "\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"query\": \"order=PO1&name=%E5%85%AD%20%E5%85%83\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"method\": \"GET\""), std::string::npos) << seen;
}
