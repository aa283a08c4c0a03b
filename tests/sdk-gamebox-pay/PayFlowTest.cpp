// The pay flows as a player meets them, against the fake platform: which
// request each pay style sends, refused orders, "11", coins and the voucher
// balance, the web pay page closing into the result notice, and the result
// poll on the driver's manual clock (2 s apart, 31 at most, restarted by a
// second loadTimer), the Alipay app's return through the facade.

#include "PayFlowFixture.h"
#include "platform/payapp/PaymentAppClient.h"
#include "platform/ui/FakeWebViewBackend.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SystemURL.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/account/OrvikSDK.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/pay/OVCouponsVC.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"
#include "sdk/gamebox/pay/OVPayPlug.h"
#include "sdk/gamebox/pay/OVWebPayVC.h"
#include "sdk/gamebox/ui/REZWindowManager.h"

#include <gtest/gtest.h>

using platform::Value;
using namespace sdk::gamebox;
using platform::ui::SystemURL;

namespace {

using paytest::Outcome;
using PayFlows = paytest::PayFlowFixture;

} // namespace

// Which request each pay style sends, with the keys that tell the flows
// apart; style 9 sends nothing and keeps the pay button enabled.
TEST_F(PayFlows, EachStyleSendsItsRequest) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* name;
        const char* ways;
        unsigned style;
        const char* path; // null: nothing is sent
        std::vector<std::pair<std::string, std::string>> keys;
        std::vector<std::string> absent;
    } cases[] = {
        {"web WeChat", R"(["3"])", 1, "H5pay/pay",
         {{"z", "wx"}, {"p", "6.00"}, {"b", "5.7"}, {"xx", "0.95"}, {"c", "player01"}, {"n", "cp9"}}, {}},
        {"web Alipay", R"(["2"])", 2, "H5pay/pay", {{"z", "zfb"}, {"p", "6.00"}, {"b", "5.7"}, {"n", "cp9"}}, {}},
        {"official WeChat", R"(["6"])", 6, "wxh5/h5pay", {{"z", "wx"}, {"b", "5.7"}, {"xx", "0.95"}}, {}},
        {"official WeChat two", R"(["32"])", 6, "Wxh5other/h5pay", {{"z", "wx"}, {"n", "cp9"}}, {}},
        {"Alipay app", R"(["5"])", 5, "Alipayapp/apppayios", {{"z", "zfb"}, {"b", "5.7"}, {"n", "cp9"}}, {}},
        {"Alipay app two", R"(["31"])", 5, "Alipayappother/apppayios", {{"z", "zfb"}, {"xx", "0.95"}}, {}},
        {"coins", R"(["1"])", 3, "Ttbpaynew/ttbnew",
         {{"z", "ptb"}, {"p", "60"}, {"b", "57"}, {"xx", "0.95"}, {"f", "player01"}, {"y", "cp9"}}, {}},
        {"voucher balance", R"(["4"])", 4, "Ttbpaynew/djqpay", {{"z", "djq"}, {"p", "6.00"}, {"b", "6.00"}, {"y", "cp9"}},
         {"xx"}},
        {"no flow", R"(["1", "2"])", 9, nullptr, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        auto centre = open(c.ways, o);
        ASSERT_TRUE(centre);
        size_t before = requests().size();
        ASSERT_TRUE(pay(*centre, c.style));
        if (!c.path) {
            settleFor(0.5);
            EXPECT_EQ(requests().size(), before);
            EXPECT_TRUE(centre->payBtn()->isEnabled());
            EXPECT_EQ(o.successes + o.failures, 0);
            centre->closePayCentre();
            driver_.advance(1);
            continue;
        }
        EXPECT_FALSE(centre->payBtn()->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return requests().size() > before; }));
        settleFor(0.2);
        auto all = requests();
        ASSERT_EQ(all.size(), before + 1) << "one request";
        auto sent = all.at(before);
        EXPECT_EQ(sent.get("path").asText(), std::string("/sdkapicoupon/") + c.path);
        auto params = sent.get("params");
        for (const auto& [key, value] : c.keys) EXPECT_EQ(params.get(key).asText(), value) << key;
        for (const auto& key : c.absent) EXPECT_FALSE(params.has(key)) << key;
        // Every way but the voucher balance sends a fresh order number.
        EXPECT_EQ(params.has("x") && params.get("x").asText() != "role1", c.style != 4 && c.style != 3);
        if (c.style == 5) {
            EXPECT_EQ(sent.get("headers").get("Content-Type").asText().rfind("application/x-www-form-urlencoded", 0),
                      0u);
        }
        driver_.advance(1);
        waitUntil([&] {
            return centre->payBtn()->isEnabled() || o.successes > 0 || webPage(*centre) ||
                   !platform::PaymentAppClient::defaultService().lines().empty();
        }, 3);
        // The app answers, so that its order is no longer awaited.
        if (c.style == 5) appReturns("resultStatus=6001");
        if (auto nav = centre->navigationController()) nav->dismiss(false);
        driver_.advance(1);
    }
}

// Refused orders of the web, official WeChat and Alipay app ways: a toast
// of the platform's message, failure ("无法通知服务器", "3"), the centre open
// and the pay button enabled again once the prices are asked again;
// nothing is pushed.
TEST_F(PayFlows, RefusedOrdersToastAndFailWithTheCentreOpen) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* ways;
        unsigned style;
        const char* path;
        std::string reply;
        const char* toast;
    } cases[] = {
        {R"(["2"])", 2, "H5pay/pay", R"([{"body": {"z": "0", "b": "下单失败"}}])", "下单失败"},
        {R"(["6"])", 6, "wxh5/h5pay", R"([{"body": {"code": "0", "msg": "下单失败"}}])", "下单失败"},
        {R"(["5"])", 5, "Alipayapp/apppayios", R"([{"body": {"z": "0", "b": "下单失败"}, "encoding": "json"}])",
         "下单失败"},
        // A refusal whose message reads "11" is a refusal, not "nothing to pay".
        {R"(["3"])", 1, "H5pay/pay", R"([{"body": {"z": "0", "b": "11"}}])", "11"},
        {R"(["6"])", 6, "wxh5/h5pay", R"([{"body": {"code": "0", "msg": "11"}}])", "11"},
        {R"(["5"])", 5, "Alipayapp/apppayios", R"([{"body": {"z": "0", "b": "11"}, "encoding": "json"}])", "11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome o;
        auto centre = open(c.ways, o);
        ASSERT_TRUE(centre);
        script(c.path, c.reply);
        ASSERT_TRUE(pay(*centre, c.style));
        ASSERT_TRUE(waitUntil([&] { return o.failures > 0; }));
        driver_.settle();
        EXPECT_EQ(o.failures, 1);
        EXPECT_EQ(o.message, "无法通知服务器");
        EXPECT_EQ(o.code, "3");
        EXPECT_EQ(o.amount, "6.00");
        EXPECT_EQ(o.successes, 0);
        EXPECT_EQ(toasts(), std::vector<std::string>{c.toast});
        EXPECT_FALSE(noticeShown(*centre));
        EXPECT_EQ(centre, this->centre());
        // Enabled again once the prices are asked again.
        EXPECT_TRUE(waitUntil([&] { return centre->payBtn()->isEnabled(); }, 5));
        EXPECT_FALSE(webPage(*centre));
        EXPECT_TRUE(platform::PaymentAppClient::defaultService().lines().empty());
        clearToasts();
        centre->closePayCentre();
        driver_.advance(1);
    }
}

