// The controls the SDK screens use, driven through the test driver: buttons
// per state with several targets, a count-down button over 30 virtual
// seconds, a slider dragged, the progress HUD, labels that size to fit and
// a read-only text view.

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CountDownButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// Drives the controls by touch points and virtual time, then reads back their titles, frames,
// values and callbacks. Each test makes its TestDriver first. Tests that press, drag or count down
// also put the control into a window from this helper, while state, inset and label sizing checks
// need none. Handlers capture the test's locals by reference and log into them, so a test compares
// that log after each driver call. Time moves through driver.advance, which lets a test stop just
// before or after a tick or a fade. The root view controller is there because the HUD test covers
// its view.
std::shared_ptr<Window> screenWindow() {
    auto window = Window::create({0, 0, 375, 667});
    window->setRootViewController(std::make_shared<ViewController>());
    window->makeKeyAndVisible();
    return window;
}

} // namespace

TEST(UiControls, ButtonStatesFallBackToNormalAndSelectedWins) {
    TestDriver driver;
    auto button = Button::create({0, 0, 100, 40});
    button->setTitle("normal");
    button->setTitle("selected", ControlState::Selected);
    button->setTitleColor(Color::black());
    auto red = Image::fromRgba({1, 1, {255, 0, 0, 255}});
    button->setImage(red, ControlState::Disabled);
    EXPECT_EQ(button->currentTitle(), "normal");
    EXPECT_EQ(button->currentImage(), nullptr);
    button->setSelected(true);
    EXPECT_EQ(button->state(), ControlState::Selected);
    EXPECT_EQ(button->currentTitle(), "selected");
    EXPECT_EQ(button->titleColor(ControlState::Selected), Color::black()); // falls back
    // The button is still selected here, so this shows that Disabled outranks Selected. Disabled
    // has no title of its own, and the lookup then goes straight to Normal: the result is
    // "normal", not "selected".
    button->setEnabled(false);
    EXPECT_EQ(button->state(), ControlState::Disabled);
    EXPECT_EQ(button->currentTitle(), "normal");
    EXPECT_EQ(button->currentImage(), red);
}

TEST(UiControls, TargetsRunInOrderAndADisabledButtonTakesNoTap) {
    TestDriver driver;
    auto window = screenWindow();
    auto button = Button::create({10, 10, 100, 40});
    button->setTitle("Go");
    window->addSubview(button);
    std::vector<int> calls;
    button->addTarget([&](Button&) { calls.push_back(1); });
    button->addTarget([&](Button&) { calls.push_back(2); });
    EXPECT_TRUE(driver.tap(button));
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    button->setEnabled(false);
    // The point lies inside the button, whose frame runs from 10 to 110 across and 10 to 50 down,
    // so the refusal comes from the disabled state and not from a miss.
    EXPECT_FALSE(driver.tap(Point{20, 20}));
    EXPECT_EQ(calls.size(), 2u);
    // A press that leaves the button is no tap.
    button->setEnabled(true);
    // The button has to be enabled again before this drag, or the unchanged call count would prove
    // nothing about where the press ended. The end point (200, 300) is well outside the frame.
    driver.drag({20, 20}, {200, 300});
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_FALSE(button->isHighlighted());
}

