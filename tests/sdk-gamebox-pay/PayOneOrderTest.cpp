// One order per payment asked, one outcome per order, and a centre that
// always leaves: the result notice covers the whole centre and both its
// buttons close it whatever its stack holds; the payment app's answer is
// the outcome of the order that went to the app, however late; a coin or
// voucher charge whose answer never came is reported as of unknown outcome;
// an answer that reaches no centre is logged with its way and result.

#include "PayFlowFixture.h"
#include "sdk/gamebox/account/OrvikSDK.h"
#include "sdk/gamebox/net/Transports.h"

#include <gtest/gtest.h>

namespace {

using paytest::Outcome;
using namespace sdk::gamebox;
using platform::Value;

class PayOneOrder : public paytest::PayFlowFixture {
protected:
    void TearDown() override {
        NetWorkManager::setTimeoutSeconds(10);
        PayFlowFixture::TearDown();
    }
};

} // namespace

// Every notice (the web ways after their page, the app's answer, nothing to
// pay) covers the whole centre, six ways offered: the pay button, the rows,
// the vouchers and back take no tap and no second order goes out; either
// notice button closes the centre and the next payment opens.
TEST_F(PayOneOrder, TheNoticeCoversTheWholeCentre) {
    ASSERT_TRUE(startServer());
    int gameTaps = 0;
    auto gameButton = addGameButton(gameTaps);
    struct Case {
        const char* name;
        unsigned style;
        bool code11;
        bool toBox;
    } cases[] = {
        {"web WeChat", 1, false, false}, {"web Alipay", 2, false, true}, {"official WeChat", 6, false, false},
        {"Alipay app", 5, false, true},  {"nothing to pay", 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::PaymentAppClient::defaultService().clear();
        Outcome o;
        auto centre = open(kAllWays, o, "6.00", c.code11 ? R"(, "code11": true)" : "");
        ASSERT_TRUE(centre);
        ASSERT_TRUE(pay(*centre, c.style));
        if (c.style == 5) {
            ASSERT_TRUE(appHasTheOrder());
            appReturns("resultStatus=9000");
        } else if (!c.code11) {
            ASSERT_TRUE(waitUntil([&] { return webPage(*centre) != nullptr; }));
            driver_.advance(0.5);
            platform::ui::TestDriver::postDidBecomeActive();
            driver_.settle();
        }
        ASSERT_TRUE(waitUntil([&] { return noticeShown(*centre); }));
        // The page's pop runs now: the notice is up during it and after it.
        expectNothingOfTheCentreTakesATap(*centre);
        driver_.advance(1);
        expectNothingOfTheCentreTakesATap(*centre);
        EXPECT_EQ(o.successes + o.failures, 0);
        ASSERT_TRUE(driver_.tap(c.toBox ? centre->noticeView()->goButton() : centre->noticeView()->cancelButton()));
        driver_.advance(1);
        EXPECT_EQ(o.successes + o.failures, 1);
        if (!c.code11) {
            ASSERT_EQ(orders().size(), 1u) << "one order for one payment";
            EXPECT_EQ(orders().at(0).get("charged").asText(), "5.7");
        }
        expectGoneAndTheNextOpens(*centre, gameButton, gameTaps);
        platform::ui::SystemURL::reset();
    }
}

// The player comes back from the pay page while it is still being pushed
// and taps the notice before the push ends: the centre leaves whole (its
// stack still holding the page), the game hears one outcome and the next
// payment opens. The same when the tap comes during the page's pop.
TEST_F(PayOneOrder, TheNoticeClosesTheCentreWhateverItsStackHolds) {
    ASSERT_TRUE(startServer());
    int gameTaps = 0;
    auto gameButton = addGameButton(gameTaps);
    for (bool duringPush : {true, false}) {
        SCOPED_TRACE(duringPush ? "during the push" : "during the pop");
        Outcome o;
        auto centre = open(kAllWays, o);
        ASSERT_TRUE(centre);
        ASSERT_TRUE(pay(*centre, 1));
        ASSERT_TRUE(waitUntil([&] { return webPage(*centre) != nullptr; }));
        auto nav = centre->navigationController();
        if (!duringPush) driver_.advance(0.5);
        ASSERT_EQ(nav->isTransitioning(), duringPush);
        platform::ui::TestDriver::postDidBecomeActive();
        driver_.settle();
        ASSERT_TRUE(noticeShown(*centre));
        ASSERT_TRUE(nav->isTransitioning()) << "a push or a pop is running";
        ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
        driver_.advance(2);
        EXPECT_EQ(o.failures, 1);
        EXPECT_EQ(o.successes, 0);
        EXPECT_EQ(o.message, OVNewPayVC::kOutcomeUnknown);
        EXPECT_FALSE(nav->view()->window()) << "the centre left whole";
        expectGoneAndTheNextOpens(*centre, gameButton, gameTaps);
    }
}

// Back while the Alipay app holds the order, and the app answers long after
// the tap: its answer is the outcome, never "取消充值" on a timer.
TEST_F(PayOneOrder, TheAppsLateAnswerIsTheOutcome) {
    ASSERT_TRUE(startServer());
    int gameTaps = 0;
    auto gameButton = addGameButton(gameTaps);
    struct Case {
        double after;
        const char* query;
        bool paid;
        const char* message;
    } cases[] = {
        {10.25, "resultStatus=9000", true, "充值成功"},
        {15, "resultStatus=9000", true, "充值成功"},
        {40, "resultStatus=9000", true, "充值成功"},
        {15, "resultStatus=6001", false, "取消充值"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " after " + std::to_string(c.after) + " s");
        platform::PaymentAppClient::defaultService().clear();
        Outcome o;
        auto centre = payInTheAppAndGoBack(o);
        ASSERT_TRUE(centre);
        driver_.advance(c.after);
        EXPECT_EQ(o.successes + o.failures, 0) << "no outcome before the app's answer";
        appReturns(c.query);
        driver_.advance(1);
        EXPECT_EQ(o.successes, c.paid ? 1 : 0);
        EXPECT_EQ(o.failures, c.paid ? 0 : 1);
        EXPECT_EQ(o.message, c.message);
        ASSERT_EQ(orders().size(), 1u);
        EXPECT_EQ(orders().at(0).get("charged").asText(), "5.7");
        expectGoneAndTheNextOpens(*centre, gameButton, gameTaps);
    }
}

// While the first app order waits for its answer, the game's second payment
// is refused at once; the first order's answer stays the first's.
TEST_F(PayOneOrder, TheAppsAnswerBelongsToTheOrderThatWentToTheApp) {
    ASSERT_TRUE(startServer());
    Outcome first, second, third;
    ASSERT_TRUE(payInTheAppAndGoBack(first));
    driver_.advance(12);
    openCentre("12.00", second);
    driver_.advance(0.5);
    EXPECT_EQ(second.failures, 1) << "refused while the first waits for the app";
    EXPECT_EQ(second.message, OVNewPayVC::kPaymentOpen);
    EXPECT_TRUE(centres().empty());
    appReturns("resultStatus=9000");
    driver_.advance(1);
    EXPECT_EQ(first.successes, 1);
    EXPECT_EQ(first.failures, 0);
    EXPECT_EQ(second.successes, 0) << "never the first order's answer";
    EXPECT_EQ(second.failures, 1);
    // Now the next app payment opens, and its own answer is its outcome.
    auto next = open(kAllWays, third, "12.00", "", false);
    ASSERT_TRUE(next);
    ASSERT_TRUE(pay(*next, 5));
    ASSERT_TRUE(appHasTheOrder(2));
    appReturns("resultStatus=6001");
    ASSERT_TRUE(noticeShown(*next));
    ASSERT_TRUE(driver_.tap(next->noticeView()->cancelButton()));
    driver_.advance(1);
    EXPECT_EQ(third.failures, 1);
    EXPECT_EQ(third.message, "取消充值");
    EXPECT_EQ(first.successes + first.failures, 1);
    ASSERT_EQ(orders().size(), 2u);
    EXPECT_EQ(orders().at(0).get("charged").asText(), "5.7");
    EXPECT_EQ(orders().at(1).get("charged").asText(), "11.4");
}

// While the app's answer is awaited after back, the centre asks the
// platform: a confirmation ends the payment as paid; a poll that never
// confirms ends it as of unknown outcome, never "取消充值". At that verdict
// the order is decided: the next centre's app way hands its own order to
// the app at once, and the first order's late answer reaches no other
// order.
TEST_F(PayOneOrder, WhileTheAppsAnswerIsAwaitedThePlatformIsAsked) {
    ASSERT_TRUE(startServer());
    {
        SCOPED_TRACE("confirmed by the platform");
        Outcome o;
        ASSERT_TRUE(payInTheAppAndGoBack(o, R"(, "confirmAt": 3)"));
        ASSERT_TRUE(pollUntil(3));
        ASSERT_TRUE(waitUntil([&] { return o.successes > 0; }));
        EXPECT_EQ(o.failures, 0);
        EXPECT_EQ(o.message, "支付成功");
        appReturns("resultStatus=6001"); // late: dropped
        driver_.advance(1);
        EXPECT_EQ(o.successes + o.failures, 1);
    }
    platform::PaymentAppClient::defaultService().clear();
    Outcome o;
    ASSERT_TRUE(payInTheAppAndGoBack(o));
    const std::string first = handedOrder();
    ASSERT_TRUE(pollUntil(31));
    driver_.advance(2);
    driver_.settle();
    EXPECT_EQ(o.failures, 1);
    EXPECT_EQ(o.successes, 0);
    EXPECT_EQ(o.message, OVNewPayVC::kOutcomeUnknown);
    EXPECT_EQ(o.code, OVNewPayVC::kOutcomeUnknownCode);
    // The next payment opens, and its app way pays at once.
    Outcome next;
    auto again = open(kAllWays, next, "6.00", "", false);
    ASSERT_TRUE(again);
    size_t sent = sentTo("Alipayapp/apppayios").size();
    ASSERT_TRUE(pay(*again, 5));
    ASSERT_TRUE(appHasTheOrder(2));
    EXPECT_EQ(sentTo("Alipayapp/apppayios").size(), sent + 1) << "one order to the app";
    EXPECT_TRUE(toasts().empty());
    appReturnsFor(first, "resultStatus=9000"); // the first order's, late
    driver_.advance(3);
    EXPECT_EQ(next.successes + next.failures, 0) << "never taken for this order";
    EXPECT_EQ(again->phase(), OVNewPayVC::Phase::InApp);
    EXPECT_EQ(o.successes + o.failures, 1);
    appReturns("resultStatus=9000");
    ASSERT_TRUE(driver_.tap(again->noticeView()->cancelButton()));
    driver_.advance(1);
    EXPECT_EQ(next.successes, 1);
}

// A coin or voucher charge whose answer never came (the transport's
// time-out, a closed connection, a reply that does not read): the notice
// says the outcome is unknown, nothing invites a second order, and the game
// hears "支付结果未知" rather than "not charged".
TEST_F(PayOneOrder, AChargeWithoutAnAnswerHasAnUnknownOutcome) {
    ASSERT_TRUE(startServer());
    NetWorkManager::setTimeoutSeconds(1);
    int gameTaps = 0;
    auto gameButton = addGameButton(gameTaps);
    struct Case {
        const char* name;
        unsigned style;
        const char* path;
        std::string fake; // the fake's settings, or a scripted reply when it starts with '['
        const char* charged; // what the fake took, or null
    } cases[] = {
        {"coins past the time-out", 3, "Ttbpaynew/ttbnew", R"(, "delays": {"Ttbpaynew/ttbnew": 2})", "57"},
        {"voucher balance past the time-out", 4, "Ttbpaynew/djqpay", R"(, "delays": {"Ttbpaynew/djqpay": 2})", "6.00"},
        {"coins, the connection closed", 3, "Ttbpaynew/ttbnew", R"([{"body": {}, "mode": "close"}])", nullptr},
        {"coins, a reply that does not read", 3, "Ttbpaynew/ttbnew", R"([{"body": {}, "mode": "garbage"}])", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        bool scripted = c.fake[0] == '[';
        auto centre = open(kAllWays, o, "6.00", scripted ? "" : c.fake);
        ASSERT_TRUE(centre);
        if (scripted) script(c.path, c.fake);
        size_t before = sentTo(c.path).size();
        ASSERT_TRUE(pay(*centre, c.style));
        ASSERT_TRUE(waitUntil([&] { return noticeShown(*centre); }, 5));
        EXPECT_EQ(noticeText(*centre), OVNewPayVC::kOutcomeUnknownNotice);
        EXPECT_EQ(o.successes + o.failures, 0);
        expectNothingOfTheCentreTakesATap(*centre);
        settleFor(1.5);
        EXPECT_EQ(sentTo(c.path).size(), before + 1) << "one order";
        ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
        driver_.advance(1);
        expectHeardUnknown(o);
        if (c.charged) {
            ASSERT_EQ(orders().size(), 1u);
            EXPECT_EQ(orders().at(0).get("charged").asText(), c.charged);
        }
        expectGoneAndTheNextOpens(*centre, gameButton, gameTaps);
    }
}

// Every answer that reaches no centre is logged with its way and result:
// a poll reply after the notice closed, the app's second answer after the
// centre went, a coin reply and a web order reply after the centre was
// taken off the window.
TEST_F(PayOneOrder, AnswersThatReachNoCentreAreLogged) {
    ASSERT_TRUE(startServer());
    // Pays on `style`, whose order at `path` answers 0.5 s late, and takes
    // the centre off the window meanwhile.
    auto takenOffWhileTheOrderIsOut = [&](Outcome& o, unsigned style, const std::string& path) {
        auto centre = open(kAllWays, o, "6.00", R"(, "delays": {")" + path + R"(": 0.5})");
        ASSERT_TRUE(centre);
        size_t before = sentTo(path).size();
        ASSERT_TRUE(pay(*centre, style));
        ASSERT_TRUE(waitForRequests(path, before + 1));
        centre->navigationController()->dismiss(false);
        centre.reset();
        driver_.advance(1);
        settleFor(1.5);
    };
    struct Case {
        const char* name;
        std::function<void(Outcome&)> run;
        std::vector<std::string> logged; // all in one line
    };
    std::vector<Case> cases = {
        {"poll reply after the notice closed",
         [&](Outcome& o) {
             auto centre = open(kAllWays, o, "6.00", R"(, "delays": {"Pay/getUserSuccess": 1})");
             ASSERT_TRUE(centre);
             ASSERT_TRUE(pay(*centre, 1));
             ASSERT_TRUE(waitUntil([&] { return webPage(*centre) != nullptr; }));
             driver_.advance(0.5);
             platform::ui::TestDriver::postDidBecomeActive();
             driver_.settle();
             ASSERT_TRUE(waitForPolls(1));
             ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
             centre.reset();
             driver_.advance(1);
             settleFor(1.5);
         },
         {"Pay/getUserSuccess", "z"}},
        {"second app answer after the centre went",
         [&](Outcome& o) {
             auto centre = open(kAllWays, o);
             ASSERT_TRUE(centre);
             ASSERT_TRUE(pay(*centre, 5));
             ASSERT_TRUE(appHasTheOrder());
             appReturns("resultStatus=9000");
             ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
             centre.reset();
             driver_.advance(1);
             appReturns("resultStatus=6001");
         },
         {"支付宝APP", "6001"}},
        {"coin reply after the centre was taken off",
         [&](Outcome& o) { takenOffWhileTheOrderIsOut(o, 3, "Ttbpaynew/ttbnew"); },
         {"平台币", "支付成功"}},
        {"web order reply after the centre was taken off",
         [&](Outcome& o) { takenOffWhileTheOrderIsOut(o, 2, "H5pay/pay"); },
         {"支付宝H5", "/paypage"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::PaymentAppClient::defaultService().clear();
        Outcome o;
        testing::internal::CaptureStdout();
        c.run(o);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_FALSE(HasFatalFailure());
        bool found = false;
        size_t at = 0;
        while (!found && (at = out.find("reached no centre", at)) != std::string::npos) {
            size_t begin = out.rfind('\n', at), end = out.find('\n', at);
            std::string line = out.substr(begin == std::string::npos ? 0 : begin + 1,
                                          end == std::string::npos ? std::string::npos : end - begin - 1);
            found = true;
            for (const auto& word : c.logged) found = found && line.find(word) != std::string::npos;
            at = end == std::string::npos ? out.size() : end;
        }
        EXPECT_TRUE(found) << out;
        driver_.advance(1);
    }
}