// "11" (nothing left to pay): no page, no toast, the notice "支付成功" at
// once and no poll; its buttons close with success, the box link opening
// the box app when installed, else the download page with the channel.
TEST_F(PayFlows, NothingToPayShowsSuccessAndTheBoxLink) {
    ASSERT_TRUE(startServer());
    struct Case {
        bool boxInstalled;
        bool toBox;
        const char* opened; // null: nothing opened
    } cases[] = {
        {false, false, nullptr},
        {true, true, "zorbBox://fanliURL"},
        {false, true, "/cdcloud/welcome/box?ag=ag9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.toBox ? "to box" : "back") + (c.boxInstalled ? ", installed" : ""));
        SystemURL::reset();
        if (c.boxInstalled) SystemURL::setInstalledSchemes({"zorbbox"});
        Outcome o;
        auto centre = open(R"(["3"])", o);
        ASSERT_TRUE(centre);
        payments(R"({"code11": true})");
        ASSERT_TRUE(pay(*centre, 1));
        ASSERT_TRUE(waitUntil([&] { return noticeShown(*centre); }));
        EXPECT_EQ(noticeText(*centre), "支付成功");
        EXPECT_TRUE(toasts().empty());
        EXPECT_FALSE(webPage(*centre));
        EXPECT_FALSE(centre->isPolling());
        EXPECT_EQ(o.successes + o.failures, 0);
        ASSERT_TRUE(driver_.tap(c.toBox ? centre->noticeView()->goButton() : centre->noticeView()->cancelButton()));
        driver_.advance(1);
        EXPECT_EQ(o.successes, 1);
        EXPECT_EQ(o.failures, 0);
        EXPECT_EQ(o.message, "支付成功");
        EXPECT_EQ(o.amount, "6.00");
        EXPECT_FALSE(centre->coverView()->superview());
        EXPECT_FALSE(this->centre());
        EXPECT_EQ(polls(), 0u);
        if (!c.opened) {
            EXPECT_TRUE(SystemURL::opened().empty());
        } else {
            ASSERT_EQ(SystemURL::opened().size(), 1u);
            const std::string& url = SystemURL::opened().front();
            EXPECT_EQ(url.substr(url.size() - std::string(c.opened).size()), c.opened) << url;
        }
    }
}

// Coins and the voucher balance: success hands the platform's message and
// the amount and closes the centre; a refusal toasts and fails with the
// platform's message and code, the centre open.
TEST_F(PayFlows, CoinsAndVoucherBalance) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* name;
        const char* ways;
        unsigned style;
        const char* purses;
        bool paid;
        const char* message;
        const char* code;
    } cases[] = {
        {"coins", R"(["1"])", 3, R"({"ptb": 100})", true, "支付成功", ""},
        {"coins short", R"(["1"])", 3, R"({"ptb": 10})", false, "余额不足", "2"},
        {"voucher balance", R"(["4"])", 4, R"({"djq": 50})", true, "支付成功", ""},
        {"voucher balance short", R"(["4"])", 4, R"({"djq": 1})", false, "余额不足", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        auto centre = open(c.ways, o);
        ASSERT_TRUE(centre);
        payments(std::string(R"({"users": {"player01": )") + c.purses + "}}");
        ASSERT_TRUE(pay(*centre, c.style));
        ASSERT_TRUE(waitUntil([&] { return o.successes + o.failures > 0; }));
        driver_.advance(1);
        EXPECT_EQ(o.successes, c.paid ? 1 : 0);
        EXPECT_EQ(o.failures, c.paid ? 0 : 1);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.amount, "6.00");
        if (c.paid) {
            EXPECT_FALSE(this->centre());
            EXPECT_TRUE(toasts().empty());
        } else {
            EXPECT_EQ(o.code, c.code);
            EXPECT_EQ(centre, this->centre());
            // Enabled again once the prices are asked again.
            EXPECT_TRUE(waitUntil([&] { return centre->payBtn()->isEnabled(); }, 5));
            EXPECT_EQ(toasts(), std::vector<std::string>{c.message});
            clearToasts();
            centre->closePayCentre();
            driver_.advance(1);
        }
    }
}

// The voucher balance pays the amount less the chosen voucher, with its
// id, and no order number or discount.
TEST_F(PayFlows, VoucherBalanceSendsTheAmountLessTheVoucher) {
    ASSERT_TRUE(startServer());
    Outcome o;
    auto centre = open(R"(["4"])", o);
    ASSERT_TRUE(centre);
    OVCouponsModel voucher;
    voucher.cid = "17";
    voucher.pay_money = "5";
    voucher.coupon_money = "3";
    centre->chooseCoupon(voucher);
    ASSERT_TRUE(pay(*centre, 4));
    ASSERT_TRUE(waitForRequests("Ttbpaynew/djqpay", 1));
    auto params = sentTo("Ttbpaynew/djqpay").at(0).get("params");
    EXPECT_EQ(params.get("p").asText(), "6.00");
    EXPECT_EQ(params.get("b").asText(), "3");
    EXPECT_EQ(params.get("cid").asText(), "17");
    EXPECT_EQ(params.get("x").asText(), "role1") << "the role, no order number";
    EXPECT_FALSE(params.has("xx"));
    ASSERT_TRUE(waitUntil([&] { return o.successes > 0; }));
}