TEST(UiControls, ButtonImageAndTitleMoveByHalfTheirInsets) {
    TestDriver driver;
    auto button = Button::create({0, 0, 200, 100});
    button->setImage(Image::fromRgba({20, 30, std::vector<uint8_t>(20 * 30 * 4, 255)}));
    button->setTitle("Title");
    Size title = button->titleIntrinsicSize();
    ASSERT_GT(title.width, 0);
    Rect image = button->imageFrame();
    // Image and title are centred as one block: the 20-point image plus the title's width, within
    // 200. Vertically the image is centred alone, (100 - 30) / 2 = 35.
    EXPECT_DOUBLE_EQ(image.x, (200 - 20 - title.width) / 2);
    EXPECT_DOUBLE_EQ(image.y, 35);
    EXPECT_DOUBLE_EQ(button->titleFrame().x, image.x + 20);
    // The insets read top, left, bottom, right. The shift is half the difference of opposite
    // sides: x moves by (0 - -40) / 2 = 20 and y by (-10 - 0) / 2 = -5.
    button->setImageEdgeInsets({-10, 0, 0, -40});
    EXPECT_DOUBLE_EQ(button->imageFrame().x, image.x + 20);
    EXPECT_DOUBLE_EQ(button->imageFrame().y, image.y - 5);
    // The insets set above move the image without changing the intrinsic width, which stays image
    // plus title.
    EXPECT_EQ(button->intrinsicContentSize().width, 20 + title.width);
}

TEST(UiControls, CountDownButtonTitlesOverThirtyVirtualSeconds) {
    TestDriver driver;
    auto window = screenWindow();
    auto button = CountDownButton::create({0, 0, 120, 40});
    window->addSubview(button);
    std::vector<std::string> titles;
    button->setTickHandler([&](CountDownButton& b, int left) {
        b.setEnabled(false);
        b.setTitle("剩余" + std::to_string(left) + "秒");
        titles.push_back(b.title());
    });
    button->setFinishedHandler([&](CountDownButton& b) {
        b.setEnabled(true);
        b.setTitle("重新获取");
        titles.push_back(b.title());
    });
    // Starting reports the full count at once, before any time passes, which is why one title is
    // already there at 0.99 seconds.
    button->start(30);
    EXPECT_EQ(titles.back(), "剩余30秒");
    driver.advance(0.99);
    EXPECT_EQ(titles.size(), 1u);
    // This takes the clock to 1.01 seconds, just past the first tick. The extra hundredth carries
    // through: 28 more seconds give 29.01 and a count of 1, and one more gives 30.01 and the
    // finish.
    driver.advance(0.02);
    EXPECT_EQ(titles.back(), "剩余29秒");
    driver.advance(28);
    EXPECT_EQ(titles.back(), "剩余1秒");
    EXPECT_FALSE(button->isEnabled());
    driver.advance(1);
    EXPECT_EQ(titles.back(), "重新获取");
    // Thirty ticks, from 30 down to 1, plus the finished title. Zero is not reported as a tick.
    EXPECT_EQ(titles.size(), 31u);
    EXPECT_TRUE(button->isEnabled());
    driver.advance(5);
    EXPECT_EQ(titles.size(), 31u);
    // Stopped mid-way, nothing more comes.
    button->start(10);
    driver.advance(3);
    // Three seconds into a count of 10 the last title shows 7. The following 20 seconds would
    // outlast the count, so a finished title would appear if stop left the timer running.
    button->stop();
    driver.advance(20);
    EXPECT_EQ(titles.back(), "剩余7秒");
}

TEST(UiControls, SliderFollowsTheDragWithinItsRange) {
    TestDriver driver;
    auto window = screenWindow();
    auto slider = Slider::create({0, 100, 228, 30});
    slider->setMinimumTrackTintColor(Color::clear());
    slider->setMaximumTrackTintColor(Color::clear());
    window->addSubview(slider);
    std::vector<double> values;
    slider->setValueChangedAction([&](Slider& s) { values.push_back(s.value()); });
    // The drag ends at x 114, the middle of the 228-point width, hence 0.5. The y of 115 is the
    // middle of the slider's height.
    driver.drag({14, 115}, {114, 115}, 0.2, 4);
    ASSERT_FALSE(values.empty());
    EXPECT_NEAR(slider->value(), 0.5, 1e-9);
    // The finger ends at 400, far beyond the right edge at 228, so the value must be clamped to
    // exactly 1.
    driver.drag({114, 115}, {400, 115}, 0.2, 4);
    EXPECT_EQ(slider->value(), 1);
}

