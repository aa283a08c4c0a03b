// The game's own calls, made as a game makes them (game-bundle/main.js,
// through the class-method bridge, inside the shell's callbacks): every
// login() is answered, a restarted game gets its player back, and nothing is
// sent or shown for nobody.

#include "GameCallsFixture.h"

using namespace sdk::gamebox;
using gbtest::GameCalls;


// 1. A login() asked inside the LOGIN callback reaches the screen that is
// still reporting: it must be answered (with the player, who plays), and
// login must not stay stuck for the process.
TEST_F(GameCalls, ALoginInsideTheLoginCallbackIsAnswered) {
    arm("LOGIN", "login");
    launchTheGame();
    playerLogsIn("boxfull");
    const std::string uid = app::ShellMethods::getUid();
    ASSERT_NE(uid, "");
    EXPECT_TRUE(runtime().runUntil([&] { return heard("LOGIN") == 2; }, 5)) << story();
    runtime().frames(60);
    EXPECT_EQ(heard("LOGIN"), 2u);
    EXPECT_FALSE(loginScreenOpen()) << "the player plays: no form";
    EXPECT_TRUE(loginFlagsDown());
    EXPECT_EQ(app::ShellMethods::getUid(), uid);
    // Later logins of the process are answered too.
    gameCalls("login");
    EXPECT_TRUE(runtime().runUntil([&] { return heard("LOGIN") == 3; }, 5)) << story();
    EXPECT_TRUE(loginFlagsDown());
    EXPECT_EQ(heard("LOGOUT"), 0u);
    expectEveryCallAnsweredOnce();
    expectOnePlayer("boxfull");
}

// 1. The switch inside the LOGIN callback (logout() then login()): the
// player is logged out and the login form opens for the next account.
TEST_F(GameCalls, ASwitchInsideTheLoginCallbackOpensTheForm) {
    arm("LOGIN", "logout,login");
    launchTheGame();
    playerLogsIn("boxfull");
    EXPECT_EQ(heard("LOGOUT"), 1u);
    EXPECT_TRUE(runtime().runUntil([&] { return loginScreenOpen(); }, 5)) << "the switch's login opens the form";
    playerLogsIn("boxminor");
    EXPECT_TRUE(loginFlagsDown());
    expectEveryCallAnsweredOnce();
    expectTheGameKnowsItsPlayer();
    expectOnePlayer("boxminor");
}

// 2. A restart keeps the session: the restarted game's usual login() gets
// its player back without a form and without a LOGOUT, and the store keeps
// the account for the next start's automatic login.
TEST_F(GameCalls, ARestartedGamesLoginGetsItsPlayerBack) {
    launchTheGame();
    playerLogsIn("boxfull");
    const std::string uid = app::ShellMethods::getUid(), sid = app::ShellMethods::getSid();
    const size_t logins = heard("LOGIN");
    gameRestartsItself();
    EXPECT_TRUE(runtime().runUntil([&] { return heard("LOGIN") > logins; }, 5)) << story();
    runtime().frames(60);
    EXPECT_EQ(heard("LOGOUT"), 0u);
    EXPECT_FALSE(loginScreenOpen());
    EXPECT_EQ(app::ShellMethods::getUid(), uid);
    EXPECT_EQ(app::ShellMethods::getSid(), sid);
    EXPECT_TRUE(requests("login/logout").empty());
    EXPECT_TRUE(buttonShown());
    EXPECT_TRUE(loginFlagsDown());
    expectEveryCallAnsweredOnce();
    expectTheGameKnowsItsPlayer();
    expectOnePlayer("boxfull");
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 1u);
}

// 3. A logout inside the LOGIN callback (a game that does not restart at
// once): no floating button over the logged-out game, no countdown for
// nobody.
TEST_F(GameCalls, ALogoutInsideTheLoginCallbackLeavesNoButtonAndNoCountdown) {
    usual("LOGOUT", "");
    arm("LOGIN", "logout");
    launchTheGame();
    playerLogsIn("boxminor");
    EXPECT_EQ(heard("LOGOUT"), 1u);
    runtime().frames(60);
    EXPECT_FALSE(buttonShown()) << "a button over the logged-out game";
    EXPECT_FALSE(countdownRuns()) << "a play-time countdown for nobody";
    EXPECT_TRUE(loginFlagsDown());
    expectEveryCallAnsweredOnce();
    expectOnePlayer("");
}

// 4. Logouts and switches with nobody playing send nothing and tell the
// game nothing: one login is heard as LOGIN LOGOUT, however often the game
// asks after it.
TEST_F(GameCalls, NothingIsSentOrToldForNobody) {
    usual("BOOT", "");
    usual("LOGOUT", "");
    launchTheGame();
    gameCalls("logout");
    gameCalls("switchAccount");
    runtime().frames(60);
    EXPECT_TRUE(requests("login/logout").empty());
    EXPECT_EQ(heard("LOGOUT"), 0u);

    gameCalls("login");
    playerLogsIn("boxfull");
    gameCalls("logout");
    for (const char* again : {"logout", "switchAccount", "logout"}) gameCalls(again);
    runtime().frames(60);
    EXPECT_EQ(heard("LOGOUT"), 1u) << story();
    EXPECT_TRUE(runtime().runUntil([&] { return requests("login/logout").size() == 1; }, 5));
    runtime().frames(30);
    EXPECT_EQ(requests("login/logout").size(), 1u);
    expectNoLogoutForNobody();
    expectEveryCallAnsweredOnce();
    expectOnePlayer("");
}