// Web pay confirmed at the third poll: the page closes into the notice
// "支付中..." and the poll (at once, then every 2 s); the third reply turns
// it into "支付成功" about 4 s later and stops the poll; back to the game
// then reports success.
TEST_F(PayFlows, WebPayConfirmedAtTheThirdPoll) {
    ASSERT_TRUE(startServer());
    Outcome o;
    auto centre = payOnTheWebAndReturn(o);
    ASSERT_TRUE(centre);
    payments(R"({"confirmAt": 3})");
    EXPECT_FALSE(webPage(*centre));
    EXPECT_FALSE(centre->payBtn()->isEnabled()) << "the notice ends this payment: no second order";
    ASSERT_TRUE(noticeShown(*centre));
    EXPECT_EQ(noticeText(*centre), "支付中...");
    ASSERT_TRUE(waitForPolls(1));
    EXPECT_EQ(o.successes + o.failures, 0);
    ASSERT_TRUE(pollUntil(2));
    settleFor(0.2);
    EXPECT_EQ(noticeText(*centre), "支付中...");
    ASSERT_TRUE(pollUntil(3));
    ASSERT_TRUE(waitUntil([&] { return noticeText(*centre) == "支付成功"; }));
    EXPECT_FALSE(centre->isPolling());
    driver_.advance(10);
    settleFor(0.3);
    EXPECT_EQ(polls(), 3u);
    EXPECT_EQ(o.successes + o.failures, 0) << "the poll never calls back";
    ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
    driver_.advance(1);
    EXPECT_EQ(o.successes, 1);
    EXPECT_EQ(o.failures, 0);
    EXPECT_EQ(o.message, "支付成功");
    EXPECT_EQ(o.amount, "6.00");
    EXPECT_FALSE(this->centre());
    auto sent = Value::fromJson(control("/__polls"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->at(0).get("z").asText(), "player01");
}

// Never confirmed: exactly 31 polls, at 0, 2, ..., 60 s of the loop's clock,
// then none; the notice keeps "支付中..." and closing it tells the unknown
// outcome (the order is out, and may have been paid).
TEST_F(PayFlows, NeverConfirmedPollsThirtyOneTimes) {
    ASSERT_TRUE(startServer());
    Outcome o;
    auto centre = payOnTheWebAndReturn(o);
    ASSERT_TRUE(centre);
    ASSERT_TRUE(waitForPolls(1));
    // Nothing between two ticks.
    driver_.advance(1.9);
    settleFor(0.3);
    EXPECT_EQ(polls(), 1u);
    driver_.advance(0.1);
    ASSERT_TRUE(waitForPolls(2));
    ASSERT_TRUE(pollUntil(31));
    EXPECT_TRUE(centre->isPolling()) << "the tick at 62 s ends it";
    driver_.advance(2);
    driver_.settle();
    EXPECT_FALSE(centre->isPolling());
    driver_.advance(20);
    settleFor(0.5);
    EXPECT_EQ(polls(), 31u);
    EXPECT_EQ(noticeText(*centre), "支付中...");
    ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
    driver_.advance(1);
    EXPECT_EQ(o.failures, 1);
    EXPECT_EQ(o.successes, 0);
    EXPECT_EQ(o.message, OVNewPayVC::kOutcomeUnknown);
    EXPECT_EQ(o.code, OVNewPayVC::kOutcomeUnknownCode);
    EXPECT_EQ(o.amount, "6.00");
    EXPECT_FALSE(this->centre());
}

// A second loadTimer cancels the running poll and counts 31 again from its
// own start.
TEST_F(PayFlows, SecondLoadTimerRestartsTheCount) {
    ASSERT_TRUE(startServer());
    Outcome o;
    auto centre = payOnTheWebAndReturn(o);
    ASSERT_TRUE(centre);
    ASSERT_TRUE(waitForPolls(1));
    ASSERT_TRUE(pollUntil(3));
    driver_.advance(1);
    centre->loadTimer();
    driver_.settle();
    ASSERT_TRUE(waitForPolls(4)) << "the new poll asks at once";
    // The old schedule (a tick at 6 s) is gone: the next comes 2 s after the restart.
    driver_.advance(1.5);
    settleFor(0.3);
    EXPECT_EQ(polls(), 4u);
    driver_.advance(0.5);
    ASSERT_TRUE(waitForPolls(5));
    ASSERT_TRUE(pollUntil(34));
    driver_.advance(2);
    driver_.settle();
    EXPECT_FALSE(centre->isPolling());
    driver_.advance(10);
    settleFor(0.5);
    EXPECT_EQ(polls(), 34u);
}

// The Alipay app way: the stand-in gets the signed order string and the
// return scheme; the return URL passed through the facade reaches the
// notice, whose button reports the outcome.
TEST_F(PayFlows, AlipayAppReturnEndsInTheNotice) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* query;
        const char* status;
        bool paid;
    } cases[] = {
        {"resultStatus=9000", "充值成功", true},
        {"resultStatus=6001&memo=%E7%94%A8%E6%88%B7%E5%8F%96%E6%B6%88", "取消充值", false},
        {"resultStatus=4000", "充值失败", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        platform::PaymentAppClient::defaultService().clear();
        Outcome o;
        auto centre = open(R"(["5"])", o);
        ASSERT_TRUE(centre);
        ASSERT_TRUE(pay(*centre, 5));
        ASSERT_TRUE(waitUntil([] { return !platform::PaymentAppClient::defaultService().lines().empty(); }));
        auto line = Value::fromJson(platform::PaymentAppClient::defaultService().lines().back());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->get("orderString").asText().rfind("order_string_PO", 0), 0u);
        EXPECT_EQ(line->get("fromScheme").asText(), "OrvikAliPayScheme" + std::string("g7"));
        EXPECT_FALSE(centre->payBtn()->isEnabled());
        EXPECT_FALSE(noticeShown(*centre));
        OrvikSDK::handleOpenURL(std::string("OrvikAliPayScheme") + "g7://safepay?" + c.query);
        driver_.settle();
        ASSERT_TRUE(noticeShown(*centre));
        EXPECT_EQ(noticeText(*centre), c.status);
        EXPECT_FALSE(centre->isPolling());
        EXPECT_FALSE(centre->payBtn()->isEnabled());
        ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
        driver_.advance(1);
        EXPECT_EQ(o.successes, c.paid ? 1 : 0);
        EXPECT_EQ(o.failures, c.paid ? 0 : 1);
        EXPECT_EQ(o.message, c.status);
        if (!c.paid) EXPECT_EQ(o.code, "1");
        EXPECT_EQ(o.amount, "6.00");
        EXPECT_FALSE(this->centre());
    }
}

