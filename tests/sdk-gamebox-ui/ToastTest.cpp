// Toast layout and timing, the loading dots and their counting title, and
// the web progress bar, on virtual time.

#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/ui/OVProgressDP.h"
#include "sdk/gamebox/ui/OVWebProgressLayer.h"
#include "sdk/gamebox/ui/REZMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

struct Toasts : ::testing::Test {
    TestDriver driver;
    std::shared_ptr<Window> game;
    Toasts() {
        Application::instance().setScreen({667, 375}, 2);
        game = Window::create({0, 0, 667, 375});
        game->setRootViewController(std::make_shared<ViewController>());
        game->makeKeyAndVisible();
    }
};

} // namespace

TEST_F(Toasts, ShortTextGivesABoxTwentyLargerPlacedTwoThirdsDown) {
    REZMessage::showMessage(std::string("登录成功"));
    auto toasts = driver.liveToasts();
    ASSERT_EQ(toasts.size(), 1u);
    auto box = toasts[0];
    auto label = std::dynamic_pointer_cast<Label>(box->subviews().at(0));
    ASSERT_TRUE(label);
    Rect l = label->frame(), b = box->frame();
    EXPECT_EQ(l.x, 10);
    EXPECT_EQ(l.y, 10);
    EXPECT_EQ(b.width, l.width + 20);
    EXPECT_EQ(b.height, l.height + 20);
    EXPECT_DOUBLE_EQ(b.x, (667 - l.width - 20) / 2);
    EXPECT_DOUBLE_EQ(b.y, (375 - l.height - 20) / 3 * 2);
    EXPECT_EQ(box->backgroundColor(), Color::black());
    EXPECT_EQ(box->cornerRadius(), 5);
    EXPECT_EQ(label->numberOfLines(), 1);
}

TEST_F(Toasts, LongTextWrapsInABoxNoWiderThanTheScreenLessTwenty) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += "网络连接失败，请检查网络设置后重试";
    auto box = REZMessage::showMessage(text, game);
    ASSERT_TRUE(box);
    EXPECT_LE(box->frame().width, 667 - 20);
    EXPECT_GT(box->frame().height, TextMeasure::lineHeight(16, FontWeight::Bold) * 2);
}

TEST_F(Toasts, NullShowsNothingEmptyShowsABoxAndEachFadesOnItsOwnClock) {
    EXPECT_EQ(REZMessage::showMessage(std::nullopt, game), nullptr);
    EXPECT_TRUE(driver.liveToasts().empty());
    auto empty = REZMessage::showMessage(std::string(), game);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->frame().width, 20);
    driver.advance(1.0);
    auto second = REZMessage::showMessage(std::string("第二条"), game);
    driver.advance(1.2); // the first at 2.2 s
    EXPECT_TRUE(empty->superview());
    EXPECT_GT(empty->alpha(), 0);
    driver.advance(0.11); // 2.31 s
    EXPECT_FALSE(empty->superview());
    EXPECT_TRUE(second->superview());
    EXPECT_GT(second->alpha(), 0.4); // on its own clock: 1.31 s in
    EXPECT_LT(second->alpha(), 0.6);
    driver.advance(1.0);
    EXPECT_FALSE(second->superview());
    EXPECT_EQ(REZMessage::getWidthWithText(std::nullopt, 20, 0),
              TextMeasure::boundingRect("无", 13, {kUnbounded, kUnbounded}, TextWrap::Word).width);
}

TEST_F(Toasts, LoadingTitleCountsDotsAndFreezesAfterDismiss) {
    auto dp = OVProgressDP::initWithFrame({0, 0, 144, 85});
    game->addSubview(dp);
    EXPECT_EQ(dp->dotScale(0, 0), 0); // invisible until shown
    dp->showWithTitle("正在登陆");
    auto label = dp->label();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->frame().y, 85 + 8);
    std::vector<std::string> titles{label->text()};
    for (int i = 0; i < 4; ++i) {
        driver.advance(0.2);
        titles.push_back(label->text());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"正在登陆...", "正在登陆...", "正在登陆..", "正在登陆.",
                                                "正在登陆..."}));
    // Dot i is i steps of 0.0778 s behind dot 0; each pulses once per 0.7 s.
    double t = platform::ui::Animation::now();
    EXPECT_NEAR(dp->dotScale(1, t + OVProgressDP::kInstanceDelay), dp->dotScale(0, t), 1e-9);
    EXPECT_NEAR(dp->dotScale(0, t + OVProgressDP::kPeriod), dp->dotScale(0, t), 1e-9);
    EXPECT_NEAR(dp->dotCenter(0).y, 10, 1e-9);
    dp->dismiss();
    EXPECT_FALSE(label->superview());
    std::string frozen = label->text();
    driver.advance(2);
    EXPECT_EQ(label->text(), frozen);
    EXPECT_EQ(dp->dotScale(0, t), 0);
}

TEST_F(Toasts, WebBarCreepsToNinetySevenFinishesAndGoes) {
    auto bar = OVWebProgressLayer::layerWithFrame({0, 0, 667, 4});
    game->addSubview(bar);
    driver.advance(1);
    EXPECT_EQ(bar->strokeEnd(), 0); // paused when made
    bar->startLoad();
    driver.advance(0.03);
    EXPECT_NEAR(bar->strokeEnd(), 0.01, 1e-12);
    driver.advance(0.03 * 79 + 0.001);
    EXPECT_NEAR(bar->strokeEnd(), 0.80, 1e-9);
    driver.advance(0.03 * 2 + 0.001);
    EXPECT_EQ(bar->plusWidth(), 0.001); // past 0.8
    EXPECT_LT(bar->strokeEnd(), 0.815);
    driver.advance(10);
    EXPECT_GE(bar->strokeEnd(), 0.97);
    EXPECT_LT(bar->strokeEnd(), 0.9711);
    double standing = bar->strokeEnd();
    driver.advance(5);
    EXPECT_EQ(bar->strokeEnd(), standing);
    bar->finishedLoad();
    EXPECT_EQ(bar->strokeEnd(), 1);
    EXPECT_EQ(bar->timer(), nullptr);
    driver.advance(0.24);
    EXPECT_TRUE(bar->superview());
    driver.advance(0.02);
    EXPECT_FALSE(bar->superview());
    EXPECT_TRUE(bar->isHidden());

    auto closed = OVWebProgressLayer::layerWithFrame({0, 0, 667, 4});
    closed->closeTimer();
    closed->startLoad();
    driver.advance(1);
    EXPECT_EQ(closed->strokeEnd(), 0);
}
