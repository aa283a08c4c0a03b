// Pan and tap recognizers fed by the driver's presses and drags: the pan's
// phases and locations, a recognised gesture cancelling the control's tap,
// delayed touch beginnings and the should-begin answer.

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;

namespace {

const char* stateName(GestureRecognizer::State state) {
    switch (state) {
    case GestureRecognizer::State::Began: return "began";
    case GestureRecognizer::State::Changed: return "changed";
    case GestureRecognizer::State::Ended: return "ended";
    case GestureRecognizer::State::Cancelled: return "cancelled";
    default: return "other";
    }
}

} // namespace

TEST(UiGesture, PanReportsBeganChangedEndedWithLocationsAndCancelsTheButton) {
    TestDriver driver;
    auto window = Window::create({0, 0, 375, 667});
    window->makeKeyAndVisible();
    auto floating = Button::create({100, 100, 60, 60});
    int taps = 0;
    floating->addTarget([&](Button&) { ++taps; });
    window->addSubview(floating);
    std::vector<std::string> phases;
    std::vector<Point> locations;
    auto pan = PanGestureRecognizer::create([&](GestureRecognizer& g) {
        phases.push_back(stateName(g.state()));
        locations.push_back(g.locationInView(window.get()));
    });
    floating->addGestureRecognizer(pan);
    EXPECT_EQ(pan->view(), floating);

    driver.drag({130, 130}, {230, 330}, 0.5, 5);
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases.front(), "began");
    EXPECT_EQ(phases[1], "changed");
    EXPECT_EQ(phases.back(), "ended");
    EXPECT_EQ(locations.back().x, 230);
    EXPECT_EQ(locations.back().y, 330);
    EXPECT_EQ(pan->translation().x, 100);
    EXPECT_EQ(taps, 0); // the pan took the press from the button

    // A short press is no pan: the button gets its tap.
    phases.clear();
    EXPECT_TRUE(driver.tap(Point{130, 130}));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(phases.empty());
}

TEST(UiGesture, TapRecognizerAndShouldBeginAndDelayedTouches) {
    TestDriver driver;
    auto window = Window::create({0, 0, 375, 667});
    window->makeKeyAndVisible();
    auto area = View::create({0, 0, 375, 667});
    window->addSubview(area);
    int tapped = 0;
    auto tap = TapGestureRecognizer::create([&](GestureRecognizer&) { ++tapped; });
    area->addGestureRecognizer(tap);
    EXPECT_TRUE(driver.tap(Point{50, 50}));
    EXPECT_EQ(tapped, 1);
    driver.drag({50, 50}, {50, 120}); // moved too far for a tap
    EXPECT_EQ(tapped, 1);

    int began = 0;
    auto pan = PanGestureRecognizer::create([&](GestureRecognizer& g) {
        if (g.state() == GestureRecognizer::State::Began) ++began;
    });
    bool allow = false;
    pan->setShouldBegin([&](GestureRecognizer&) { return allow; });
    area->addGestureRecognizer(pan);
    driver.drag({10, 10}, {200, 10});
    EXPECT_EQ(began, 0);
    allow = true;
    driver.drag({10, 10}, {200, 10});
    EXPECT_EQ(began, 1);

    // With delayed beginnings the control hears of a press only once no pan took it.
    auto button = Button::create({300, 600, 60, 60});
    std::vector<std::string> presses;
    class Watch : public Button {
    public:
        explicit Watch(std::vector<std::string>* log) : Button({300, 600, 60, 60}), log_(log) {}
        void handlePress(PressPhase phase, Point p) override {
            log_->push_back(phase == PressPhase::Began ? "began" : phase == PressPhase::Ended ? "ended" : "other");
            Button::handlePress(phase, p);
        }
        std::vector<std::string>* log_;
    };
    auto watched = std::make_shared<Watch>(&presses);
    area->addSubview(watched);
    area->removeGestureRecognizer(tap); // a tap gesture would take this press
    pan->setDelaysTouchesBegan(true);
    auto& app = Application::instance();
    app.pressBegan(7, {320, 620});
    EXPECT_TRUE(presses.empty());
    app.pressEnded(7, {320, 620});
    EXPECT_EQ(presses, (std::vector<std::string>{"began", "ended"}));
}
