// The game-box facade as its host meets it: the role report against the
// fake platform, the payment app's return routed by scheme and host, the
// orientation mask from Info.plist, the logout steps, the login screen's
// failure code handed on as an integer, and a payment of 6 through the pay
// centre and the payment app's return.

#include "RoadFixture.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/payapp/PaymentAppClient.h"
#include "sdk/gamebox/account/OrvikSDK.h"
#include "sdk/gamebox/menu/PlayTimeLimit.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"

using namespace sdk::gamebox;
using platform::Value;

namespace {

class Facade : public gbtest::RoadFixture {
protected:
    // The role report's status, once the callback came (-1: it never did).
    int64_t report(const std::string& roleId, const std::string& roleName, const std::string& level,
                   const std::string& zoneId, const std::string& zoneName, const std::string& ext = "") {
        int64_t status = -1;
        OrvikSDK::SetUserInfoDataWithRoleId(roleId, roleName, level, zoneId, zoneName, ext,
                                            [&](int64_t s) { status = s; });
        waitUntil([&] { return status != -1; }, 15);
        return status;
    }
    Value storedRole() const { return platform::UserDefaults::standard().objectForKey("roleInfo"); }
};

TEST_F(Facade, IncompleteRoleAnswersTwoWithoutARequestAndKeepsTheStoredRole) {
    ASSERT_TRUE(startServer());
    Value old = Value::dictionary();
    old.set("roleId", "old");
    platform::UserDefaults::standard().setObject(old, "roleInfo");
    const std::string full[5] = {"r1", "Hero", "12", "s1", "Server 1"};
    for (int missing = 0; missing < 5; ++missing) {
        SCOPED_TRACE(missing);
        std::string f[5];
        std::copy(full, full + 5, f);
        f[missing] = "";
        EXPECT_EQ(report(f[0], f[1], f[2], f[3], f[4]), OrvikSDK::kRoleIncomplete);
    }
    EXPECT_EQ(storedRole(), old);
    settleFor(0.3);
    EXPECT_EQ(countOf("User/setRole"), 0u);
}

TEST_F(Facade, CompleteRoleIsStoredAndTheServersCodeDecides) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* name;
        const char* reply;
        int64_t status;
    };
    const Case cases[] = {
        {"code 1 as a text", R"([{"body": {"code": "1"}}])", 1},
        {"code 1 as a number", R"([{"body": {"code": 1}}])", 1},
        {"code 0", R"([{"body": {"code": "0"}}])", 0},
        {"transport failure", R"([{"mode": "close"}])", 0},
    };
    gbtest::playAs("player01");
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script("User/setRole", c.reply);
        // The extra data may be empty.
        EXPECT_EQ(report("r1", "Hero", "12", "s1", c.name, ""), c.status);
        Value role = storedRole();
        EXPECT_EQ(role.get("zoneName"), Value(c.name));
        EXPECT_EQ(role.get("roleId"), Value("r1"));
        EXPECT_EQ(role.get("ext"), Value(""));
        // One upload each (curl may send a request again on a reused connection the server closed).
        size_t now = countOf("User/setRole");
        EXPECT_GE(now, sent + 1);
        sent = now;
    }
}

// The role is the played sub-account's: with nobody played (never logged
// in, logged out, or a login still under way while an older account is
// stored) it answers 0 and is neither stored nor sent.
TEST_F(Facade, RoleWithNobodyPlayingIsNeitherStoredNorSent) {
    ASSERT_TRUE(startServer());
    ShareVale::sharedInstance().setUserName(Value("player01"));
    EXPECT_EQ(report("r1", "Hero", "12", "s1", "S1", ""), OrvikSDK::kRoleUploadFailed);
    gbtest::playAs("player01");
    gbtest::endSession();
    EXPECT_EQ(report("r1", "Hero", "12", "s1", "S1", ""), OrvikSDK::kRoleUploadFailed);
    AccountSession::begin(Value("player01"), Value("abc123"), Value("sid-1"), std::nullopt);
    EXPECT_EQ(report("r1", "Hero", "12", "s1", "S1", ""), OrvikSDK::kRoleUploadFailed);
    settleFor(0.3);
    EXPECT_TRUE(storedRole().isNull());
    EXPECT_EQ(countOf("User/setRole"), 0u);
}

