// The SDK pages keep to http and https addresses on every path that can
// change a page's address: a tapped link that asks for a new window (opened
// in place), a tapped link, the page's script, a meta refresh and a server
// redirect, each tried with a data: page, a javascript: address, a planted
// local file, about:blank and a custom scheme. Each page tried would ask the
// server for an image; none may load, nothing is asked, and the page shown
// is still the one that tried (or, for a redirect, none of the addresses
// tried). A javascript: address in the page's own link or script runs as
// the page's script (WebKit never asks about it), the page staying. Every
// case on the web pay page; the data: page and about:blank on the menu's
// customer-service page. Under Xvfb (this folder's program prepares WebKit).

#include "WebHostStack.h"
#include "platform/ui/View.h"
#include "sdk/gamebox/menu/OVSuServiceVC.h"
#include "sdk/gamebox/pay/OVWebPayVC.h"
#include "sdk/net/SdkRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

struct Target {
    std::string name, address, image;
};

// The pages tried, each asking `server` for an image named after the path.
std::vector<Target> targets(const testsupport::Peer& server, const std::string& folder, const std::string& path) {
    auto image = [&](const std::string& name) { return server.url("/images/" + name + "-" + path + ".png"); };
    const std::string planted = folder + "/planted-" + path + ".html";
    std::ofstream(planted) << "<html><head><title>planted</title></head><body><script>new Image().src = '"
                           << image("file") << "';</script></body></html>";
    return {
        {"data", "data:text/html,<title>data</title><script>new Image().src='" + image("data") + "'</script>",
         image("data")},
        {"javascript", "javascript:void(new Image().src='" + image("js") + "')", image("js")},
        {"file", "file://" + planted, image("file")},
        {"about", "about:blank", ""},
        {"custom", "gamebox-test://open?x=1", ""},
    };
}

bool served(testsupport::Peer& server, const std::string& address) {
    if (address.empty()) return false;
    const std::string path = address.substr(server.url().size());
    for (const auto& line : server.lines())
        if (line.find("\"path\": \"" + path + "\"") != std::string::npos) return true;
    return false;
}

// A page under test: shows an address and hands out its page view.
struct Page {
    std::function<void(const std::string& address)> show;
    std::function<WebViewBackend*()> web;
    std::function<std::shared_ptr<View>()> view; // the page view's superview
    std::function<void()> leave;
};

// Tries every path with each of `schemes` (all when empty).
void tryEveryPath(TestDriver& driver, testsupport::Peer& server, const Page& page,
                  const std::vector<std::string>& schemes = {}) {
    char folder[] = "/tmp/page-address-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    for (const std::string path : {"newwindow", "link", "script", "meta", "redirect"}) {
        for (const Target& target : targets(server, folder, path)) {
            if (!schemes.empty() && std::find(schemes.begin(), schemes.end(), target.name) == schemes.end()) continue;
            SCOPED_TRACE(path + " to " + target.name);
            const std::string to = sdk::net::SdkRequest::percentEncode(target.address);
            const bool redirect = path == "redirect";
            const std::string start =
                server.url(redirect ? "/redirect?to=" + to : "/start/" + path + "?to=" + to);
            page.show(start);
            WebViewBackend* web = page.web();
            ASSERT_TRUE(web);
            if (!redirect) {
                ASSERT_TRUE(driver.waitUntil([&] { return web->title() == "start"; }, 60)) << web->title();
            }
            if (path == "newwindow" || path == "link") {
                Rect frame = web->frame();
                driver.tap(page.view()->convertToScreen({frame.x + 100, frame.y + 100}));
            }
            // Long enough for WebKit to have shown a page and run its script.
            driver.waitUntil([] { return false; }, 1);
            // A javascript: address in the page's own link or script is the
            // page's own script: WebKit runs it there without a navigation.
            if (!(target.name == "javascript" && (path == "link" || path == "script"))) {
                EXPECT_FALSE(served(server, target.image));
            }
            // The page shown: the start page, or no page tried.
            web->evaluateJS("document.title = 'at ' + location.href");
            if (redirect) {
                // A view that shows nothing is at about:blank either way.
                driver.waitUntil([] { return false; }, 0.5);
                if (target.name != "about") {
                    EXPECT_NE(web->title().rfind("at " + target.name + ":", 0), 0u) << web->title();
                }
                EXPECT_NE(web->title(), "data");
                EXPECT_NE(web->title(), "planted");
            } else {
                EXPECT_TRUE(driver.waitUntil([&] { return web->title() == "at " + start; }, 20)) << web->title();
            }
            page.leave();
        }
    }
    std::filesystem::remove_all(folder);
}

} // namespace

TEST(PageAddressRule, WebPayPage) {
    pagesweb::WebHostStack stack;
    ASSERT_TRUE(stack.start());
    testsupport::Peer pages;
    ASSERT_TRUE(pages.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/scheme_pages.py")}));
    std::shared_ptr<OVWebPayVC> shown;
    Page page;
    page.show = [&](const std::string& address) {
        shown = OVWebPayVC::create(address);
        stack.nav->pushViewController(shown, false);
        stack.driver.settle();
    };
    page.web = [&] { return shown->webView(); };
    page.view = [&] { return shown->view(); };
    page.leave = [&] {
        stack.nav->popViewController(false);
        stack.driver.settle();
        shown.reset();
    };
    tryEveryPath(stack.driver, pages, page);
}

TEST(PageAddressRule, MenuServicePage) {
    testsupport::Peer platformServer;
    ASSERT_TRUE(platformServer.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py")}));
    setenv("GAMEBOX_WEB_HOST", platformServer.url("").c_str(), 1);
    setenv("GAMEBOX_HELP_HOST", platformServer.url("").c_str(), 1);
    sdk::net::Endpoints::reload("/nonexistent");
    testsupport::Peer pages;
    ASSERT_TRUE(pages.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/scheme_pages.py")}));
    TestDriver driver(platform::RunLoop::main());
    driver.setPump([] { web::pumpWebViews(); });
    Application::instance().setScreen({667, 375}, 1);
    auto window = Window::create(Application::instance().screenBounds());
    auto host = std::make_shared<ViewController>();
    window->setRootViewController(host);
    window->makeKeyAndVisible();
    auto service = std::make_shared<OVSuServiceVC>();
    host->addChildViewController(service);
    service->view()->setFrame({0, 0, 300, 375});
    host->view()->addSubview(service->view());
    service->viewDidAppear(false);
    ASSERT_TRUE(service->webView());
    Page page;
    page.show = [&](const std::string& address) { service->loadUrlWithStr(address); };
    page.web = [&] { return service->webView(); };
    page.view = [&] { return service->view(); };
    page.leave = [] {};
    tryEveryPath(driver, pages, page, {"data", "about"});
    unsetenv("GAMEBOX_WEB_HOST");
    unsetenv("GAMEBOX_HELP_HOST");
    sdk::net::Endpoints::reload("/nonexistent");
}
