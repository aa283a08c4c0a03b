// The game-box login road end to end, in-process with the shell, the real
// engine and the fake platform's default accounts: DataSDK → QKsdk → the
// aggregation package stand-in → AggregatorChannel → OrvikSDK → the login
// window, driven through the test driver (name, password, the real-name
// prompt and form, the notice, the sub-account choice) up to
// "SDK_CALLBACK_LOGIN"; then the logouts asked by the game and chosen in
// the floating menu. The sdk-login bundle runs the same road from a script,
// and the sdk-pay bundle goes on to pay: the pay centre, the web pay page,
// the result poll and the notice, up to the shell's pay lines.

#include "RoadRuntime.h"

#include "tests/support/LookupGuard.h"

#include "engine/foundation/SchedulerHolder.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/CurlSetup.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/NavigationController.h"
#include "sdk/channel/AggregationPackage.h"
#include "sdk/channel/DataSDK.h"
#include "sdk/channel/QKsdk.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/gamebox/account/AggregatorChannel.h"
#include "sdk/gamebox/account/OVAlterLoginVC.h"
#include "sdk/gamebox/account/OVNoticeVC.h"
#include "sdk/gamebox/account/REZRealNameView.h"
#include "sdk/gamebox/account/REZSubNameVC.h"
#include "sdk/gamebox/menu/PlayTimeLimit.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "platform/payapp/PaymentAppClient.h"
#include "sdk/gamebox/account/OrvikSDK.h"
#include "sdk/gamebox/pay/OVCouponsVC.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"
#include "sdk/gamebox/pay/OVWebPayVC.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/ui/REZWindowManager.h"
#include "sdk/net/Endpoints.h"
#include "app/ShellMethods.h"
#include "tests/support/InProcessRuntime.h"
#include "tests/support/LookupGuard.h"
#include "tests/support/Peer.h"
#include "tests/support/Spawn.h"

#include <chrono>
#include <ctime>
#include <thread>

using namespace sdk::gamebox;
using platform::Value;
using platform::ui::TestDriver;
using gbtest::Scratch;
using gbtest::useDefaultsIn;

namespace {

using gbtest::kPassword;

class Road : public gbtest::RoadRuntime {};

TEST_F(Road, LoginThroughEveryScreenThenTheGameLogsOut) {
    auto& runtime = start("tests/sdk-gamebox-road/road-bundle/");
    ASSERT_TRUE(runtime.launch());
    runtime.frames(5);
    const Value serverSubs = subAccounts("boxplayer");
    ASSERT_EQ(serverSubs.size(), 3u);

    sdk::DataSDK::defaultInstance().login();
    std::weak_ptr<OVAlterLoginVC> controller = loginScreen();
    ASSERT_FALSE(controller.expired());
    std::weak_ptr<platform::ui::Window> window = controller.lock()->keyWindow();
    REZSubNameModel chosen = logInThroughTheScreens(runtime, "boxplayer", true, 1);
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_LOGIN") == 1; }));

    // The sub-accounts listed were the platform's; the chosen one is the user.
    ASSERT_TRUE(chosen.username);
    EXPECT_EQ(chosen.username->asText(), serverSubs.at(1).get("username").asText());
    const std::string sign = serverSubs.at(1).get("sign").asText();
    EXPECT_EQ(posted_.back().error, "0");
    EXPECT_TRUE(posted_.back().mainThread);
    auto& data = sdk::DataSDK::defaultInstance();
    EXPECT_EQ(data.uid(), chosen.username->asText());
    EXPECT_EQ(data.userNick(), chosen.username->asText());
    EXPECT_EQ(data.userToken(), sign.substr(1));
    EXPECT_EQ(ShareVale::sharedInstance().userName(), Value("boxplayer"));
    EXPECT_EQ(ShareVale::sharedInstance().subUserName(), *chosen.username);

    std::vector<std::string> road;
    for (const auto& path : apiPaths())
        if (path == "login/dologin" || path == "login/idcheck" || path == "Sdkmsg/indexios" ||
            path == "login/iosxiaohao")
            road.push_back(path);
    EXPECT_EQ(road, (std::vector<std::string>{"login/dologin", "login/idcheck", "Sdkmsg/indexios",
                                              "login/iosxiaohao"}));

    // 0.5 s after the report the window and its controller are gone.
    runtime.frames(36);
    EXPECT_TRUE(controller.expired());
    EXPECT_TRUE(window.expired());
    EXPECT_FALSE(loginScreen());
    // The floating button and its play-time countdown (a minor's number).
    ASSERT_TRUE(REZHelperBtn::isCreate());
    auto button = REZHelperBtn::shared();
    ASSERT_TRUE(button->window());
    EXPECT_FALSE(button->window()->isHidden());
    EXPECT_TRUE(button->timer());

    // The game logs out: the button hides, the countdown stops, the platform hears it.
    ShareVale::sharedInstance().setLoginStyle(0);
    data.logout();
    EXPECT_EQ(count("SDK_CALLBACK_LOGOUT"), 1u);
    EXPECT_EQ(posted_.back().error, "0");
    EXPECT_TRUE(button->window()->isHidden());
    EXPECT_FALSE(button->timer());
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 2u);
    EXPECT_TRUE(runtime.runUntil([&] {
        auto paths = apiPaths();
        return std::count(paths.begin(), paths.end(), "login/logout") == 1;
    }));
    EXPECT_EQ(sdk::AggregationPackage::instance().userId(), "");

