// The channel adapter as the aggregation package meets it: its init answer,
// the login and logout notifications made from what the login screen
// reports (payload cases, the sign kept out of the log), the payment handed
// to the pay centre and its two results (nothing after an order's success),
// the role upload's log line, the
// orientation helpers and the parameter splitter.

#include "RoadFixture.h"
#include "tests/sdk-gamebox-shared/PlayedSession.h"

#include "platform/runtime/ClassRegistry.h"
#include "sdk/gamebox/account/OrvikSDK.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"

using namespace sdk::gamebox;
using platform::UserInfo;
using platform::Value;

namespace {

// The fixture for the adapter's tests. The notifications the adapter posts are gathered in
// posted_, which a test clears before the step it wants to judge.
class Adapter : public gbtest::RoadFixture {
protected:
    // Both are shared objects reached through static accessors, so the user, the login flag and
    // the order id set by one step are still there for the next. Tests set the state they rely on
    // themselves.
    AggregatorChannel& adapter = AggregatorChannel::defaultChannel();
    AggregatorChannelCooperator& cooperator = AggregatorChannelCooperator::defaultCooperater();

    // Opens the login screen through the adapter and reports a login from it.
    void loginAs(const OrvikSDK::Text& time, const OrvikSDK::Text& name, const OrvikSDK::Text& sign) {
        // No credentials are typed: the helper opens the screen through the adapter, then runs the
        // success block the adapter put on it, just as the screen would. A failed assertion leaves
        // only this helper, not the test.
        ASSERT_EQ(adapter.login(), 0);
        auto screen = loginScreen();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(screen->successBlock());
        screen->successBlock()(time, name, sign, Value("1"));
    }
    std::shared_ptr<OVNewPayVC> payCentre() {
        // Walks up the chain of presented controllers from the game's root. It looks at the first
        // controller of each navigation stack, so a page pushed over the pay centre does not hide
        // it. A null result means that no centre is open, and tests use it to check that the
        // centre has closed.
        for (auto c = game_->rootViewController()->presentedViewController(); c; c = c->presentedViewController())
            if (auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(c))
                if (auto centre = std::dynamic_pointer_cast<OVNewPayVC>(nav->viewControllers().front()))
                    return centre;
        return nullptr;
    }
};

// The package finds the adapter by a string at run time, so a renamed or dropped registration
// would still compile. Only this lookup would notice.
TEST_F(Adapter, RegisteredUnderTheNameThePackageLooksFor) {
    auto create = platform::ClassRegistry::lookup<sdk::AggregatorChannelAdapter>("AggregatorChannel");
    ASSERT_TRUE(create);
    EXPECT_TRUE(dynamic_cast<AggregatorChannel*>(create().get()));
}

TEST_F(Adapter, InitStoresTheConfigurationAndAnswersAtOnce) {
    adapter.initWithDictionary({{"orientationHomeLeft", "1"}}, {});
    // Checked with no settling in between: the answer is posted before initWithDictionary returns.
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_EQ(posted_[0].name, sdk::kChannelInitDidFinishedNotification);
    EXPECT_EQ(posted_[0].userInfo, (UserInfo{{"error", "0"}, {"msg", "channel init success"}}));
    EXPECT_EQ(cooperator.channelCfgDic.at("orientationHomeLeft"), "1");
    EXPECT_EQ(adapter.channelName(), "zorb");
    EXPECT_EQ(adapter.channelCode(), "977");
}

// An empty text and an absent value are treated alike: the key is left out instead of being sent
// empty. A number is turned into its text, so 17 is posted as "17".
TEST_F(Adapter, LoginPayloadLeavesOutEmptyUserAndSession) {
    struct Case {
        const char* name;
        OrvikSDK::Text userName, sign;
        UserInfo posted;
    };
    const Case cases[] = {
        {"both", Value("sub1"), Value("0123456789abcdef"),
         {{"error", "0"}, {"msg", "login success"}, {"userId", "sub1"}, {"sessionId", "0123456789abcdef"}}},
        {"empty sign", Value("sub1"), Value(""), {{"error", "0"}, {"msg", "login success"}, {"userId", "sub1"}}},
        {"empty name", Value(""), Value("abc"), {{"error", "0"}, {"msg", "login success"}, {"sessionId", "abc"}}},
        {"absent name and sign", std::nullopt, std::nullopt, {{"error", "0"}, {"msg", "login success"}}},
        {"a number as the name", Value(int64_t(17)), Value("abc"),
         {{"error", "0"}, {"msg", "login success"}, {"userId", "17"}, {"sessionId", "abc"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's notification, so the size check counts this login alone.
        posted_.clear();
        loginAs(Value("1700000000"), c.userName, c.sign);
        ASSERT_EQ(posted_.size(), 1u);
        EXPECT_EQ(posted_[0].name, sdk::kChannelLoginNotification);
        EXPECT_EQ(posted_[0].userInfo, c.posted);
        // The expected user id comes from the expected payload, and a missing key means an empty
        // id. The empty-name case runs after "sub1" was stored, so an id left over from the
        // earlier login would show here.
        auto id = c.posted.find("userId");
        EXPECT_EQ(adapter.userId(), id == c.posted.end() ? "" : id->second);
        EXPECT_EQ(adapter.userNick(), adapter.userId());
        // Set even when neither name nor sign came: the success report alone makes the login.
        EXPECT_TRUE(cooperator.isLogin);
        // Closes the login screen, so the next case opens a new one.
        closeWindowsButTheGame();
    }
}

TEST_F(Adapter, LoginLineShowsFourCharactersOfTheSign) {
    const std::string sign = "5f0e9c2b7a6d4e3f8a1b2c3d4e5f6a7b";
    // The capture spans just the login, so the searches below see only what it printed.
    testing::internal::CaptureStdout();
    loginAs(Value("1700000000"), Value("sub1"), Value(sign));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("logintime = 1700000000 ,userName = sub1, sign = 5f0e…\n"), std::string::npos) << out;
    // Looks for the 31 characters after the first, a piece that would appear if the whole sign
    // were printed. The full value must still be kept as the session id.
    EXPECT_EQ(out.find(sign.substr(1)), std::string::npos) << out;
    EXPECT_EQ(adapter.sessionId(), sign);
    struct Case {
        const char* sign;
        const char* logged;
    };
    // A sign of exactly four characters shows none of them, since a prefix of four would be all of
    // it. The cut counts characters, not bytes: the last case keeps four Chinese characters, which
    // take twelve bytes in UTF-8.
    const Case cases[] = {{"", ""}, {"abcd", "…"}, {"abcdefgh", "abcd…"}, {"签名签名签名签名x", "签名签名…"}};
    for (const Case& c : cases) EXPECT_EQ(AggregatorChannel::signForLog(c.sign), c.logged) << c.sign;
}

// A refused login, whatever its code reads as, leaves the user logged in;
// the floating menu's logout, handed to the screen apart, logs out.
TEST_F(Adapter, OnlyTheMenusLogoutLogsOutAndClearsTheUser) {
    loginAs(Value("1700000000"), Value("sub1"), Value("abc"));
    auto screen = loginScreen();
    ASSERT_TRUE(screen);
    // The codes are deliberately awkward: "-9" itself, and " -9" and "-9x", which a lenient number
    // parser would read as -9. None of them may post anything or touch the user.
    for (const char* code : {"-8", "501", "0", "", "-9", " -9", "-9x"}) {
        posted_.clear();
        screen->failedBlock()("x", code);
        EXPECT_TRUE(posted_.empty()) << code;
        EXPECT_EQ(adapter.userId(), "sub1");
        EXPECT_TRUE(cooperator.isLogin);
    }
    posted_.clear();
    // Logging out has a block of its own, so it does not depend on the code or text of a failure.
    ASSERT_TRUE(screen->loggedOutBlock());
    screen->loggedOutBlock()();
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_EQ(posted_[0].name, sdk::kChannelLogoutNotification);
    EXPECT_EQ(posted_[0].userInfo, (UserInfo{{"error", "0"}, {"msg", "logout"}}));
    EXPECT_EQ(adapter.userId(), "");
    EXPECT_EQ(adapter.sessionId(), "");
    EXPECT_FALSE(cooperator.isLogin);
}

// Covers the logout asked for by the package, where the test above covers the one chosen in the
// floating menu. Both end in the same notification and a cleared user.
TEST_F(Adapter, LogoutRunsTheLogoutStepsAndPostsTheLogout) {
    ASSERT_TRUE(startServer());
    loginAs(Value("1700000000"), Value("sub1"), Value("abc"));
    gbtest::playAs("player01", "sub1"); // the account the logout names
    closeWindowsButTheGame();
    posted_.clear();
    // Set to 0 first, so the 2 found below must come from the logout.
    ShareVale::sharedInstance().setLoginStyle(0);
    EXPECT_EQ(adapter.logout(), 0);
    // The notification is there as soon as logout() returns, while the request to the platform is
    // waited for at the end. The package is therefore not held up by the network.
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_EQ(posted_[0].name, sdk::kChannelLogoutNotification);
    EXPECT_EQ(adapter.userId(), "");
    EXPECT_FALSE(cooperator.isLogin);
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 2u);
    EXPECT_TRUE(waitUntil([&] { return countOf("login/logout") == 1; }));
}

TEST_F(Adapter, PaymentOpensThePayCentreWithTwoDecimalsAndReportsBothResults) {
    ASSERT_TRUE(startServer());
    gbtest::playAs("player01"); // a player is logged in
    struct Case {
        float amount;
        const char* money;
        const char* orderId;
    };
    // The amount is a float and the centre gets text with two decimals: 6 becomes "6.00", and
    // 0.1f, which is not exactly a tenth, still becomes "0.10".
    for (const Case& c : {Case{6, "6.00", "agg-7"}, Case{0.1f, "0.10", "agg-8"}, Case{648, "648.00", "agg-9"}}) {
        SCOPED_TRACE(c.money);
        sdk::AggregatorChannelProductInfo product;
        product.amount = c.amount;
        product.productName = "Gems";
        product.productDesc = "60 gems";
        product.productOrderID = "cp-1";
        sdk::AggregatorChannelRoleInfo role;
        role.gameRoleID = "r1";
        role.serverId = "s1";
        EXPECT_EQ(adapter.buyOrderId(c.orderId, product, role), 0);
        // Gives the centre time to be presented before it is looked up.
        driver_.advance(0.5);
        auto centre = payCentre();
        ASSERT_TRUE(centre);
        // The order carries the callbacks the adapter attached. The test calls them directly
        // below, so no payment is made here; the tests further down go through the real flows.
        const OVNewPayVC::Order& order = centre->order();
        EXPECT_EQ(order.money, c.money);
        EXPECT_EQ(order.roleid, "r1");
        EXPECT_EQ(order.ServiceID, "s1");
        // The package's order id travels in cpExtend, while the product's own "cp-1" comes back
        // later as cpOrderId.
        EXPECT_EQ(order.cpExtend, c.orderId);
        EXPECT_EQ(order.productName, "Gems");
        EXPECT_EQ(order.productDesc, "60 gems");
        EXPECT_EQ(cooperator.orderId, c.orderId);

        // A refused way, an order of unknown outcome, then a way that pays:
        // each reaches the package, the unknown one as neither a success
        // nor the failure (-31).
        posted_.clear();
        // The order matters: neither a failure nor an unknown outcome closes the order, so the
        // success after them is still posted. A success does close it, which the repeated calls
        // further down check.
        order.failed("充值失败", "1", c.money);
        order.unknown(OVNewPayVC::kOutcomeUnknown, c.money);
        order.success("充值成功", c.money);
        ASSERT_EQ(posted_.size(), 3u);
        // The three results differ in "error" alone: "-31" for the failure, "-1" for the unknown
        // outcome and "0" for the payment. The message and the ids stay the same, so the other two
        // are made by changing a copy.
        UserInfo failed{{"error", "-31"}, {"msg", "recharge message"}, {"orderId", c.orderId}, {"cpOrderId", "cp-1"},
                        {"sdkOrderId", ""}};
        EXPECT_EQ(posted_[0].name, sdk::kChannelRechargeResultNotification);
        EXPECT_EQ(posted_[0].userInfo, failed);
        UserInfo unknown = failed;
        unknown["error"] = "-1";
        EXPECT_EQ(posted_[1].name, sdk::kChannelRechargeResultNotification);
        EXPECT_EQ(posted_[1].userInfo, unknown);
        UserInfo paid = failed;
        paid["error"] = "0";
        EXPECT_EQ(posted_[2].name, sdk::kChannelRechargeResultNotification);
        EXPECT_EQ(posted_[2].userInfo, paid);
        // After the order's success nothing more is posted for it.
        order.success("充值成功", c.money);
        order.failed("充值失败", "1", c.money);
        EXPECT_EQ(posted_.size(), 3u);
        centre->closePayCentre();
        driver_.advance(1);
        // Waits for the centre's hud to go, so this round's loading does not run into the next
        // one.
        waitUntil([&] { return centre->hud() == nullptr; }, 5);
    }
}

TEST_F(Adapter, RoleUploadLogsItsOutcome) {
    ASSERT_TRUE(startServer());
    struct Case {
        int64_t code;
        const char* text;
    };
    // A code without a text of its own is shown as its digits, as 7 is here.
    for (const Case& c : {Case{0, "服务连接失败"}, Case{1, "提交成功"}, Case{2, "信息不全"}, Case{7, "7"}})
        EXPECT_EQ(AggregatorChannel::roleUploadMessage(c.code), c.text);

    script("User/setRole", R"([{"body": {"code": "1"}}])");
    gbtest::playAs("player01");
    sdk::AggregatorChannelRoleInfo role;
    role.gameRoleID = "r1";
    role.gameRoleName = "Hero";
    role.gameUserLevel = "12";
    role.serverId = "s1";
    testing::internal::CaptureStdout();
    // The incomplete role is turned down with its own line, and the wait below expects one request
    // from the two calls.
    adapter.updateRoleInfoWith(role, true); // no server name: incomplete
    role.serverName = "Server 1";
    adapter.updateRoleInfoWith(role, false);
    // The request arriving is not enough, because the line is printed after its reply. The extra
    // half second lets that happen before the capture ends.
    waitUntil([&] { return countOf("User/setRole") == 1; });
    settleFor(0.5);
    const std::string out = testing::internal::GetCapturedStdout();
    size_t incomplete = out.find("上传角色信息：信息不全\n");
    size_t accepted = out.find("上传角色信息：提交成功\n");
    EXPECT_NE(incomplete, std::string::npos) << out;
    EXPECT_NE(accepted, std::string::npos) << out;
    // The incomplete upload was called first, and its line must come first too.
    EXPECT_LT(incomplete, accepted);
}

TEST_F(Adapter, OrientationHelpers) {
    struct Case {
        const char* name;
        sdk::ChannelConfiguration config;
        uint64_t mask;
    };
    // The bits are 2 for portrait, 4 for upside down, 8 for home right and 16 for home left, so
    // the portrait pair gives 2 + 4 = 6. Four keys all set to "0" give every orientation, 30,
    // while no keys at all give 0. Only the value "1" adds a bit: "2" for portrait is ignored in
    // the last case.
    const Case cases[] = {
        {"all four 0", {{"orientationPotrait", "0"}, {"orientationPotraitDown", "0"}, {"orientationHomeLeft", "0"},
                        {"orientationHomeRight", "0"}}, 30},
        {"only home left", {{"orientationHomeLeft", "1"}}, 16},
        {"no keys", {}, 0},
        {"portrait pair", {{"orientationPotrait", "1"}, {"orientationPotraitDown", "1"}, {"orientationHomeLeft", "0"},
                           {"orientationHomeRight", "0"}}, 6},
        {"home right, others not 1", {{"orientationHomeRight", "1"}, {"orientationPotrait", "2"}}, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AggregatorChannelCooperator::intValueToInterfaceOrientationMask(c.config), c.mask) << c.name;
    // The count is the number of bits set: 30 has four, 6 has two. A mask that holds portrait
    // alone or with upside down gives 1, upside down alone gives 2, and the empty mask still gives
    // 3 although its count is 0.
    struct Orientation {
        uint64_t mask;
        int64_t orientation, count;
    };
    for (const Orientation& o : {Orientation{30, 3, 4}, Orientation{2, 1, 1}, Orientation{4, 2, 1},
                                 Orientation{6, 1, 2}, Orientation{16, 3, 1}, Orientation{0, 3, 0}}) {
        EXPECT_EQ(AggregatorChannelCooperator::interfaceOrientationMaskToInterfaceOrientation(o.mask), o.orientation)
            << o.mask;
        EXPECT_EQ(AggregatorChannelCooperator::countOfUIinterfaceOrientationMask(o.mask), o.count) << o.mask;
    }
    // The adapter's own relay answers 0 (the channel class answers the shell).
    EXPECT_EQ(adapter.supportedInterfaceOrientationsForWindow(), 0);
}

TEST_F(Adapter, ParamsFromAmpersandsAndEquals) {
    using Map = std::map<std::string, std::string>;
    struct Case {
        const char* text;
        Map dict;
    };
    // Each piece between ampersands is split at its equals signs; the first part is the key and
    // the last part the value. So "a=b=c" gives a the value c, and a bare "a" is its own value. A
    // repeated key keeps its last value, and an empty text still gives one entry, with both sides
    // empty.
    const Case cases[] = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=b=c", {{"a", "c"}}},
        {"a", {{"a", "a"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"a=", {{"a", ""}}},
        {"", {{"", ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(AggregatorChannel::praramsDicFromAtEqualStr(c.text), c.dict) << c.text;
}

TEST_F(Adapter, ReturnUrlsReachTheFacadeThroughEachForm) {
    // The game id is the tail of the URL scheme used below, so it has to be set before the calls.
    ShareVale::sharedInstance().setGameID(Value("1001"));
    const std::string url = "OrvikAliPayScheme1001://safepay/?resultStatus=6001&memo=cancel";
    EXPECT_EQ(adapter.openURL(url), 0);
    EXPECT_EQ(adapter.openURL(url, "src", "note"), 0);
    EXPECT_EQ(adapter.openURL(url, sdk::LaunchOptions{}), 0);
    EXPECT_EQ(adapter.openURL("OrvikAliPayScheme1001://other/?resultStatus=9000"), 0);
    // Four URLs were opened and three were recorded. The one with the host "other" is answered
    // with 0 like the rest but is not kept as a payment result, so the return value does not tell
    // whether a URL was used.
    ASSERT_EQ(OVPayPlug::sharedInstance().receivedResults().size(), 3u);
    EXPECT_EQ(OVPayPlug::sharedInstance().alipayResultDic()->get("memo"), Value("cancel"));
}

} // namespace

// The pay centre's real flows drive the adapter's recharge result: a coin
// payment the platform accepts posts "error" 0; a refused one posts -31
// with the centre still open, and leaving it with the back button posts
// -31 again.
TEST_F(Adapter, PayCentreFlowsPostTheRechargeResult) {
    ASSERT_TRUE(startServer());
    gbtest::playAs("player01");
    struct Case {
        const char* coins;
        std::vector<std::string> errors;
        const char* orderId;
    };
    // A balance of 100 covers the purchase and 10 does not. The refused case expects two results:
    // one for the refusal and one for leaving the centre afterwards.
    for (const Case& c : {Case{"100", {"0"}, "agg-7"}, Case{"10", {"-31", "-31"}, "agg-8"}}) {
        SCOPED_TRACE(c.coins);
        // Resets the fake platform's pay state and offers way "1" alone, so the centre comes up
        // with the coin style, 3, already chosen.
        control("/__pay", std::string(R"({"reset": true, "ways": ["1"], "users": {"player01": {"ptb": )") + c.coins +
                              "}}}");
        posted_.clear();
        EXPECT_EQ(buyGems(c.orderId), 0);
        driver_.advance(0.5);
        auto centre = payCentre();
        ASSERT_TRUE(centre);
        // The hud covers the loading of the pay ways. The pay button is tapped only after it has
        // gone.
        ASSERT_TRUE(waitUntil([&] { return centre->hud() == nullptr; }));
        driver_.advance(0.5);
        ASSERT_EQ(centre->payStyle(), 3u);
        ASSERT_TRUE(driver_.tap(centre->payBtn()));
        ASSERT_TRUE(waitUntil([&] { return !posted_.empty(); }));
        driver_.advance(1);
        // More than one expected result marks the refused case. After a payment the centre closes
        // by itself, so nothing needs tapping there.
        if (c.errors.size() > 1) {
            EXPECT_EQ(payCentre(), centre) << "a refusal leaves the centre open";
            auto item = centre->navigationItem().leftBarButtonItem;
            ASSERT_TRUE(item && item->customView && !item->customView->subviews().empty());
            ASSERT_TRUE(driver_.tap(item->customView->subviews().front()));
            driver_.advance(1);
        }
        EXPECT_FALSE(payCentre());
        // The exact count also shows that the paid centre's own closing adds no second result.
        ASSERT_EQ(posted_.size(), c.errors.size());
        for (size_t i = 0; i < posted_.size(); ++i) {
            EXPECT_EQ(posted_[i].name, sdk::kChannelRechargeResultNotification);
            EXPECT_EQ(posted_[i].userInfo.at("error"), c.errors[i]);
            EXPECT_EQ(posted_[i].userInfo.at("orderId"), c.orderId);
            EXPECT_EQ(posted_[i].userInfo.at("cpOrderId"), "cp-1");
        }
        driver_.advance(3); // toasts go
    }
}

// What the shell hears of each way a payment ends, through the pay centre
// against the fake platform: every platform refusal is "fail" (-31),
// whatever its code, -1 (the unknown outcome's code for the game) and the
// texts that read as -1 included; only an outcome the client cannot know
// (no answer in time, the connection lost mid-request, a reply that does
// not read) is -1, once each, when the player closes its notice.
TEST_F(Adapter, EveryRefusalIsAFailureAndOnlyTheUnknownOutcomeIsNot) {
    // Runs the real pay centre for each case and changes only the platform's reply, so what is
    // tested is the whole path from reply to notification.
    ASSERT_TRUE(startServer());
    gbtest::playAs("player01");
    struct Case {
        const char* name;
        const char* way;  // the pay-way code offered
        unsigned style;   // the style paid with
        const char* path; // the payment's request
        std::string reply;
        double timeout;    // the transports' time-out
        const char* error; // the recharge result the shell receives
    };
    // Builds one scripted reply. z goes in as raw JSON, so -1 gives a number and "-1" with its
    // quotes gives a text. The flag's key differs by request: the WeChat order reads "code", the
    // others "z".
    auto refusal = [](const char* flag, const char* z) {
        return std::string(R"([{"body": {")") + flag + R"(": )" + z + R"(, "b": "拒绝", "c": "拒绝"}}])";
    };
    // The time-out case delays the reply by 1.5 s against a time-out of 0.5 s, so the client gives
    // up first, even though the late reply would have said the payment went through. The other
    // cases use 10 s, so the time-out plays no part in them.
    const Case cases[] = {
        {"coins refused with -1", "1", 3, "Ttbpaynew/ttbnew", refusal("z", "-1"), 10, "-31"},
        {"coins refused with \"-1\"", "1", 3, "Ttbpaynew/ttbnew", refusal("z", R"("-1")"), 10, "-31"},
        {"coins refused with \"-01\"", "1", 3, "Ttbpaynew/ttbnew", refusal("z", R"("-01")"), 10, "-31"},
        {"coins refused with 0", "1", 3, "Ttbpaynew/ttbnew", refusal("z", "0"), 10, "-31"},
        {"coins refused with 2", "1", 3, "Ttbpaynew/ttbnew", refusal("z", "2"), 10, "-31"},
        {"vouchers refused with -1", "4", 4, "Ttbpaynew/djqpay", refusal("z", "-1"), 10, "-31"},
        {"web order refused with -1", "3", 1, "H5pay/pay", refusal("z", "-1"), 10, "-31"},
        {"official WeChat order refused with -1", "6", 6, "wxh5/h5pay", refusal("code", "-1"), 10, "-31"},
        {"coins: no answer in time", "1", 3, "Ttbpaynew/ttbnew",
         R"([{"mode": "delay", "seconds": 1.5, "body": {"z": 1}}])", 0.5, "-1"},
        {"coins: the connection lost", "1", 3, "Ttbpaynew/ttbnew", R"([{"mode": "close"}])", 10, "-1"},
        {"coins: a reply that does not read", "1", 3, "Ttbpaynew/ttbnew", R"([{"mode": "garbage"}])", 10, "-1"},
        {"web order: a reply that does not read", "3", 1, "H5pay/pay", R"([{"mode": "garbage"}])", 10, "-1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case, "agg-1", "agg-2" and so on, so a late result of an earlier order
        // cannot pass for this one's.
        const std::string orderId = "agg-" + std::to_string(++n);
        // Both balances are 100 whichever way is offered, so the refusal comes from the scripted
        // reply and not from a lack of funds.
        control("/__pay", std::string(R"({"reset": true, "ways": [")") + c.way +
                              R"("], "users": {"player01": {"ptb": 100, "djq": 100}}})");
        posted_.clear();
        EXPECT_EQ(buyGems(orderId), 0);
        driver_.advance(0.5);
        auto centre = payCentre();
        ASSERT_TRUE(centre);
        ASSERT_TRUE(waitUntil([&] { return centre->hud() == nullptr; }));
        driver_.advance(0.5);
        ASSERT_EQ(centre->payStyle(), c.style);
        // The reply and the time-out are set only once the centre has loaded, so its own opening
        // requests are not subject to the short time-out.
        script(c.path, c.reply);
        sdk::gamebox::NetWorkManager::setTimeoutSeconds(c.timeout);
        ASSERT_TRUE(driver_.tap(centre->payBtn()));
        const bool unknown = std::string(c.error) == "-1";
        if (unknown) {
            // The notice of unknown outcome; the shell hears when it closes.
            ASSERT_TRUE(waitUntil([&] { return centre->phase() == OVNewPayVC::Phase::Notice; }));
            EXPECT_EQ(centre->noticeView()->statusL()->text(), OVNewPayVC::kOutcomeUnknownNotice);
            // The outcome is already known to be unknown here, but the shell must not hear of it
            // until the player closes the notice.
            EXPECT_TRUE(posted_.empty());
            ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
        }
        ASSERT_TRUE(waitUntil([&] { return !posted_.empty(); }));
        // The time-out is a static setting of the transports, so it is put back before the next
        // case opens its centre.
        sdk::gamebox::NetWorkManager::setTimeoutSeconds(10);
        driver_.advance(1);
        // Advancing the driver and settling both give a stray second result its chance to arrive
        // before the count is taken.
        settleFor(0.3); // a second result would come now
        ASSERT_EQ(posted_.size(), 1u);
        EXPECT_EQ(posted_[0].name, sdk::kChannelRechargeResultNotification);
        EXPECT_EQ(posted_[0].userInfo.at("error"), c.error);
        EXPECT_EQ(posted_[0].userInfo.at("orderId"), orderId);
        // After an unknown outcome, closing the notice also ends the centre. After a refusal it
        // stays open for another try, so the test closes it, and does so after the count because
        // leaving a refused payment can post another result.
        if (!unknown) {
            EXPECT_EQ(payCentre(), centre) << "a refusal leaves the centre open";
            centre->closePayCentre();
        }
        driver_.advance(3); // the centre and the toasts go
        EXPECT_FALSE(payCentre());
    }
}
