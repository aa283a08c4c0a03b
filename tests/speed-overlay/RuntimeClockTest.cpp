// The runtime's own clocks keep real time while rating is on: the frame loop
// runs a bundle on the real clock for a real second at rate 10.

#include "app/AppDelegate.h"
#include "engine/files/FileUtilsLinux.h"
#include "engine/foundation/StringUtils.h"
#include "engine/application/MainLoop.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "speed-overlay/AccTool.h"
#include "speed-overlay/VirtualClock.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <optional>

namespace {

using Steady = std::chrono::steady_clock;
using speed_overlay::AccTool;

// Runs a bundle in the real frame loop with the rate set to 10 and holds several clocks against
// the steady clock. Frame deltas, the bundle's own tick and perf readings, a run loop timer and a
// view animation must follow real time, while secondsNow must run about ten times faster. Script
// readings come through evalString on rateProbe, and the test turns the run loop itself with
// runOnce while it waits.
double since(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

struct Probe {
    double tick = 0, perf = 0;
};

Probe readProbe() {
    se::Value result;
    // Both readings come from one evaluation, joined as "tick,perf", so they belong to the same
    // moment. If the result is no string, sscanf matches nothing and both stay 0.
    EXPECT_TRUE(se::ScriptEngine::getInstance()->evalString("rateProbe.tick + ',' + rateProbe.perf", -1, &result));
    Probe probe;
    sscanf((result.isString() ? result.asString() : std::string()).c_str(), "%lf,%lf", &probe.tick, &probe.perf);
    return probe;
}

int readProbeTicks() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    se::Value result;
    // Gives 0 until the engine is valid and the bundle has set rateProbe, so the start-up wait can
    // poll from its first pass.
    if (!engine || !engine->isValid() || !engine->evalString("window.rateProbe ? rateProbe.ticks : 0", -1, &result))
        return 0;
    return result.isNumber() ? int(result.asDouble()) : 0;
}

TEST(SpeedClockRuntime, FrameLoopKeepsRealTimeWhileSecondsNowFollowsTheRate) {
    speed_overlay::setClockLogDescriptor(open("/dev/null", O_WRONLY | O_CLOEXEC));
    auto* files = new engine::FileUtilsLinux();
    files->init();
    files->setBundleRoot(std::string(ENGINE_SOURCE_DIR) + "/tests/speed-overlay/rate-bundle");
    files->setWritablePath(testing::TempDir());
    engine::FileUtils::setDelegate(files);

    platform::RunLoop& loop = platform::RunLoop::main();
    double dtSum = 0;
    bool measuring = false;
    engine::ApplicationSettings settings;
    settings.beforeFrame = [](uint64_t) { platform::ui::Application::instance().tick(); };
    settings.afterFrame = [&](uint64_t, double) {
        if (measuring) dtSum += engine::Application::getInstance()->getDelegate()->lastDt();
    };
    bool ended = false;
    settings.onEnded = [&] { ended = true; };
    // end() deletes it.
    auto* application = new app::AppDelegate(64, 48, settings);
    application->start();
    Steady::time_point waitStart = Steady::now();
    while (readProbeTicks() < 2 && since(waitStart) < 20) loop.runOnce(0.05);
    ASSERT_GE(readProbeTicks(), 2) << "the bundle never ticked";

    AccTool::share().setRate(10);
    AccTool::share().setDo_rating(true);
    engine::utils::secondsNow(); // seeds the virtual clock

    // The baselines are taken once the rate is on, so the change of rate itself falls outside the
    // measured span.
    Steady::time_point start = Steady::now();
    double secondsStart = engine::utils::secondsNow();
    Probe probeStart = readProbe();
    measuring = true;
    std::optional<double> timerAt, animationAt;
    loop.postDelayed(1.0, [&] { timerAt = since(start); });
    auto view = platform::ui::View::create({0, 0, 10, 10});
    platform::ui::Animation::animate(
        3.0, [&] { view->setAlpha(0); }, [&](bool) { animationAt = since(start); });

    while (since(start) < 1.0) loop.runOnce(0.01);
    // Measured again because the last runOnce can carry the loop past 1.0; the checks compare with
    // this value.
    double real = since(start);
    double secondsElapsed = engine::utils::secondsNow() - secondsStart;
    Probe probeEnd = readProbe();
    measuring = false;
    while (!animationAt && since(start) < 6) loop.runOnce(0.05);
    // The rate is shared state, so it is reset before the ASSERT lines below, which may leave the
    // test early.
    AccTool::share().resetForTesting();

    EXPECT_NEAR(dtSum, real, 0.2);
    EXPECT_NEAR((probeEnd.tick - probeStart.tick) / 1000, real, 0.2);
    EXPECT_NEAR((probeEnd.perf - probeStart.perf) / 1000, real, 0.2);
    // Over 1.02 real seconds secondsNow should advance about 10.2, a ratio of 10; 9 to 11 passes.
    EXPECT_NEAR(secondsElapsed / real, 10, 1);
    ASSERT_TRUE(timerAt.has_value());
    EXPECT_NEAR(*timerAt, 1.0, 0.25);
    ASSERT_TRUE(animationAt.has_value());
    EXPECT_NEAR(*animationAt, 3.0, 0.3);
    application->end();
    while (!ended && since(start) < 10) loop.runOnce(0.01);
}

} // namespace