    // The log holds neither the password nor a whole sign.
    const std::string& log = runtime.log();
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    EXPECT_EQ(log.find(sign.substr(1)), std::string::npos);
    EXPECT_EQ(log.find(sign.substr(1, 12)), std::string::npos);
}

TEST_F(Road, LoginAgainThenTheMenusLogoutReachesTheShell) {
    auto& runtime = start("tests/sdk-gamebox-road/road-bundle/");
    ASSERT_TRUE(runtime.launch());
    runtime.frames(5);
    auto& data = sdk::DataSDK::defaultInstance();
    // A first login (no real-name prompt for this account), then the game's logout.
    data.login();
    logInThroughTheScreens(runtime, "boxminor", false, 0);
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_LOGIN") == 1; }));
    runtime.frames(40);
    data.logout();
    ASSERT_EQ(count("SDK_CALLBACK_LOGOUT"), 1u);
    // The logout empties the stored name at once; its reply, whenever it
    // comes, changes nothing of the next login.
    auto name = ShareVale::sharedInstance().userName();
    EXPECT_TRUE(!name || name->asText().empty());

    // The login screen again (style 2, left by the logout); the button stays hidden meanwhile.
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 2u);
    data.login();
    ASSERT_TRUE(runtime.runUntil([&] { return loginScreen() != nullptr; }));
    EXPECT_TRUE(REZHelperBtn::shared()->window()->isHidden());
    logInThroughTheScreens(runtime, "boxminor", false, 1);
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_LOGIN") == 2; }));
    runtime.frames(40);
    auto button = REZHelperBtn::shared();
    EXPECT_FALSE(button->window()->isHidden()); // back after the login
    EXPECT_NE(sdk::AggregationPackage::instance().userId(), "");

    // The menu's logout: out of the tuck, open, "切换账号" on the home page.
    TestDriver& driver = runtime.driver();
    const double W = platform::ui::Application::instance().screenBounds().width;
    ASSERT_TRUE(driver.tap(platform::ui::Point{W - 10, 130}));
    runtime.frames(60);
    ASSERT_TRUE(driver.tap(platform::ui::Point{W - 50, 130}));
    runtime.frames(30);
    ASSERT_TRUE(driver.tapText("切换账号")) << driver.dumpTree();
    EXPECT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_LOGOUT") == 2; }));
    EXPECT_EQ(posted_.back().error, "0");
    EXPECT_EQ(sdk::AggregationPackage::instance().userId(), "");
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 2u);
    EXPECT_FALSE(button->timer());
}

// The game's own road: tests/bundles/sdk-login logs in through the shell's
// class methods; the harness taps what a script cannot, and the bundle's
// cc.NativeCallLoginSucc checks the user it is given.
TEST_F(Road, SdkLoginBundleLogsInThroughTheClassMethodBridge) {
    const std::string token = "7001c0ffee7001c0ffee7001c0ffee70";
    control("/__accounts", R"({"accounts": [{"name": "boxplayer", "password": "abc123", "rz": "1", "frz": "1",
        "checkFrz": "1", "subs": [{"nickname": "小号1", "username": "sub-7001", "sign": "s)" + token +
                               R"(", "login_time": "1700000100"}]}]})");
    auto& runtime = start("tests/bundles/sdk-login/");
    ASSERT_TRUE(runtime.launch());
    REZSubNameModel chosen = logInThroughTheScreens(runtime, "boxplayer", true, 0);
    ASSERT_TRUE(chosen.username);
    EXPECT_EQ(chosen.username->asText(), "sub-7001");
    int passed = 0, failed = 0;
    EXPECT_TRUE(runtime.runUntil([&] { return runtime.finished(&passed, &failed); }));
    EXPECT_EQ(failed, 0) << runtime.log();
    EXPECT_EQ(passed, 3);
    runtime.frames(40);
    const std::string& log = runtime.log();
    EXPECT_NE(log.find("JS: sdk-login: login asked"), std::string::npos);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    EXPECT_EQ(log.find(token.substr(4)), std::string::npos) << log;
}

