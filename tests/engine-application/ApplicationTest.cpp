// The application object and its frame loop on a manual clock, with a real
// headless GL surface.

#include "engine/foundation/Scheduler.h"
#include "engine/application/Application.h"
#include "engine/application/CCEAGLView.h"
#include "engine/application/MainLoop.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

namespace {

class TestApplication : public engine::Application {
public:
    TestApplication(engine::ApplicationSettings settings, bool launches = true)
        : engine::Application("Test", 64, 48, std::move(settings)), _launches(launches) {}
    bool applicationDidFinishLaunching() override {
        ++launchCount;
        return _launches;
    }
    int launchCount = 0;

private:
    bool _launches;
};

class ApplicationTest : public ::testing::Test {
protected:
    engine::ApplicationSettings settings() {
        engine::ApplicationSettings s;
        s.runLoop = &loop;
        s.onStartFailed = [this](const std::string& why) { failures.push_back(why); };
        s.onEnded = [this] { ++ended; };
        s.afterFrame = [this](uint64_t, double) { ++frames; };
        return s;
    }
    // Moves the clock and runs one turn.
    void step(double seconds) {
        clock->advance(seconds);
        loop.runOnce();
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::RunLoop loop{clock};
    std::vector<std::string> failures;
    int ended = 0;
    int frames = 0;
};

} // namespace

TEST_F(ApplicationTest, SchedulerGetsTheTimeBetweenFrameStarts) {
    TestApplication app(settings());
    ASSERT_FALSE(app.getView()->hasFailed());
    app.start();
    loop.runOnce();
    // After the start sequence, which drops every timer of before.
    std::vector<float> dts;
    app.getScheduler()->scheduleForever([&](float dt) { dts.push_back(dt); }, this, 0, false, "dt");
    ASSERT_EQ(app.launchCount, 1);
    ASSERT_TRUE(app.getDelegate()->isRunning());

    step(1.0 / 60);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(app.getDelegate()->lastDt(), 0.0f);
    // The display refreshed twice before the next frame ran.
    step(2.0 / 60);
    EXPECT_EQ(frames, 2);
    EXPECT_NEAR(app.getDelegate()->lastDt(), 2.0 / 60, 1e-6);
    step(1.0 / 60);
    EXPECT_NEAR(app.getDelegate()->lastDt(), 1.0 / 60, 1e-6);
    // An interval-0 timer starts its clock on the first update, then gets each dt.
    ASSERT_EQ(dts.size(), 2u);
    EXPECT_NEAR(dts[0], 2.0 / 60, 1e-6);
    EXPECT_NEAR(dts[1], 1.0 / 60, 1e-6);
}

// After a stall one timer fires at most the scheduler's cap in the frame that
// ends it; the missed time beyond is dropped and the phase kept. A timer with
// a repeat count still fires repeat + 1 times in all, over the next frames.
TEST_F(ApplicationTest, ATimerCatchesUpAStallOnlyUpToTheCap) {
    constexpr int kCap = int(engine::Timer::kMaxFiringsPerUpdate);
    constexpr uint32_t kForever = engine::Scheduler::REPEAT_FOREVER;
    struct Case {
        const char* name;
        float interval;
        uint32_t repeat;
        double stall;
        // Firings (least, most) in the stalled frame, then in each 1/60 s frame.
        std::vector<std::pair<int, int>> firingsPerFrame;
    };
    const Case cases[] = {
        {"600 s at 1/60 s", 1.0f / 60, kForever, 600, {{kCap, kCap}, {1, 1}, {1, 1}}},
        // A float elapsed time stops shrinking here, and the loop never ends.
        {"1 ms after 40,000 s", 0.001f, kForever, 40000, {{kCap, kCap}, {16, 17}, {16, 17}}},
        {"repeat 149 goes on after the stall", 1.0f / 60, 149, 600, {{kCap, kCap}, {1, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApplication app(settings());
        app.start();
        loop.runOnce();
        int fired = 0;
        // Bounded, so that a runaway timer fails instead of hanging.
        app.getScheduler()->schedule(
            [&](float) {
                if (++fired > 10 * kCap) app.getScheduler()->unscheduleAllForTarget(this);
            },
            this, c.interval, c.repeat, 0, false, "timer");
        step(1.0 / 60); // starts the timer's clock
        for (size_t i = 0; i < c.firingsPerFrame.size(); ++i) {
            int before = fired;
            step(i == 0 ? c.stall : 1.0 / 60);
            EXPECT_GE(fired - before, c.firingsPerFrame[i].first) << "frame " << i;
            EXPECT_LE(fired - before, c.firingsPerFrame[i].second) << "frame " << i;
        }
        if (c.repeat != kForever) {
            for (int i = 0; i < 100; ++i) step(1.0 / 60);
            EXPECT_EQ(fired, int(c.repeat) + 1);
            EXPECT_FALSE(app.getScheduler()->isScheduled("timer", this));
        }
        app.getScheduler()->unscheduleAll();
    }
}

TEST_F(ApplicationTest, StartWaitsForTheViewToBeLaidOut) {
    TestApplication app(settings());
    // Before the first turn the view has not been laid out.
    EXPECT_FALSE(app.getView()->isReady());
    app.getDelegate()->firstStart(app.getView());
    EXPECT_EQ(app.launchCount, 0);
    loop.runOnce();
    EXPECT_TRUE(app.getView()->isReady());
    EXPECT_EQ(app.launchCount, 1);
    EXPECT_TRUE(failures.empty());
}

TEST_F(ApplicationTest, AFailedLaunchStartsNoFrameLoop) {
    TestApplication app(settings(), false);
    app.start();
    loop.runOnce();
    step(1.0);
    EXPECT_EQ(app.launchCount, 1);
    EXPECT_FALSE(app.getDelegate()->isRunning());
    EXPECT_EQ(frames, 0);
    ASSERT_EQ(failures.size(), 1u);
}

TEST_F(ApplicationTest, RestartRunsTheStartSequenceAgainAndDropsQueuedWork) {
    TestApplication app(settings());
    app.start();
    loop.runOnce();
    step(1.0 / 60);
    ASSERT_EQ(frames, 1);

    bool staleRan = false;
    app.getScheduler()->performFunctionInEngineThread([&] { staleRan = true; });
    app.getScheduler()->scheduleForever([&](float) { staleRan = true; }, this, 0, false, "old timer");
    app.restart();
    EXPECT_FALSE(app.getDelegate()->isRunning()); // stopped at once
    EXPECT_EQ(app.launchCount, 1);                 // started on the next turn
    loop.runOnce();
    EXPECT_EQ(app.launchCount, 2);
    step(1.0 / 60);
    step(1.0 / 60);
    EXPECT_EQ(frames, 3);
    EXPECT_FALSE(staleRan);
}

TEST_F(ApplicationTest, EndIsDeferredToTheNextTurnThenShutsDown) {
    auto* app = new TestApplication(settings());
    app->start();
    loop.runOnce();
    step(1.0 / 60);
    app->end();
    EXPECT_EQ(engine::Application::getInstance(), app); // still alive inside the caller
    EXPECT_EQ(ended, 0);
    step(1.0 / 60);
    EXPECT_EQ(engine::Application::getInstance(), nullptr);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(frames, 1); // no frame after the end
}

TEST_F(ApplicationTest, PreferredFramesPerSecondIgnoresNegativeRates) {
    TestApplication app(settings());
    app.start();
    loop.runOnce();
    app.setPreferredFramesPerSecond(30);
    EXPECT_EQ(app.getDelegate()->preferredFPS(), 30);
    app.setPreferredFramesPerSecond(-5);
    EXPECT_EQ(app.getDelegate()->preferredFPS(), 30);
    app.setPreferredFramesPerSecond(0);
    EXPECT_EQ(app.getDelegate()->preferredFPS(), 60);
    // At 30 fps a 1/60 s step brings no frame, a 1/30 s one does.
    app.setPreferredFramesPerSecond(30);
    step(1.0 / 60);
    EXPECT_EQ(frames, 0);
    step(1.0 / 60);
    EXPECT_EQ(frames, 1);
}

TEST_F(ApplicationTest, AnswersThePlatformQueriesFromTheProfile) {
    TestApplication app(settings());
    EXPECT_EQ(app.getPlatform(), engine::Application::Platform::IPHONE);
    EXPECT_EQ(app.getSystemVersion(), "16.4");
    EXPECT_FALSE(app.getCurrentLanguageCode().empty());
    EXPECT_FALSE(app.openURL("file:///etc/passwd"));
    EXPECT_FALSE(app.openURL("javascript:alert(1)"));
    EXPECT_TRUE(app.openURL("https://127.0.0.1/")); // headless: only logged
}
