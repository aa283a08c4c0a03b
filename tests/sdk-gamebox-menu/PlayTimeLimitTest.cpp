// The play-time limit on manual clocks (the ticks' monotonic clock and the
// wall clock move together, 10 s a step) with the fake platform counting
// "login/setTime": when the reports and the notice come, what starts
// nothing, and what stops a countdown.

#include "MenuServer.h"

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

class PlayTime : public gbtest::MenuServer {
protected:
    void SetUp() override {
        MenuServer::SetUp();
        ASSERT_TRUE(startServer());
        writePlist();
        gbtest::playAs("u1");
    }

    static LoginResult limited(double seconds, const char* rzStatus = "2", bool mustRz = true) {
        LoginResult result;
        result.isMustRZ = mustRz;
        result.rzStatus = platform::Value(rzStatus);
        result.lmitTime = platform::Value((kEpoch + seconds) * 1000);
        return result;
    }

    // Moves both clocks 10 s at a time until the countdown has handled
    // `ticks` ticks.
    void runTo(const std::shared_ptr<PlayTimeLimit>& countdown, int ticks) {
        ASSERT_TRUE(waitUntil([&] { return countdown->ticks() >= 1; })); // the tick at 0 s comes at once
        while (countdown->ticks() < ticks) {
            int before = countdown->ticks();
            tickClock_->advance(10.0);
            *wall_ = wall_->load() + 10;
            ASSERT_TRUE(waitUntil([&] { return countdown->ticks() > before; }));
        }
    }
    // The reports the server has counted once what is under way has landed.
    size_t reportsNow() {
        settleFor(0.3);
        return countOf("login/setTime");
    }
};

TEST_F(PlayTime, TimeAlreadyUpShowsTheNoticeAtOnce) {
    for (double seconds : {0.0, -5.0}) {
        REZHelperBtn::resetShared();
        REZWindowManager::shared().reset();
        auto button = login(limited(seconds));
        EXPECT_FALSE(button->timer());
    }
    EXPECT_EQ(notices(), 2u);
    EXPECT_EQ(reportsNow(), 0u);
}

TEST_F(PlayTime, AnAbsentLimitStopsAtOnce) {
    LoginResult result = limited(100);
    result.lmitTime.reset();
    auto button = login(result);
    EXPECT_FALSE(button->timer());
    EXPECT_EQ(notices(), 1u);
}

TEST_F(PlayTime, TwentyFiveSecondsEndsAtThirty) {
    auto button = login(limited(25));
    auto countdown = button->timer();
    ASSERT_TRUE(countdown);
    ASSERT_TRUE(waitUntil([&] { return countdown->ticks() == 1; })); // the tick at 0 s, at once
    runTo(countdown, 3);                                               // 10 s, 20 s
    EXPECT_EQ(reportsNow(), 0u);
    EXPECT_EQ(notices(), 0u);
    runTo(countdown, 4); // 30 s
    EXPECT_TRUE(waitUntil([&] { return notices() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return countOf("login/setTime") == 1; }));
    EXPECT_TRUE(countdown->hasEnded());
    tickClock_->advance(100.0);
    EXPECT_EQ(reportsNow(), 1u);
    EXPECT_EQ(countdown->ticks(), 4);
}

TEST_F(PlayTime, ReportsEveryFifteenMinutesAndAtTheEnd) {
    struct Case {
        double total;
        std::vector<int> reportTicks; // ticks (10 s each) with a periodic report
        int endTick;
    };
    const Case cases[] = {{1800, {90}, 180}, {2705, {90, 180, 270}, 271}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        REZHelperBtn::resetShared();
        REZWindowManager::shared().reset();
        *wall_ = kEpoch;
        size_t base = countOf("login/setTime");
        auto countdown = login(limited(c.total))->timer();
        ASSERT_TRUE(countdown);
        size_t expected = 0;
        for (int at : c.reportTicks) {
            runTo(countdown, at); // ticks 0 .. at - 1 handled
            EXPECT_EQ(reportsNow() - base, expected);
            runTo(countdown, at + 1);
            ++expected;
            EXPECT_TRUE(waitUntil([&] { return countOf("login/setTime") - base == expected; }));
        }
        runTo(countdown, c.endTick);
        EXPECT_EQ(reportsNow() - base, expected);
        EXPECT_EQ(notices(), 0u);
        runTo(countdown, c.endTick + 1);
        EXPECT_TRUE(waitUntil([&] { return notices() == 1; }));
        EXPECT_TRUE(waitUntil([&] { return countOf("login/setTime") - base == expected + 1; }));
        game_->subviews().back()->removeFromSuperview();
    }
}

TEST_F(PlayTime, AccountsNotLimitedStartNothing) {
    for (auto result : {limited(25, "2", false), limited(25, "1", true), limited(-5, "0", true)}) {
        REZHelperBtn::resetShared();
        auto button = login(result);
        EXPECT_FALSE(button->timer());
    }
    tickClock_->advance(100.0);
    EXPECT_EQ(reportsNow(), 0u);
    EXPECT_EQ(notices(), 0u);
}

TEST_F(PlayTime, LogoutStopsTheCountdown) {
    auto countdown = login(limited(1800))->timer();
    ASSERT_TRUE(countdown);
    runTo(countdown, 50);
    logOutOfGameBox();
    EXPECT_TRUE(countdown->isCancelled());
    EXPECT_FALSE(REZHelperBtn::shared()->timer());
    tickClock_->advance(2000.0);
    *wall_ = wall_->load() + 2000;
    EXPECT_EQ(reportsNow(), 0u);
    EXPECT_EQ(notices(), 0u);
    EXPECT_EQ(countdown->ticks(), 50);
}

// The notice and the countdown are the account session's: when it ends,
// whoever ends it, the notice leaves the game and the countdown stops, so
// the next account is never stopped by the last one's limit.
TEST_F(PlayTime, TheNoticeAndTheCountdownEndWithTheirSession) {
    login(limited(0));
    ASSERT_EQ(notices(), 1u);
    gbtest::endSession();
    EXPECT_EQ(notices(), 0u);

    gbtest::playAs("u2");
    auto countdown = login(limited(1800))->timer();
    ASSERT_TRUE(countdown);
    runTo(countdown, 5);
    gbtest::playAs("u3"); // another login's session replaces it
    EXPECT_TRUE(countdown->isCancelled());
    tickClock_->advance(2000.0);
    *wall_ = wall_->load() + 2000;
    EXPECT_EQ(reportsNow(), 0u);
    EXPECT_EQ(notices(), 0u);
}

TEST_F(PlayTime, ASecondLoginReplacesTheCountdown) {
    auto first = login(limited(1800))->timer();
    ASSERT_TRUE(first);
    runTo(first, 46); // 450 s
    auto second = login(limited(1800))->timer();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isCancelled());
    // 1350 s left: the new countdown reports 900 s after its start, the old
    // one would have at 900 s after its own.
    runTo(second, 90);
    EXPECT_EQ(reportsNow(), 0u);
    runTo(second, 91);
    EXPECT_TRUE(waitUntil([&] { return countOf("login/setTime") == 1; }));
    EXPECT_EQ(first->ticks(), 46);
}

} // namespace
