// The view and control extensions: the colour, inset, frame-setter, timer,
// bar item and label-height tables, and the bundle paths.

#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextMeasure.h"
#include "sdk/gamebox/ui/ViewExtensions.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace platform::ui;
using namespace sdk::gamebox;

// The expected fractions are divided in float and then widened to double, because EXPECT_EQ
// compares exactly and 128.0 / 255.0 in double would differ in the last bits. In 0x80FF8000 the
// top byte is the alpha (128/255), while a value with no top byte gets alpha 1. The short form
// scales each hex digit by 15, so 0xF80 gives 15/15, 8/15 and 0.
TEST(GameboxExtensions, ColourTable) {
    struct Case {
        uint64_t value;
        bool shortForm;
        Color expected;
    } cases[] = {
        {0xFF8000, false, {1, double(128.0f / 255.0f), 0, 1}},
        {0x80FF8000, false, {1, double(128.0f / 255.0f), 0, double(128.0f / 255.0f)}},
        {0xF80, true, {1, double(8.0f / 15.0f), 0, 1}},
    };
    for (const auto& c : cases) {
        Color got = c.shortForm ? UIColorXTExtention::fromShortHexValue(c.value) : UIColorXTExtention::fromHexValue(c.value);
        EXPECT_EQ(got, c.expected) << std::hex << c.value;
    }
    // An alpha passed as the second argument is used as given for a six-digit value.
    EXPECT_EQ(UIColorXTExtention::fromHexValue(0x123456, 0.25).a, 0.25);
}

// The rows are written in terms of the measured title size, so they hold for whatever font is in
// use. Style 1 with s = 10 moves the title 5 right and the image 5 left, which opens a gap of 10;
// style 3 swaps the two, moving the title left by 20 + 5 and the image right by the title's width
// + 5.
TEST(GameboxExtensions, InsetTableForStylesZeroToThreeAndSeven) {
    TestDriver driver;
    auto button = Button::create({0, 0, 100, 80});
    button->setImage(Image::fromColor(Color::black(), {20, 24}));
    button->setTitle("充值");
    Size t = button->titleIntrinsicSize();
    double iw = 20, ih = 24, lw = t.width, lh = t.height, s = 10;
    struct Case {
        unsigned style;
        EdgeInsets title, image;
    } cases[] = {
        {0, {0, -iw, -ih - s / 2, 0}, {-lh - s / 2, 0, 0, -lw}},
        {1, {0, s / 2, 0, -s / 2}, {0, -s / 2, 0, s / 2}},
        {2, {-ih - s / 2, -iw, 0, 0}, {0, 0, -lh - s / 2, -lw}},
        {3, {0, -iw - s / 2, 0, iw + s / 2}, {0, lw + s / 2, 0, -lw - s / 2}},
        {7, {}, {}},
    };
    for (const auto& c : cases) {
        // Only the title insets are reset here. The image insets still hold the previous row's
        // values, so style 7 starts from style 3's and must clear both.
        button->setTitleEdgeInsets({1, 1, 1, 1}); // cleared by style 7
        UIButtonOVImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(*button, c.style, s);
        EXPECT_EQ(button->titleEdgeInsets(), c.title) << c.style;
        EXPECT_EQ(button->imageEdgeInsets(), c.image) << c.style;
    }
    // Image above the title: both centred, the image higher.
    UIButtonOVImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(*button, 0, s);
    EXPECT_NEAR(button->imageFrame().center().x, 50, 1e-9);
    EXPECT_NEAR(button->titleFrame().center().x, 50, 1e-9);
    EXPECT_LT(button->imageFrame().y + ih, button->titleFrame().y + 1e-9);

    // No nib is loaded here, so awakeFromNib is called by hand, after the image and title it
    // measures are set. The result equals style 0 with a spacing of 10: the title's bottom inset
    // is -24 - 5 = -29.
    REZImageTitleBtn fromNib({0, 0, 100, 80});
    fromNib.setImage(Image::fromColor(Color::black(), {20, 24}));
    fromNib.setTitle("充值");
    fromNib.awakeFromNib();
    EXPECT_EQ(fromNib.titleEdgeInsets(), (EdgeInsets{0, -iw, -ih - 5, 0}));
    EXPECT_EQ(fromNib.imageEdgeInsets(), (EdgeInsets{-lh - 5, 0, 0, -lw}));
}