// The payment road from the game's side: tests/bundles/sdk-pay logs in and
// pays 6 through the shell's class methods; the harness picks WeChat on the
// web in the pay centre, leaves the pay page as a player coming back from
// the payment app does, and closes the result notice. The shell calls no
// script function for payments, so its log lines tell the outcome.
class PayRoad : public Road {
protected:
    // Logs in through the screens and waits for the bundle's pay call; the
    // pay centre it opened, with its pay ways shown (or still loading).
    std::shared_ptr<OVNewPayVC> logInAndOpenThePayCentre(testsupport::InProcessRuntime& runtime, bool loaded = true) {
        control("/__accounts", R"({"accounts": [{"name": "boxplayer", "password": "abc123", "rz": "1", "frz": "1",
            "checkFrz": "1", "subs": [{"nickname": "小号1", "username": "sub-7001", "sign": "s7001c0ffee",
            "login_time": "1700000100"}]}]})");
        EXPECT_TRUE(runtime.launch());
        logInThroughTheScreens(runtime, "boxplayer", true, 0);
        int passed = 0, failed = 0;
        EXPECT_TRUE(runtime.runUntil([&] { return runtime.finished(&passed, &failed); }));
        EXPECT_EQ(failed, 0) << runtime.log();
        EXPECT_EQ(passed, 2);
        std::shared_ptr<OVNewPayVC> centre;
        EXPECT_TRUE(runtime.runUntil([&] { return (centre = payCentre()) && (!loaded || centre->hud() == nullptr); }))
            << runtime.driver().dumpTree();
        runtime.frames(40);
        return centre;
    }
    // Opens the voucher chooser and waits for its `rows` vouchers; the
    // first one's card.
    std::shared_ptr<OVCouponsCell> openTheVouchers(testsupport::InProcessRuntime& runtime, OVNewPayVC& centre,
                                                   size_t rows) {
        EXPECT_TRUE(runtime.driver().tap(centre.couponsBtn()));
        std::shared_ptr<OVCouponsVC> chooser;
        EXPECT_TRUE(runtime.runUntil([&] {
            chooser = std::dynamic_pointer_cast<OVCouponsVC>(centre.presentedViewController());
            return chooser && chooser->dataSource().size() == rows;
        }));
        if (!chooser) return nullptr;
        runtime.frames(30);
        auto table = chooser->tableView();
        table->scrollToRow({0, 0}, false);
        return std::dynamic_pointer_cast<OVCouponsCell>(table->cellForRow({0, 0}));
    }
    // The orders the fake platform accepted from the account, each with "charged".
    Value orders() { return ordersOf("boxplayer"); }
    // Picks WeChat on the web, pays, and comes back from the payment app
    // while the pay page is up: the notice "支付中..." is then on top.
    void payOnTheWebAndReturn(testsupport::InProcessRuntime& runtime, OVNewPayVC& centre) {
        TestDriver& driver = runtime.driver();
        ASSERT_TRUE(driver.tap(centre.rowButton(1)));
        runtime.frames(5);
        ASSERT_TRUE(driver.tap(centre.payBtn()));
        std::shared_ptr<OVWebPayVC> page;
        ASSERT_TRUE(runtime.runUntil([&] {
            auto nav = centre.navigationController();
            return nav && (page = std::dynamic_pointer_cast<OVWebPayVC>(nav->viewControllers().back()));
        }));
        runtime.frames(30);
        TestDriver::postDidBecomeActive();
        ASSERT_TRUE(runtime.runUntil([&] { return centre.noticeView()->superview() != nullptr; }));
        EXPECT_EQ(centre.noticeView()->statusL()->text(), "支付中...");
    }
    // The stand-in's order id as the shell writes it: all but the last four
    // characters (not bytes) as '*'.
    static std::string masked(const std::string& id) {
        size_t chars = 0;
        for (unsigned char c : id) chars += (c & 0xC0) != 0x80;
        size_t keep = 0, bytes = id.size();
        while (bytes > 0 && keep < 4) {
            --bytes;
            if ((static_cast<unsigned char>(id[bytes]) & 0xC0) != 0x80) ++keep;
        }
        return std::string(chars - keep, '*') + id.substr(bytes);
    }
    // The bundle's payment paid on the web and its page left: the notice is
    // up; the platform confirms at its `confirmAt`-th poll.
    std::shared_ptr<OVNewPayVC> atTheWebNotice(testsupport::InProcessRuntime& runtime, int confirmAt) {
        control("/__pay", R"({"reset": true, "confirmAt": )" + std::to_string(confirmAt) + "}");
        auto centre = logInAndOpenThePayCentre(runtime);
        if (!centre) return nullptr;
        payOnTheWebAndReturn(runtime, *centre);
        return HasFatalFailure() ? nullptr : centre;
    }
    // Picks the Alipay app and pays; returns once the app holds the order.
    void payInTheApp(testsupport::InProcessRuntime& runtime, OVNewPayVC& centre) {
        payWith(runtime, centre, 5);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(runtime.runUntil([] { return !platform::PaymentAppClient::defaultService().lines().empty(); }));
        runtime.frames(5);
    }
    // The restarted bundle's own payment centre, loaded (not the old one),
    // or null with why.
    std::shared_ptr<OVNewPayVC> restartedGamesCentre(testsupport::InProcessRuntime& runtime,
                                                     const std::shared_ptr<OVNewPayVC>& old) {
        std::shared_ptr<OVNewPayVC> next;
        const bool restarted = runtime.runUntil([&] {
            return runtime.log().find("restarted, playing sub-7001") != std::string::npos;
        });
        EXPECT_TRUE(restarted) << runtime.log();
        if (!restarted) return nullptr;
        const bool opened =
            runtime.runUntil([&] { return (next = payCentre()) && next != old && next->hud() == nullptr; });
        EXPECT_TRUE(opened) << runtime.driver().dumpTree();
        return opened ? next : nullptr;
    }
    // No centre is left over the game, and the game's next payment opens
    // (not refused).
    void expectTheNextPaymentOpens(testsupport::InProcessRuntime& runtime) {
        EXPECT_FALSE(payCentre());
        size_t heard = payErrors().size();
        app::ShellMethods::pay({"goods-2", "元宝", "cp-order-2", "1", "3", "x"});
        EXPECT_TRUE(runtime.runUntil([&] { return payCentre() != nullptr; })) << "the next payment opens";
        EXPECT_EQ(payErrors().size(), heard);
    }
};

TEST_F(PayRoad, ConfirmedWebPaymentReachesTheShell) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true, "confirmAt": 3})");
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->moneyL()->text(), "6.00元");
    const std::string orderId = centre->order().cpExtend; // the stand-in's order id
    ASSERT_FALSE(orderId.empty());
    payOnTheWebAndReturn(runtime, *centre);
    ASSERT_FALSE(HasFatalFailure());
    // The third poll, 4 s after the page closed, confirms.
    ASSERT_TRUE(runtime.runUntil([&] { return centre->noticeView()->statusL()->text() == "支付成功"; }, 60));
    EXPECT_EQ(polls().size(), 3u);
    EXPECT_EQ(count("SDK_CALLBACK_PAY"), 0u);
    ASSERT_TRUE(runtime.driver().tap(centre->noticeView()->cancelButton()));
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") == 1; }));
    EXPECT_EQ(posted_.back().error, "0");
    EXPECT_TRUE(posted_.back().mainThread);
    EXPECT_EQ(sdk::sdkpayinfo::defaultInstance().sdkOrderID(), orderId);
    runtime.frames(10);
    const std::string& log = runtime.log();
    EXPECT_NE(log.find("JS: sdk-pay: pay asked"), std::string::npos);
    EXPECT_NE(log.find("支付成功\n"), std::string::npos) << log;
    EXPECT_NE(log.find("渠道的订单号：" + masked(orderId) + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("cpPaySuccsee error"), std::string::npos);
    EXPECT_TRUE(runtime.runUntil([&] { return !payCentre(); }, 10));
}

