// The table of the game's calls: each callback the game hears (LOGIN,
// LOGOUT, a payment's result, its own boot after a restart) crossed with
// each call a game may make inside it (login, logout, switchAccount, pay,
// __restartVM), in the first game of the process and in one that restarted
// with its player. The game (game-bundle/main.js) makes the calls itself,
// through the class-method bridge; its usual boot asks a login and its
// LOGOUT callback restarts it. Each story is ended as a player ends it
// (open payments closed, an open login form logged in), then:
// - every call was answered once, and nothing was told that nobody asked;
// - no login flag of the shell is left up, no login screen or pay centre
//   on screen; the floating button shows exactly while a player plays;
// - the game's idea of its player, the shell's, the SDK's and every
//   request's agree, and no request names the empty account.

#include "GameCallsFixture.h"

using namespace sdk::gamebox;

namespace {

enum class Heard { Login, Logout, PayResult, Boot };

struct Row {
    Heard heard;
    const char* call; // as the game names it: login, logout, switchAccount, pay, restart
    bool restartedFirst;
};

const char* nameOf(Heard h) {
    switch (h) {
    case Heard::Login: return "LOGIN";
    case Heard::Logout: return "LOGOUT";
    case Heard::PayResult: return "PAY";
    case Heard::Boot: return "BOOT";
    }
    return "?";
}

std::string rowName(const Row& r) {
    return std::string(nameOf(r.heard)) + "_" + r.call + (r.restartedFirst ? "_AfterARestart" : "");
}
void PrintTo(const Row& r, std::ostream* os) { *os << rowName(r); }

class GameCallMoments : public gbtest::GameCalls, public ::testing::WithParamInterface<Row> {
public:
    // The story after the action, as a player takes it: payments closed,
    // an open login finished as "boxminor", until nothing is left open.
    void finishTheStory() {
        for (int round = 0; round < 6; ++round) {
            closePayments();
            finishAnyLogin("boxminor");
            runtime().frames(60);
            if (!payCentre() && !loginScreenOpen()) break;
        }
        runtime().frames(60);
    }
};

TEST_P(GameCallMoments, EveryCallAnsweredOnceAndNothingForNobody) {
    const Row row = GetParam();
    const std::string when = nameOf(row.heard);
    launchTheGame();
    control("/__pay", R"({"reset": true, "users": {"boxfull": {"ptb": 1000}, "boxminor": {"ptb": 1000}}})");
    if (row.heard == Heard::Login && !row.restartedFirst) arm(when, row.call);
    playerLogsIn("boxfull");
    if (row.restartedFirst) {
        // The restarted game's boot gets its player back; a LOGIN row's
        // call is made in that answer.
        if (row.heard == Heard::Login) arm(when, row.call);
        const size_t logins = heard("LOGIN");
        gameRestartsItself();
        ASSERT_TRUE(runtime().runUntil([&] { return heard("LOGIN") > logins; }, 5)) << story();
    }
    switch (row.heard) {
    case Heard::Login: break;
    case Heard::Logout:
        arm(when, row.call);
        gameCalls("logout");
        break;
    case Heard::PayResult: {
        arm(when, row.call);
        gameCalls("pay");
        auto centre = loadedCentre();
        ASSERT_TRUE(centre);
        payWith(runtime(), *centre, 3);
        ASSERT_TRUE(runtime().runUntil([&] { return heard("PAY") > 0; })) << story();
        break;
    }
    case Heard::Boot:
        arm(when, row.call);
        gameRestartsItself();
        break;
    }
    ASSERT_FALSE(HasFatalFailure());
    runtime().frames(60);
    finishTheStory();

    expectEveryCallAnsweredOnce();
    EXPECT_TRUE(loginFlagsDown()) << "a login flag outlived its attempt";
    EXPECT_FALSE(loginScreenOpen());
    EXPECT_FALSE(payCentre());
    const bool playing = AccountSession::played() != 0;
    EXPECT_EQ(buttonShown(), playing);
    if (!playing) EXPECT_FALSE(countdownRuns());
    expectTheGameKnowsItsPlayer();
    expectOnePlayer(playing ? gbtest::text(AccountSession::account().userName) : "");
    expectRequestsAgree();
    expectNoLogoutForNobody();
    expectOrdersOfTheirAskers();
}

std::vector<Row> allRows() {
    std::vector<Row> rows;
    for (bool restartedFirst : {false, true})
        for (Heard h : {Heard::Login, Heard::Logout, Heard::PayResult, Heard::Boot})
            for (const char* call : {"login", "logout", "switchAccount", "pay", "restart"})
                rows.push_back({h, call, restartedFirst});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Road, GameCallMoments, ::testing::ValuesIn(allRows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return rowName(info.param); });

} // namespace
