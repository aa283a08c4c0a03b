// The Alipay app way against the fake platform: an order the app never
// answered is decided at its verdict and frees the way; every answer of the
// app is its own order's (a late one of a decided order is logged and
// dropped, whatever order is in the app then); the unknown outcome reaches
// the game with a code of its own, once; a poll still out at the last tick
// decides when its reply comes; and a payment asked once the previous one
// was reported opens while the previous centre is still leaving.

#include "PayFlowFixture.h"
#include "sdk/gamebox/account/OrvikSDK.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using paytest::Outcome;
using namespace sdk::gamebox;
using platform::Value;

class PayAppOrder : public paytest::PayFlowFixture {
protected:
    // Pays in the app, taps back, and lets the poll run out without a
    // confirmation: the game hears the verdict at 62 s.
    void payInTheAppUntilTheVerdict(Outcome& o, const std::string& more = "") {
        ASSERT_TRUE(payInTheAppAndGoBack(o, more));
        ASSERT_TRUE(pollUntil(31));
        driver_.advance(2);
        driver_.settle();
        ASSERT_EQ(o.successes + o.failures, 1) << "the verdict at 62 s";
        EXPECT_EQ(o.failures, 1);
        EXPECT_EQ(o.message, OVNewPayVC::kOutcomeUnknown);
        // Neither a cancel's ("1") nor a refusal's ("3", or the platform's).
        EXPECT_EQ(o.code, OVNewPayVC::kOutcomeUnknownCode);
    }
};

} // namespace

// The player left the app without an answer: at the verdict the order is
// decided, and the app way pays again at once, later, for another account,
// and where the platform offers no other way.
TEST_F(PayAppOrder, AnUnansweredAppOrderFreesTheWayAtItsVerdict) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* name;
        std::function<void()> between;
        std::string ways;
    };
    const Case cases[] = {
        {"right after", [] {}, kAllWays},
        {"ten minutes later", [&] { driver_.advance(600); }, kAllWays},
        {"only the app way offered", [] {}, R"(["5"])"},
        {"after a logout and another account's login",
         [&] {
             gbtest::endSession();
             driver_.advance(1);
             gbtest::playAs("boxplayer");
         },
         kAllWays},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        payInTheAppUntilTheVerdict(o);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(OVPayPlug::sharedInstance().isAwaitingResult()) << "decided at the verdict";
        c.between();
        theNextAppPaymentGoesThrough(c.ways);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(o.successes + o.failures, 1) << "the first payment heard once";
    }
}

// The app answers after the verdict: recognised as the decided order's,
// logged and dropped, however late and whatever order the app holds then;
// the game heard the unknown outcome once, and the order in the app now
// takes only its own answer.
TEST_F(PayAppOrder, AnAnswerAfterTheVerdictIsItsOwnOrdersAndDropped) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* name;
        double after; // seconds after the verdict
        const char* answer;
        bool nextInTheApp; // another centre's order is in the app when it comes
    };
    const Case cases[] = {
        {"9000 at 62.5 s", 0.5, "resultStatus=9000", false},
        {"9000 at 70 s", 8, "resultStatus=9000", false},
        {"9000 at 63 s, the next order in the app", 1, "resultStatus=9000", true},
        {"6001 at 120 s, the next order in the app", 58, "resultStatus=6001", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        payInTheAppUntilTheVerdict(o);
        ASSERT_FALSE(HasFatalFailure());
        const std::string decided = handedOrder();
        driver_.advance(c.after);
        Outcome next;
        std::shared_ptr<OVNewPayVC> again;
        if (c.nextInTheApp) {
            again = open(kAllWays, next, "6.00", "", false);
            ASSERT_TRUE(again);
            size_t handed = handedToTheApp();
            ASSERT_TRUE(pay(*again, 5));
            ASSERT_TRUE(appHasTheOrder(handed + 1));
        }
        testing::internal::CaptureStdout();
        appReturnsFor(decided, c.answer);
        driver_.advance(1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(o.successes + o.failures, 1) << "reported once";
        EXPECT_EQ(o.message, OVNewPayVC::kOutcomeUnknown);
        EXPECT_NE(out.find("answer of a decided order reached no centre"), std::string::npos) << out;
        if (!again) continue;
        EXPECT_EQ(again->phase(), OVNewPayVC::Phase::InApp) << "never taken for the order in the app";
        EXPECT_FALSE(noticeShown(*again));
        EXPECT_EQ(next.successes + next.failures, 0);
        appReturns("resultStatus=9000");
        ASSERT_TRUE(noticeShown(*again));
        ASSERT_TRUE(driver_.tap(again->noticeView()->cancelButton()));
        driver_.advance(1);
        EXPECT_EQ(next.successes, 1);
        EXPECT_TRUE(centres().empty());
    }
}

// The last poll (the 31st, sent at 60 s) is still out at the tick of 62 s:
// the verdict waits for its reply, and a confirmation decides.
TEST_F(PayAppOrder, APollOutAtTheLastTickIsWaitedFor) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* name;
        const char* fake;
        bool paid;
        const char* message;
    };
    const Case cases[] = {
        {"the 31st poll confirms", R"(, "confirmAt": 31, "delays": {"Pay/getUserSuccess": 1.5})", true, "支付成功"},
        {"the 31st poll confirms nothing", R"(, "delays": {"Pay/getUserSuccess": 1.5})", false,
         OVNewPayVC::kOutcomeUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        ASSERT_TRUE(payInTheAppAndGoBack(o, c.fake));
        ASSERT_TRUE(pollUntil(31));
        driver_.advance(2);
        driver_.settle();
        EXPECT_EQ(o.successes + o.failures, 0) << "no verdict while a poll is out";
        ASSERT_TRUE(waitUntil([&] { return o.successes + o.failures > 0; }, 5));
        settleFor(0.5);
        EXPECT_EQ(o.successes + o.failures, 1);
        EXPECT_EQ(o.successes, c.paid ? 1 : 0);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(polls(), 31u);
        EXPECT_FALSE(OVPayPlug::sharedInstance().isAwaitingResult());
    }
}

