// The key-window replacement, the floating button and the rate panel on the
// view layer, driven as a player would (drag, tap, slider) on virtual time.

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Window.h"
#include "speed-overlay/Acc.h"
#include "speed-overlay/AccController.h"
#include "speed-overlay/AccTool.h"
#include "speed-overlay/AccTouch.h"
#include "speed-overlay/KeyWindowHook.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace platform::ui;
using speed_overlay::acc;
using speed_overlay::AccController;
using speed_overlay::AccTool;
using speed_overlay::AccTouch;

// Gives each test a fresh screen, game window, button and settings. The application, the device
// profile, AccTouch and AccTool are shared by the whole process, so what one test leaves in them
// would reach the next.
class OverlayFixture : public testing::Test {
protected:
    void SetUp() override {
        AccTool::share().resetForTesting();
        screen(375, 667, 1);
    }
    void TearDown() override {
        platform::DeviceProfile::setCurrent(savedProfile);
        // Drops the button, so that the next test starts with AccTouch::exists() false.
        AccTouch::resetForTesting();
        AccTool::share().resetForTesting();
    }
    // The screen, the orientation and the game's full-screen window, key.
    // An orientation outside 1-4 comes from the device profile, as an
    // undetermined one would.
    void screen(double width, double height, int orientation) {
        // Reset comes first because tests call screen again to change its size: the windows, the
        // hook and the game's window are then set up anew for that size.
        Application::instance().reset();
        Application::instance().setScreen({width, height}, 2);
        platform::DeviceProfile profile = savedProfile;
        profile.statusBarOrientation = orientation;
        platform::DeviceProfile::setCurrent(profile);
        if (orientation >= 1 && orientation <= 4) Application::instance().setStatusBarOrientation(orientation);
        speed_overlay::installKeyWindowHook();
        game = Window::create({0, 0, width, height});
        game->makeKeyAndVisible();
    }
    Point center() { return AccTouch::getInstance().window()->center(); }
    // Null when no panel window is open or when its controllers are not of the expected kinds, so
    // tests assert the result before using it.
    std::shared_ptr<AccController> panel() {
        const auto& window = AccTouch::getInstance().panelWindow();
        if (!window) return nullptr;
        auto navigation = std::dynamic_pointer_cast<NavigationController>(window->rootViewController());
        return navigation ? std::dynamic_pointer_cast<AccController>(navigation->topViewController()) : nullptr;
    }

    // Taken when the fixture is constructed, before SetUp changes the current profile, so TearDown
    // can put the original back.
    platform::DeviceProfile savedProfile = platform::DeviceProfile::current();
    TestDriver driver;
    std::shared_ptr<Window> game;
};

// The tolerance is needed for positions such as 667/3, which have no exact binary value.
void expectPoint(Point actual, Point expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
}

// Channels are quotients such as 155/255, so they are compared within a small margin and not for
// equality.
bool sameColor(Color a, Color b) {
    return std::abs(a.r - b.r) < 1e-9 && std::abs(a.g - b.g) < 1e-9 && std::abs(a.b - b.b) < 1e-9 &&
           std::abs(a.a - b.a) < 1e-9;
}

// --- the key window ---

using SpeedKeyWindow = OverlayFixture;

// Each trailing window is visible, made key and at alert level, above the game's. Only its class
// or its size of 60 by 60 rules it out, so the game's window must still be the answer.
TEST_F(SpeedKeyWindow, KeyboardWindowsAndSmallWindowsArePassedOver) {
    struct Case {
        const char* className;
        Rect frame;
    };
    for (const Case& c : {Case{"UIRemoteKeyboardWindow", {0, 0, 375, 667}}, Case{"UITextEffectsWindow", {0, 0, 375, 667}},
                          Case{"UIWindow", {0, 0, 60, 60}}}) {
        auto trailing = Window::create(c.frame);
        trailing->setClassName(c.className);
        trailing->setWindowLevel(Window::kLevelAlert);
        trailing->makeKeyAndVisible();
        EXPECT_EQ(Application::instance().keyWindow(), game) << c.className << " " << c.frame.width;
    }
    // A visible full-screen window of the right class, last: it answers.
    auto later = Window::create({0, 0, 375, 667});
    later->setWindowLevel(Window::kLevelAlert);
    later->makeKeyAndVisible();
    EXPECT_EQ(Application::instance().keyWindow(), later);
}

