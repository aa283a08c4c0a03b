// Time on the view layer's main loop: timers paused and resumed through
// their fire date, delayed calls cancelled per target, `after`, timer
// sources on the main queue and a worker, and the animation curves and
// springs.

#include "platform/ui/Animation.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Timer.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace platform::ui;

// The driver owns the clock here: advance() moves the time that mainLoopNow() reports and runs
// what falls due on the way, so main-loop tests can check exact times without waiting. Timers,
// delayed calls, main-queue sources and animations all follow that clock. Only the worker source
// involves a second thread, and there the test has to wait in real time.
TEST(UiTime, TimerPausesThroughItsFireDateAndResumes) {
    TestDriver driver;
    std::vector<double> fired;
    auto timer = Timer::scheduled(0.2, true, [&](Timer&) { fired.push_back(mainLoopNow()); }, std::string("info"));
    EXPECT_EQ(std::any_cast<std::string>(timer->userInfo()), "info");
    // Fires at 0.2 and 0.4; the next would be due at 0.6.
    driver.advance(0.45);
    EXPECT_EQ(fired.size(), 2u);
    timer->setFireDate(Timer::distantFuture()); // pause
    driver.advance(5);
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_EQ(timer->timeInterval(), 0.2); // kept
    // The new date also restarts the rhythm: the clock stands at 5.45, so the timer fires at 5.48
    // and then, one kept interval later, at 5.68.
    timer->setFireDate(mainLoopNow() + 0.03); // resume in 0.03 s
    driver.advance(0.03);
    ASSERT_EQ(fired.size(), 3u);
    driver.advance(0.2);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_NEAR(fired[3] - fired[2], 0.2, 1e-9);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    timer->setFireDate(mainLoopNow()); // nothing after invalidation
    driver.advance(1);
    EXPECT_EQ(fired.size(), 4u);

    // A one-shot timer is done after it fires.
    int once = 0;
    auto shot = Timer::scheduled(0.5, false, [&](Timer&) { ++once; });
    driver.advance(2);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(shot->isValid());
    // Both shared pointers are still held, so the count covers timers that can still fire, not
    // timer objects in memory.
    EXPECT_EQ(Timer::liveCount(), 0u);
}

TEST(UiTime, DelayedCallsCancelPerTargetAndAfterRunsOnTheLoop) {
    TestDriver driver;
    int a = 0, b = 0, later = 0;
    // Only the addresses of these two serve, as the identities that calls are grouped and
    // cancelled by; their values are not read.
    int targetA = 0, targetB = 0;
    DelayedCalls::perform(&targetA, 1.0, [&] { ++a; });
    DelayedCalls::perform(&targetA, 2.0, [&] { ++a; });
    DelayedCalls::perform(&targetB, 1.0, [&] { ++b; });
    EXPECT_EQ(DelayedCalls::pendingCount(&targetA), 2u);
    DelayedCalls::cancel(&targetA);
    MainQueue::after(0.25, [&] { ++later; });
    driver.advance(0.24);
    EXPECT_EQ(later, 0);
    // This brings the clock to 0.25, and a call due at exactly that time runs.
    driver.advance(0.01);
    EXPECT_EQ(later, 1);
    driver.advance(3);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(DelayedCalls::pendingCount(&targetB), 0u);
}

TEST(UiTime, TimerSourcesTickOnTheMainQueueAndOnAWorker) {
    TestDriver driver;
    std::vector<double> main;
    auto source = TimerSource::create(TimerSource::Queue::Main);
    // The first tick comes after 1 s and the rest every 10 s, giving 1, 11 and 21 within 21.5 s.
    source->setTimer(1.0, 10.0);
    source->setHandler([&] { main.push_back(mainLoopNow()); });
    source->resume();
    driver.advance(21.5);
    EXPECT_EQ(main, (std::vector<double>{1.0, 11.0, 21.0}));
    source->cancel();
    // Runs past 31 and 41, where the source would have ticked again had it not been cancelled.
    driver.advance(20);
    EXPECT_EQ(main.size(), 3u);

    // Atomic because the handler writes them on the worker's thread while the test reads them
    // here.
    std::atomic<int> worker{0};
    std::atomic<bool> offMain{false};
    auto mainThread = std::this_thread::get_id();
    auto background = TimerSource::create(TimerSource::Queue::Worker);
    background->setTimer(0, 1.0);
    background->setHandler([&] {
        offMain = std::this_thread::get_id() != mainThread;
        ++worker;
    });
    background->resume();
    driver.advance(2.5);
    // The worker's ticks may not have run when advance() returns, so this polls, for at least a
    // second of real time before giving up.
    for (int i = 0; i < 500 && worker < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    background->cancel();
    EXPECT_GE(worker.load(), 2);
    EXPECT_TRUE(offMain.load());
}

TEST(UiTime, CurvesAndASpringEndOnTheirValues) {
    TestDriver driver;
    struct Case {
        AnimationCurve curve;
        double atQuarter; // the progress a quarter of the way in
    } cases[] = {{AnimationCurve::Linear, 0.25}, {AnimationCurve::EaseIn, 0.093}, {AnimationCurve::EaseOut, 0.378}};
    for (const auto& c : cases) EXPECT_NEAR(Animation::curveValue(c.curve, 0.25), c.atQuarter, 0.01);
    EXPECT_NEAR(Animation::curveValue(AnimationCurve::EaseIn, 1), 1, 1e-9);

    auto view = View::create({0, 0, 10, 10});
    Animation::Options spring;
    // A ratio below 1 is underdamped, which makes the spring overshoot its target before it comes
    // to rest.
    spring.dampingRatio = 0.5;
    spring.initialVelocity = 0;
    bool finished = false;
    Animation::animate(1.0, spring, [&] {
        view->setFrame({100, 0, 10, 10});
        view->setTransform(AffineTransform::scale(2, 2));
    }, [&](bool f) { finished = f; });
    double peak = 0;
    // 1/64 is exact in binary, so 64 steps add up to exactly 1 s and the last one ends the
    // animation. Small steps are needed to catch the peak, which a single advance would skip.
    for (int i = 0; i < 64; ++i) {
        driver.advance(1.0 / 64);
        peak = std::max(peak, view->frame().x);
    }
    EXPECT_GT(peak, 100); // it swings past
    EXPECT_EQ(view->frame().x, 100);
    EXPECT_EQ(view->transform(), AffineTransform::scale(2, 2));
    EXPECT_TRUE(finished);
}

TEST(UiTime, AnInterruptedAnimationCompletesUnfinishedAndBlocksTouches) {
    TestDriver driver;
    auto view = View::create({0, 0, 10, 10});
    std::vector<bool> done;
    Animation::animate(1.0, [&] { view->setAlpha(0.5); }, [&](bool f) { done.push_back(f); });
    EXPECT_TRUE(Animation::blocksInteraction(*view));
    driver.advance(0.5);
    Animation::Options free;
    free.allowUserInteraction = true;
    // Animating alpha again halfway through replaces the first animation, whose completion gets
    // false. With it gone, only the new one's option decides about touches, so the view is no
    // longer blocked.
    Animation::animate(1.0, free, [&] { view->setAlpha(0); }, [&](bool f) { done.push_back(f); });
    EXPECT_FALSE(Animation::blocksInteraction(*view));
    driver.advance(1.0);
    EXPECT_EQ(done, (std::vector<bool>{false, true}));
}
