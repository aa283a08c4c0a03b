// The splash of the root view controller on a manual clock: the channel picks
// the image, the game view stays transparent for 2 s and fades in by 4 s,
// then the splash image view goes.

#include "LaunchFixture.h"

#include "app/RootViewController.h"
#include "app/Screenshot.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "sdk/channel/sdkuserinfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using launchtest::LaunchFixture;

TEST_F(LaunchFixture, SplashTimelineByChannel) {
    // A bundle image "splash1" made for the test.
    std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    ASSERT_TRUE(app::writeScreenshot(bundleDirectory + "/splash1.png", {pixels, 4, 4}));

    struct Case {
        const char* channel;
        bool image;
    };
    for (const Case& test : {Case{"1310", true}, Case{"1300", false}}) {
        SCOPED_TRACE(std::string("channel ") + test.channel);
        sdk::sdkuserinfo::defaultInstance().setSdkChannelId(test.channel);
        launch({.post = false});
        auto vc = controller->viewController();
        auto root = vc->view();
        auto splash = vc->splashView();
        ASSERT_TRUE(splash);
        EXPECT_EQ(splash->window(), controller->window());
        EXPECT_EQ(controller->window()->subviews().back(), splash); // over the game view
        EXPECT_EQ(splash->frame(), (platform::ui::Rect{0, 0, 375, 667}));
        if (test.image) {
            ASSERT_TRUE(splash->image());
            EXPECT_NE(splash->image()->path().find("splash1"), std::string::npos);
        } else {
            EXPECT_FALSE(splash->image());
        }

        EXPECT_EQ(root->alpha(), 0.0);
        driver->advance(1.95);
        EXPECT_EQ(root->alpha(), 0.0);
        driver->advance(1.0); // half-way through the fade
        EXPECT_GT(root->alpha(), 0.1);
        EXPECT_LT(root->alpha(), 0.9);
        EXPECT_EQ(splash->superview(), controller->window());
        driver->advance(1.1);
        EXPECT_EQ(root->alpha(), 1.0);
        EXPECT_EQ(splash->superview(), nullptr); // removed when the fade completed

        controller.reset();
        driver.reset(); // before the next one installs its clock
        driver = std::make_unique<platform::ui::TestDriver>(loop, clock);
    }
}

TEST(RootViewController, SplashImageNames) {
    for (int id : {1208, 1227, 1281, 1310, 1335}) EXPECT_EQ(app::RootViewController::splashImageName(id), "splash1");
    for (int id : {0, 1000, 1300, 1309, -1}) EXPECT_EQ(app::RootViewController::splashImageName(id), "");
}
