// Alerts presented from the key window's root controller and answered
// through the test driver's taps.

#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::ui;

// Builds a window with a root controller, presents alerts through it and answers them through the
// test driver on virtual time. An alert starts with a fade during which taps are refused, so the
// tests advance the clock by 0.3 s before tapping. A successful tap takes the alert down first and
// then runs the handler of the tapped action. Presentation fails until a key window with a root
// controller exists, and further alerts stack on the one in front.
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
    EXPECT_FALSE(driver.tapAlertAction("Update")); // still fading in: no touches yet
    driver.advance(0.3);
    ASSERT_TRUE(driver.findByText("Please update the game."));
    EXPECT_TRUE(TestDriver::isShown(*driver.findByText("Update")));

    // The point lies outside the alert. The tap counts as taken, yet no handler runs and the alert
    // stays up.
    EXPECT_TRUE(driver.tap(Point{5, 5})); // the dimmed screen swallows the tap
    EXPECT_TRUE(taps.empty());
    // An unknown title returns false and leaves the alert in place, which the next tap relies on.
    EXPECT_FALSE(driver.tapAlertAction("Nope"));
    EXPECT_TRUE(driver.tapAlertAction("Update"));
    EXPECT_EQ(taps, std::vector<std::string>{"update"});
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(driver.findByText("Update"), nullptr);
    // Index 0 is "Later". A call straight on the dismissed alert must not run that handler either,
    // so the count below stays at 1.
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
    // The two refused attempts leave the alert usable: the same object can be presented once a
    // root exists.
    EXPECT_TRUE(AlertController::presentFromKeyWindow(alert));
    // A second alert goes over the first.
    auto second = AlertController::create("t2", "");
    // An action may have an empty handler; tapping it still dismisses the alert.
    second->addAction("OK", AlertController::ActionStyle::Default, {});
    EXPECT_TRUE(AlertController::presentFromKeyWindow(second));
    driver.advance(0.3);
    // The second alert hangs on the first, not on the root, so dismissing it uncovers the first.
    EXPECT_EQ(alert->presentedViewController(), second);
    EXPECT_EQ(driver.presentedAlert(), second);
    EXPECT_TRUE(driver.tapAlertAction("OK"));
    EXPECT_EQ(driver.presentedAlert(), alert);
}

TEST(UiAlert, TextFieldsAndAttributesByKey) {
    TestDriver driver;
    auto window = Window::create({0, 0, 375, 667});
    window->setRootViewController(std::make_shared<ViewController>());
    window->makeKeyAndVisible();
    std::string typed;
    auto alert = AlertController::create("", "");
    alert->addTextField([](TextField& field) { field.setPlaceholder("请输入"); });
    alert->addAction("取消", AlertController::ActionStyle::Cancel, {});
    // The alert is already dismissed when this runs, so the field must keep its text beyond that.
    alert->addAction("确定", AlertController::ActionStyle::Default, [&] { typed = alert->textField(0)->text(); });
    const Color orange{1, 0.5, 0, 1};
    EXPECT_TRUE(alert->setValue("attributedTitle", {"提示", orange, 18}));
    EXPECT_TRUE(alert->setValue("attributedMessage", {"内容", Color::gray(), 0}));
    EXPECT_FALSE(alert->setValue("contentViewController", {"x"})); // ignored, logged
    // Actions are indexed in the order they were added, so 1 is the second one. Index 5 below is
    // out of range and gives false.
    EXPECT_TRUE(alert->setActionValue(1, "titleTextColor", orange));
    EXPECT_FALSE(alert->setActionValue(1, "font", orange));
    EXPECT_FALSE(alert->setActionValue(5, "titleTextColor", orange));
    ASSERT_TRUE(AlertController::presentFromKeyWindow(alert));
    driver.advance(0.3);
    auto title = std::dynamic_pointer_cast<Label>(driver.findByName("alert.title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "提示");
    EXPECT_EQ(title->textColor(), orange);
    EXPECT_EQ(title->fontSize(), 18);
    // The suffix of the name is the same action index.
    auto confirm = std::dynamic_pointer_cast<Label>(driver.findByName("alert.action.1"));
    EXPECT_EQ(confirm->textColor(), orange);
    EXPECT_EQ(alert->textField(0)->placeholder(), "请输入");
    EXPECT_TRUE(driver.fillAlertField(0, "abc"));
    EXPECT_TRUE(driver.tapAlertAction("确定"));
    EXPECT_EQ(typed, "abc");
}