// The poll confirms on a "z" equal to "1": the text, or the number 1 by its
// text (1.0 too); true, "01" and " 1" leave the payment pending.
TEST_F(PayFlows, PollConfirmsOnAZEqualToOne) {
    ASSERT_TRUE(startServer());
    script("Pay/getUserSuccess",
           R"([{"body": {"z": true}}, {"body": {"z": "01"}}, {"body": {"z": " 1"}}, {"body": {"z": 1.0}}])");
    Outcome o;
    auto centre = payOnTheWebAndReturn(o);
    ASSERT_TRUE(centre);
    for (size_t poll = 1; poll <= 3; ++poll) {
        SCOPED_TRACE(poll);
        ASSERT_TRUE(waitForRequests("Pay/getUserSuccess", poll));
        settleFor(0.3);
        EXPECT_EQ(noticeText(*centre), "支付中...");
        EXPECT_TRUE(centre->isPolling());
        driver_.advance(2);
    }
    ASSERT_TRUE(waitUntil([&] { return noticeText(*centre) == "支付成功"; }));
    EXPECT_FALSE(centre->isPolling());
    ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
    driver_.advance(1);
    EXPECT_EQ(o.successes, 1);
    EXPECT_EQ(o.failures, 0);
}

// A second result of the payment app while the centre closes (its notice
// tapped, the dismissal running) is dropped: no second notice, no second
// success, and no cover left over the game to swallow its touches.
TEST_F(PayFlows, SecondAppResultWhileClosingIsDropped) {
    ASSERT_TRUE(startServer());
    int gameTaps = 0;
    auto gameButton = addGameButton(gameTaps);
    for (const char* second : {"resultStatus=9000", "resultStatus=6001"}) {
        SCOPED_TRACE(second);
        platform::PaymentAppClient::defaultService().clear();
        Outcome o;
        auto centre = open(R"(["5"])", o);
        ASSERT_TRUE(centre);
        ASSERT_TRUE(pay(*centre, 5));
        ASSERT_TRUE(waitUntil([] { return !platform::PaymentAppClient::defaultService().lines().empty(); }));
        const std::string back = std::string("OrvikAliPayScheme") + "g7://safepay?";
        OrvikSDK::handleOpenURL(back + "resultStatus=9000");
        driver_.settle();
        ASSERT_TRUE(noticeShown(*centre));
        auto cover = centre->coverView();
        ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
        EXPECT_EQ(o.successes, 1);
        EXPECT_TRUE(this->centre()) << "still dismissing";
        OrvikSDK::handleOpenURL(back + second);
        driver_.settle();
        EXPECT_FALSE(cover->superview());
        EXPECT_FALSE(noticeShown(*centre));
        driver_.advance(1);
        EXPECT_FALSE(this->centre());
        EXPECT_FALSE(cover->superview());
        EXPECT_EQ(o.successes, 1);
        EXPECT_EQ(o.failures, 0);
        int before = gameTaps;
        EXPECT_TRUE(driver_.tap(gameButton));
        EXPECT_EQ(gameTaps, before + 1) << "a tap on the game reaches it";
    }
}

// While a payment request is in flight the back button waits with the pay
// button: the request's own outcome ends the payment, whether its reply
// comes within the dismissal's 0.3 s or later, and an order the platform
// took is never reported as cancelled.
TEST_F(PayFlows, BackWaitsForThePaymentRequestInFlight) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* ways;
        unsigned style;
        const char* path;
        const char* seconds;
    } cases[] = {
        {R"(["1"])", 3, "Ttbpaynew/ttbnew", "0.1"},
        {R"(["1"])", 3, "Ttbpaynew/ttbnew", "1"},
        {R"(["4"])", 4, "Ttbpaynew/djqpay", "0.1"},
        {R"(["4"])", 4, "Ttbpaynew/djqpay", "1"},
        {R"(["3"])", 1, "H5pay/pay", "0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " after " + c.seconds + " s");
        Outcome o;
        auto centre = open(c.ways, o, "6.00", std::string(R"(, "delays": {")") + c.path + R"(": )" + c.seconds + "}");
        ASSERT_TRUE(centre);
        ASSERT_TRUE(pay(*centre, c.style));
        ASSERT_TRUE(back(*centre));
        EXPECT_FALSE(back(*centre)->isEnabled());
        driver_.tap(back(*centre));
        centre->popAction(); // as if the tap got through
        driver_.advance(0.35);
        EXPECT_EQ(o.failures, 0);
        if (o.successes == 0) EXPECT_EQ(this->centre(), centre) << "open until the reply";
        if (c.style == 1) {
            ASSERT_TRUE(waitUntil([&] { return webPage(*centre) != nullptr; }));
            EXPECT_TRUE(back(*webPage(*centre))->isEnabled()) << "the order answered: the page can be left";
            EXPECT_EQ(o.successes + o.failures, 0);
            centre->navigationController()->dismiss(false);
            driver_.advance(1);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return o.successes + o.failures > 0; }));
        driver_.advance(1);
        settleFor(0.2);
        EXPECT_EQ(o.successes, 1);
        EXPECT_EQ(o.failures, 0);
        EXPECT_FALSE(this->centre());
        ASSERT_EQ(orders().size(), 1u);
        EXPECT_EQ(orders().at(0).get("charged").asText(), c.style == 3 ? "57" : "6.00");
    }
}

