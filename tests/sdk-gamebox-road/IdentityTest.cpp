// One account at a time, end to end through the login road (shell, DataSDK,
// QKsdk, the package, the adapter, OrvikSDK, the login window, the fake
// platform with scripted delays and replies): whatever reply comes late,
// early, failing or never, and whichever button is tapped twice, the game's
// uid, the SDK's account name, session id and sub-account agree after every
// flow, the game hears one "SDK_CALLBACK_LOGIN" per login, and nothing of an
// account outlives its logout.

#include "IdentityFixture.h"

using namespace sdk::gamebox;
using platform::Value;
using platform::ui::TestDriver;
using gbtest::Identity;

namespace {

using Clock = std::chrono::steady_clock;

// 1. The player types A, whose login answers 4 s late, changes the account
// and logs in as B; A's reply lands while B's sub-accounts are up. B plays,
// whole: A's reply started nothing (no notice, no sub-account list of A).
TEST_F(Identity, AbandonedLoginsLateReplyChangesNothing) {
    launch();
    platform(R"({"delays": {"login/dologin": {"boxplayer": 4}}})");
    auto panel = openLogin();
    ASSERT_TRUE(panel);
    tryLogin(*panel, "boxplayer");
    const auto sentA = Clock::now();
    changeAccount(*panel);
    tryLogin(*panel, "boxfull");
    closeNotice();
    auto screen = subs(*panel);
    ASSERT_TRUE(screen);
    ASSERT_LT(std::chrono::duration<double>(Clock::now() - sentA).count(), 4) << "A's reply came too early";
    mark_ = sentA;
    waitSince(4.5); // A's reply lands
    choose(*screen, 0);
    untilLoggedIn(1);
    waitSince(5.5);
    EXPECT_EQ(logins(), 1u);
    expectOnePlayer("boxfull");
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 1u);
    EXPECT_TRUE(requests("Sdkmsg/indexios", "boxplayer").empty());
    EXPECT_TRUE(requests("login/iosxiaohao", "boxplayer").empty());
    EXPECT_EQ(requests("Sdkmsg/indexios", "boxfull").size(), 1u);
}

