// Toasts: geometry on a 375 x 667 point screen, the fade, the indicator
// views, calls from a worker thread, and the toast drawn over a game frame.

#include "app/CBToast.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/RgbaImage.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using app::CBToast;
using namespace platform::ui;

namespace {

// Each test gets a new window and its own driver on the main run loop, and steps time through the
// driver instead of sleeping. CBToast is reached only through static functions, so its views do
// not belong to the fixture.
class ToastTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::instance().setScreen({375, 667}, 2);
        window = Window::create({0, 0, 375, 667});
        Application::instance().setDelegateWindow(window);
        window->makeKeyAndVisible();
    }
    // Takes both kinds of indicator off the window, since no CBToast object dies with the fixture
    // to do it.
    void TearDown() override {
        CBToast::hiddenToastAction();
        CBToast::hiddenIndicatorToastAction();
    }

    // Compares pointers among the window's direct subviews, so 1 means the view was moved or
    // reused, and 2 would mean it was added twice.
    size_t countInWindow(const std::shared_ptr<View>& view) const {
        const auto& subviews = window->subviews();
        return size_t(std::count(subviews.begin(), subviews.end(), view));
    }

    TestDriver driver{platform::RunLoop::main()};
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(ToastTest, ShortTextAtBottomIsOneLineCentred) {
    CBToast::showToast("Logging in", "bottom", 3.0);
    auto label = CBToast::currentToastLabel();
    Rect frame = label->frame();
    EXPECT_EQ(frame.height, 40);
    // The top edge sits at 85% of the screen height: 667 * 0.85 = 566.95.
    EXPECT_NEAR(frame.y, 566.95, 1e-9);
    EXPECT_NEAR(frame.x, (375 - frame.width) * 0.5, 1e-9);
    // One line of text gets its measured width plus 20 points of padding, 10 on each side.
    EXPECT_NEAR(frame.width, TextMeasure::boundingRect("Logging in", 16, {kUnbounded, 40}).width + 20, 1e-9);
    EXPECT_EQ(label->text(), "Logging in");
    EXPECT_EQ(label->superview(), window);
}

TEST_F(ToastTest, LocationsPlaceTheTopEdge) {
    struct Case {
        const char* location;
        // An unknown or empty location falls back to the middle, 667 * 0.5 = 333.5, the same as
        // "center".
        double top;
    } cases[] = {{"top", 667 * 0.15}, {"bottom", 667 * 0.85}, {"center", 333.5}, {"left", 333.5}, {"", 333.5}};
    for (const auto& c : cases) {
        CBToast::showToast("x", c.location, 1);
        EXPECT_NEAR(CBToast::currentToastLabel()->frame().y, c.top, 1e-9) << c.location;
    }
}

TEST_F(ToastTest, LongTextWrapsToScreenWidthLessTwenty) {
    // With no spaces to break at, this text can only wrap between characters, hence TextWrap::Char
    // in the expected height.
    const std::string text(200, 'w');
    CBToast::showToast(text, "top", 2);
    Rect frame = CBToast::currentToastLabel()->frame();
    double wrapped = TextMeasure::boundingRect(text, 16, {355, kUnbounded}, TextWrap::Char).height;
    // The width stops at 375 - 20 = 355, which leaves 10 points on each side of the label.
    EXPECT_EQ(frame.width, 355);
    EXPECT_EQ(frame.x, 10);
    EXPECT_NEAR(frame.height, wrapped + 20, 1e-9);
    // Guards the comparison above: a text that had not wrapped would give about the 40 points of a
    // one-line toast.
    EXPECT_GT(frame.height, 60); // several lines
    EXPECT_DOUBLE_EQ(CBToast::stringText(text, 16, false, 355), wrapped + 20);
}

TEST_F(ToastTest, TextToastFadesOverItsTimeAndStays) {
    CBToast::showToast("saved", "center", 2.0);
    auto label = CBToast::currentToastLabel();
    EXPECT_EQ(label->alpha(), 1);
    // The fade is spread over the whole duration, so 1 s of 2 s leaves half the alpha.
    driver.advance(1.0);
    EXPECT_NEAR(label->alpha(), 0.5, 1e-6);
    driver.advance(1.0);
    EXPECT_EQ(label->alpha(), 0);
    EXPECT_EQ(label->superview(), window); // left for the next toast to move
    // A new toast while fading starts again from full alpha, same view.
    CBToast::showToastAction("again");
    // Lets the fade get under way, so that full alpha after the next call shows a restart.
    driver.advance(0.5);
    CBToast::showToastAction("and again");
    EXPECT_EQ(label->alpha(), 1);
    EXPECT_EQ(countInWindow(label), 1u);
}

