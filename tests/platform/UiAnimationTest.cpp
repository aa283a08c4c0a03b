// Animations on a manual clock: values along the timeline, delays,
// completions, and a change outside an animation cancelling it.

#include "platform/runloop/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::ui;

// Runs animations on a clock that moves only when the driver advances it, so values can be checked
// at exact points of the timeline. Changes made inside the animation block become timed
// transitions, while the same setter called outside a block applies directly and cancels what was
// running on that property. Completions report true for a finished run and false for one cancelled
// or replaced, and they arrive through the clock rather than inside the call that starts the
// animation.
TEST(UiAnimation, AlphaAndFrameFollowTheClock) {
    TestDriver driver;
    auto view = View::create({0, 0, 100, 100});
    view->setAlpha(0);
    std::vector<bool> completions;
    Animation::animate(
        2.0,
        [&] {
            view->setAlpha(1);
            view->setFrame({100, 200, 50, 50});
        },
        [&](bool finished) { completions.push_back(finished); }, 1.0, AnimationCurve::Linear);
    EXPECT_EQ(view->alpha(), 0); // the change waits for the delay

    // The advances add up to 0.5, 1.5, 2.5 and 3 s. With a delay of 1 s and a duration of 2 s, 1.5
    // s is a quarter of the way: alpha 0.25, x 25, and width 100 - 50 * 0.25 = 87.5.
    struct Step {
        double advance, alpha, x, width;
    } steps[] = {{0.5, 0, 0, 100}, {1.0, 0.25, 25, 87.5}, {1.0, 0.75, 75, 62.5}, {0.5, 1, 100, 50}};
    for (const auto& s : steps) {
        driver.advance(s.advance);
        EXPECT_NEAR(view->alpha(), s.alpha, 1e-6);
        EXPECT_NEAR(view->frame().x, s.x, 1e-6);
        EXPECT_NEAR(view->frame().width, s.width, 1e-6);
    }
    // Two properties were animated, but the block completes once.
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(Animation::runningCount(), 0u);
}

TEST(UiAnimation, EaseInOutIsHalfwayAtHalfTimeAndSymmetric) {
    TestDriver driver;
    auto view = View::create();
    view->setAlpha(1);
    Animation::animate(2.0, [&] { view->setAlpha(0); });
    driver.advance(0.5);
    double early = view->alpha();
    driver.advance(0.5);
    EXPECT_NEAR(view->alpha(), 0.5, 1e-6);
    driver.advance(0.5);
    // Alpha falls from 1 to 0, so at three quarters of the time it must mirror its value at one
    // quarter.
    EXPECT_NEAR(1 - view->alpha(), early, 1e-6);
    // A linear curve would give exactly 0.75 here.
    EXPECT_GT(early, 0.75); // slow start
}

TEST(UiAnimation, SettingTheValueCancelsAndNewAnimationsReplace) {
    TestDriver driver;
    auto view = View::create();
    std::vector<bool> first, second;
    view->setAlpha(1);
    Animation::animate(1.0, [&] { view->setAlpha(0); }, [&](bool f) { first.push_back(f); });
    driver.advance(0.5);
    view->setAlpha(1); // a toast shown again while fading
    driver.advance(0.1);
    EXPECT_EQ(first, std::vector<bool>{false});
    EXPECT_EQ(view->alpha(), 1);

    Animation::animate(1.0, [&] { view->setAlpha(0.5); }, [&](bool f) { second.push_back(f); });
    Animation::animate(1.0, [&] { view->setAlpha(0); }, {}, 0, AnimationCurve::Linear); // takes over from 1
    driver.advance(0.5);
    EXPECT_NEAR(view->alpha(), 0.5, 1e-6);
    // This is 1.1 s in total, past the end of both animations. The value is 0 and not 0.5, so the
    // replaced one no longer writes.
    driver.advance(0.6);
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(second, std::vector<bool>{false});
}

TEST(UiAnimation, ZeroDurationAndEmptyAnimationsCompleteOnTheNextTick) {
    TestDriver driver;
    auto view = View::create();
    int done = 0;
    // Adding the flag counts only completions that report true, so the 2 below means both calls
    // finished.
    Animation::animate(0, [&] { view->setAlpha(0.3); }, [&](bool f) { done += f; });
    EXPECT_NEAR(view->alpha(), 0.3, 1e-9); // at once
    Animation::animate(5, [] {}, [&](bool f) { done += f; });
    EXPECT_EQ(done, 0);
    driver.settle();
    EXPECT_EQ(done, 2);
    // A view nobody owns: nothing to animate, the value applies at once.
    View stackView;
    Animation::animate(1, [&] { stackView.setAlpha(0.2); });
    EXPECT_NEAR(stackView.alpha(), 0.2, 1e-9);
}

TEST(UiAnimation, DriverRunsDelayedPostsOfALoopOnTheSameClock) {
    // The loop and the driver must share this clock, or advancing the driver would not make the
    // delayed post due.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::RunLoop loop(clock);
    TestDriver driver(loop, clock);
    auto view = View::create();
    view->setAlpha(0);
    // As the splash does: 2 s later, fade in over 2 s.
    loop.postDelayed(2.0, [&] { Animation::animate(2.0, [&] { view->setAlpha(1); }); });
    driver.advance(1.99);
    EXPECT_EQ(view->alpha(), 0);
    // At 2.99 s the fade is about half done; the wide bounds avoid depending on the exact curve or
    // tick.
    driver.advance(1.0);
    EXPECT_GT(view->alpha(), 0.2);
    EXPECT_LT(view->alpha(), 0.8);
    driver.advance(1.01);
    EXPECT_EQ(view->alpha(), 1);
}