// A voucher or a pay way chosen while the pay ways are still loading stays
// applied when they arrive: the label, the prices, the coins and the
// voucher id sent agree, and the fake platform, pricing the order itself,
// takes it at the price shown.
TEST_F(PayFlows, VoucherAndWayChosenWhileLoadingStayApplied) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* ways;
        unsigned style;
        const char* label;
        const char* path;
        const char* sent;
    } cases[] = {
        {R"(["1", "4"])", 3, "29平台币", "Ttbpaynew/ttbnew", "29"},
        {R"(["3"])", 1, "2.85元", "H5pay/pay", "2.85"},
        {R"(["4", "1"])", 4, "3元", "Ttbpaynew/djqpay", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        payments(std::string(R"({"reset": true, "discount": "0.95", "delays": {"pay/getPayWayios": 3}, "ways": )") +
                 c.ways + "}");
        Outcome o;
        openCentre("6.00", o);
        driver_.advance(0.5);
        auto centre = this->centre();
        ASSERT_TRUE(centre);
        ASSERT_TRUE(centre->hud()) << "the pay ways are loading";
        ASSERT_TRUE(tapRow(*centre, c.style));
        auto chooser = openChooser(*centre, "", 1);
        ASSERT_TRUE(chooser);
        ASSERT_TRUE(chooseRow(*chooser, 0)); // 满5减3, cid 17
        driver_.advance(0.5);
        EXPECT_TRUE(centre->hud()) << "chosen while loading";
        ASSERT_TRUE(waitUntil([&] { return centre->hud() == nullptr; }));
        driver_.advance(0.5);
        EXPECT_EQ(centre->payStyle(), c.style);
        EXPECT_EQ(centre->realMoneyL()->text(), c.label);
        EXPECT_EQ(centre->couponsBtn()->title(), "满5减3");
        EXPECT_EQ(centre->order().cid, std::optional<std::string>("17"));
        EXPECT_EQ(centre->order().realMoney, std::optional<std::string>("2.85"));
        EXPECT_EQ(centre->order().djqMoney, std::optional<std::string>("3"));
        EXPECT_EQ(payAtPrice(*centre, o, c.path, c.sent).get("cid"), Value("17"));
    }
}

// A voucher whose value is no number is greyed in the chooser and never
// applied; a discount that is no factor above 0 and at most 1 keeps the
// full price. Either way the order goes out at the price shown, which the
// fake platform, pricing it itself, takes.
TEST_F(PayFlows, VoucherOrDiscountThatIsNoNumberKeepsThePriceShown) {
    ASSERT_TRUE(startServer());
    const std::string voucher = R"({"cid": "18", "gid": "0", "pay_money": "5", "av": "1", "name": "满5减3")";
    struct Case {
        const char* name;
        std::string more; // the fake's settings
        unsigned style;
        const char* label;
        const char* path;
        const char* sent;
    } cases[] = {
        {"value 三元", R"(, "coupons": [)" + voucher + R"(, "coupon_money": "三元"}])", 3, "57平台币",
         "Ttbpaynew/ttbnew", "57"},
        {"value 3.00元", R"(, "coupons": [)" + voucher + R"(, "coupon_money": "3.00元"}])", 3, "57平台币",
         "Ttbpaynew/ttbnew", "57"},
        {"value null", R"(, "coupons": [)" + voucher + R"(, "coupon_money": null}])", 1, "5.7元", "H5pay/pay", "5.7"},
        {"value missing", R"(, "coupons": [)" + voucher + R"(}])", 4, "6.00元", "Ttbpaynew/djqpay", "6.00"},
        {"value below 0", R"(, "coupons": [)" + voucher + R"(, "coupon_money": "-3"}])", 3, "57平台币",
         "Ttbpaynew/ttbnew", "57"},
        {"discount abc", R"(, "discount": "abc")", 3, "60平台币", "Ttbpaynew/ttbnew", "60"},
        {"discount 1.5", R"(, "discount": "1.5")", 3, "60平台币", "Ttbpaynew/ttbnew", "60"},
        {"discount -0.5", R"(, "discount": "-0.5")", 1, "6元", "H5pay/pay", "6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        auto centre = open(R"(["1", "3", "4"])", o, "6.00", c.more);
        ASSERT_TRUE(centre);
        ASSERT_TRUE(tapRow(*centre, c.style));
        if (c.more.find("coupons") != std::string::npos) {
            auto chooser = openChooser(*centre, "", 1);
            ASSERT_TRUE(chooser);
            auto cell = chooserCell(*chooser, 0);
            ASSERT_TRUE(cell);
            EXPECT_FALSE(cell->btn()->isEnabled());
            EXPECT_EQ(cell->btn()->backgroundColor(), (platform::ui::Color{170 / 255.0, 170 / 255.0, 170 / 255.0, 1}));
            for (const auto& toast : std::vector<std::string>{"null", "<", "元元"})
                EXPECT_EQ(cell->couponsL()->text().find(toast), std::string::npos) << cell->couponsL()->text();
            chooseRow(*chooser, 0);
            centre->chooseCoupon(chooser->dataSource().at(0)); // as if the tap got through
            chooser->doCancel();
            driver_.advance(1);
            EXPECT_EQ(centre->couponsBtn()->title(), "选择代金券");
            EXPECT_EQ(centre->order().cid, std::nullopt);
        }
        EXPECT_EQ(centre->realMoneyL()->text(), c.label);
        EXPECT_FALSE(payAtPrice(*centre, o, c.path, c.sent).has("cid"));
    }
}

// Coins above the range where single precision is exact: 16777217 at 0.95
// is 15938356.15, so 159383562 coins, which the fake platform takes.
TEST_F(PayFlows, CoinsOfLargeAmountsAreExact) {
    ASSERT_TRUE(startServer());
    Outcome o;
    auto centre = open(R"(["1"])", o, "16777217", R"(, "users": {"player01": {"ptb": 200000000}})");
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->realMoneyL()->text(), "159383562平台币");
    ASSERT_TRUE(driver_.tap(centre->payBtn()));
    ASSERT_TRUE(waitForRequests("Ttbpaynew/ttbnew", 1));
    auto params = sentTo("Ttbpaynew/ttbnew").at(0).get("params");
    EXPECT_EQ(params.get("p").asText(), "167772170");
    EXPECT_EQ(params.get("b").asText(), "159383562");
    ASSERT_TRUE(waitUntil([&] { return o.successes + o.failures > 0; }));
    EXPECT_EQ(o.successes, 1);
    EXPECT_EQ(o.amount, "16777217");
}

