// What the game hears follows what the client knows, and no reply is
// handed on unchecked, against the fake platform (which charges each order
// it takes):
// - a web notice closed before the platform confirmed is of unknown
//   outcome, never "支付失败" with the cancel's code;
// - an order reply that lacks what the next step needs (the app's order
//   string, the pay page's address) is a refusal with a clear message, and
//   leaves nothing held: the app way pays again at once, later, for another
//   account;
// - a balance the pay-ways reply left out shows nothing, never 0;
// - after a price change at the platform, a refused order refreshes the
//   price, and the retry goes out (and is charged) at the new one.

#include "PayFlowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using paytest::Outcome;
using namespace sdk::gamebox;
using platform::Value;

class PayKnownOutcome : public paytest::PayFlowFixture {
protected:
    bool toasted(const std::string& text) {
        auto all = toasts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
};

} // namespace

// The web notice is closed before the platform confirmed, while it charged
// the order: after the first poll (it confirms from its 3rd), or once the
// poll ran out. The game hears the unknown outcome; the notice showed the
// platform's "支付中..." throughout.
TEST_F(PayKnownOutcome, AWebNoticeClosedBeforeTheConfirmationIsOfUnknownOutcome) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* name;
        unsigned style;
        const char* fake;
        size_t pollsBeforeTheTap;
        bool toBox;
    };
    const Case cases[] = {
        {"web WeChat after the first poll", 1, R"(, "confirmAt": 3)", 1, false},
        {"web Alipay after the first poll, to the box", 2, R"(, "confirmAt": 3)", 1, true},
        {"official WeChat after the first poll", 6, R"(, "confirmAt": 3)", 1, false},
        {"web WeChat once the poll ran out", 1, "", 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        auto centre = open(kAllWays, o, "6.00", c.fake);
        ASSERT_TRUE(centre);
        ASSERT_TRUE(pay(*centre, c.style));
        ASSERT_TRUE(waitUntil([&] { return webPage(*centre) != nullptr; }));
        driver_.advance(0.5);
        platform::ui::TestDriver::postDidBecomeActive();
        driver_.settle();
        ASSERT_TRUE(noticeShown(*centre));
        ASSERT_TRUE(pollUntil(c.pollsBeforeTheTap));
        if (c.pollsBeforeTheTap == 31) {
            driver_.advance(4);
            settleFor(0.3);
            EXPECT_FALSE(centre->isPolling());
        }
        EXPECT_EQ(noticeText(*centre), "支付中...");
        ASSERT_TRUE(driver_.tap(c.toBox ? centre->noticeView()->goButton() : centre->noticeView()->cancelButton()));
        driver_.advance(1);
        expectHeardUnknown(o);
        ASSERT_EQ(orders().size(), 1u);
        EXPECT_EQ(orders().at(0).get("charged").asText(), "5.7") << "the order the platform charged";
        EXPECT_TRUE(centres().empty());
    }
}

// The platform takes the app order ("z" 1) but its order string is left
// out, empty, a number or null: nothing goes to the app, the player reads
// why, the game hears a refusal, and the app way is free right after, ten
// minutes later and for another account.
TEST_F(PayKnownOutcome, AnAppOrderWithoutAUsableOrderStringIsARefusal) {
    ASSERT_TRUE(startServer());
    struct Reply {
        const char* name;
        const char* fake;
    };
    const Reply replies[] = {
        {"\"c\" left out", R"(, "drop": {"Alipayapp/apppayios": ["c"]})"},
        {"\"c\" empty", R"(, "replace": {"Alipayapp/apppayios": {"c": ""}})"},
        {"\"c\" a number", R"(, "replace": {"Alipayapp/apppayios": {"c": 5}})"},
        {"\"c\" null", R"(, "replace": {"Alipayapp/apppayios": {"c": null}})"},
    };
    struct Then {
        const char* name;
        std::function<void()> between;
    };
    const Then thens[] = {
        {"right after", [] {}},
        {"ten minutes later", [&] { driver_.advance(600); }},
        {"for another account",
         [&] {
             gbtest::endSession();
             driver_.advance(1);
             gbtest::playAs("boxplayer");
         }},
    };
    for (const auto& reply : replies)
        for (const auto& then : thens) {
            SCOPED_TRACE(std::string(reply.name) + ", " + then.name);
            gbtest::playAs("player01");
            const size_t handed = handedToTheApp();
            Outcome o;
            auto c = open(kAllWays, o, "6.00", reply.fake);
            ASSERT_TRUE(c);
            ASSERT_TRUE(pay(*c, 5));
            ASSERT_TRUE(waitUntil([&] { return o.failures > 0; }, 5)) << "a refusal";
            driver_.settle();
            EXPECT_EQ(o.message, "无法通知服务器");
            EXPECT_EQ(o.code, "3");
            EXPECT_TRUE(toasted(OVNewPayVC::kOrderUnusable));
            EXPECT_EQ(owedToasts(), 0u);
            EXPECT_EQ(handedToTheApp(), handed) << "nothing went to the app";
            EXPECT_FALSE(OVPayPlug::sharedInstance().isAwaitingResult());
            EXPECT_FALSE(noticeShown(*c));
            // The centre stays for another try; the player leaves it.
            ASSERT_TRUE(waitUntil([&] { return c->phase() == OVNewPayVC::Phase::Ready; }, 5));
            ASSERT_TRUE(driver_.tap(back(*c)));
            driver_.advance(1);
            EXPECT_EQ(o.failures, 2);
            EXPECT_EQ(o.message, "取消充值");
            payments(R"({"replace": {}, "drop": {}})");
            then.between();
            theNextAppPaymentGoesThrough();
            ASSERT_FALSE(HasFatalFailure());
        }
}

