// Alerts presented from the key window's root controller and answered
// through the test driver's taps.

#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::ui;

TEST(UiAlert, ActionTapRunsItsHandlerOnceAndDismisses) {
    TestDriver driver;
    auto window = Window::create({0, 0, 375, 667});
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    std::vector<std::string> taps;
    auto alert = AlertController::create("New version", "Please update the game.");
    alert->addAction("Later", AlertController::ActionStyle::Cancel, [&] { taps.push_back("later"); });
    alert->addAction("Update", AlertController::ActionStyle::Default, [&] {
        taps.push_back("update");
        EXPECT_EQ(driver.presentedAlert(), nullptr); // dismissed before the handler runs
    });
    ASSERT_TRUE(AlertController::presentFromKeyWindow(alert));
    EXPECT_EQ(root->presentedViewController(), alert);
    EXPECT_EQ(driver.presentedAlert(), alert);
    ASSERT_TRUE(driver.findByText("Please update the game."));
    EXPECT_TRUE(TestDriver::isShown(*driver.findByText("Update")));

    EXPECT_TRUE(driver.tap(Point{5, 5})); // the dimmed screen swallows the tap
    EXPECT_TRUE(taps.empty());
    EXPECT_FALSE(driver.tapAlertAction("Nope"));
    EXPECT_TRUE(driver.tapAlertAction("Update"));
    EXPECT_EQ(taps, std::vector<std::string>{"update"});
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(driver.findByText("Update"), nullptr);
    EXPECT_FALSE(alert->tapAction(0)); // no longer shown
    EXPECT_EQ(taps.size(), 1u);
}

TEST(UiAlert, NeedsAKeyWindowWithARootController) {
    TestDriver driver;
    auto alert = AlertController::create("t", "m");
    EXPECT_FALSE(AlertController::presentFromKeyWindow(alert));
    auto window = Window::create({0, 0, 375, 667});
    window->makeKeyAndVisible();
    EXPECT_FALSE(AlertController::presentFromKeyWindow(alert));
    window->setRootViewController(std::make_shared<ViewController>());
    EXPECT_TRUE(AlertController::presentFromKeyWindow(alert));
    // A second alert goes over the first.
    auto second = AlertController::create("t2", "");
    second->addAction("OK", AlertController::ActionStyle::Default, {});
    EXPECT_TRUE(AlertController::presentFromKeyWindow(second));
    EXPECT_EQ(alert->presentedViewController(), second);
    EXPECT_EQ(driver.presentedAlert(), second);
    EXPECT_TRUE(driver.tapAlertAction("OK"));
    EXPECT_EQ(driver.presentedAlert(), alert);
}
