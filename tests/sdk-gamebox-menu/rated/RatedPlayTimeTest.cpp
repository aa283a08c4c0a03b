// The play-time countdown in a process whose gettimeofday the speed overlay
// runs at rate 10 (set on its panel as a player does): the ticks keep their
// 10 s of real time between them, and the time left is measured from the
// real "now". Waits about 20 s of real time.

#include "../MenuServer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "speed-overlay/Acc.h"
#include "speed-overlay/AccController.h"
#include "speed-overlay/AccTool.h"
#include "speed-overlay/AccTouch.h"
#include "speed-overlay/KeyWindowHook.h"
#include "speed-overlay/VirtualClock.h"

#include <fcntl.h>
#include <sys/time.h>

#include <chrono>
#include <ctime>

using namespace platform::ui;
using namespace sdk::gamebox;
using speed_overlay::AccTool;

namespace {

using Steady = std::chrono::steady_clock;

double realNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The wall clock as the process's readers see it (through the overlay).
double processNow() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return double(now.tv_sec) + double(now.tv_usec) * 1e-6;
}

class RatedPlayTime : public gbtest::MenuServer {
protected:
    void SetUp() override {
        MenuServer::SetUp();
        speed_overlay::setClockLogDescriptor(open("/dev/null", O_WRONLY | O_CLOEXEC));
        AccTool::share().resetForTesting();
        ASSERT_TRUE(startServer());
        writePlist();
        gbtest::playAs("u1");
        // The countdown's own clocks, as the game runs it.
        PlayTimeLimit::setTickClock(nullptr);
        PlayTimeLimit::setWallClock(nullptr);
    }
    void TearDown() override {
        AccTool::share().resetForTesting();
        speed_overlay::AccTouch::resetForTesting();
        MenuServer::TearDown();
    }

    // The panel opened, the slider at its right end (rate 10), started,
    // and the panel closed again.
    void rateTenOnThePanel() {
        speed_overlay::installKeyWindowHook(); // the driver reset the Application
        speed_overlay::acc::acc_showOperation();
        driver_.advance(0.3);
        const auto& window = speed_overlay::AccTouch::getInstance().panelWindow();
        ASSERT_TRUE(window);
        auto navigation = std::dynamic_pointer_cast<NavigationController>(window->rootViewController());
        ASSERT_TRUE(navigation);
        auto panel = std::dynamic_pointer_cast<speed_overlay::AccController>(navigation->topViewController());
        ASSERT_TRUE(panel);
        auto slider = panel->slider();
        Point end = slider->convertToScreen({slider->frame().width - Slider::kThumbSize * 0.5, slider->bounds().height / 2});
        driver_.tap(end);
        EXPECT_TRUE(driver_.tap(panel->goBtn()));
        speed_overlay::acc::acc_hiddenOperation();
        driver_.advance(0.5);
        ASSERT_EQ(AccTool::share().rate(), 10.0f);
        ASSERT_TRUE(AccTool::share().do_rating());
    }
};

TEST_F(RatedPlayTime, TicksKeepRealSpacingAndNowIsRealTime) {
    rateTenOnThePanel();
    // Two real seconds at rate 10 put the process's wall clock well ahead
    // of real time.
    processNow();
    settleFor(2);
    ASSERT_GT(processNow() - realNow(), 12) << "the overlay does not run the clock in this process";

    // 15 s left in real time: ticks at 0, 10 and 20 s, the end at 20 s.
    LoginResult result;
    result.isMustRZ = true;
    result.rzStatus = platform::Value("2");
    result.lmitTime = platform::Value((realNow() + 15) * 1000);
    auto button = login(result);
    auto countdown = button->timer();
    ASSERT_TRUE(countdown) << "the time left was read from the sped-up clock";
    EXPECT_EQ(notices(), 0u);

    std::vector<Steady::time_point> ticks;
    auto seen = [&] {
        while (int(ticks.size()) < countdown->ticks()) ticks.push_back(Steady::now());
        return ticks.size() >= 3;
    };
    Steady::time_point start = Steady::now();
    ASSERT_TRUE(waitUntil(seen, 40)) << ticks.size() << " ticks";
    EXPECT_LT(std::chrono::duration<double>(ticks[0] - start).count(), 1.0); // the first comes at once
    for (size_t i = 1; i < ticks.size(); ++i) {
        double spacing = std::chrono::duration<double>(ticks[i] - ticks[i - 1]).count();
        EXPECT_GT(spacing, 9.5) << "tick " << i;
        EXPECT_LT(spacing, 15.0) << "tick " << i;
    }
    EXPECT_TRUE(waitUntil([&] { return notices() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return countOf("login/setTime") == 1; }));
    EXPECT_TRUE(countdown->hasEnded());
}

} // namespace