TEST(GameboxExtensions, FrameSettersKeepTheRest) {
    TestDriver driver;
    auto view = View::create({10, 20, 30, 40});
    UIViewExtension::setWidth(*view, 100);
    EXPECT_EQ(view->frame(), (Rect{10, 20, 100, 40}));
    // Moving the centre keeps the size: x becomes 0 - 100 / 2 = -50, and the vertical centre stays
    // at 20 + 40 / 2 = 40.
    UIViewExtension::setCenterX(*view, 0);
    EXPECT_EQ(view->center().y, 40);
    EXPECT_EQ(UIViewExtension::x(*view), -50);
    UIViewExtension::setHeight(*view, 10);
    UIViewExtension::setOrigin(*view, {1, 2});
    EXPECT_EQ(view->frame(), (Rect{1, 2, 100, 10}));
    // Setting the radius also turns clipping on.
    UIViewExtension::setLayerCornerRadius(*view, 4);
    EXPECT_TRUE(view->clipsToBounds());
    UIViewExtension::setLayerBorderWidth(*view, 1, Color::gray());
    EXPECT_EQ(CALayerOVColor::borderUIColor(*view), Color::gray());
}

TEST(GameboxExtensions, TimerPauseResumeAndInvalidated) {
    TestDriver driver;
    std::vector<double> fired;
    auto timer = NSTimerOVAddition::wy_scheduledTimerWithTimeInterval(
        1.0, true, [&](Timer&) { fired.push_back(mainLoopNow()); });
    NSTimerOVAddition::pause(*timer);
    driver.advance(3);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(timer->timeInterval(), 1.0);
    // The delay sets only the next firing: 3 s paused + 0.03 = 3.03. After that the timer's own
    // interval of 1.0 applies again, giving 4.03.
    NSTimerOVAddition::resumeWithTimeInterval(*timer, 0.03);
    driver.advance(0.03);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(fired[0], 3.03, 1e-9);
    driver.advance(1.0);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_NEAR(fired[1], 4.03, 1e-9);
    NSTimerOVAddition::pause(*timer);
    NSTimerOVAddition::resume(*timer);
    driver.settle();
    EXPECT_EQ(fired.size(), 3u); // now
    // Once invalidated, none of the three calls may revive the timer, so the count stays at 3.
    timer->invalidate();
    NSTimerOVAddition::resume(*timer);
    NSTimerOVAddition::resumeWithTimeInterval(*timer, 0.03);
    NSTimerOVAddition::pause(*timer);
    driver.advance(3);
    EXPECT_EQ(fired.size(), 3u);
}

TEST(GameboxExtensions, BarItemSizeLabelHeightAndBundlePaths) {
    TestDriver driver;
    std::string app = testsupport::tempPath("app_bundle");
    std::filesystem::create_directories(app);
    NSStringURLEncode::setApplicationBundlePath(app);
    EXPECT_EQ(NSStringURLEncode::getBundlePath(), app);
    EXPECT_EQ(NSStringURLEncode::getImagePath("OV_nav_back"), "OV_nav_back"); // no resource bundle
    // The bundle directory is looked for on each call: creating it changes both results without
    // setting the application path again.
    std::filesystem::create_directories(app + "/DEROD.bundle");
    EXPECT_EQ(NSStringURLEncode::getBundlePath(), app + "/DEROD.bundle");
    EXPECT_EQ(NSStringURLEncode::getImagePath("OV_nav_back"), "DEROD.bundle/OV_nav_back");

    ASSERT_TRUE(Image::fromColor(Color::black(), {24, 18}));
    // A 24 x 18 PNG named "icon" in the application bundle.
    ASSERT_EQ(testsupport::spawn({"/usr/bin/convert", "-size", "24x18", "xc:red", app + "/icon.png"}).status, 0);
    int taps = 0;
    // A zero width makes the item take the image's own 24 x 18, and the 99 is ignored.
    auto own = UIBarButtonItemExtension::itemWithTarget([&] { ++taps; }, "icon", "icon", {0, 99});
    EXPECT_EQ(own->customView->frame().size(), (Size{24, 18}));
    auto given = UIBarButtonItemExtension::itemWithTarget({}, "icon", "icon", {40, 30});
    EXPECT_EQ(given->customView->frame().size(), (Size{40, 30}));
    std::static_pointer_cast<Button>(own->customView)->sendActions();
    EXPECT_EQ(taps, 1);

    EXPECT_EQ(UIViewLabelHeight::getLabelHeightByWidth(100, "", 14), 0);
    double one = UIViewLabelHeight::getLabelHeightByWidth(1000, "短", 14);
    EXPECT_NEAR(one, std::ceil(TextMeasure::lineHeight(14)), 1);
    // Thirteen characters of roughly 14 points each need about four lines at width 60, well over
    // two.
    EXPECT_GT(UIViewLabelHeight::getLabelHeightByWidth(60, "这是一段需要折行的说明文字", 14), one * 2);
    // The path is set through a static call and would outlast this test, so it is cleared along
    // with the directory.
    NSStringURLEncode::setApplicationBundlePath("");
    std::filesystem::remove_all(app);
}
