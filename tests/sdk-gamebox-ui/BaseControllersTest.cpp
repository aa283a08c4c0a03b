// The base of the SDK's full screens, driven as a player would: the back
// arrow on the first and on a later screen, the title view and arrow that
// leave with it, Return and pasted line breaks in a field, background taps,
// the title set too early, and the back swipe's should-begin table.

#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/ui/OVBaseNav.h"
#include "sdk/gamebox/ui/OVBaseVC.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

struct BaseControllers : ::testing::Test {
    TestDriver driver;
    std::shared_ptr<Window> game;
    std::shared_ptr<ViewController> host;
    BaseControllers() {
        Application::instance().setScreen({667, 375}, 2);
        game = Window::create({0, 0, 667, 375});
        host = std::make_shared<ViewController>();
        game->setRootViewController(host);
        game->makeKeyAndVisible();
        OVBaseNav::resetGestureOnceForTesting();
    }
    ~BaseControllers() override { Keyboard::instance().reset(); }

    // An OVBaseNav with `count` screens, presented over the game and settled.
    std::shared_ptr<OVBaseNav> stack(int count) {
        auto nav = OVBaseNav::create(std::make_shared<OVBaseVC>());
        for (int i = 1; i < count; ++i) nav->pushViewController(std::make_shared<OVBaseVC>(), false);
        EXPECT_TRUE(host->present(nav, false));
        driver.settle();
        return nav;
    }
    std::shared_ptr<OVBaseVC> top(const std::shared_ptr<OVBaseNav>& nav) {
        return std::static_pointer_cast<OVBaseVC>(nav->topViewController());
    }
};

} // namespace

TEST_F(BaseControllers, BackOnTheFirstScreenClosesTheStackAndOnALaterOnePops) {
    {
        auto nav = stack(1);
        EXPECT_EQ(nav->barTintColor(), Color::white());
        ASSERT_TRUE(driver.tap(driver.findByName("OVBaseVC.back")));
        EXPECT_TRUE(nav->isInTransition()); // animated
        driver.advance(0.4);
        EXPECT_EQ(host->presentedViewController(), nullptr);
        EXPECT_EQ(nav->viewControllers().size(), 1u);
    }
    {
        auto nav = stack(2);
        ASSERT_TRUE(driver.tap(driver.findByName("OVBaseVC.back")));
        EXPECT_TRUE(nav->isTransitioning()); // animated
        driver.advance(0.4);
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_EQ(host->presentedViewController(), nav);
    }
}

TEST_F(BaseControllers, BackTakesTheTitleViewAndTheArrowAway) {
    auto nav = stack(2);
    auto leaving = top(nav);
    leaving->SetBarTitleViewWithTitle("用户协议", nullptr);
    auto bar = nav->navigationBar();
    auto title = bar->viewWithTag(OVBaseVC::kTitleViewTag);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->frame().size(), (Size{120, 30}));
    EXPECT_EQ(title->center(), (Point{bar->bounds().width / 2, 22}));
    ASSERT_EQ(title->subviews().size(), 2u);
    EXPECT_EQ(title->subviews()[0]->frame(), (Rect{25, 0, 95, 30}));
    EXPECT_EQ(title->subviews()[1]->frame(), (Rect{0, 0, 30, 30}));
    auto arrow = leaving->navigationItem().leftBarButtonItem->customView;
    EXPECT_EQ(arrow->frame().size(), (Size{70, 30}));
    ASSERT_EQ(arrow->subviews().size(), 1u);

    leaving->popAction();
    EXPECT_EQ(bar->viewWithTag(OVBaseVC::kTitleViewTag), nullptr);
    auto slot = leaving->navigationItem().leftBarButtonItem->customView;
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->subviews().empty()); // the slot stays, the arrow is gone
    driver.advance(0.4);
    EXPECT_EQ(bar->viewWithTag(OVBaseVC::kTitleViewTag), nullptr);
}