TEST_F(SpeedKeyWindow, NoCandidateAsksThePreviousImplementation) {
    auto answer = Window::create({0, 0, 60, 60});
    // Takes the game's window out of the running too; it is full-screen and visible and would
    // otherwise answer.
    Application::instance().reset();
    Application::instance().setScreen({375, 667}, 2);
    // Set before the hook is installed, so that the hook finds it as the implementation to fall
    // back on.
    Application::instance().setKeyWindowImplementation([answer] { return answer; });
    speed_overlay::installKeyWindowHook();
    // One window is visible but too small, the other is full-screen but never shown, so neither
    // qualifies.
    auto small = Window::create({0, 0, 60, 60});
    small->makeKeyAndVisible();
    auto hidden = Window::create({0, 0, 375, 667});
    EXPECT_EQ(Application::instance().keyWindow(), answer);
}

// --- the floating button ---

using SpeedButton = OverlayFixture;

// The button is 50 wide, so a centre at x 25 touches the left edge and one at x 0 leaves half of
// it off the screen. The height, a third of the screen's, is kept through both moves.
TEST_F(SpeedButton, DefaultCreationSnapsLeftThenHidesAfterThreeSeconds) {
    acc::acc_showTouch();
    driver.advance(0.25);
    expectPoint(center(), {25, 667.0 / 3}, "snapped");
    EXPECT_FALSE(AccTouch::getInstance().window()->isHidden());
    // The first step lets the three seconds run out, the second lets the move to the edge finish.
    driver.advance(3.0);
    driver.advance(0.5);
    expectPoint(center(), {0, 667.0 / 3}, "hidden half off the left edge");
    // The timer is gone once it has fired, so no second hide is pending.
    EXPECT_EQ(AccTouch::getInstance().timer(), nullptr);
    // The game's window stays the key window.
    EXPECT_EQ(Application::instance().keyWindow(), game);
}

// Each row gives a drop point, the centre after the snap and the centre after the hide. In the
// first row the top is the nearest edge: the snap puts y at 44 + 25 = 69 and moves x from 10 to 25
// to keep the button on the screen. The hide takes y back by half a button to 44 and returns x to
// the drop's 10.
TEST_F(SpeedButton, SnapTable) {
    struct Case {
        double width, height;
        int orientation;
        Point drop, snapped, hidden;
    };
    // The side rows work alike: 812 - 44 - 25 = 743 at the right in orientation 4, and 375 - 25 =
    // 350 in portrait, where the sides have no margin. Upside down, the bottom row gives 667 - 20
    // - 25 = 622.
    const Case cases[] = {
        {375, 812, 1, {10, 5}, {25, 69}, {10, 44}},
        {812, 375, 3, {30, 200}, {69, 200}, {44, 200}},
        {812, 375, 4, {800, 200}, {743, 200}, {768, 200}},
        {812, 375, 5, {30, 200}, {0, 200}, {30, 200}},        // no margins at all
        {375, 667, 2, {200, 660}, {200, 622}, {200, 647}},    // upside down: the status bar at the bottom
        {375, 667, 1, {370, 300}, {350, 300}, {375, 300}},    // the right side
    };
    for (const Case& c : cases) {
        std::string what = std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)) + " o" +
                           std::to_string(c.orientation);
        // The old button goes before the screen changes, so the new one is created for the new
        // size.
        AccTouch::resetForTesting();
        screen(c.width, c.height, c.orientation);
        AccTouch& touch = AccTouch::getInstance();
        // Lets the snap made at creation finish, so that only the snap from the drop point is
        // measured.
        driver.advance(0.25);
        touch.changBoundsabovePanPoint(c.drop);
        driver.advance(0.25);
        expectPoint(center(), c.snapped, what + " snapped");
        driver.advance(3.5);
        expectPoint(center(), c.hidden, what + " hidden");
    }
}

// The second drop comes a little over 2 s after the first. If the first hide were still pending it
// would fire within the next second, and the check made 2 s later would find the button at x 0.
TEST_F(SpeedButton, DragSnapsAtTheDropAndANewSnapCancelsTheHide) {
    screen(375, 812, 1);
    AccTouch::getInstance();
    driver.advance(0.25);
    Point start = center();
    driver.drag(start, {10, 5});
    driver.advance(0.25);
    expectPoint(center(), {25, 69}, "dropped near the top");
    driver.advance(2.0);
    // Dragged again before the hide: the hide waits 3 s from the new drop.
    driver.drag(center(), {10, 400});
    driver.advance(0.25);
    expectPoint(center(), {25, 400}, "dropped at the left side");
    driver.advance(2.0);
    expectPoint(center(), {25, 400}, "still shown 2 s later");
    // Together with the 2.25 s already passed this makes 3.75 s since the second drop, enough for
    // the wait and the move.
    driver.advance(1.5);
    expectPoint(center(), {0, 400}, "hidden");
}