// Back while the payment app holds the order: the centre goes at once, and
// the app's result, 0.1 s or 1 s later, is the one outcome; silence from
// the app and from the platform's poll (31 requests) ends the payment as of
// unknown outcome, never as a cancel, and a result after it is dropped.
TEST_F(PayFlows, BackWhileThePaymentAppIsOpenWaitsForItsResult) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* query; // null: the app never answers while the poll runs
        double after;
        bool paid;
        const char* message;
    } cases[] = {
        {"resultStatus=9000", 0.1, true, "充值成功"},
        {"resultStatus=9000", 1, true, "充值成功"},
        {"resultStatus=6001", 1, false, "取消充值"},
        {"resultStatus=4000", 0.1, false, "充值失败"},
        {nullptr, 0, false, OVNewPayVC::kOutcomeUnknown},
    };
    const std::string returnUrl = std::string("OrvikAliPayScheme") + "g7://safepay?";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query ? std::string(c.query) + " after " + std::to_string(c.after) : "no result");
        platform::PaymentAppClient::defaultService().clear();
        Outcome o;
        auto centre = open(R"(["5"])", o);
        ASSERT_TRUE(centre);
        ASSERT_TRUE(pay(*centre, 5));
        ASSERT_TRUE(waitUntil([] { return !platform::PaymentAppClient::defaultService().lines().empty(); }));
        driver_.settle();
        ASSERT_TRUE(back(*centre));
        ASSERT_TRUE(driver_.tap(back(*centre)));
        driver_.advance(0.05);
        EXPECT_EQ(o.successes + o.failures, 0) << "no outcome on a guess";
        if (c.query) {
            driver_.advance(c.after);
            OrvikSDK::handleOpenURL(returnUrl + c.query);
            driver_.settle();
        } else {
            ASSERT_TRUE(pollUntil(31)); // the platform never confirms
            EXPECT_EQ(o.successes + o.failures, 0);
            driver_.advance(2);
            driver_.settle();
            OrvikSDK::handleOpenURL(returnUrl + "resultStatus=9000"); // after the outcome
            driver_.settle();
        }
        driver_.advance(11);
        EXPECT_EQ(o.successes, c.paid ? 1 : 0);
        EXPECT_EQ(o.failures, c.paid ? 0 : 1);
        EXPECT_EQ(o.message, c.message);
        // The unknown outcome has a code of its own, neither a cancel's nor a refusal's.
        if (!c.paid) EXPECT_EQ(o.code, c.query ? "1" : OVNewPayVC::kOutcomeUnknownCode);
        EXPECT_EQ(o.amount, "6.00");
        EXPECT_FALSE(this->centre());
        EXPECT_FALSE(centre->coverView()->superview());
        ASSERT_EQ(orders().size(), 1u);
        EXPECT_EQ(orders().at(0).get("charged").asText(), "5.7");
    }
}

// A second payment while one is open is refused at once with its own
// failure, whether the first centre is idle or its order is in flight; the
// first then ends on its own outcome, goes, and leaves nothing over the game.
TEST_F(PayFlows, SecondPaymentWhileOneIsOpenIsRefused) {
    ASSERT_TRUE(startServer());
    int gameTaps = 0;
    auto gameButton = addGameButton(gameTaps);
    for (bool inFlight : {false, true}) {
        SCOPED_TRACE(inFlight ? "order in flight" : "centre idle");
        Outcome first, second;
        auto a = open(R"(["1"])", first, "6.00", R"(, "delays": {"Ttbpaynew/ttbnew": 1})");
        ASSERT_TRUE(a);
        if (inFlight) ASSERT_TRUE(pay(*a, 3));
        openCentre("3.00", second);
        EXPECT_EQ(second.failures, 1) << "refused at once";
        EXPECT_EQ(second.message, OVNewPayVC::kPaymentOpen);
        EXPECT_EQ(second.code, "1");
        EXPECT_EQ(second.amount, "3.00");
        driver_.advance(0.5);
        EXPECT_EQ(centres().size(), 1u);
        if (inFlight) {
            ASSERT_TRUE(waitUntil([&] { return first.successes > 0; }));
        } else {
            ASSERT_TRUE(driver_.tap(backButton(*a)));
        }
        driver_.advance(1);
        EXPECT_EQ(first.successes + first.failures, 1);
        EXPECT_EQ(second.successes + second.failures, 1);
        EXPECT_TRUE(centres().empty());
        int before = gameTaps;
        EXPECT_TRUE(driver_.tap(gameButton));
        EXPECT_EQ(gameTaps, before + 1) << "a tap on the game reaches it";
    }
    // Once the first has gone, the next payment opens.
    Outcome next;
    auto c = open(R"(["1"])", next);
    ASSERT_TRUE(c);
    EXPECT_EQ(next.successes + next.failures, 0);
    ASSERT_TRUE(driver_.tap(backButton(*c)));
    driver_.advance(1);
    EXPECT_EQ(next.failures, 1);
}

// Whatever the centre presented goes with it: the voucher chooser, still up
// when the back button or a paid coin order closes the centre, leaves the
// window too, and the game takes taps again.
TEST_F(PayFlows, TheChooserGoesWithTheCentre) {
    ASSERT_TRUE(startServer());
    int gameTaps = 0;
    auto gameButton = addGameButton(gameTaps);
    for (bool paid : {false, true}) {
        SCOPED_TRACE(paid ? "paid" : "back");
        Outcome o;
        auto centre = open(R"(["1"])", o);
        ASSERT_TRUE(centre);
        auto chooser = openChooser(*centre, "", 1);
        ASSERT_TRUE(chooser);
        if (paid) {
            centre->doPay(); // as if the pay tap got through
            ASSERT_TRUE(waitUntil([&] { return o.successes > 0; }));
        } else {
            centre->popAction(); // as if the back tap got through
        }
        driver_.advance(1);
        EXPECT_EQ(o.successes, paid ? 1 : 0);
        EXPECT_EQ(o.failures, paid ? 0 : 1);
        EXPECT_TRUE(centres().empty());
        EXPECT_FALSE(chooser->view()->window()) << "the chooser left with the centre";
        EXPECT_FALSE(driver_.findByName("OVCouponsVC.couponsView"));
        int before = gameTaps;
        EXPECT_TRUE(driver_.tap(gameButton));
        EXPECT_EQ(gameTaps, before + 1);
    }
}

// A second return to the app while the pay page is still leaving, after the
// poll confirmed: the confirmation stands, no new poll starts, and the
// notice's button reports the success.
TEST_F(PayFlows, SecondReturnWhileThePageLeavesKeepsTheConfirmation) {
    ASSERT_TRUE(startServer());
    Outcome o;
    auto centre = open(R"(["3", "2"])", o);
    ASSERT_TRUE(centre);
    payments(R"({"confirmAt": 1})");
    ASSERT_TRUE(pay(*centre, 1));
    ASSERT_TRUE(waitUntil([&] { return webPage(*centre) != nullptr; }));
    driver_.advance(0.5);
    auto page = webPage(*centre);
    platform::ui::TestDriver::postDidBecomeActive();
    driver_.settle();
    // The clock stands still: the page's 0.3 s pop is still running.
    ASSERT_TRUE(waitUntil([&] { return noticeText(*centre) == "支付成功"; }));
    platform::ui::TestDriver::postDidBecomeActive();
    driver_.settle();
    EXPECT_EQ(noticeText(*centre), "支付成功");
    EXPECT_FALSE(centre->isPolling());
    ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
    driver_.advance(1);
    EXPECT_EQ(o.successes, 1);
    EXPECT_EQ(o.failures, 0);
    EXPECT_EQ(o.message, "支付成功");
    settleFor(0.3);
    EXPECT_EQ(polls(), 1u);
}