// The web payment is never confirmed, while the platform took the order
// (5.70 charged). While its notice is up, the pay button and the vouchers
// under it take no tap, so one payment sends one order. Its end, the
// notice's button or the game's logout under the notice, tells the
// unknown outcome: the recharge result reaches the channel class as
// neither 0 nor a failure, and the shell hears nothing (never "fail",
// which would tell the game the money was not taken). The next payment
// opens.
class UnconfirmedWebPayment : public PayRoad {
protected:
    void endsBy(bool logout) {
        auto& runtime = start("tests/bundles/sdk-pay/");
        control("/__pay", R"({"reset": true})");
        auto centre = logInAndOpenThePayCentre(runtime);
        ASSERT_TRUE(centre);
        payOnTheWebAndReturn(runtime, *centre);
        ASSERT_FALSE(HasFatalFailure());
        runtime.frames(30); // the page's pop ends
        EXPECT_FALSE(runtime.driver().tap(centre->payBtn())) << "the pay button under the notice";
        EXPECT_FALSE(runtime.driver().tap(centre->couponsBtn())) << "the vouchers under the notice";
        runtime.frames(120); // past the second poll
        ASSERT_TRUE(runtime.runUntil([&] { return polls().size() >= 2; }, 30));
        EXPECT_EQ(centre->noticeView()->statusL()->text(), "支付中...");
        if (logout) sdk::DataSDK::defaultInstance().logout();
        else ASSERT_TRUE(runtime.driver().tap(centre->noticeView()->cancelButton()));
        ASSERT_TRUE(runtime.runUntil([&] { return runtime.log().find("error = -1") != std::string::npos; }))
            << "the recharge result of unknown outcome reached the channel class";
        runtime.frames(60);
        EXPECT_EQ(count("SDK_CALLBACK_PAY"), 0u) << "the unknown outcome told as a failure or a success";
        const std::string& log = runtime.log();
        EXPECT_EQ(log.find("cpPaySuccsee error"), std::string::npos);
        EXPECT_EQ(log.find("QKsdk-充值失败"), std::string::npos);
        EXPECT_EQ(log.find("渠道的订单号"), std::string::npos);
        // The poll ended with the pay centre.
        const size_t sent = polls().size();
        runtime.frames(300);
        EXPECT_EQ(polls().size(), sent);
        ASSERT_EQ(orders().size(), 1u) << "one order for one payment";
        EXPECT_EQ(orders().at(0).get("charged").asText(), "5.7");
        EXPECT_FALSE(payCentre());
        if (!logout) expectTheNextPaymentOpens(runtime);
    }
};

TEST_F(UnconfirmedWebPayment, ItsNoticeClosedIsNoFailureAtTheShell) { endsBy(false); }
TEST_F(UnconfirmedWebPayment, TheGamesLogoutUnderItsNoticeIsNoFailureAtTheShell) { endsBy(true); }

// The game asks payments whose amounts the pay centre refuses (a negative
// one, nine digits before the point): nothing opens and nothing is sent,
// and each is answered once, as a failure, on a later turn.
TEST_F(PayRoad, ARefusedAmountIsAnsweredOnce) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true})");
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    ASSERT_TRUE(runtime.driver().tap(backButton(*centre)));
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") == 1; }));
    ASSERT_TRUE(runtime.runUntil([&] { return !payCentre(); }));
    auto payWaysAsked = [&] {
        auto paths = apiPaths();
        return std::count(paths.begin(), paths.end(), "pay/getPayWayios");
    };
    const auto asked = payWaysAsked();
    size_t heard = 1;
    for (const char* amount : {"-6", "123456789"}) {
        SCOPED_TRACE(amount);
        app::ShellMethods::pay({"goods-2", "元宝", std::string("cp-") + amount, "1", amount, "x"});
        EXPECT_EQ(count("SDK_CALLBACK_PAY"), heard) << "answered inside the call";
        ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") == heard + 1; }));
        runtime.frames(30);
        EXPECT_EQ(count("SDK_CALLBACK_PAY"), ++heard) << "answered once";
        EXPECT_EQ(posted_.back().error, "1");
        EXPECT_FALSE(payCentre());
    }
    EXPECT_EQ(payWaysAsked(), asked) << "nothing asked for a refused amount";
    expectTheNextPaymentOpens(runtime);
}

// The platform refuses the web order with the message "11": the game hears
// failures only, and no notice says "支付成功".
TEST_F(PayRoad, RefusalReadingElevenNeverPays) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true})");
    control("/__script", R"({"path": "/sdkapicoupon/H5pay/pay", "replies": [{"body": {"z": "0", "b": "11"}}]})");
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    payWith(runtime, *centre, 1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") == 1; }));
    runtime.frames(30);
    EXPECT_FALSE(centre->noticeView()->superview());
    EXPECT_EQ(payCentre(), centre) << "a refusal leaves the centre open";
    ASSERT_TRUE(runtime.driver().tap(backButton(*centre)));
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") == 2; }));
    runtime.frames(30);
    for (const auto& error : payErrors()) EXPECT_NE(error, "0");
    EXPECT_EQ(runtime.log().find("渠道的订单号"), std::string::npos);
    EXPECT_TRUE(orders().isNull() || orders().size() == 0);
}