// The upload reads the stored record back: a role that could not be stored
// is reported as a failure and not sent (the previous role would go out).
TEST_F(Facade, RoleThatCannotBeStoredIsNotSent) {
    ASSERT_TRUE(startServer());
    platform::UserDefaults::standard().configure(scratch_ / "writable",
                                                 [](const std::string&, const std::string&, unsigned) { return false; });
    EXPECT_EQ(report("r1", "Hero", "12", "s1", "Server 1"), OrvikSDK::kRoleUploadFailed);
    settleFor(0.3);
    EXPECT_EQ(countOf("User/setRole"), 0u);
}

TEST_F(Facade, OnlyThePaymentAppsReturnForThisGameReachesItsClient) {
    ShareVale::sharedInstance().setGameID(Value(int64_t(1001)));
    struct Case {
        const char* url;
        bool routed;
    };
    const Case cases[] = {
        {"OrvikAliPayScheme1001://safepay/?resultStatus=9000&memo=ok", true},
        {"OrvikAliPayScheme1001://platformapi/?resultStatus=9000", false},
        {"OrvikAliPayScheme1002://safepay/?resultStatus=9000", false},
        {"OtherScheme1001://safepay/?resultStatus=9000", false},
        {"OrvikAliPayScheme1001:safepay", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The three URL forms behave alike.
        for (int form = 0; form < 3; ++form) {
            OVPayPlug::sharedInstance().reset();
            if (form == 0) OrvikSDK::handleOpenURL(c.url);
            if (form == 1) OrvikSDK::openURL(c.url, "com.alipay.iphoneclient", "");
            if (form == 2) OrvikSDK::openURL(c.url, sdk::LaunchOptions{});
            ASSERT_EQ(OVPayPlug::sharedInstance().receivedResults().size(), c.routed ? 1u : 0u) << form;
            if (c.routed) {
                EXPECT_EQ(OVPayPlug::sharedInstance().alipayResultDic()->get("resultStatus"), Value("9000"));
                EXPECT_EQ(OVPayPlug::sharedInstance().alipayResultDic()->get("memo"), Value("ok"));
            }
        }
    }
}

TEST_F(Facade, WithoutAGameIdNoReturnIsOurs) {
    ShareVale::sharedInstance().setGameID(std::nullopt);
    std::filesystem::remove(scratch_ / "App.app/OV.plist");
    ShareVale::distroyInstance();
    OrvikSDK::handleOpenURL("OrvikAliPayScheme(null)://safepay/?resultStatus=9000");
    EXPECT_TRUE(OVPayPlug::sharedInstance().receivedResults().empty());
}

TEST_F(Facade, OrientationMaskFromInfoPlist) {
    struct Case {
        const char* name;
        const char* orientations; // a Python list, or None for no key
        uint64_t mask;
    };
    const Case cases[] = {
        {"landscape only", "['UIInterfaceOrientationLandscapeLeft', 'UIInterfaceOrientationLandscapeRight']", 24},
        {"portrait and landscape left", "['UIInterfaceOrientationPortrait', 'UIInterfaceOrientationLandscapeLeft']",
         26},
        {"upside-down portrait only", "['UIInterfaceOrientationPortraitUpsideDown']", 2},
        {"empty list", "[]", 24},
        {"no key", "None", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = testsupport::spawn(
            {"/usr/bin/python3", "-c",
             std::string("import plistlib,sys; o=") + c.orientations +
                 "; plistlib.dump({} if o is None else {'UISupportedInterfaceOrientations': o}, "
                 "open(sys.argv[1],'wb'))",
             scratch_ / "App.app/Info.plist"});
        ASSERT_EQ(made.status, 0);
        engine::FileUtils::getInstance()->purgeCachedEntries();
        EXPECT_EQ(OrvikSDK::supportedInterfaceOrientationsForWindow(), c.mask);
    }
    std::filesystem::remove(scratch_ / "App.app/Info.plist");
    engine::FileUtils::getInstance()->purgeCachedEntries();
    EXPECT_EQ(OrvikSDK::supportedInterfaceOrientationsForWindow(), 24u); // no Info.plist at all
}

TEST_F(Facade, LoginOutHidesTheButtonStopsTheCountdownAndLogsOut) {
    ASSERT_TRUE(startServer());
    LoginResult result;
    result.isMustRZ = true;
    result.rzStatus = Value("2");
    result.lmitTime = Value(int64_t((kEpoch + 3600) * 1000));
    auto button = login(result);
    ASSERT_TRUE(button->timer());
    ASSERT_FALSE(button->window()->isHidden());
    ShareVale::sharedInstance().setLoginStyle(0);

    OrvikSDK::LoginOut();
    EXPECT_TRUE(button->window()->isHidden());
    EXPECT_FALSE(button->timer());
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 2u);
    EXPECT_TRUE(waitUntil([&] { return countOf("login/logout") == 1; }));
}

TEST_F(Facade, LoginFailureCodeReachesTheCallerAsAnInteger) {
    struct Case {
        const char* code;
        int64_t value;
    };
    const Case cases[] = {{"-9", -9}, {"-8", -8}, {"501", 501}, {"", 0}, {"x1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::optional<std::pair<int64_t, std::string>> got;
        OrvikSDK::loadLoginViewResultSuccess({}, [&](int64_t code, const std::string& message) {
            got = std::make_pair(code, message);
        });
        auto screen = loginScreen();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(screen->failedBlock());
        screen->failedBlock()("注销", c.code);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->first, c.value);
        EXPECT_EQ(got->second, "注销");
        closeWindowsButTheGame();
    }
}

TEST_F(Facade, DidFinishLaunchingRecordsTheCacheSizesOnly) {
    OrvikSDK::didFinishLaunching();
    EXPECT_EQ(OrvikSDK::urlCacheMemoryCapacity(), 4194304u);
    EXPECT_EQ(OrvikSDK::urlCacheDiskCapacity(), 33554432u);
}

// The channel's payment of 6 opens the pay centre at "6.00元"; once the
// Alipay app payment has started, the return URL handed to the facade
// reaches the bridge, the notice reads "充值成功", and back in the game the
// channel hears success.
TEST_F(Facade, PaymentOfSixThroughTheAlipayAppReturn) {
    ASSERT_TRUE(startServer());
    gbtest::playAs("player01");
    platform::PaymentAppClient::defaultService().clear();
    ASSERT_EQ(buyGems("agg-7"), 0);
    driver_.advance(0.5);
    std::shared_ptr<OVNewPayVC> centre;
    for (auto c = game_->rootViewController()->presentedViewController(); c && !centre; c = c->presentedViewController())
        if (auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(c))
            centre = std::dynamic_pointer_cast<OVNewPayVC>(nav->viewControllers().front());
    ASSERT_TRUE(centre);
    ASSERT_TRUE(waitUntil([&] { return centre->hud() == nullptr; }));
    driver_.advance(0.5);
    EXPECT_EQ(centre->moneyL()->text(), "6.00元");
    EXPECT_TRUE(platform::ui::TestDriver::isShown(*centre->moneyL()));

    ASSERT_TRUE(driver_.tap(centre->rowButton(5)));
    driver_.settle();
    ASSERT_TRUE(driver_.tap(centre->payBtn()));
    auto& client = platform::PaymentAppClient::defaultService();
    ASSERT_TRUE(waitUntil([&] { return client.lines().size() == 1; }));
    const std::string scheme = "OrvikAliPayScheme" + ShareVale::sharedInstance().gameID()->asText();
    EXPECT_EQ(Value::fromJson(client.lines()[0])->get("fromScheme"), Value(scheme));

    posted_.clear();
    OrvikSDK::handleOpenURL(scheme + "://safepay?resultStatus=9000&memo=ok");
    driver_.settle();
    EXPECT_EQ(centre->noticeView()->statusL()->text(), "充值成功");
    EXPECT_TRUE(posted_.empty()); // the notice's button reports
    ASSERT_TRUE(driver_.tap(centre->noticeView()->cancelButton()));
    driver_.advance(1);
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_EQ(posted_[0].name, sdk::kChannelRechargeResultNotification);
    EXPECT_EQ(posted_[0].userInfo.at("error"), "0");
    EXPECT_EQ(posted_[0].userInfo.at("orderId"), "agg-7");
}

} // namespace