// The button's own window is too small to become the key window, but the panel's fills the screen
// and therefore takes that place from the game's.
TEST_F(SpeedButton, TapSnapsAndOpensThePanel) {
    AccTouch::getInstance();
    driver.advance(0.25);
    EXPECT_TRUE(driver.tap(center()));
    driver.advance(0.3);
    ASSERT_NE(panel(), nullptr);
    EXPECT_FALSE(AccTouch::getInstance().panelWindow()->isHidden());
    // The panel's full-screen window is now the key window.
    EXPECT_EQ(Application::instance().keyWindow(), AccTouch::getInstance().panelWindow());
}

// Theme 7 is passed directly to setTheme and still gets a colour, an orange of its own.
TEST_F(SpeedButton, ThemeTable) {
    struct Case {
        unsigned theme;
        Color color;
    };
    const Case cases[] = {{0, {73 / 255.0, 155 / 255.0, 248 / 255.0, 1}},
                          {1, {0, 175 / 255.0, 102 / 255.0, 1}},
                          {2, {1, 192 / 255.0, 0, 1}},
                          {3, {1, 146 / 255.0, 50 / 255.0, 1}},
                          {7, {1, 0.5, 0, 1}}};
    int notifications = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver("Acc_ThemeChangeNotification",
                                                                           [&](const auto&) { ++notifications; });
    for (const Case& c : cases) {
        AccTouch::getInstance().setTheme(c.theme);
        EXPECT_TRUE(sameColor(AccTouch::getInstance().window()->backgroundColor(), c.color)) << c.theme;
    }
    // The observer refers to a local counter, so it is removed before the test returns.
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    // One notification for each call, including the first, which sets the theme a new button
    // already has.
    EXPECT_EQ(notifications, 5);
}

// The icon takes the middle three fifths of the button: with a side of 80 the inset is 16 and the
// icon's side 48.
TEST_F(SpeedButton, SetFrameWithCornerPlacesTheIconWithoutASnap) {
    AccTouch::getInstance();
    // Waits out the snap and the hide that follow creation, so they cannot move the frame set
    // next. The second wait gives an unwanted snap time to show itself.
    driver.advance(4);
    acc::acc_setFrame({100, 100, 80, 80}, 10);
    driver.advance(4);
    AccTouch& touch = AccTouch::getInstance();
    Rect frame = touch.window()->frame();
    EXPECT_EQ(frame.x, 100);
    EXPECT_EQ(frame.y, 100);
    EXPECT_EQ(frame.width, 80);
    EXPECT_EQ(touch.window()->cornerRadius(), 10);
    Rect icon = touch.imageView()->frame();
    EXPECT_NEAR(icon.x, 16, 1e-9);
    EXPECT_NEAR(icon.y, 16, 1e-9);
    EXPECT_NEAR(icon.width, 48, 1e-9);
    EXPECT_NEAR(icon.height, 48, 1e-9);
}

TEST_F(SpeedButton, MaxRateAndThemeIgnoreOutOfRangeValues) {
    acc::acc_setMaxRate(0);
    acc::acc_setMaxRate(-1);
    EXPECT_EQ(AccTool::share().max(), 10);
    AccTool::share().setRate(5);
    // Lowering the maximum does not lower a rate already set: 5 stays although the maximum is now
    // 1.
    acc::acc_setMaxRate(1);
    EXPECT_EQ(AccTool::share().max(), 1);
    EXPECT_EQ(AccTool::share().rate(), 5.0f);

    acc::acc_setTheme(4);
    EXPECT_EQ(AccTouch::getInstance().theme(), 0u);
    acc::acc_showOperation();
    driver.advance(0.3);
    ASSERT_NE(panel(), nullptr);
    // Set while the panel is open, so the colour must reach both the button and the panel's
    // controls.
    acc::acc_setTheme(2);
    Color amber{1, 192 / 255.0, 0, 1};
    EXPECT_TRUE(sameColor(AccTouch::getInstance().window()->backgroundColor(), amber));
    EXPECT_TRUE(sameColor(panel()->sliderMoveView()->backgroundColor(), amber));
    EXPECT_TRUE(sameColor(panel()->addBtn()->titleColor(), amber));
    // The panel's window is released within the call, without a turn of the main loop.
    acc::acc_hiddenOperation();
    EXPECT_EQ(AccTouch::getInstance().panelWindow(), nullptr);
}