// The Alipay app reports twice: the second result arrives while the centre
// closes after the notice's button. The game hears one success, and no
// notice or cover is left over it.
TEST_F(PayRoad, SecondAppResultWhileClosingIsDropped) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true})");
    platform::PaymentAppClient::defaultService().clear();
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    payWith(runtime, *centre, 5);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runtime.runUntil([] { return !platform::PaymentAppClient::defaultService().lines().empty(); }));
    const std::string back =
        "OrvikAliPayScheme" + ShareVale::sharedInstance().gameID()->asText() + "://safepay?resultStatus=9000";
    OrvikSDK::handleOpenURL(back);
    ASSERT_TRUE(runtime.runUntil([&] { return centre->noticeView()->superview() != nullptr; }));
    runtime.frames(10);
    auto cover = centre->coverView();
    ASSERT_TRUE(runtime.driver().tap(centre->noticeView()->cancelButton()));
    runtime.frames(2);
    OrvikSDK::handleOpenURL(back);
    runtime.frames(60);
    EXPECT_FALSE(cover->superview());
    EXPECT_FALSE(payCentre());
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 1; }));
    runtime.frames(30);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"0"});
    ASSERT_EQ(orders().size(), 1u);
    EXPECT_EQ(orders().at(0).get("charged").asText(), "5.7");
}

// The back button during a coin payment whose reply comes within the
// dismissal's 0.3 s: it waits, and the game hears the one success of the
// coins the platform took.
TEST_F(PayRoad, BackDuringACoinPaymentWaitsForItsOutcome) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true, "delays": {"Ttbpaynew/ttbnew": 0.2}})");
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    payWith(runtime, *centre, 3);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(centre->realMoneyL()->text(), "57平台币");
    runtime.driver().tap(backButton(*centre));
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 1; }));
    runtime.frames(60);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"0"});
    EXPECT_FALSE(payCentre());
    ASSERT_EQ(orders().size(), 1u);
    EXPECT_EQ(orders().at(0).get("charged").asText(), "57");
}

// A coin row and a voucher chosen while the pay ways still load: the price
// shown is the price sent and charged.
TEST_F(PayRoad, VoucherChosenWhileLoadingIsChargedAsShown) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true, "delays": {"pay/getPayWayios": 6}})");
    auto centre = logInAndOpenThePayCentre(runtime, false);
    ASSERT_TRUE(centre);
    ASSERT_TRUE(centre->hud()) << "the pay ways are loading";
    ASSERT_TRUE(runtime.driver().tap(centre->rowButton(3)));
    auto cell = openTheVouchers(runtime, *centre, 1);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(runtime.driver().tap(cell->btn())); // 满5减3
    runtime.frames(5);
    EXPECT_TRUE(centre->hud()) << "chosen while loading";
    EXPECT_EQ(centre->order().cid, std::optional<std::string>("17"));
    ASSERT_TRUE(runtime.runUntil([&] { return centre->hud() == nullptr; }));
    runtime.frames(30);
    EXPECT_EQ(centre->realMoneyL()->text(), "29平台币"); // (6.00 - 3) x 0.95 = 2.85
    ASSERT_TRUE(runtime.driver().tap(centre->payBtn()));
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 1; }));
    runtime.frames(30);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"0"});
    ASSERT_EQ(orders().size(), 1u);
    EXPECT_EQ(orders().at(0).get("charged").asText(), "29");
    EXPECT_EQ(orders().at(0).get("params").get("cid").asText(), "17");
}

// A voucher worth "三元" is greyed and never applied: the game pays the full
// discounted price, which the platform charges.
TEST_F(PayRoad, VoucherWorthNoNumberIsNotApplied) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true, "coupons": [{"cid": "18", "gid": "0", "pay_money": "5",
        "coupon_money": "三元", "av": "1", "name": "满5减3"}]})");
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    ASSERT_TRUE(runtime.driver().tap(centre->rowButton(3)));
    auto cell = openTheVouchers(runtime, *centre, 1);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->btn()->isEnabled());
    runtime.driver().tap(cell->btn());
    runtime.frames(30);
    EXPECT_EQ(centre->order().cid, std::nullopt);
    if (auto chooser = std::dynamic_pointer_cast<OVCouponsVC>(centre->presentedViewController())) chooser->doCancel();
    runtime.frames(40);
    EXPECT_EQ(centre->realMoneyL()->text(), "57平台币");
    ASSERT_TRUE(runtime.driver().tap(centre->payBtn()));
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 1; }));
    runtime.frames(30);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"0"});
    ASSERT_EQ(orders().size(), 1u);
    EXPECT_EQ(orders().at(0).get("charged").asText(), "57");
}