TEST_F(BaseControllers, ReturnHidesTheKeyboardWithoutALineBreakAndPastesKeepThem) {
    auto nav = stack(1);
    auto screen = top(nav);
    auto field = TextField::create({20, 20, 200, 30});
    auto other = TextField::create({20, 60, 200, 30});
    screen->view()->addSubview(field);
    screen->view()->addSubview(other);
    screen->setTextFieldDelegate(field);
    screen->setTextFieldDelegate(other);

    ASSERT_TRUE(driver.type(field, "ab"));
    EXPECT_TRUE(field->isFirstResponder());
    driver.pressReturn();
    EXPECT_EQ(field->text(), "ab");
    EXPECT_FALSE(field->isFirstResponder());
    // A "\n" typed on its own is the return key too.
    ASSERT_TRUE(driver.type(field, "\n"));
    EXPECT_EQ(field->text(), "ab");
    EXPECT_FALSE(field->isFirstResponder());

    ASSERT_TRUE(driver.type(other, ""));
    ASSERT_TRUE(driver.typeText("a\nb")); // one paste
    EXPECT_EQ(other->text(), "a\nb");
    EXPECT_TRUE(other->isFirstResponder());

    // A tap on the background ends editing.
    driver.tap(Point{500, 300});
    EXPECT_FALSE(other->isFirstResponder());
    EXPECT_EQ(Keyboard::instance().firstResponder(), nullptr);
}

TEST_F(BaseControllers, SetTitleShowsOnlyAfterTheFirstAppearance) {
    auto early = std::make_shared<OVBaseVC>();
    early->setTitle("太早");
    EXPECT_EQ(early->titlelable(), nullptr);
    auto nav = OVBaseNav::create(early);
    ASSERT_TRUE(host->present(nav, false));
    driver.settle();
    EXPECT_EQ(driver.findByText("太早"), nullptr);
    EXPECT_EQ(early->navigationItem().titleView, nullptr);
    EXPECT_TRUE(early->navigationItem().title.empty());

    early->setTitle("支付中心");
    auto shown = driver.findByText("支付中心");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isDescendantOf(*nav->navigationBar()));
    auto label = std::dynamic_pointer_cast<Label>(shown);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->frame().size(), (Size{95, 30}));
    EXPECT_TRUE(label->isBold());
    EXPECT_EQ(label->fontSize(), 20);

    // Each appearance makes a new label that is not shown until set.
    auto before = early->titlelable();
    nav->pushViewController(std::make_shared<OVBaseVC>(), false);
    nav->popViewController(false);
    EXPECT_NE(early->titlelable(), before);
}

TEST_F(BaseControllers, BackSwipeShouldBeginTable) {
    struct Case {
        const char* name;
        int screens;     // settled on the stack first
        const char* move; // "", "push" or "pop" under way (animated)
        bool begins;
    };
    const Case cases[] = {
        {"one screen", 1, "", false},
        {"one screen, popping to it", 2, "pop", false},
        {"two screens", 2, "", true},
        {"two screens, pushing the second", 1, "push", false},
        {"three screens", 3, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto nav = stack(c.screens);
        if (std::string(c.move) == "push") nav->pushViewController(std::make_shared<OVBaseVC>(), true);
        if (std::string(c.move) == "pop") nav->popViewController(true);
        driver.advance(0.1);
        EXPECT_EQ(nav->isTransitioning(), *c.move != 0);
        auto pan = PanGestureRecognizer::create();
        EXPECT_EQ(nav->gestureRecognizerShouldBegin(*pan), c.begins);
        driver.advance(0.4);
        nav->dismiss(false);
        driver.settle();
    }
}

TEST_F(BaseControllers, BackSwipeFromAnywherePopsOnceInstalled) {
    auto nav = stack(2);
    nav->overrideGesture();
    ASSERT_EQ(nav->view()->gestureRecognizers().size(), 1u);
    driver.drag({100, 200}, {500, 200});
    driver.advance(0.4);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // One screen left: the pan does not begin, nothing closes.
    driver.drag({100, 200}, {500, 200});
    driver.advance(0.4);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(host->presentedViewController(), nav);
    // Once per process: a second stack gets no pan.
    auto second = OVBaseNav::create(std::make_shared<OVBaseVC>());
    second->overrideGesture();
    EXPECT_TRUE(second->view()->gestureRecognizers().empty());
}
