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
//   price, and the retry goes out (and is charged) at the new one;
// - a charge the platform took is its success however its "z" is spelled
//   (the platform's client reads "1.0", " 1", "01" as 1), never a refusal
//   and never charged again;
// - a refresh that offers no way leaves none selected, and a voucher
//   withdrawn at the platform is unchosen after the refusal.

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

namespace {

// A coin (57 coins) or voucher-balance (6.00) charge the platform took,
// its "z" spelled 1.0, "1.0", " 1" or "01": the platform's own client reads
// it as paid, so the game hears that success once, the centre closes and
// nothing invites a second charge. A "z" of true reads as nothing: the
// notice of unknown outcome, and still one charge.
TEST_F(PayKnownOutcome, AChargeThePlatformTookIsNeverRefusedNorChargedAgain) {
    ASSERT_TRUE(startServer());
    struct Way {
        unsigned style;
        const char* path;
        const char* charged;
    } ways[] = {{3, "Ttbpaynew/ttbnew", "57"}, {4, "Ttbpaynew/djqpay", "6.00"}};
    for (const auto& way : ways) {
        for (const char* z : {"1.0", R"("1.0")", R"(" 1")", R"("01")", "true"}) {
            SCOPED_TRACE(std::string(way.path) + " z " + z);
            const bool paid = std::string(z) != "true";
            Outcome o;
            auto centre = open(kAllWays, o, "6.00",
                               std::string(R"(, "replace": {")") + way.path + R"(": {"z": )" + z +
                                   R"(}}, "users": {"player01": {"ptb": 1000, "djq": 1000}})");
            ASSERT_TRUE(centre);
            ASSERT_TRUE(pay(*centre, way.style));
            ASSERT_TRUE(waitUntil([&] { return o.successes + o.failures > 0 || noticeShown(*centre); }));
            driver_.advance(1);
            // The player tries again if the centre lets them.
            if (this->centre() == centre && centre->payBtn()->isEnabled()) {
                driver_.tap(centre->payBtn());
                driver_.advance(1);
            }
            settleFor(0.3);
            EXPECT_EQ(orders().size(), 1u) << "charged again";
            EXPECT_EQ(orders().at(0).get("charged").asText(), way.charged);
            EXPECT_EQ(o.failures, 0) << "told as a refusal: " << o.message << " (" << o.code << ")";
            if (paid) {
                EXPECT_EQ(o.successes, 1);
                EXPECT_EQ(o.message, "支付成功");
                EXPECT_FALSE(this->centre());
            } else {
                ASSERT_TRUE(noticeShown(*centre));
                EXPECT_EQ(noticeText(*centre), OVNewPayVC::kOutcomeUnknownNotice);
                ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
                driver_.advance(1);
                expectHeardUnknown(o);
            }
            EXPECT_TRUE(toasts().empty()) << "a toast over a charge that was taken";
            clearToasts();
            EXPECT_TRUE(centres().empty());
        }
    }
}

// After a refusal the pay ways are asked again and the platform now offers
// none: no way stays selected on a hidden row, so the pay button sends
// nothing and nothing is charged; the back button still ends the payment.
TEST_F(PayKnownOutcome, AReFetchOfferingNoWayLeavesNoneSelected) {
    ASSERT_TRUE(startServer());
    Outcome o;
    auto centre = open(kAllWays, o);
    ASSERT_TRUE(centre);
    ASSERT_TRUE(tapRow(*centre, 3));
    script("Ttbpaynew/ttbnew", R"([{"body": {"z": "0", "c": "refused"}}])");
    payments(R"({"ways": []})");
    ASSERT_TRUE(driver_.tap(centre->payBtn()));
    ASSERT_TRUE(waitUntil([&] { return o.failures == 1; }));
    ASSERT_TRUE(waitUntil([&] { return centre->phase() == OVNewPayVC::Phase::Ready; }, 5));
    for (unsigned s = 1; s <= 6; ++s) {
        EXPECT_TRUE(centre->row(s)->isHidden()) << "row " << s;
        EXPECT_FALSE(centre->rowButton(s)->isSelected()) << "row " << s;
    }
    EXPECT_EQ(centre->payStyle(), 0u);
    const size_t sent = ordersAndQueries();
    driver_.tap(centre->payBtn());
    centre->doPay();
    settleFor(0.5);
    EXPECT_EQ(ordersAndQueries(), sent) << "an order on a hidden way";
    EXPECT_TRUE(orders().isNull() || orders().size() == 0u);
    ASSERT_TRUE(driver_.tap(back(*centre)));
    driver_.advance(1);
    EXPECT_EQ(o.failures, 2);
    EXPECT_EQ(o.message, "取消充值");
    EXPECT_TRUE(centres().empty());
}

// A voucher chosen, then withdrawn at the platform: the order with it is
// refused ("代金券无效"), the voucher is unchosen as the prices are asked
// again, and the retry pays at the price without it (one charge, 5.7).
TEST_F(PayKnownOutcome, AVoucherWithdrawnAtThePlatformIsUnchosenAfterTheRefusal) {
    ASSERT_TRUE(startServer());
    Outcome o;
    auto centre = open(kAllWays, o);
    ASSERT_TRUE(centre);
    ASSERT_TRUE(tapRow(*centre, 1));
    auto chooser = openChooser(*centre, "", 1);
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(chooseRow(*chooser, 0));
    driver_.advance(1);
    ASSERT_EQ(centre->couponsBtn()->title(), "满5减3");
    EXPECT_EQ(centre->realMoneyL()->text(), "2.85元");
    payments(R"({"coupons": []})"); // withdrawn
    ASSERT_TRUE(driver_.tap(centre->payBtn()));
    ASSERT_TRUE(waitUntil([&] { return o.failures == 1; }));
    EXPECT_TRUE(toasted("代金券无效"));
    ASSERT_TRUE(waitUntil([&] { return centre->phase() == OVNewPayVC::Phase::Ready; }, 5));
    EXPECT_EQ(centre->couponsBtn()->title(), "选择代金券") << "the withdrawn voucher stays chosen";
    EXPECT_EQ(centre->realMoneyL()->text(), "5.7元");
    ASSERT_TRUE(driver_.tap(centre->payBtn()));
    ASSERT_TRUE(waitUntil([&] { return orders().size() == 1; }, 5)) << "the retry is refused again";
    EXPECT_EQ(orders().at(0).get("charged").asText(), "5.7");
    EXPECT_FALSE(orders().at(0).get("params").has("cid"));
    if (auto nav = centre->navigationController()) nav->dismiss(false);
    driver_.advance(1);
}

} // namespace