// Back while the Alipay app holds the order, then the app reports paid 1 s
// or 15 s later: the game hears the one success of the order the platform
// took, never a cancel on a timer; the second case is the game's next
// payment.
TEST_F(PayRoad, BackWhileThePaymentAppIsOpenReportsItsResult) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true})");
    platform::PaymentAppClient::defaultService().clear();
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    size_t outcomes = 0;
    for (int seconds : {1, 15}) {
        SCOPED_TRACE(std::to_string(seconds) + " s after back");
        if (outcomes > 0) {
            platform::PaymentAppClient::defaultService().clear();
            app::ShellMethods::pay({"goods-2", "元宝", "cp-order-2", "1", "6", "x"});
            ASSERT_TRUE(runtime.runUntil([&] { return (centre = payCentre()) && centre->hud() == nullptr; }));
            runtime.frames(40);
        }
        payInTheApp(runtime, *centre);
        ASSERT_TRUE(runtime.driver().tap(backButton(*centre)));
        runtime.frames(60 * seconds);
        EXPECT_FALSE(payCentre());
        EXPECT_EQ(count("SDK_CALLBACK_PAY"), outcomes) << "nothing on a timer";
        appAnswers("9000");
        ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") > outcomes; }));
        runtime.frames(60 * 11); // a second outcome would have come by now
        outcomes = count("SDK_CALLBACK_PAY");
        EXPECT_EQ(payErrors(), std::vector<std::string>(outcomes, "0"));
        ASSERT_EQ(orders().size(), outcomes);
        EXPECT_EQ(orders().at(outcomes - 1).get("charged").asText(), "5.7");
    }
}

// The game asks for a second payment while the first one's coin order is in
// flight: the second is refused at once, the first ends on its own success,
// and no centre is left over the game.
TEST_F(PayRoad, SecondPayWhileOneIsOpenIsRefused) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true, "delays": {"Ttbpaynew/ttbnew": 1}})");
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    payWith(runtime, *centre, 3);
    ASSERT_FALSE(HasFatalFailure());
    app::ShellMethods::pay({"goods-2", "元宝", "cp-order-2", "1", "3", "x"});
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 1; }));
    EXPECT_EQ(payErrors(), std::vector<std::string>{"1"}) << "the second payment is refused at once";
    EXPECT_EQ(payCentre(), centre);
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 2; }));
    runtime.frames(60);
    EXPECT_EQ(payErrors(), (std::vector<std::string>{"1", "0"}));
    EXPECT_FALSE(payCentre());
    EXPECT_FALSE(centre->navigationController() && centre->navigationController()->view()->window());
    ASSERT_EQ(orders().size(), 1u);
    EXPECT_EQ(orders().at(0).get("charged").asText(), "57");
}

// The voucher chooser is up when the centre closes (a back tap that got
// through): it leaves the window with the centre.
TEST_F(PayRoad, TheChooserGoesWithTheCentre) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true})");
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    ASSERT_TRUE(openTheVouchers(runtime, *centre, 1));
    auto chooser = centre->presentedViewController();
    ASSERT_TRUE(chooser);
    centre->popAction(); // as if the back tap got through
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 1; }));
    runtime.frames(60);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"1"});
    EXPECT_FALSE(payCentre());
    EXPECT_FALSE(chooser->view()->window());
    EXPECT_FALSE(runtime.driver().findByName("OVCouponsVC.couponsView"));
}

// The poll confirms, then a second return to the app comes while the pay
// page is still leaving: the game hears the success.
TEST_F(PayRoad, SecondReturnWhileThePageLeavesKeepsTheConfirmation) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true})");
    // A later poll, if the second return asks one, hears "not paid".
    control("/__script", R"({"path": "/sdkapicoupon/Pay/getUserSuccess", "replies": [{"body": {"z": "1"}},
        {"body": {"z": "0"}, "repeat": true, "optional": true}]})");
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    TestDriver& driver = runtime.driver();
    ASSERT_TRUE(driver.tap(centre->rowButton(1)));
    runtime.frames(5);
    ASSERT_TRUE(driver.tap(centre->payBtn()));
    ASSERT_TRUE(runtime.runUntil([&] {
        auto nav = centre->navigationController();
        return nav && std::dynamic_pointer_cast<OVWebPayVC>(nav->viewControllers().back());
    }));
    runtime.frames(30);
    std::weak_ptr<OVWebPayVC> page =
        std::dynamic_pointer_cast<OVWebPayVC>(centre->navigationController()->viewControllers().back());
    TestDriver::postDidBecomeActive();
    // Frames 20 ms apart in real time, so the confirmation comes while the
    // page's 0.3 s pop still runs.
    for (int i = 0; i < 200 && centre->noticeView()->statusL()->text() != "支付成功"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        runtime.frames(1);
    }
    ASSERT_EQ(centre->noticeView()->statusL()->text(), "支付成功");
    ASSERT_FALSE(page.expired()) << "the page is still leaving";
    TestDriver::postDidBecomeActive();
    driver.settle();
    ASSERT_TRUE(driver.tap(centre->noticeView()->cancelButton()));
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 1; }));
    runtime.frames(120);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"0"});
    EXPECT_FALSE(payCentre());
}

// The coin row and the pay button tapped while the pay ways load send
// nothing; after the reply the order goes out at the price shown.
TEST_F(PayRoad, PayWaitsForThePayWays) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true, "delays": {"pay/getPayWayios": 6}})");
    auto centre = logInAndOpenThePayCentre(runtime, false);
    ASSERT_TRUE(centre);
    ASSERT_TRUE(centre->hud()) << "the pay ways are loading";
    ASSERT_TRUE(runtime.driver().tap(centre->rowButton(3)));
    runtime.frames(5);
    runtime.driver().tap(centre->payBtn());
    runtime.frames(60);
    EXPECT_EQ(count("SDK_CALLBACK_PAY"), 0u);
    ASSERT_TRUE(runtime.runUntil([&] { return centre->hud() == nullptr; }));
    runtime.frames(30);
    EXPECT_EQ(centre->realMoneyL()->text(), "57平台币");
    ASSERT_TRUE(runtime.driver().tap(centre->payBtn()));
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 1; }));
    runtime.frames(60);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"0"});
    ASSERT_EQ(orders().size(), 1u);
    EXPECT_EQ(orders().at(0).get("charged").asText(), "57");
}