// A payment asked once the previous one was reported opens, while the
// previous centre's dismissal still runs: from inside the failure callback
// of back, a moment after back, after a notice's button, after a coin
// payment's success.
TEST_F(PayAppOrder, APaymentAskedAfterTheOutcomeOpensDuringTheDismissal) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* name;
        unsigned style; // 0: back
        bool fromTheCallback;
    };
    const Case cases[] = {
        {"from back's failure callback", 0, true},
        {"0.1 s after back", 0, false},
        {"0.1 s after the web notice's button", 1, false},
        {"0.1 s after a coin payment", 3, false},
        {"from a coin payment's success callback", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome first, second;
        bool askAgain = c.fromTheCallback;
        payments(R"({"reset": true, "discount": "0.95", "ways": )" + std::string(kAllWays) + "}");
        auto again = [&] { openCentre("12.00", second); };
        OVNewPayVC::loadToPayVCWithroleid(
            "role1", "srv1", "6.00", "cp9", "元宝", "60元宝",
            [&](const std::string& m, const std::string&) {
                ++first.successes;
                first.message = m;
                if (askAgain) again();
            },
            [&](const std::string& m, const std::string& code, const std::string&) {
                ++first.failures;
                first.message = m;
                first.code = code;
                if (askAgain) again();
            });
        driver_.advance(0.5);
        ASSERT_EQ(centres().size(), 1u);
        auto centre = centres().back();
        ASSERT_TRUE(waitUntil([&] { return centre->hud() == nullptr; }));
        driver_.advance(0.5);
        if (c.style == 0) {
            ASSERT_TRUE(driver_.tap(back(*centre)));
        } else {
            ASSERT_TRUE(pay(*centre, c.style));
            if (c.style == 1) {
                ASSERT_TRUE(waitUntil([&] { return webPage(*centre) != nullptr; }));
                driver_.advance(0.5);
                platform::ui::TestDriver::postDidBecomeActive();
                driver_.settle();
                ASSERT_TRUE(noticeShown(*centre));
                ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
            } else {
                ASSERT_TRUE(waitUntil([&] { return first.successes > 0; }));
            }
        }
        driver_.advance(0.1);
        ASSERT_EQ(first.successes + first.failures, 1);
        if (!c.fromTheCallback) again();
        driver_.advance(1);
        EXPECT_EQ(second.failures, 0) << second.message;
        auto open = centres();
        ASSERT_EQ(open.size(), 1u) << driver_.dumpTree();
        EXPECT_NE(open.back(), centre) << "a new centre";
        EXPECT_TRUE(centre->hasEnded());
        waitUntil([&] { return open.back()->hud() == nullptr; });
        driver_.advance(0.5);
        ASSERT_TRUE(driver_.tap(back(*open.back())));
        driver_.advance(1);
        EXPECT_EQ(second.failures, 1);
        EXPECT_EQ(second.message, "取消充值");
        EXPECT_TRUE(centres().empty());
        EXPECT_EQ(first.successes + first.failures, 1);
    }
}