// 2. The game logs out and in again; the logout's reply comes 3 s late,
// after the player has logged in as B. B stays whole: the reply neither
// empties the account nor says "退出成功" over B's game.
TEST_F(Identity, SlowLogoutReplyLeavesTheNextLoginWhole) {
    launch();
    logIn("boxminor");
    platform(R"({"delays": {"login/logout": 3}})");
    auto& data = sdk::DataSDK::defaultInstance();
    data.logout();
    mark();
    expectOnePlayer("");
    logIn("boxfull");
    ASSERT_LT(sinceMark(), 3) << "the logout's reply came too early";
    waitSince(3.5);
    EXPECT_EQ(logins(), 2u);
    expectOnePlayer("boxfull");
    EXPECT_FALSE(driver().findByText("退出成功"));
    auto logout = requests("login/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].get("params").get("z").asText(), "boxminor");
}

// 3. Two taps on the real-name form's submit button: one submission, one
// notice, one sub-account screen, one login.
TEST_F(Identity, RealNameSubmitTappedTwiceLogsInOnce) {
    launch();
    platform(R"({"delays": {"login/idcheck": 1}})");
    throughTheForm("boxplayer", [](Identity& t, REZRealNameView& form) {
        ASSERT_TRUE(t.driver().tap(form.btn()));
        t.runtime().frames(2);
        EXPECT_FALSE(form.btn()->isEnabled());
        t.driver().tap(form.btn());
    });
    waitSince(3);
    EXPECT_EQ(logins(), 1u);
    expectOnePlayer("boxplayer");
    EXPECT_EQ(requests("login/idcheck").size(), 1u);
    EXPECT_EQ(requests("Sdkmsg/indexios").size(), 1u);
    EXPECT_EQ(requests("login/iosxiaohao").size(), 1u);
}

// 3. "暂不认证" while the submission is out: the game is told once and the
// late verification starts no second notice.
TEST_F(Identity, RefusalWhileTheSubmissionIsOutGoesOnOnce) {
    launch();
    platform(R"({"delays": {"login/idcheck": 2}})");
    throughTheForm("boxsoft", [](Identity& t, REZRealNameView& form) {
        ASSERT_TRUE(t.driver().tap(form.btn()));
        t.mark();
        t.runtime().frames(5);
        ASSERT_TRUE(t.driver().tap(form.refuseBtn()));
    });
    waitSince(3);
    EXPECT_EQ(logins(), 1u);
    expectOnePlayer("boxsoft");
    EXPECT_EQ(requests("Sdkmsg/indexios").size(), 1u);
    EXPECT_EQ(requests("login/iosxiaohao").size(), 1u);
}

// 4. After "SDK_CALLBACK_LOGOUT" nothing of the account is left, whoever
// logged out: the shell's getUid and getSid, the package and the game-box
// record read empty, and the logout's reply brings nothing back.
TEST_F(Identity, LogoutLeavesNothingOfTheAccount) {
    launch();
    logIn("boxminor");
    ASSERT_NE(app::ShellMethods::getUid(), "");
    sdk::DataSDK::defaultInstance().logout();
    EXPECT_EQ(logouts(), 1u);
    expectOnePlayer("");
    ASSERT_TRUE(runtime().runUntil([&] { return !requests("login/logout").empty(); }));
    runtime().frames(30);
    expectOnePlayer("");

    logIn("boxfull");
    expectOnePlayer("boxfull");
    menuLogout();
    ASSERT_TRUE(runtime().runUntil([&] { return logouts() == 2; }));
    expectOnePlayer("");
}

// 5. A second login asked while one runs, through the facade as through
// the game-box SDK's own entry, opens no second window: one login, told once.
TEST_F(Identity, SecondLoginWhileOneRunsOpensNoSecondWindow) {
    launch();
    auto panel = openLogin();
    ASSERT_TRUE(panel);
    auto screen = loginScreen();
    sdk::DataSDK::defaultInstance().login();
    OrvikSDK::loadLoginViewResultSuccess({}, {});
    runtime().frames(30);
    size_t screens = 0;
    for (const auto& window : platform::ui::Application::instance().windows())
        if (!window->isHidden() && window->name() == "OVAlterLoginVC.window") ++screens;
    EXPECT_EQ(screens, 1u);
    EXPECT_EQ(loginScreen(), screen);
    logInThroughTheScreens(runtime(), "boxminor", false, 0);
    untilLoggedIn(1);
    runtime().frames(60);
    EXPECT_EQ(logins(), 1u);
    expectOnePlayer("boxminor");
}

// 6. A login refused with the platform's code "-9" (or what reads as -9) is
// a refused login: the form stays for another try and the game hears no
// logout. Only the menu's logout is a logout.
TEST_F(Identity, RefusedLoginIsNoLogout) {
    launch();
    auto panel = openLogin();
    ASSERT_TRUE(panel);
    for (const char* code : {"-9", " -9", "-9x"}) {
        SCOPED_TRACE(std::string("code '") + code + "'");
        script("login/dologin", std::string(R"([{"body": {"z": ")") + code + R"(", "x": "账号已冻结"}}])");
        tryLogin(*panel, "boxminor");
        ASSERT_TRUE(runtime().runUntil([&] { return panel->UsingStyle() == 0; }));
        runtime().frames(30);
        EXPECT_EQ(logouts(), 0u);
        EXPECT_EQ(loginScreen(), panel->viewController());
        EXPECT_EQ(AggregatorChannelCooperator::defaultCooperater().isLogin, false);
    }
    logInThroughTheScreens(runtime(), "boxminor", false, 0);
    untilLoggedIn(1);
    EXPECT_EQ(logouts(), 0u);
    expectOnePlayer("boxminor");
    menuLogout();
    ASSERT_TRUE(runtime().runUntil([&] { return logouts() == 1; }));
    expectOnePlayer("");
}

// The moments: each reply of the login, logout, real-name, notice and
// sub-account requests (late, at once, failing, never) at each moment of
// the screens, and each button tapped twice. Every story ends with who
// plays and how many logins the game was told of.
struct Moment {
    const char* name;
    void (*story)(Identity&);
    const char* player; // the main account playing at the end, "" for nobody
    size_t logins;
};

// boxplayer's login, its reply `late` seconds late, abandoned by `changes`
// taps of the change-account button; boxminor logs in.
void abandonedForBoxminor(Identity& t, int late, int changes) {
    t.platform(R"({"delays": {"login/dologin": {"boxplayer": )" + std::to_string(late) + "}}}");
    auto p = t.openLogin();
    t.tryLogin(*p, "boxplayer");
    t.changeAccount(*p, changes);
    t.finishLogin(*p, "boxminor");
}

// boxminor's first login fails (as scripted): the form again, then a login.
void failedThenAgain(Identity& t) {
    auto p = t.openLogin();
    t.tryLogin(*p, "boxminor");
    EXPECT_TRUE(t.runtime().runUntil([&] { return p->UsingStyle() == 0; }));
    EXPECT_EQ(t.logouts(), 0u);
    t.finishLogin(*p, "boxminor");
}

// A logs in (its reply scripted to come 4 s late), the player changes the
// account and logs in as boxminor; A's reply lands under boxminor's notice
// and changes nothing there: the panel stays as it was, and no message of
// A's login shows.
void lateUnderTheNextNotice(Identity& t) {
    auto p = t.openLogin();
    t.tryLogin(*p, "boxplayer");
    t.changeAccount(*p);
    t.tryLogin(*p, "boxminor");
    t.untilNotice();
    const int style = p->UsingStyle();
    const bool refusalShown = t.runtime().runUntil(
        [&] { return t.driver().findByText("用户名或密码错误") != nullptr; }, std::max(0.0, 4.5 - t.sinceMark()));
    t.waitSince(4.5);
    EXPECT_TRUE(p->isHidden()) << "the notice stays up";
    EXPECT_EQ(p->UsingStyle(), style) << "A's late reply changed the panel under the notice";
    EXPECT_FALSE(refusalShown) << "A's late refusal shows over boxminor's login";
    t.pastTheNotice(*p);
}

// boxminor logs in; no notice shows (its request fails within `seconds`),
// the first sub-account is chosen.
void withoutTheNotice(Identity& t, double seconds = 20) {
    auto p = t.openLogin();
    t.tryLogin(*p, "boxminor");
    std::shared_ptr<REZSubNameVC> s;
    EXPECT_TRUE(t.runtime().runUntil([&] { return (s = p->subNameVC()) && !s->dataSource().empty(); }, seconds));
    t.runtime().frames(30);
    if (s) t.choose(*s, 0);
    t.untilLoggedIn(1);
}

// The logout on the sub-account screen, tapped `taps` times: the form again.
void backToTheForm(Identity& t, const OVLoginView& panel, int taps = 1) {
    t.logOutThere(taps);
    EXPECT_TRUE(t.runtime().runUntil([&] { return !panel.isHidden() && panel.UsingStyle() == 0; }));
    t.runtime().frames(30);
}

// boxminor's sub-account list does not come (as delayed): the player logs
// out there and logs in as boxfull.
void emptyListThenBoxfull(Identity& t) {
    auto [p, s] = t.toTheSubAccounts(false);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->dataSource().empty());
    backToTheForm(t, *p);
    t.finishLogin(*p, "boxfull");
}

const Moment kMoments[] = {
    // login/dologin
    {"LoginLateLandsUnderTheNextNotice",
     [](Identity& t) {
         t.platform(R"({"delays": {"login/dologin": {"boxplayer": 4}}})");
         lateUnderTheNextNotice(t);
     },
     "boxminor", 1},
    {"LoginLateLandsUnderTheNextRealNameForm",
     [](Identity& t) {
         t.platform(R"({"delays": {"login/dologin": {"boxminor": 4}}})");
         auto p = t.openLogin();
         t.tryLogin(*p, "boxminor");
         t.changeAccount(*p);
         t.throughTheForm(
             "boxplayer",
             [](Identity& t, REZRealNameView& form) {
                 t.waitSince(4.5);
                 EXPECT_TRUE(TestDriver::isShown(form)) << "the form stays up";
                 EXPECT_TRUE(t.driver().tap(form.btn()));
             },
             p);
     },
     "boxplayer", 1},
    {"LoginLateLandsAfterTheScreenClosed",
     [](Identity& t) {
         abandonedForBoxminor(t, 4, 1);
         t.waitSince(4.5);
     },
     "boxminor", 1},
    {"LoginNeverAnswered",
     [](Identity& t) {
         abandonedForBoxminor(t, 60, 1);
     },
     "boxminor", 1},
    {"LoginRefusedAtOnce",
     [](Identity& t) {
         t.script("login/dologin", R"([{"body": {"z": "0", "x": "用户名或密码错误"}}])");
         failedThenAgain(t);
     },
     "boxminor", 1},
    {"LoginRefusedLateUnderTheNextNotice",
     [](Identity& t) {
         // boxplayer's: the two logins are in flight at once.
         t.script("login/dologin", R"([{"mode": "delay", "seconds": 4, "match": {"z": "boxplayer"},)"
                                   R"( "body": {"z": "0", "x": "用户名或密码错误"}}])");
         lateUnderTheNextNotice(t);
     },
     "boxminor", 1},
    {"LoginConnectionLost",
     [](Identity& t) {
         t.script("login/dologin", R"([{"mode": "close"}])");
         failedThenAgain(t);
     },
     "boxminor", 1},
    {"LoginTappedTwice",
     [](Identity& t) {
         auto p = t.openLogin();
         t.tryLogin(*p, "boxminor");
         t.driver().tap(p->loginButton.lock());
         t.pastTheNotice(*p);
         EXPECT_EQ(t.requests("login/dologin").size(), 1u);
     },
     "boxminor", 1},
    {"ChangeAccountTappedTwice",
     [](Identity& t) {
         abandonedForBoxminor(t, 3, 2);
         t.waitSince(3.5);
     },
     "boxminor", 1},

    // login/logout
    {"LogoutLateLandsOnTheOpenLoginForm",
     [](Identity& t) {
         t.logIn("boxminor");
         t.platform(R"({"delays": {"login/logout": 3}})");
         sdk::DataSDK::defaultInstance().logout();
         t.mark();
         auto p = t.openLogin();
         t.waitSince(3.5);
         t.finishLogin(*p, "boxfull");
     },
     "boxfull", 2},
    {"LogoutRefused",
     [](Identity& t) {
         t.script("login/logout", R"([{"body": {"z": "0", "b": "退出失败"}}])");
         t.logIn("boxminor");
         sdk::DataSDK::defaultInstance().logout();
         EXPECT_TRUE(t.runtime().runUntil([&] { return !t.requests("login/logout").empty(); }));
         t.runtime().frames(30);
     },
     "", 1},
    {"LogoutConnectionLost",
     [](Identity& t) {
         t.script("login/logout", R"([{"mode": "close"}])");
         t.logIn("boxminor");
         sdk::DataSDK::defaultInstance().logout();
         EXPECT_TRUE(t.runtime().runUntil([&] { return !t.requests("login/logout").empty(); }));
         t.runtime().frames(30);
     },
     "", 1},
    {"LogoutNeverAnswered",
     [](Identity& t) {
         t.platform(R"({"delays": {"login/logout": 60}})");
         t.logIn("boxminor");
         sdk::DataSDK::defaultInstance().logout();
         t.logIn("boxfull");
     },
     "boxfull", 2},
    {"LogoutAskedTwice",
     [](Identity& t) {
         t.logIn("boxminor");
         sdk::DataSDK::defaultInstance().logout();
         sdk::DataSDK::defaultInstance().logout();
         EXPECT_EQ(t.logouts(), 1u) << "the second logs out nobody: the game hears nothing of it";
         t.logIn("boxfull");
         auto sent = t.requests("login/logout");
         ASSERT_EQ(sent.size(), 1u) << "no request for nobody";
         EXPECT_EQ(sent[0].get("params").get("z").asText(), "boxminor");
     },
     "boxfull", 2},
    {"MenuLogoutTappedTwice",
     [](Identity& t) {
         t.logIn("boxminor");
         t.menuLogout(2);
         EXPECT_TRUE(t.runtime().runUntil([&] { return t.logouts() >= 1; }));
         t.runtime().frames(60);
         EXPECT_EQ(t.logouts(), 1u);
         EXPECT_EQ(t.requests("login/logout").size(), 1u);
     },
     "", 1},

    // login/idcheck
    {"RealNameLateLandsAfterTheLogin",
     [](Identity& t) {
         t.platform(R"({"delays": {"login/idcheck": {"boxsoft": 3}}})");
         t.throughTheForm("boxsoft", [](Identity& t, REZRealNameView& form) {
             EXPECT_TRUE(t.driver().tap(form.btn()));
             t.mark();
             t.runtime().frames(5);
             EXPECT_TRUE(t.driver().tap(form.refuseBtn()));
         });
         t.waitSince(3.5);
         EXPECT_EQ(t.requests("Sdkmsg/indexios").size(), 1u);
     },
     "boxsoft", 1},
    {"RealNameRefusedThenSentAgain",
     [](Identity& t) {
         t.script("login/idcheck", R"([{"body": {"z": "0", "b": "身份证号码错误"}}])");
         t.throughTheForm("boxplayer", [](Identity& t, REZRealNameView& form) {
             EXPECT_TRUE(t.driver().tap(form.btn()));
             EXPECT_TRUE(t.runtime().runUntil([&] { return form.btn()->isEnabled(); }));
             t.runtime().frames(5);
             EXPECT_TRUE(t.driver().tap(form.btn()));
         });
         EXPECT_EQ(t.requests("login/idcheck").size(), 2u);
     },
     "boxplayer", 1},
    {"RealNameConnectionLost",
     [](Identity& t) {
         t.script("login/idcheck", R"([{"mode": "close"}])");
         t.throughTheForm("boxsoft", [](Identity& t, REZRealNameView& form) {
             EXPECT_TRUE(t.driver().tap(form.btn()));
             EXPECT_TRUE(t.runtime().runUntil([&] { return form.btn()->isEnabled(); }));
             EXPECT_TRUE(t.driver().tap(form.refuseBtn()));
         });
     },
     "boxsoft", 1},
    {"RealNameNeverAnswered",
     [](Identity& t) {
         t.platform(R"({"delays": {"login/idcheck": 60}})");
         t.throughTheForm("boxsoft", [](Identity& t, REZRealNameView& form) {
             EXPECT_TRUE(t.driver().tap(form.btn()));
             t.runtime().frames(30);
             EXPECT_FALSE(form.btn()->isEnabled());
             EXPECT_TRUE(t.driver().tap(form.refuseBtn()));
         });
     },
     "boxsoft", 1},
    {"RealNamePromptConfirmedTwice",
     [](Identity& t) {
         auto p = t.openLogin();
         t.tryLogin(*p, "boxsoft");
         EXPECT_TRUE(t.runtime().runUntil([&] { return p->realNameAlert() != nullptr; }));
         t.runtime().frames(20);
         auto alert = p->realNameAlert();
         EXPECT_TRUE(Identity::tapAction(t.driver(), alert, "确定"));
         Identity::tapAction(t.driver(), alert, "确定");
         t.runtime().frames(30);
         EXPECT_EQ(t.driver().findAllByName(REZRealNameView::kNibName).size(), 1u);
         auto form = std::dynamic_pointer_cast<REZRealNameView>(p->viewWithTag(OVLoginView::kRealNameTag));
         ASSERT_TRUE(form);
         EXPECT_TRUE(t.driver().tap(form->refuseBtn()));
         t.pastTheNotice(*p);
     },
     "boxsoft", 1},
    {"RefuseTappedTwice",
     [](Identity& t) {
         t.throughTheForm("boxsoft", [](Identity& t, REZRealNameView& form) {
             EXPECT_TRUE(t.driver().tap(form.refuseBtn()));
             t.driver().tap(form.refuseBtn());
         });
         EXPECT_EQ(t.requests("Sdkmsg/indexios").size(), 1u);
         EXPECT_EQ(t.requests("login/iosxiaohao").size(), 1u);
     },
     "boxsoft", 1},

    // Sdkmsg/indexios
    {"NoticeLate",
     [](Identity& t) {
         t.platform(R"({"delays": {"Sdkmsg/indexios": 2}})");
         t.finishLogin(*t.openLogin(), "boxminor");
     },
     "boxminor", 1},
    {"NoticeRefused",
     [](Identity& t) {
         t.script("Sdkmsg/indexios", R"([{"encoding": "json", "body": {"code": "0", "msg": "暂无公告"}}])");
         withoutTheNotice(t);
     },
     "boxminor", 1},
    {"NoticeFails",
     [](Identity& t) {
         t.script("Sdkmsg/indexios", R"([{"encoding": "json", "status": 500, "body": {}}])");
         withoutTheNotice(t);
     },
     "boxminor", 1},
    {"NoticeNeverAnswered",
     [](Identity& t) {
         t.platform(R"({"delays": {"Sdkmsg/indexios": 60}})");
         // The request gives up after its time-out; the sub-accounts follow.
         withoutTheNotice(t, 30);
     },
     "boxminor", 1},
    {"NoticeCloseTappedTwice",
     [](Identity& t) {
         auto p = t.openLogin();
         t.tryLogin(*p, "boxminor");
         t.closeNotice(2);
         if (auto s = t.subs(*p)) t.choose(*s, 0);
         t.untilLoggedIn(1);
         EXPECT_EQ(t.requests("login/iosxiaohao").size(), 1u);
     },
     "boxminor", 1},

    // login/iosxiaohao and login/iosaddxiaohao
    {"SubListLateThenLogoutThere",
     [](Identity& t) {
         t.platform(R"({"delays": {"login/iosxiaohao": {"boxminor": 3}}})");
         emptyListThenBoxfull(t);
         t.waitSince(3.5);
     },
     "boxfull", 1},
    {"SubListNeverAnswered",
     [](Identity& t) {
         t.platform(R"({"delays": {"login/iosxiaohao": {"boxminor": 60}}})");
         emptyListThenBoxfull(t);
     },
     "boxfull", 1},
    {"SubListRefused",
     [](Identity& t) {
         t.script("login/iosxiaohao", R"([{"encoding": "gzip", "body": {"code": "0", "msg": "x", "data": []}}])");
         auto [p, s] = t.toTheSubAccounts(false);
         ASSERT_TRUE(s);
         t.runtime().frames(30);
         EXPECT_TRUE(s->dataSource().empty());
         backToTheForm(t, *p);
         t.finishLogin(*p, "boxminor");
     },
     "boxminor", 1},
    {"SubListLateAfterAnAddition",
     [](Identity& t) {
         t.platform(R"({"delays": {"login/iosxiaohao": {"boxminor": 3}}})");
         auto [p, s] = t.toTheSubAccounts(false);
         ASSERT_TRUE(s);
         t.addSub(*s, "新号");
         EXPECT_TRUE(t.runtime().runUntil([&] { return s->dataSource().size() == 3; }));
         t.waitSince(3.5);
         ASSERT_EQ(s->dataSource().size(), 3u) << "the older list came back";
         EXPECT_EQ(s->dataSource()[2].nickname, Value("新号"));
         t.choose(*s, 2);
         t.untilLoggedIn(1);
     },
     "boxminor", 1},
    {"AddTappedTwice",
     [](Identity& t) {
         t.platform(R"({"delays": {"login/iosaddxiaohao": 2}})");
         auto [p, s] = t.toTheSubAccounts();
         ASSERT_TRUE(s);
         t.addSub(*s, "新号");
         t.runtime().frames(5);
         EXPECT_FALSE(s->addBtn()->isEnabled());
         t.driver().tap(s->addBtn());
         t.runtime().frames(20);
         EXPECT_FALSE(s->presentedViewController()) << "no second alert";
         EXPECT_TRUE(t.runtime().runUntil([&] { return s->dataSource().size() == 3; }));
         t.runtime().frames(30);
         EXPECT_EQ(t.requests("login/iosaddxiaohao").size(), 1u);
         t.choose(*s, 0);
         t.untilLoggedIn(1);
     },
     "boxminor", 1},
    {"AddNeverAnswered",
     [](Identity& t) {
         t.platform(R"({"delays": {"login/iosaddxiaohao": 60}})");
         auto [p, s] = t.toTheSubAccounts();
         ASSERT_TRUE(s);
         t.addSub(*s, "新号");
         // The request gives up after its time-out: the button is back.
         EXPECT_TRUE(t.runtime().runUntil([&] { return s->addBtn()->isEnabled(); }, 30));
         t.runtime().frames(30);
         t.choose(*s, 0);
         t.untilLoggedIn(1);
     },
     "boxminor", 1},
    {"AddRefused",
     [](Identity& t) {
         t.script("login/iosaddxiaohao", R"([{"encoding": "gzip", "body": {"code": "0", "msg": "名称不合法"}}])");
         auto [p, s] = t.toTheSubAccounts();
         ASSERT_TRUE(s);
         t.addSub(*s, "新号");
         EXPECT_TRUE(t.runtime().runUntil([&] { return s->addBtn()->isEnabled(); }));
         EXPECT_EQ(s->dataSource().size(), 2u);
         t.runtime().frames(30);
         t.choose(*s, 1);
         t.untilLoggedIn(1);
     },
     "boxminor", 1},
    {"RowTappedTwice",
     [](Identity& t) {
         auto [p, s] = t.toTheSubAccounts();
         if (s) t.choose(*s, 0, 2);
         t.untilLoggedIn(1);
         t.runtime().frames(60);
     },
     "boxminor", 1},
    {"RowThenLogoutThere",
     [](Identity& t) {
         auto [p, s] = t.toTheSubAccounts();
         if (s) t.choose(*s, 0);
         t.logOutThere();
         t.untilLoggedIn(1);
         t.runtime().frames(60);
     },
     "boxminor", 1},
    {"LogoutThereTappedTwice",
     [](Identity& t) {
         auto [p, s] = t.toTheSubAccounts();
         ASSERT_TRUE(s);
         backToTheForm(t, *p, 2);
         t.finishLogin(*p, "boxminor");
     },
     "boxminor", 1},
};

class Moments : public Identity, public ::testing::WithParamInterface<Moment> {};

TEST_P(Moments, OneAccountAtATime) {
    launch();
    GetParam().story(*this);
    runtime().frames(30);
    EXPECT_EQ(logins(), GetParam().logins);
    expectOnePlayer(GetParam().player);
}

INSTANTIATE_TEST_SUITE_P(Road, Moments, ::testing::ValuesIn(kMoments),
                         [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

} // namespace
