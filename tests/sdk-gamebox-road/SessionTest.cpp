// Every screen, request and payment belongs to the account session that
// started it, end to end through the login road (the shell's class
// methods, DataSDK, QKsdk, the package, the adapter, OrvikSDK, the login
// window, the pay centre, the floating menu, the fake platform pricing
// orders itself): when the session ends, whatever it opened ends with it,
// and what the game is told and what the SDK holds never split.

#include "SessionFixture.h"

using namespace sdk::gamebox;
using platform::Value;
using platform::ui::TestDriver;
using gbtest::Sessions;

namespace {

// 1. The game logs out 0.1 s into the 0.6 s drop of the login panel: the
// login it logged out of is never reported, nobody plays, and the form is
// back for the player.
TEST_F(Sessions, TheGamesLogoutDuringTheDropLeavesNobodyPlaying) {
    launch();
    auto [panel, screen] = toTheSubAccounts();
    ASSERT_TRUE(panel && screen);
    choose(*screen, 0);
    ASSERT_TRUE(runtime().runUntil([&] { return panel->transform().ty > 0; })) << "the drop starts";
    runtime().frames(6);
    gameLogsOut();
    runtime().frames(90); // past the drop
    EXPECT_EQ(logins(), 0u);
    EXPECT_EQ(logouts(), 1u);
    expectOnePlayer("");
    gamePays();
    runtime().frames(30);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"1"}) << "no player, no payment";
    EXPECT_FALSE(payCentre());

    ASSERT_TRUE(runtime().runUntil(
        [&] { return loginScreen() && !panel->isHidden() && panel->UsingStyle() == 0 && panel->transform().isIdentity(); }))
        << "the form is back";
    runtime().frames(30);
    finishLogin(*panel, "boxfull");
    EXPECT_EQ(logins(), 1u);
    expectOnePlayer("boxfull");
    expectRequestsAgree();
}

// 2. The game switches account while the first account plays and asks a
// login: that session ends first (the game hears the logout), and while the
// next account logs in nobody plays; the game's role report then names no
// account that is not its own.
TEST_F(Sessions, ASwitchEndsTheFirstSessionBeforeTheNextLogin) {
    launch();
    auto [panel, screen] = secondLoginToTheSubAccounts("boxminor", "boxfull");
    ASSERT_TRUE(panel && screen);
    gameReportsRole();
    runtime().frames(60);
    EXPECT_EQ(logouts(), 1u) << "the first session ended with the switch";
    expectOnePlayer("");

    logOutThere();
    ASSERT_TRUE(runtime().runUntil([&] { return !panel->isHidden() && panel->UsingStyle() == 0; }));
    runtime().frames(30);
    EXPECT_EQ(logouts(), 1u);
    expectOnePlayer("");
    finishLogin(*panel, "boxfull");
    expectOnePlayer("boxfull");
    expectRequestsAgree();
}

// 3a. The game pays while the next account's sub-accounts are up; the
// player picks one and pays in whatever centre is open: nothing is charged
// to an account the game did not ask as.
TEST_F(Sessions, APaymentAskedDuringTheNextLoginIsNeverChargedToIt) {
    launch();
    control("/__pay", R"({"reset": true})");
    auto [panel, screen] = secondLoginToTheSubAccounts("boxminor", "boxfull");
    ASSERT_TRUE(panel && screen);
    gamePays();
    runtime().frames(60);
    choose(*screen, 0);
    untilLoggedIn(2);
    if (auto centre = payCentre()) {
        runtime().runUntil([&] { return centre->hud() == nullptr; });
        runtime().frames(30);
        payWith(runtime(), *centre, 3);
        runtime().runUntil([&] { return payErrors().size() >= 2; }, 5);
        runtime().frames(30);
    }
    EXPECT_EQ(payErrors(), std::vector<std::string>{"1"}) << "refused at once";
    EXPECT_EQ(ordersTaken(), 0u);
    expectOrdersOfTheirAskers();
    expectOnePlayer("boxfull");
    expectRequestsAgree();
}

