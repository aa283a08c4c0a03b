// The web view interface's additions on the fake back end: requests with a
// method and headers, did-start, the navigation type and the user-gesture
// flag, the title and the cache, and placeholder addresses refused at once.

#include "platform/runloop/RunLoop.h"
#include "platform/ui/FakeWebViewBackend.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;
using Action = WebViewBackend::NavigationAction;

TEST(UiWebView, GestureFlagFollowsTheDriverAndRequestsCarryTheirHeaders) {
    TestDriver driver(platform::RunLoop::main());
    FakeWebViewBackend page(true);
    std::vector<Action> asked;
    std::vector<std::string> events;
    WebViewBackend::Delegate delegate;
    delegate.shouldStartAction = [&](const Action& a) {
        asked.push_back(a);
        return a.url.rfind("orvcopy://", 0) != 0; // the copy scheme is handled, not loaded
    };
    delegate.didStart = [&](const std::string& url) { events.push_back("start " + url); };
    delegate.didFinish = [&](const std::string& url) { events.push_back("finish " + url); };
    delegate.didFail = [&](const std::string& url) { events.push_back("fail " + url); };
    page.setDelegate(delegate);

    page.load({"http://127.0.0.1:1/pay", "POST", {"Referer: http://127.0.0.1:1/"}, 30});
    EXPECT_EQ(page.lastRequest().method, "POST");
    EXPECT_EQ(page.lastRequest().headers, std::vector<std::string>{"Referer: http://127.0.0.1:1/"});
    driver.settle();
    EXPECT_EQ(events, (std::vector<std::string>{"start http://127.0.0.1:1/pay", "finish http://127.0.0.1:1/pay"}));

    EXPECT_TRUE(page.tapLink("http://127.0.0.1:1/next"));
    EXPECT_FALSE(page.scriptClickLink("orvcopy://x?1"));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_FALSE(asked[0].userGesture); // the load
    EXPECT_TRUE(asked[1].userGesture);
    EXPECT_EQ(asked[1].type, WebViewBackend::NavigationType::LinkActivated);
    EXPECT_FALSE(asked[2].userGesture);
    EXPECT_EQ(asked[2].type, WebViewBackend::NavigationType::LinkActivated);
    page.setTitle("充值");
    EXPECT_EQ(page.title(), "充值");
    page.clearCache();
    EXPECT_EQ(FakeWebViewBackend::log().back(), std::to_string(page.id()) + " clearCache");
}

// Placeholder addresses fail at once, judged as the URL Standard (and
// WebKit) parses the address: blanks around it and tabs or newlines in it
// are not part of it, so none of them lets a placeholder through.
TEST(UiWebView, PlaceholderAddressesFailAtOnce) {
    TestDriver driver(platform::RunLoop::main());
    FakeWebViewBackend page(true);
    std::vector<std::string> failed;
    int asked = 0;
    WebViewBackend::Delegate delegate;
    delegate.shouldStartAction = [&](const Action&) { return ++asked > 0; };
    delegate.didFail = [&](const std::string& url) { failed.push_back(url); };
    page.setDelegate(delegate);
    const std::vector<std::string> refused = {"", "https://web.example.invalid/pay", " http://x.invalid/",
                                              "ht\ttp://x.invalid/", "\x01http://x.invalid/\x1f",
                                              "\n https://x.inv\nalid/ ", "https:\t//x.invalid/", " \t ",
                                              "https://%78.INVALID./"};
    for (const std::string& url : refused) page.load({url});
    driver.settle();
    EXPECT_EQ(failed, refused);
    EXPECT_FALSE(page.tapLink("https://help.invalid/"));
    for (const std::string& url : refused) EXPECT_FALSE(page.tapLink(url)) << url;
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(failed.size(), 2 * refused.size() + 1);
    // Plain http to another machine is the page's business, not refused here.
    EXPECT_TRUE(page.tapLink("http://192.0.2.1/"));
    // Read the same way, a usable address loads.
    EXPECT_TRUE(page.tapLink(" http://127.0.0.1:1/\tnext "));
    // The standard's parser finds a host in these (x, a.example), as WebKit
    // does: no placeholder, so not refused.
    EXPECT_TRUE(page.tapLink("http:///x"));
    EXPECT_TRUE(page.tapLink(" https://a.example\\@b.example/"));
    EXPECT_EQ(asked, 4);
}
