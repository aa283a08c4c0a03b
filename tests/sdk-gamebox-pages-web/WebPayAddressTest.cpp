// The web pay page on WebKitGTK with the addresses a hostile platform reply
// may name: a local HTML file planted on the machine, a data: page and a
// script address. Each script would fetch an image of the fake platform
// server and retitle the page; none loads, nothing is fetched, the title
// stays empty and the page takes its failure path. An http page still
// loads. Run under Xvfb by this folder's program (its main prepares WebKit).

#include "WebHostStack.h"
#include "sdk/gamebox/pay/OVWebPayVC.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

// Whether the server has been asked for `path`.
bool served(testsupport::Peer& server, const std::string& path) {
    for (const auto& line : server.lines())
        if (line.find("\"path\": \"" + path + "\"") != std::string::npos) return true;
    return false;
}

} // namespace

TEST(WebPayAddress, PlantedFilesDataPagesAndScriptsDoNotLoad) {
    pagesweb::WebHostStack stack;
    ASSERT_TRUE(stack.start());
    auto& driver = stack.driver;
    auto& server = stack.server;
    char folder[] = "/tmp/webpay-address-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string planted = std::string(folder) + "/planted.html";
    std::ofstream(planted) << "<html><head><title>planted</title></head><body><script>new Image().src = '"
                           << server.url("/images/planted.png") << "';</script></body></html>";
    const std::string image = server.url("/images/data.png");
    struct Case {
        std::string address, fetched, title;
        bool loads;
    } cases[] = {
        {server.url("/page?order=PO1"), "/page", "page", true},
        {"file://" + planted, "/images/planted.png", "", false},
        {"data:text/html,%3Ctitle%3Edata%3C/title%3E%3Cscript%3Enew%20Image().src%3D'" + image + "'%3C/script%3E",
         "/images/data.png", "", false},
        {"javascript:void(document.title='js',new%20Image().src='" + server.url("/images/js.png") + "')",
         "/images/js.png", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        testing::internal::CaptureStdout();
        auto page = OVWebPayVC::create(c.address);
        stack.nav->pushViewController(page, false);
        driver.settle();
        ASSERT_TRUE(page->webView());
        if (c.loads) {
            EXPECT_TRUE(driver.waitUntil([&] { return !page->avi()->isAnimating(); }, 60));
            EXPECT_TRUE(driver.waitUntil([&] { return served(server, c.fetched); }, 20));
        } else {
            // Long enough for WebKit to have run a page's script.
            driver.waitUntil([] { return false; }, 2);
            EXPECT_FALSE(served(server, c.fetched));
            EXPECT_TRUE(page->avi()->isAnimating());
        }
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(driver.waitUntil([&] { return page->webView()->title() == c.title; }, 20))
            << page->webView()->title();
        EXPECT_EQ(out.find("加载失败") != std::string::npos, !c.loads) << out;
        stack.nav->popViewController(false);
        driver.settle();
    }
    std::filesystem::remove_all(folder);
}