// The web ways' order replies without a pay page address ("c"; "data" for
// the official WeChat way) left out, empty or a number: no page, a
// refusal, the centre open; the next try with a sound reply opens the page.
TEST_F(PayKnownOutcome, AWebOrderWithoutAPageAddressIsARefusal) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* name;
        unsigned style;
        const char* fake;
    };
    const Case cases[] = {
        {"web, \"c\" left out", 1, R"(, "drop": {"H5pay/pay": ["c"]})"},
        {"web, \"c\" empty", 2, R"(, "replace": {"H5pay/pay": {"c": ""}})"},
        {"web, \"c\" a number", 1, R"(, "replace": {"H5pay/pay": {"c": 7}})"},
        {"official WeChat, \"data\" left out", 6, R"(, "drop": {"wxh5/h5pay": ["data"]})"},
        {"official WeChat, \"data\" a list", 6, R"(, "replace": {"wxh5/h5pay": {"data": ["x"]}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        auto centre = open(kAllWays, o, "6.00", c.fake);
        ASSERT_TRUE(centre);
        ASSERT_TRUE(pay(*centre, c.style));
        ASSERT_TRUE(waitUntil([&] { return o.failures > 0; }, 5)) << "a refusal";
        EXPECT_EQ(o.message, "无法通知服务器");
        EXPECT_EQ(o.code, "3");
        EXPECT_TRUE(toasted(OVNewPayVC::kOrderUnusable));
        EXPECT_FALSE(webPage(*centre)) << "no page without an address";
        EXPECT_FALSE(noticeShown(*centre));
        payments(R"({"replace": {}, "drop": {}})");
        ASSERT_TRUE(waitUntil([&] { return centre->phase() == OVNewPayVC::Phase::Ready; }, 5));
        ASSERT_TRUE(pay(*centre, c.style));
        ASSERT_TRUE(waitUntil([&] { return webPage(*centre) != nullptr; })) << "the next try opens the page";
        centre->navigationController()->dismiss(false);
        driver_.advance(1);
        centre.reset();
    }
}

// A pay-ways reply without "djq" or "ttb": that balance shows nothing.
TEST_F(PayKnownOutcome, ABalanceLeftOutShowsNothing) {
    ASSERT_TRUE(startServer());
    for (const char* key : {"djq", "ttb"}) {
        SCOPED_TRACE(key);
        Outcome o;
        auto centre = open(kAllWays, o, "6.00", std::string(R"(, "drop": {"pay/getPayWayios": [")") + key + "\"]}");
        ASSERT_TRUE(centre);
        auto label = std::string(key) == "djq" ? centre->remainDjqL() : centre->remainPtbL();
        auto other = std::string(key) == "djq" ? centre->remainPtbL() : centre->remainDjqL();
        EXPECT_EQ(label->text(), "");
        EXPECT_NE(other->text(), "");
        ASSERT_TRUE(driver_.tap(back(*centre)));
        driver_.advance(1);
    }
}

// The platform changes its discount (0.95 to 0.9) while the centre is open:
// the first order, at the price shown, is refused "金额错误"; the centre asks
// the price again and shows it, and the retry is charged at the new price.
TEST_F(PayKnownOutcome, APriceChangedAtThePlatformIsRefreshedAfterTheRefusal) {
    ASSERT_TRUE(startServer());
    struct Case {
        unsigned style;
        const char* path;
        const char* before;
        const char* after;
        const char* charged;
    };
    const Case cases[] = {
        {1, "H5pay/pay", "5.7元", "5.4元", "5.4"},
        {3, "Ttbpaynew/ttbnew", "57平台币", "54平台币", "54"},
        {5, "Alipayapp/apppayios", "5.7元", "5.4元", "5.4"},
        {6, "wxh5/h5pay", "5.7元", "5.4元", "5.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome o;
        auto centre = open(kAllWays, o);
        ASSERT_TRUE(centre);
        ASSERT_TRUE(tapRow(*centre, c.style));
        EXPECT_EQ(centre->realMoneyL()->text(), c.before);
        payments(R"({"discount": "0.9"})");
        ASSERT_TRUE(driver_.tap(centre->payBtn()));
        ASSERT_TRUE(waitUntil([&] { return o.failures > 0; }, 5)) << "refused at the old price";
        EXPECT_TRUE(toasted("金额错误"));
        ASSERT_TRUE(waitUntil([&] { return centre->phase() == OVNewPayVC::Phase::Ready; }, 5));
        EXPECT_EQ(centre->payStyle(), c.style) << "the way stays";
        EXPECT_EQ(centre->realMoneyL()->text(), c.after) << "the price the platform asks now";
        EXPECT_TRUE(orders().size() == 0u);
        size_t sent = sentTo(c.path).size();
        ASSERT_TRUE(driver_.tap(centre->payBtn()));
        ASSERT_TRUE(waitForRequests(c.path, sent + 1));
        ASSERT_TRUE(waitUntil([&] { return orders().size() == 1; }, 5)) << "the retry is taken";
        EXPECT_EQ(orders().at(0).get("charged").asText(), c.charged);
        EXPECT_EQ(o.failures, 1);
        // Leave the payment as it stands.
        if (auto nav = centre->navigationController()) nav->dismiss(false);
        driver_.advance(1);
        OVPayPlug::sharedInstance().reset();
    }
}