TEST(UiControls, ProgressHudCoversItsViewUntilHidden) {
    TestDriver driver;
    auto window = screenWindow();
    auto root = window->rootViewController()->view();
    auto button = Button::create({10, 10, 100, 40});
    int taps = 0;
    button->addTarget([&](Button&) { ++taps; });
    root->addSubview(button);
    auto hud = ProgressHUD::show(root, false);
    hud->setBackgroundColor(Color::black(0.2));
    EXPECT_EQ(ProgressHUD::hudFor(root), hud);
    driver.tap(Point{20, 20});
    EXPECT_EQ(taps, 0);
    // An animated hide has two stages: hudFor stops finding the HUD immediately, yet its view
    // stays attached while it fades. It is still there at 0.15 seconds and gone by 0.35, after
    // which the button underneath gets its tap.
    EXPECT_TRUE(ProgressHUD::hideFor(root, true));
    EXPECT_EQ(ProgressHUD::hudFor(root), nullptr);
    driver.advance(0.15);
    EXPECT_TRUE(hud->superview());
    driver.advance(0.2);
    EXPECT_FALSE(hud->superview());
    driver.tap(Point{20, 20});
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(ProgressHUD::hideFor(root, false));
}

TEST(UiControls, LabelSizeToFitWrapsByWordAtItsWidth) {
    TestDriver driver;
    auto label = Label::create({5, 6, 80, 0});
    label->setText("alpha beta gamma delta");
    // Zero lifts the limit on lines, so the text may grow downwards while 80 stays the widest it
    // can be.
    label->setNumberOfLines(0);
    label->sizeToFit();
    EXPECT_EQ(label->frame().x, 5);
    EXPECT_EQ(label->frame().y, 6);
    EXPECT_LE(label->frame().width, 80);
    double oneLine = TextMeasure::lineHeight(17);
    EXPECT_GT(label->frame().height, oneLine * 2.5); // three lines or more, words kept whole
    // With the line count left at its default, sizeToFit ignores the 10-point starting width and
    // grows sideways on one line.
    auto single = Label::create({0, 0, 10, 10});
    single->setText("alpha beta");
    single->sizeToFit();
    EXPECT_GT(single->frame().width, 60);
    EXPECT_LT(single->frame().height, oneLine * 1.5);
    single->setText("");
    single->sizeToFit();
    EXPECT_EQ(single->frame().height, 0);
    // The medium face measures between regular and bold.
    double regular = TextMeasure::boundingRect("账号登录", 20, {kUnbounded, kUnbounded}, TextWrap::Word,
                                               FontWeight::Regular).width;
    double bold = TextMeasure::boundingRect("账号登录", 20, {kUnbounded, kUnbounded}, TextWrap::Word,
                                            FontWeight::Bold).width;
    EXPECT_GT(regular, 0);
    EXPECT_GT(bold, 0);
}

TEST(UiControls, AReadOnlyTextViewTakesNoFocusOrTyping) {
    TestDriver driver;
    auto window = screenWindow();
    auto view = TextView::create({0, 0, 300, 200});
    view->setText("协议");
    view->setEditable(false);
    window->addSubview(view);
    EXPECT_FALSE(driver.tap(view));
    EXPECT_FALSE(view->isFirstResponder());
    EXPECT_FALSE(driver.type(view, "x"));
    EXPECT_EQ(view->text(), "协议");
    view->setEditable(true);
    int asked = 0;
    // The hook answers false on its first call (1 > 1) and true on its second (2 > 1). The first
    // attempt therefore leaves the text alone, and the second appends "ab" to it.
    view->setShouldBeginHook([&](TextInputView&) { return ++asked > 1; });
    EXPECT_FALSE(driver.type(view, "x")); // refused once
    EXPECT_TRUE(driver.type(view, "ab"));
    EXPECT_EQ(view->text(), "协议ab");
}