// The pay button waits for the pay ways: a tap while they load sends no
// order (it would go out before the discount is known); after the reply
// the order carries the price shown, which the platform charges.
TEST_F(PayFlows, PayWaitsForThePayWays) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* ways;
        unsigned style;
        const char* label;
        const char* path;
        const char* sent;
    } cases[] = {
        {R"(["1"])", 3, "57平台币", "Ttbpaynew/ttbnew", "57"},
        {R"(["3"])", 1, "5.7元", "H5pay/pay", "5.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        payments(std::string(R"({"reset": true, "discount": "0.95", "delays": {"pay/getPayWayios": 3}, "ways": )") +
                 c.ways + "}");
        Outcome o;
        openCentre("6.00", o);
        driver_.advance(0.5);
        auto centre = this->centre();
        ASSERT_TRUE(centre);
        ASSERT_TRUE(centre->hud()) << "the pay ways are loading";
        ASSERT_TRUE(tapRow(*centre, c.style));
        driver_.tap(centre->payBtn());
        centre->doPay(); // as if the tap got through
        settleFor(0.3);
        EXPECT_TRUE(sentTo(c.path).size() == 0) << "no order before the pay ways";
        EXPECT_EQ(o.successes + o.failures, 0);
        ASSERT_TRUE(waitUntil([&] { return centre->hud() == nullptr; }));
        driver_.advance(0.5);
        EXPECT_EQ(centre->realMoneyL()->text(), c.label);
        EXPECT_TRUE(centre->payBtn()->isEnabled());
        payAtPrice(*centre, o, c.path, c.sent);
        EXPECT_EQ(o.failures, 0);
    }
}

// While a payment request is in flight nothing on the centre changes the
// price: the voucher button and the rows wait, and the order in flight is
// the one shown and charged.
TEST_F(PayFlows, NothingChangesThePriceWhileAnOrderIsInFlight) {
    ASSERT_TRUE(startServer());
    Outcome o;
    auto centre = open(R"(["1", "4"])", o, "6.00", R"(, "delays": {"Ttbpaynew/ttbnew": 2})");
    ASSERT_TRUE(centre);
    ASSERT_TRUE(pay(*centre, 3));
    ASSERT_TRUE(waitForRequests("Ttbpaynew/ttbnew", 1));
    EXPECT_EQ(centre->realMoneyL()->text(), "57平台币");
    driver_.tap(centre->couponsBtn());
    driver_.advance(0.5);
    if (auto chooser = std::dynamic_pointer_cast<OVCouponsVC>(centre->presentedViewController())) {
        waitUntil([&] { return chooser->dataSource().size() == 1; }, 3);
        driver_.settle();
        chooseRow(*chooser, 0);
        driver_.advance(0.5);
    }
    OVCouponsModel voucher = OVCouponsModel::initWithDictionary(
        *Value::fromJson(R"({"cid": "17", "pay_money": "5", "coupon_money": "3", "av": "1"})"));
    centre->chooseCoupon(voucher); // as if a choice got through
    driver_.tap(centre->rowButton(4));
    driver_.settle();
    EXPECT_EQ(centre->realMoneyL()->text(), "57平台币");
    EXPECT_EQ(centre->couponsBtn()->title(), "选择代金券");
    EXPECT_EQ(centre->order().cid, std::nullopt);
    EXPECT_EQ(centre->payStyle(), 3u);
    ASSERT_TRUE(waitUntil([&] { return o.successes + o.failures > 0; }));
    driver_.advance(1);
    EXPECT_EQ(o.successes, 1);
    ASSERT_EQ(orders().size(), 1u);
    EXPECT_EQ(orders().at(0).get("charged").asText(), "57");
    EXPECT_FALSE(orders().at(0).get("params").has("cid"));
    EXPECT_TRUE(centres().empty());
}

// A payment's flag is read as the platform's client reads it ("as
// integer": the leading digits of its text), and the centre does what that
// reading says: "1abc" and 1.9 are paid (the success, the centre closed),
// " 11", "11.9", 11.5 and "011" are nothing left to pay (the notice
// "支付成功"), "1abc" on an order is the order (its page). A flag that reads
// as nothing (true) is a reply the client cannot read: the notice of unknown
// outcome, never a refusal, and no second order from under it.
TEST_F(PayFlows, FlagsReadAsThePlatformsClientReadsThem) {
    ASSERT_TRUE(startServer());
    enum class Then { Paid, NothingToPay, Page, Unknown };
    struct Case {
        const char* ways;
        unsigned style;
        const char* path;
        std::string reply;
        Then then;
    } cases[] = {
        {R"(["1"])", 3, "Ttbpaynew/ttbnew", R"({"z": true, "c": "no"})", Then::Unknown},
        {R"(["1"])", 3, "Ttbpaynew/ttbnew", R"({"z": "1abc", "c": "ok"})", Then::Paid},
        {R"(["1"])", 3, "Ttbpaynew/ttbnew", R"({"z": 1.9, "c": "ok"})", Then::Paid},
        {R"(["4"])", 4, "Ttbpaynew/djqpay", R"({"z": "1abc", "c": "ok"})", Then::Paid},
        {R"(["4"])", 4, "Ttbpaynew/djqpay", R"({"z": true, "c": "no"})", Then::Unknown},
        {R"(["3"])", 1, "H5pay/pay", R"({"z": " 11", "b": "no"})", Then::NothingToPay},
        {R"(["3"])", 1, "H5pay/pay", R"({"z": "11.9", "b": "no"})", Then::NothingToPay},
        {R"(["3"])", 1, "H5pay/pay", R"({"z": 11.5, "b": "no"})", Then::NothingToPay},
        {R"(["3"])", 1, "H5pay/pay", R"({"z": "011", "b": "no"})", Then::NothingToPay},
        {R"(["3"])", 1, "H5pay/pay", R"({"z": "1abc", "b": "no", "c": "/paypage"})", Then::Page},
        {R"(["6"])", 6, "wxh5/h5pay", R"({"code": "011", "msg": "no"})", Then::NothingToPay},
        {R"(["6"])", 6, "wxh5/h5pay", R"({"code": true, "msg": "no", "data": "/wxpage"})", Then::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.reply);
        Outcome o;
        auto centre = open(c.ways, o);
        ASSERT_TRUE(centre);
        script(c.path, "[{\"body\": " + c.reply + "}]");
        ASSERT_TRUE(pay(*centre, c.style));
        ASSERT_TRUE(waitUntil([&] { return o.successes + o.failures > 0 || noticeShown(*centre) || webPage(*centre); }));
        driver_.advance(0.5);
        EXPECT_EQ(o.failures, 0) << "told as a refusal: " << o.message;
        EXPECT_TRUE(toasts().empty());
        switch (c.then) {
        case Then::Paid:
            EXPECT_EQ(o.successes, 1);
            EXPECT_EQ(o.message, "ok");
            EXPECT_FALSE(this->centre());
            break;
        case Then::NothingToPay:
            EXPECT_EQ(noticeText(*centre), "支付成功");
            break;
        case Then::Page:
            EXPECT_TRUE(webPage(*centre));
            break;
        case Then::Unknown:
            EXPECT_EQ(noticeText(*centre), OVNewPayVC::kOutcomeUnknownNotice);
            EXPECT_FALSE(centre->payBtn()->isEnabled()) << "a second order invited";
            ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
            driver_.advance(1);
            expectHeardUnknown(o);
            break;
        }
        if (auto left = this->centre()) left->closePayCentre();
        driver_.advance(1);
    }
}