// Creation happens inside the call, while hiding and showing wait for the next turn. That is why
// the button is still visible until settle runs.
TEST_F(SpeedButton, HiddenBeforeShownIsMadeThenHiddenAtTheNextTurn) {
    EXPECT_FALSE(AccTouch::exists());
    acc::acc_hiddenTouch();
    ASSERT_TRUE(AccTouch::exists());
    EXPECT_FALSE(AccTouch::getInstance().window()->isHidden());
    driver.settle();
    EXPECT_TRUE(AccTouch::getInstance().window()->isHidden());
    acc::acc_showTouch();
    driver.settle();
    EXPECT_FALSE(AccTouch::getInstance().window()->isHidden());
}

TEST_F(SpeedButton, ShowFromAnotherThreadMakesTheButtonOnTheMainThread) {
    // The join shows that the call has returned without making the button; the work waits until
    // settle runs the main thread's queue.
    std::thread([] { acc::acc_showTouch(); }).join();
    EXPECT_FALSE(AccTouch::exists());
    driver.settle();
    ASSERT_TRUE(AccTouch::exists());
    EXPECT_FALSE(AccTouch::getInstance().window()->isHidden());
}

// --- the rate panel ---

class SpeedPanel : public OverlayFixture {
protected:
    // The wait lets the panel appear. Tests also call this with a panel already open, and then
    // expect a controller that shows the current settings.
    std::shared_ptr<AccController> open() {
        acc::acc_showOperation();
        driver.advance(0.3);
        return panel();
    }
};

// With a maximum of 10, rate 5 stands at 0.5 on the slider, but the lowest rate, 1, stands at 0
// and not at 0.1. The fill is 25 + 135 times the value, so 0.5 gives 92.5, and the knob starts
// 22.5 before the fill's end, at 70.
TEST_F(SpeedPanel, ShowsTheRate) {
    struct Case {
        float rate;
        const char* label;
        double value, fill, knob;
    };
    for (const Case& c : {Case{1, "X 1", 0, 25, 2.5}, Case{5, "X 5", 0.5, 92.5, 70}, Case{10, "X 10", 1, 160, 137.5}}) {
        AccTool::share().setRate(c.rate);
        auto controller = open();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->numLab()->text(), c.label);
        EXPECT_NEAR(controller->slider()->value(), c.value, 1e-6) << c.rate;
        EXPECT_NEAR(controller->sliderMoveView()->frame().width, c.fill, 1e-4) << c.rate;
        EXPECT_NEAR(controller->sliderIconView()->frame().x, c.knob, 1e-4) << c.rate;
    }
}

// The screen point of a slider value (the thumb's centre travels between
// half a thumb from each end).
Point sliderPoint(const Slider& slider, double value) {
    double x = Slider::kThumbSize * 0.5 + value * (slider.frame().width - Slider::kThumbSize);
    return slider.convertToScreen({x, slider.bounds().height / 2});
}

TEST_F(SpeedPanel, SliderSetsTheRateAndAddStepsFromIt) {
    auto controller = open();
    ASSERT_NE(controller, nullptr);
    // 0.37 of the maximum 10 is a rate of 3.7. The label rounds it to 4 while the rate keeps its
    // fraction, so one step up gives 4.7 and not 5.
    driver.tap(sliderPoint(*controller->slider(), 0.37));
    EXPECT_NEAR(AccTool::share().rate(), 3.7, 1e-4);
    EXPECT_EQ(controller->numLab()->text(), "X 4");
    EXPECT_NEAR(controller->sliderMoveView()->frame().width, 25 + 135 * 0.37, 1e-3);
    driver.tap(controller->addBtn());
    EXPECT_NEAR(AccTool::share().rate(), 4.7, 1e-4);
    EXPECT_EQ(controller->numLab()->text(), "X 5");

    // 0.05 would be a rate of 0.5, which is raised to the lowest rate, 1. The slider stays where
    // the tap put it until the views are updated.
    driver.tap(sliderPoint(*controller->slider(), 0.05));
    EXPECT_EQ(AccTool::share().rate(), 1.0f);
    EXPECT_NEAR(controller->slider()->value(), 0.05, 1e-6); // until the next update
    controller->updateViewsShow();
    EXPECT_EQ(controller->slider()->value(), 0);
}