// 3b. A pay centre opened as one account ends with its session: the game's
// logout closes it with one failure, and after the next login nothing of it
// is left to pay in.
TEST_F(Sessions, APayCentreEndsWithItsSession) {
    launch();
    control("/__pay", R"({"reset": true})");
    shellLogIn("boxminor");
    gamePays();
    auto centre = loadedCentre();
    ASSERT_TRUE(centre);
    gameLogsOut();
    runtime().frames(60);
    EXPECT_FALSE(payCentre()) << "the centre ends with its session";
    EXPECT_EQ(payErrors(), std::vector<std::string>{"1"});

    shellLogIn("boxfull");
    if (auto left = payCentre()) {
        payWith(runtime(), *left, 1);
        runtime().runUntil([&] { return ordersTaken() > 0; }, 5);
        runtime().frames(30);
    }
    EXPECT_EQ(ordersTaken(), 0u);
    expectOrdersOfTheirAskers();
    expectOnePlayer("boxfull");
    EXPECT_EQ(payErrors(), std::vector<std::string>{"1"});
}

// 4. A centre closed while the Alipay app holds its order waits for the
// app and asks the platform meanwhile; the player logs out and another
// account logs in: the wait ends with its session, and no poll ever asks
// about the next account, whose confirmation would end this payment.
TEST_F(Sessions, TheResultPollAsksOnlyAboutItsOwnAccount) {
    launch();
    control("/__pay", R"({"reset": true, "confirmAt": 4})");
    shellLogIn("boxminor");
    gamePays();
    auto centre = loadedCentre();
    ASSERT_TRUE(centre);
    payInTheApp(*centre);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(driver().tap(backButton(*centre)));
    runtime().frames(60);
    ASSERT_TRUE(runtime().runUntil([&] { return polls().size() >= 1; }));
    menuLogout();
    shellLogIn("boxfull");
    runtime().frames(60 * 12); // polls every 2 s: the fourth would confirm by now
    const Value asked = polls();
    for (size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ(asked.at(i).get("z").asText(), "boxminor") << "poll " << i + 1;
    // The payment ended with its session, its outcome unknown (the app held
    // the order): the channel class hears -1, the shell nothing.
    ASSERT_EQ(recharges_.size(), 1u) << "the payment ended with its session";
    EXPECT_EQ(recharges_[0].error, "-1");
    EXPECT_TRUE(payErrors().empty()) << "the unknown outcome told to the shell";
    expectOnePlayer("boxfull");
    expectOrdersOfTheirAskers();
}

// 5. A payment asked while the first login is under way opens nothing: the
// game has no user yet.
TEST_F(Sessions, APaymentDuringTheFirstLoginIsRefused) {
    launch();
    control("/__pay", R"({"reset": true})");
    auto panel = openLogin();
    ASSERT_TRUE(panel);
    tryLogin(*panel, "boxminor");
    untilNotice();
    gamePays();
    runtime().frames(30);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"1"});
    EXPECT_FALSE(payCentre());
    EXPECT_TRUE(requests("pay/getPayWayios").empty());
    pastTheNotice(*panel);
    expectOnePlayer("boxminor");
}

// An account stored by an earlier start (for its automatic login) is no
// player: before any login of this start, a payment opens nothing and a
// role report sends nothing, whatever the store holds.
TEST_F(Sessions, NothingIsAskedForAnAccountStoredByAnEarlierStart) {
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(Value("boxminor"));
    share.setPassWord(Value(gbtest::kPassword));
    share.setSubUserName(Value("boxminor_4"));
    share.setLoginStyle(2);
    launch();
    control("/__pay", R"({"reset": true})");
    gameReportsRole();
    gamePays();
    runtime().frames(60);
    EXPECT_EQ(payErrors(), std::vector<std::string>{"1"});
    EXPECT_FALSE(payCentre());
    EXPECT_TRUE(requests("pay/getPayWayios").empty());
    EXPECT_TRUE(requests("User/setRole").empty());
    shellLogIn("boxfull");
    expectOnePlayer("boxfull");
    expectRequestsAgree();
}