// A way chosen while the pay ways load stays chosen when the reply offers
// it, though it is not the first listed; one it does not offer gives way to
// the first. The order goes out at the price shown.
TEST_F(PayFlows, WayChosenWhileLoadingIsKeptWhenOffered) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* ways;
        unsigned chosen, style;
        const char* label;
        const char* path;
        const char* sent;
    } cases[] = {
        {R"(["3", "1"])", 3, 3, "57平台币", "Ttbpaynew/ttbnew", "57"},
        {R"(["4", "2"])", 2, 2, "5.7元", "H5pay/pay", "5.7"},
        {R"(["3", "1"])", 4, 1, "5.7元", "H5pay/pay", "5.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ways) + " chosen " + std::to_string(c.chosen));
        payments(std::string(R"({"reset": true, "discount": "0.95", "delays": {"pay/getPayWayios": 3}, "ways": )") +
                 c.ways + "}");
        Outcome o;
        openCentre("6.00", o);
        driver_.advance(0.5);
        auto centre = this->centre();
        ASSERT_TRUE(centre);
        ASSERT_TRUE(centre->hud()) << "the pay ways are loading";
        ASSERT_TRUE(tapRow(*centre, c.chosen));
        ASSERT_TRUE(waitUntil([&] { return centre->hud() == nullptr; }));
        driver_.advance(0.5);
        EXPECT_EQ(centre->payStyle(), c.style);
        EXPECT_TRUE(centre->rowButton(c.style)->isSelected());
        EXPECT_EQ(centre->realMoneyL()->text(), c.label);
        payAtPrice(*centre, o, c.path, c.sent);
    }
}

// Coins on an amount that is not in whole tenths: 6.01 at 0.95 is 5.7095,
// cut to 5.70, so 57 coins for the 61 coins of the amount; the platform,
// which sees only coin amounts, takes it.
TEST_F(PayFlows, CoinsOfAnAmountBetweenTenths) {
    ASSERT_TRUE(startServer());
    Outcome o;
    auto centre = open(R"(["1"])", o, "6.01");
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->realMoneyL()->text(), "57平台币");
    auto params = payAtPrice(*centre, o, "Ttbpaynew/ttbnew", "57");
    EXPECT_EQ(params.get("p"), Value("61"));
    EXPECT_EQ(o.successes, 1);
    EXPECT_EQ(o.failures, 0);
}

// No player logged in (no account session, one ended by a logout, or a
// login still under way whatever the store holds): the payment is refused
// before any order, with a failure the game hears, and no centre opens.
TEST_F(PayFlows, NoPlayerNoPayment) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* name;
        void (*before)();
    } cases[] = {
        {"no session", [] { AccountSession::reset(); }},
        {"logged out", [] {
             gbtest::playAs("player01");
             gbtest::endSession();
         }},
        {"a login under way, a stored account", [] {
             ShareVale::sharedInstance().setUserName(Value("player01"));
             AccountSession::begin(Value("player01"), Value("abc123"), Value("sid-1"), std::nullopt);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        payments(R"({"reset": true, "ways": ["1"]})");
        c.before();
        size_t before = requests().size();
        Outcome o;
        openCentre("6.00", o);
        driver_.advance(1);
        EXPECT_TRUE(centres().empty());
        EXPECT_EQ(o.failures, 1);
        EXPECT_EQ(o.message, "请先登录");
        EXPECT_EQ(o.code, "1");
        EXPECT_EQ(o.amount, "6.00");
        settleFor(0.2);
        EXPECT_EQ(requests().size(), before) << "nothing sent";
        if (auto c = centre()) {
            c->closePayCentre();
            driver_.advance(1);
        }
    }
}

// The platform knows its accounts: a coin payment for one it does not know
// is refused ("用户不存在") and charges nobody.
TEST_F(PayFlows, UnknownAccountIsRefusedByThePlatform) {
    ASSERT_TRUE(startServer());
    Outcome o;
    gbtest::playAs("stranger01");
    auto centre = open(R"(["1"])", o);
    ASSERT_TRUE(centre);
    EXPECT_EQ(toasts(), std::vector<std::string>{"用户不存在"}) << "the pay ways are refused too";
    clearToasts();
    ASSERT_TRUE(pay(*centre, 3));
    ASSERT_TRUE(waitUntil([&] { return o.successes + o.failures > 0; }));
    driver_.advance(0.5);
    EXPECT_EQ(o.successes, 0);
    EXPECT_EQ(o.failures, 1);
    EXPECT_EQ(o.message, "用户不存在");
    EXPECT_TRUE(Value::fromJson(control("/__pay")).value_or(Value()).get("stranger01").isNull());
    clearToasts();
    centre->closePayCentre();
    driver_.advance(1);
}