// Steps grow with the rate: adding goes 25, 30, 50, 100 and subtracting goes from 35 to 25 and
// from 51 to 1. Adding stops at the maximum and subtracting at 1. A rate above the maximum drops
// to it when adding, 12 to 8, but is stepped from its own value when subtracting, 12 to 7.
TEST_F(SpeedPanel, AddAndSubtractTables) {
    auto controller = open();
    ASSERT_NE(controller, nullptr);
    struct Case {
        bool add;
        int64_t max;
        float from, to;
    };
    const Case cases[] = {
        {true, 10, 9, 10},   {true, 10, 10, 10},  {true, 100, 25, 30}, {true, 100, 30, 50}, {true, 100, 50, 100},
        {true, 10, 0.5, 1.5}, {true, 8, 12, 8},
        {false, 10, 10, 9},  {false, 10, 15, 10}, {false, 100, 35, 25}, {false, 100, 51, 1}, {false, 10, 1, 1},
        {false, 8, 12, 7},
    };
    for (const Case& c : cases) {
        // The settings change behind the open panel, so the buttons must work from the current
        // values and not from those it was opened with.
        AccTool::share().setMax(c.max);
        AccTool::share().setRate(c.from);
        driver.tap(c.add ? controller->addBtn() : controller->downBtn());
        EXPECT_FLOAT_EQ(AccTool::share().rate(), c.to) << (c.add ? "add " : "subtract ") << c.from << " max " << c.max;
    }
}

// The title names what the next tap does, so it is the opposite of the current state: the pause
// title shows while rating is on.
TEST_F(SpeedPanel, StartPauseSwitchesRatingAndTitle) {
    auto controller = open();
    ASSERT_NE(controller, nullptr);
    auto go = controller->goBtn();
    EXPECT_EQ(go->currentTitle(), "开始");
    driver.tap(go);
    EXPECT_TRUE(AccTool::share().do_rating());
    EXPECT_EQ(go->currentTitle(), "暂停");
    driver.tap(go);
    EXPECT_FALSE(AccTool::share().do_rating());
    EXPECT_EQ(go->currentTitle(), "开始");
    // A panel opened while rating starts selected.
    AccTool::share().setDo_rating(true);
    EXPECT_EQ(open()->goBtn()->currentTitle(), "暂停");
}

// The panel follows the notification at once, with no time advanced. The slider's background uses
// the same colour at an opacity of 0.2.
TEST_F(SpeedPanel, ThemeChangeRecoloursAnOpenPanel) {
    auto controller = open();
    ASSERT_NE(controller, nullptr);
    AccTouch::getInstance().setTheme(1);
    Color green{0, 175 / 255.0, 102 / 255.0, 1};
    EXPECT_TRUE(sameColor(controller->sliderMoveView()->backgroundColor(), green));
    EXPECT_TRUE(sameColor(controller->sliderBackView()->backgroundColor(), {green.r, green.g, green.b, 0.2}));
    EXPECT_TRUE(sameColor(controller->downBtn()->titleColor(), green));
    EXPECT_TRUE(sameColor(controller->addBtn()->titleColor(), green));
}

TEST_F(SpeedPanel, RotationRecentresOnlyTheCard) {
    auto controller = open();
    ASSERT_NE(controller, nullptr);
    Rect closeBefore = controller->closeBtn()->frame(), areaBefore = controller->closingArea()->frame();
    // The view is resized by hand because the posted notification only announces a turn. The
    // card's new centre is half of 667 by 375.
    controller->view()->setFrame({0, 0, 667, 375});
    TestDriver::postOrientationChange();
    expectPoint(controller->operationView()->center(), {333.5, 187.5}, "card");
    // The cross and the closing area keep the frames they had before the turn.
    EXPECT_EQ(controller->closeBtn()->frame().x, closeBefore.x);
    EXPECT_EQ(controller->closeBtn()->frame().y, closeBefore.y);
    EXPECT_EQ(controller->closingArea()->frame().width, areaBefore.width);
}

TEST_F(SpeedPanel, ClosingByTheCrossOrOutsideTheCard) {
    auto controller = open();
    ASSERT_NE(controller, nullptr);
    // Hidden beforehand so that the two ways of closing can be told apart by what they do to the
    // button.
    AccTouch::getInstance().window()->setHidden(true);
    driver.tap(controller->closeBtn());
    EXPECT_EQ(AccTouch::getInstance().panelWindow(), nullptr);
    EXPECT_TRUE(AccTouch::getInstance().window()->isHidden()); // the cross leaves the button as it is

    controller = open();
    ASSERT_NE(controller, nullptr);
    driver.tap(Point{5, 5}); // outside the card
    // Showing the button waits for the next turn of the main loop, so it is run before the check.
    driver.settle();
    EXPECT_EQ(AccTouch::getInstance().panelWindow(), nullptr);
    EXPECT_FALSE(AccTouch::getInstance().window()->isHidden()); // and asks the button to show
}

} // namespace
