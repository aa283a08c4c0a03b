// The pay page as the pay centre opens it from the platform's order reply,
// on the scripted fake page view: only an http or https address loads; a
// local file, a data: page, a script address or a relative address is
// refused with one log line and takes the page's failure path ("加载失败",
// the spinner left turning, the page there until the player leaves it).
// WebKitGTK's side is in tests/sdk-gamebox-pages-web.

#include "PayCentreFixture.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/FakeWebViewBackend.h"
#include "platform/ui/Timer.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"
#include "sdk/gamebox/pay/OVWebPayVC.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::Value;
using platform::ui::FakeWebViewBackend;
using namespace sdk::gamebox;

namespace {

class WebPayAddress : public paytest::PayCentreFixture {
protected:
    void SetUp() override {
        PayCentreFixture::SetUp();
        FakeWebViewBackend::install(true);
        FakeWebViewBackend::clearLog();
    }
    void TearDown() override {
        platform::ui::Timer::invalidateAll();
        platform::ui::WebViewBackend::setFactory(nullptr);
        PayCentreFixture::TearDown();
    }
    // The fake page view answers on the main run loop.
    void step() {
        for (int i = 0; i < 3; ++i) platform::RunLoop::main().runOnce(0);
        driver_.advance(0.5);
        for (int i = 0; i < 3; ++i) platform::RunLoop::main().runOnce(0);
    }
    // Orders on `style` (1: the web way, 6: the official WeChat way) with
    // the reply naming `address`; the pay page pushed, or null.
    std::shared_ptr<OVWebPayVC> payTo(const std::string& address, unsigned style, paytest::Outcome& o) {
        Value spec = Value::dictionary();
        spec.set("reset", Value(true));
        spec.set("discount", Value("0.95"));
        Value ways = Value::array();
        ways.append(Value("3"));
        ways.append(Value("6"));
        spec.set("ways", ways);
        spec.set("pageUrl", Value(address));
        control("/__pay", spec.toJson());
        openCentre("6.00", o);
        driver_.advance(0.5);
        auto all = centres();
        if (all.empty()) return nullptr;
        centre_ = all.back();
        waitUntil([&] { return centre_->hud() == nullptr; });
        driver_.advance(0.5);
        if (!driver_.tap(centre_->rowButton(style))) return nullptr;
        driver_.settle();
        if (!driver_.tap(centre_->payBtn())) return nullptr;
        std::shared_ptr<OVWebPayVC> page;
        waitUntil([&] {
            auto nav = centre_->navigationController();
            return nav && (page = std::dynamic_pointer_cast<OVWebPayVC>(nav->viewControllers().back()));
        });
        return page;
    }
    void closeCentre() {
        if (auto nav = centre_ ? centre_->navigationController() : nullptr) nav->dismiss(false);
        driver_.advance(1);
        centre_.reset();
    }
    static bool logged(const std::string& line) {
        const auto& log = FakeWebViewBackend::log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    std::shared_ptr<OVNewPayVC> centre_;
};

TEST_F(WebPayAddress, OnlyWebAddressesLoad) {
    ASSERT_TRUE(startServer());
    const std::string page = server_.url("/page?order={order}");
    struct Case {
        const char* name;
        std::string address;
        unsigned style;
        bool loads;
    } cases[] = {
        {"http, web way", page, 1, true},
        {"http, official way", page, 6, true},
        {"HTTP in capitals", "HTTP://127.0.0.1:" + std::to_string(server_.port()) + "/page", 1, true},
        {"a local file", "file:///etc/passwd", 1, false},
        {"a local file, official way", "file:///etc/passwd", 6, false},
        {"a data page", "data:text/html,<title>x</title><script>document.title='ran'</script>", 1, false},
        {"a script", "javascript:alert(document.cookie)", 1, false},
        {"a script, official way", "javascript:alert(1)", 6, false},
        {"a script behind a blank", " javascript:alert(1)", 1, false},
        {"about:blank", "about:blank", 1, false},
        {"a relative address", "/paypage?order={order}", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWebViewBackend::clearLog();
        paytest::Outcome o;
        testing::internal::CaptureStdout();
        auto payPage = payTo(c.address, c.style, o);
        step();
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(payPage);
        auto* web = dynamic_cast<FakeWebViewBackend*>(payPage->webView());
        ASSERT_TRUE(web);
        std::string sent = payPage->request().url;
        const std::string id = std::to_string(web->id()) + " ";
        bool loaded = false;
        for (const auto& line : FakeWebViewBackend::log())
            if (line.rfind(id + "loadRequest", 0) == 0) loaded = true;
        EXPECT_EQ(loaded, c.loads) << sent;
        EXPECT_EQ(logged(id + "failLoad " + sent), !c.loads) << sent;
        EXPECT_EQ(out.find("OVWebPayVC: load refused: only http and https addresses open") != std::string::npos,
                  !c.loads)
            << out;
        EXPECT_EQ(out.find("加载失败") != std::string::npos, !c.loads) << out;
        // A page that loaded stops the spinner; a refused one leaves it turning.
        EXPECT_EQ(payPage->avi()->isAnimating(), !c.loads);
        EXPECT_EQ(centre_->navigationController()->viewControllers().back(), payPage);
        closeCentre();
    }
}

// The refused page stays until the player leaves it; leaving it goes on to
// the result notice as after any pay page.
TEST_F(WebPayAddress, LeavingARefusedPageShowsTheNotice) {
    ASSERT_TRUE(startServer());
    paytest::Outcome o;
    testing::internal::CaptureStdout();
    auto payPage = payTo("file:///etc/passwd", 1, o);
    step();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(payPage);
    auto nav = centre_->navigationController();
    payPage->popAction();
    driver_.advance(1);
    EXPECT_EQ(nav->viewControllers().back(), centre_);
    EXPECT_EQ(centre_->noticeView()->statusL()->text(), "支付中...");
    EXPECT_FALSE(centre_->payBtn()->isEnabled()) << "the notice ends this payment: no second order";
    closeCentre();
}

} // namespace