// A voucher chosen while a coin order is in flight changes nothing: the
// label keeps the price of the order, which is the one charged.
TEST_F(PayRoad, NoVoucherWhileACoinOrderIsInFlight) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true, "delays": {"Ttbpaynew/ttbnew": 2}})");
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    payWith(runtime, *centre, 3);
    ASSERT_FALSE(HasFatalFailure());
    runtime.driver().tap(centre->couponsBtn());
    runtime.frames(30);
    if (auto chooser = std::dynamic_pointer_cast<OVCouponsVC>(centre->presentedViewController())) {
        runtime.runUntil([&] { return chooser->dataSource().size() == 1; }, 3);
        runtime.frames(10);
        auto table = chooser->tableView();
        table->scrollToRow({0, 0}, false);
        if (auto cell = std::dynamic_pointer_cast<OVCouponsCell>(table->cellForRow({0, 0})))
            runtime.driver().tap(cell->btn());
        runtime.frames(5);
    }
    EXPECT_EQ(centre->realMoneyL()->text(), "57平台币");
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 1; }));
    runtime.frames(60);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"0"});
    EXPECT_FALSE(payCentre());
    EXPECT_FALSE(runtime.driver().findByName("OVCouponsVC.couponsView"));
    ASSERT_EQ(orders().size(), 1u);
    EXPECT_EQ(orders().at(0).get("charged").asText(), "57");
}

// The player comes back from the pay page during its push and taps the
// notice before the push ends: the centre leaves whole, the outcome is
// unknown (the shell hears no failure of it) and the game's next payment
// opens.
TEST_F(PayRoad, ReturnDuringThePagesPushThenTheNoticeLeavesNothing) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true})");
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    TestDriver& driver = runtime.driver();
    payWith(runtime, *centre, 1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runtime.runUntil([&] {
        auto nav = centre->navigationController();
        return nav && std::dynamic_pointer_cast<OVWebPayVC>(nav->viewControllers().back());
    }));
    ASSERT_TRUE(centre->navigationController()->isTransitioning()) << "the push runs";
    TestDriver::postDidBecomeActive();
    driver.settle();
    ASSERT_TRUE(centre->noticeView()->superview());
    ASSERT_TRUE(driver.tap(centre->noticeView()->cancelButton()));
    ASSERT_TRUE(runtime.runUntil([&] { return runtime.log().find("error = -1") != std::string::npos; }));
    runtime.frames(60);
    EXPECT_EQ(count("SDK_CALLBACK_PAY"), 0u) << "the unknown outcome told to the shell";
    expectTheNextPaymentOpens(runtime);
}

// The game asks for a second payment while the first app order waits for
// its answer: the second is refused at once, the first order's late "9000"
// stays the first's, and then the next payment opens.
TEST_F(PayRoad, TheFirstAppOrdersAnswerIsNeverTheSeconds) {
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true})");
    platform::PaymentAppClient::defaultService().clear();
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    payInTheApp(runtime, *centre);
    ASSERT_TRUE(runtime.driver().tap(backButton(*centre)));
    runtime.frames(60 * 12);
    app::ShellMethods::pay({"goods-2", "元宝", "cp-order-2", "1", "12", "x"});
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 1; }));
    EXPECT_EQ(payErrors(), std::vector<std::string>{"1"}) << "the second is refused at once";
    EXPECT_FALSE(payCentre());
    appAnswers("9000");
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 2; }));
    runtime.frames(60);
    EXPECT_EQ(payErrors(), (std::vector<std::string>{"1", "0"}));
    ASSERT_EQ(orders().size(), 1u);
    EXPECT_EQ(orders().at(0).get("charged").asText(), "5.7");
    expectTheNextPaymentOpens(runtime);
}

// The coin charge is taken at once and answered only after the transport's
// time-out: the notice says the outcome is unknown, the pay button under it
// sends no second order, and the unknown outcome reaches the channel class,
// which tells the shell nothing (never a failure: 57 coins were taken).
TEST_F(PayRoad, ACoinChargeAnsweredAfterTheTimeOutIsOfUnknownOutcome) {
    struct Timeout {
        Timeout() { NetWorkManager::setTimeoutSeconds(1); }
        ~Timeout() { NetWorkManager::setTimeoutSeconds(10); }
    } shortTimeout;
    auto& runtime = start("tests/bundles/sdk-pay/");
    control("/__pay", R"({"reset": true, "delays": {"Ttbpaynew/ttbnew": 2}})");
    auto centre = logInAndOpenThePayCentre(runtime);
    ASSERT_TRUE(centre);
    payWith(runtime, *centre, 3);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runtime.runUntil([&] { return centre->noticeView()->superview() != nullptr; }));
    runtime.frames(30);
    EXPECT_EQ(centre->noticeView()->statusL()->text(), OVNewPayVC::kOutcomeUnknownNotice);
    EXPECT_EQ(count("SDK_CALLBACK_PAY"), 0u);
    EXPECT_FALSE(runtime.driver().tap(centre->payBtn())) << "the pay button under the notice";
    runtime.frames(120);
    ASSERT_TRUE(runtime.driver().tap(centre->noticeView()->cancelButton()));
    ASSERT_TRUE(runtime.runUntil([&] { return runtime.log().find("error = -1") != std::string::npos; }));
    runtime.frames(60);
    EXPECT_EQ(count("SDK_CALLBACK_PAY"), 0u) << "the unknown outcome told to the shell";
    EXPECT_NE(runtime.log().find(OVNewPayVC::kOutcomeUnknown), std::string::npos);
    ASSERT_EQ(orders().size(), 1u) << "one order for one payment";
    EXPECT_EQ(orders().at(0).get("charged").asText(), "57");
    expectTheNextPaymentOpens(runtime);
}