TEST_F(ToastTest, WorkerThreadCallIsAppliedOnTheMainThread) {
    CBToast::showToast("before", "top", 5);
    std::thread worker([] { CBToast::showToast("from worker", "bottom", 5); });
    // Joining first means the worker's call has returned, yet the label must still hold the old
    // text: the change waits in the main queue until settle() runs it.
    worker.join();
    auto label = CBToast::currentToastLabel();
    EXPECT_EQ(label->text(), "before");
    driver.settle(); // the main queue runs
    EXPECT_EQ(label->text(), "from worker");
    EXPECT_NEAR(label->frame().y, 566.95, 1e-9);
}

TEST_F(ToastTest, IndicatorShownTwiceIsOneViewAndHides) {
    CBToast::showToastAction();
    CBToast::showToastAction();
    auto box = CBToast::currentToastView();
    EXPECT_EQ(countInWindow(box), 1u);
    // A 70-point square centred on the screen: (375 - 70) / 2 = 152.5 and (667 - 70) / 2 = 298.5.
    EXPECT_EQ(box->frame(), (Rect{152.5, 298.5, 70, 70}));
    EXPECT_EQ(box->alpha(), 1);
    auto indicator = std::dynamic_pointer_cast<ActivityIndicatorView>(box->viewWithTag(CBToast::kIndicatorTag));
    ASSERT_TRUE(indicator);
    EXPECT_TRUE(indicator->isAnimating());
    // The centre is in the box's own coordinates, half of 70 each way.
    EXPECT_EQ(indicator->center(), (Point{35, 35}));
    CBToast::hiddenToastAction();
    // The local pointer keeps the box alive, so its state can still be read once it has left the
    // window.
    EXPECT_EQ(box->superview(), nullptr);
    EXPECT_EQ(box->alpha(), 0);
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_TRUE(indicator->isHidden());
}

TEST_F(ToastTest, IndicatorWithTextStaysPastItsTimeUntilHidden) {
    CBToast::showIndicatorToast("Loading", "bottom", 1.0);
    auto box = CBToast::currentToastViewLabel();
    Rect frame = box->frame();
    EXPECT_EQ(frame.height, 100);
    EXPECT_NEAR(frame.y, 566.95, 1e-9);
    auto label = std::dynamic_pointer_cast<Label>(box->viewWithTag(CBToast::kLabelTag));
    ASSERT_TRUE(label);
    // The label fills the bottom 40 of the box's 100 points, below the indicator centred at y =
    // 35.
    EXPECT_EQ(label->frame(), (Rect{0, 60, frame.width, 40}));
    EXPECT_EQ(label->text(), "Loading");
    EXPECT_EQ(box->viewWithTag(CBToast::kIndicatorTag)->center(), (Point{frame.width * 0.5, 35}));
    // Three times the requested second passes; unlike a text toast, this box does not fade and
    // needs the explicit hide.
    driver.advance(3.0);
    EXPECT_EQ(box->alpha(), 1);
    EXPECT_TRUE(TestDriver::isShown(*label));
    CBToast::hiddenIndicatorToastAction();
    EXPECT_EQ(box->superview(), nullptr);
    EXPECT_FALSE(TestDriver::isShown(*label));
}

TEST_F(ToastTest, ToastIsDrawnOverTheGameFrame) {
    // No time is advanced in this test, so the toast is drawn before its 10 s fade has begun.
    CBToast::showToast("WWWWWWWW", "bottom", 10);
    Rect frame = CBToast::currentToastLabel()->frame();
    RgbaImage game{750, 1334, std::vector<uint8_t>(size_t(750) * 1334 * 4, 0)};
    // Opaque green with no red, so the red channel alone tells the toast from the game.
    for (size_t i = 0; i < game.pixels.size(); i += 4) game.pixels[i + 1] = 200, game.pixels[i + 3] = 255;
    ASSERT_TRUE(Application::instance().renderOverlay(game.pixels.data(), 750, 1334));
    // Inside the toast's padding: its dark grey; above it: the game frame.
    const uint8_t* inside = game.at(int((frame.x + 3) * 2), int((frame.y + 20) * 2));
    // The sample lies 3 points in from the left edge, inside the 10-point padding, where no glyph
    // reaches. Points are doubled to get pixels.
    EXPECT_NEAR(inside[0], 85, 1);
    EXPECT_NEAR(inside[1], 85, 1);
    // Four pixels above the top edge: int(566.95 * 2) - 4 = 1129, in the middle column.
    const uint8_t* above = game.at(375, int(frame.y * 2) - 4);
    EXPECT_EQ(above[1], 200);
    EXPECT_EQ(above[0], 0);
    // Some white text in the middle of the toast.
    bool text = false;
    // Scans one pixel row at half the toast's height. Red above 200 can come only from the text,
    // as the background has 85 and the game 0.
    for (int x = int(frame.x * 2); x < int((frame.x + frame.width) * 2); ++x)
        text = text || game.at(x, int((frame.y + 20) * 2))[0] > 200;
    EXPECT_TRUE(text);
}