// 5. The floating menu opened for one account goes with its session: after
// the game's logout and the next login, no "切换账号" of the old menu logs
// the new account out.
TEST_F(Sessions, TheFloatingMenuEndsWithItsSession) {
    launch();
    shellLogIn("boxminor");
    openMenu();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(menuShown());
    gameLogsOut();
    runtime().frames(60);
    EXPECT_FALSE(menuShown());
    shellLogIn("boxfull");
    driver().tapText("切换账号");
    runtime().frames(60);
    EXPECT_EQ(logouts(), 1u);
    expectOnePlayer("boxfull");
}

// 5. The game logs out while the sub-account list is up: the list goes, the
// player's choice can report no login, and the form is back.
TEST_F(Sessions, TheGamesLogoutDuringTheSubAccountsEndsTheLogin) {
    launch();
    auto [panel, screen] = toTheSubAccounts();
    ASSERT_TRUE(panel && screen);
    gameLogsOut();
    runtime().frames(60);
    EXPECT_FALSE(TestDriver::isShown(*screen->view())) << "the list goes with its session";
    if (TestDriver::isShown(*screen->view())) choose(*screen, 0);
    runtime().frames(90);
    EXPECT_EQ(logins(), 0u);
    expectOnePlayer("");
    ASSERT_TRUE(runtime().runUntil([&] { return !panel->isHidden() && panel->UsingStyle() == 0; }));
    runtime().frames(30);
    finishLogin(*panel, "boxfull");
    expectOnePlayer("boxfull");
    expectRequestsAgree();
}

// 5. The game logs out under the notice: closing it opens no sub-account
// list, and none is asked for the empty account.
TEST_F(Sessions, TheGamesLogoutUnderTheNoticeAsksNoListForNobody) {
    launch();
    auto panel = openLogin();
    ASSERT_TRUE(panel);
    tryLogin(*panel, "boxminor");
    untilNotice();
    runtime().frames(30);
    gameLogsOut();
    runtime().frames(30);
    if (auto close = driver().findByName("OVNoticeVC.close"); close && TestDriver::isShown(*close)) driver().tap(close);
    runtime().frames(120);
    EXPECT_TRUE(requests("login/iosxiaohao").empty());
    EXPECT_EQ(logins(), 0u);
    expectOnePlayer("");
    expectRequestsAgree();
}

// 5. A login reply that names no account starts no login: the form stays
// for another try, and nothing is asked for nobody.
TEST_F(Sessions, ALoginReplyWithoutAnAccountStartsNoLogin) {
    launch();
    script("login/dologin", R"([{"body": {"z": "1", "x": "登录成功"}}])");
    auto panel = openLogin();
    ASSERT_TRUE(panel);
    tryLogin(*panel, "boxminor");
    runtime().frames(180); // past the 1.5 s before the follow-up
    EXPECT_EQ(panel->UsingStyle(), 0);
    EXPECT_TRUE(requests("Sdkmsg/indexios").empty());
    EXPECT_TRUE(requests("login/iosxiaohao").empty());
    finishLogin(*panel, "boxminor");
    expectOnePlayer("boxminor");
    expectRequestsAgree();
}

// 5. The get-code button waits for its reply: two taps send one SMS request.
TEST_F(Sessions, TheGetCodeButtonSendsOneRequestAtATime) {
    launch();
    platform(R"({"delays": {"login/yzm": 1}})");
    auto panel = openLogin();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(driver().tap(driver().findByName("regist")));
    runtime().frames(10);
    ASSERT_EQ(panel->UsingStyle(), 2);
    ASSERT_TRUE(driver().type(panel->registerName.lock(), "13800000000"));
    ASSERT_TRUE(driver().tap(panel->sendCodeBtn.lock()));
    runtime().frames(2);
    driver().tap(panel->sendCodeBtn.lock());
    mark();
    waitSince(2);
    EXPECT_EQ(requests("login/yzm").size(), 1u);
    EXPECT_FALSE(panel->sendCodeBtn.lock()->isEnabled()) << "counting down";
}

} // namespace