// The game restarts (its own "__restartVM") while its web payment's notice
// "支付中..." is up and the platform is about to confirm it. The restarted
// game, still logged in, pays from its first frame: its payment opens at
// once (the old centre still leaving), is charged once at the price shown
// and is the one outcome the shell hears; the old payment, unconfirmed at
// the restart, ends there as of unknown outcome, which reaches no shell.
TEST_F(PayRoad, ARestartLeavesTheOldPaymentToTheLog) {
    auto& runtime = start("tests/sdk-gamebox-road/pay-restart-bundle/");
    auto centre = atTheWebNotice(runtime, 3);
    ASSERT_TRUE(centre);
    const std::string oldOrder = centre->order().cpExtend;
    runtime.frames(30);
    EXPECT_EQ(count("SDK_CALLBACK_PAY"), 0u);

    se::ScriptEngine::getInstance()->evalString("__restartVM();", -1, nullptr, nullptr);
    std::shared_ptr<OVNewPayVC> next = restartedGamesCentre(runtime, centre);
    ASSERT_TRUE(next);
    EXPECT_EQ(count("SDK_CALLBACK_PAY"), 0u) << "the restarted game's payment was refused";
    EXPECT_EQ(next->moneyL()->text(), "3.00元");
    // The old poll would have confirmed at its third request, 4 s on.
    runtime.frames(60 * 6);
    EXPECT_EQ(count("SDK_CALLBACK_PAY"), 0u) << "the old payment's outcome reached the restarted game";
    EXPECT_TRUE(polls().size() < 3u) << "the old poll went on";

    payWith(runtime, *next, 3);
    ASSERT_FALSE(HasFatalFailure());
    const std::string shown = next->realMoneyL()->text();
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 1; }));
    runtime.frames(60);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"0"});
    EXPECT_EQ(sdk::sdkpayinfo::defaultInstance().sdkOrderID(), next->order().cpExtend);
    Value taken = orders();
    size_t oldOrders = 0, newOrders = 0;
    for (size_t i = 0; i < taken.size(); ++i) {
        const Value& params = taken.at(i).get("params");
        if (params.get("n").asText() == oldOrder) ++oldOrders;
        if (params.get("y").asText() == next->order().cpExtend) {
            ++newOrders;
            EXPECT_EQ(taken.at(i).get("charged").asText() + "平台币", shown) << "charged as shown";
        }
    }
    EXPECT_EQ(oldOrders, 1u);
    EXPECT_EQ(newOrders, 1u) << "one order for the restarted game's payment";
    const std::string& log = runtime.log();
    EXPECT_NE(log.find("restarted while the result notice is up (支付中...)"), std::string::npos) << log;
    EXPECT_NE(log.find("1 passed, 0 failed"), std::string::npos) << "the restarted game's own checks";
    EXPECT_FALSE(payCentre());
    EXPECT_FALSE(centre->coverView()->superview()) << "the old notice is left over the game";
}

// The game restarts ("__restartVM") while the notice reads "支付成功": the
// platform confirmed the order (5.7 charged). The shell's observers, which
// outlive the restart, hear that success once, at the restart, with the
// old order's id; nothing of it comes later, and the restarted game's own
// payment is charged once and heard once.
TEST_F(PayRoad, ARestartUnderANoticeOfSuccessTellsTheShell) {
    auto& runtime = start("tests/sdk-gamebox-road/pay-restart-bundle/");
    auto centre = atTheWebNotice(runtime, 1);
    ASSERT_TRUE(centre);
    const std::string oldOrder = centre->order().cpExtend;
    ASSERT_TRUE(runtime.runUntil([&] { return centre->noticeView()->statusL()->text() == "支付成功"; }, 30));
    EXPECT_EQ(count("SDK_CALLBACK_PAY"), 0u);

    se::ScriptEngine::getInstance()->evalString("__restartVM();", -1, nullptr, nullptr);
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 1; })) << "the success was dropped";
    EXPECT_EQ(payErrors(), std::vector<std::string>{"0"});
    EXPECT_EQ(sdk::sdkpayinfo::defaultInstance().sdkOrderID(), oldOrder);
    std::shared_ptr<OVNewPayVC> next = restartedGamesCentre(runtime, centre);
    ASSERT_TRUE(next);
    runtime.frames(60);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"0"}) << "the old payment heard again";

    payWith(runtime, *next, 3);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runtime.runUntil([&] { return count("SDK_CALLBACK_PAY") >= 2; }));
    runtime.frames(60);
    EXPECT_EQ(payErrors(), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(sdk::sdkpayinfo::defaultInstance().sdkOrderID(), next->order().cpExtend);
    ASSERT_EQ(orders().size(), 2u) << "one order for each payment";
    EXPECT_EQ(orders().at(0).get("charged").asText(), "5.7");
    const std::string& log = runtime.log();
    EXPECT_NE(log.find("restarted while the result notice is up (支付成功)"), std::string::npos) << log;
    EXPECT_FALSE(payCentre());
    EXPECT_FALSE(centre->coverView()->superview()) << "the old notice is left over the game";
}

} // namespace
