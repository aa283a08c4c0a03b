// The view tree: hit testing, window levels and the key window, taps passed
// up to the first view that handles them.

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

std::shared_ptr<View> named(const char* name, Rect frame) {
    auto view = View::create(frame);
    view->setName(name);
    return view;
}

} // namespace

TEST(UiView, HitTestFindsTopMostInteractiveView) {
    TestDriver driver;
    // root 0,0 300x300 with: a 10,10 100x100 (child a1 at 50,50 100x100, half outside a),
    // b on top of a's right half, a hidden view, a faded view and one without interaction.
    auto root = named("root", {0, 0, 300, 300});
    auto a = named("a", {10, 10, 100, 100});
    auto a1 = named("a1", {50, 50, 100, 100});
    a->addSubview(a1);
    auto b = named("b", {60, 10, 50, 50});
    auto hidden = named("hidden", {200, 0, 100, 100});
    hidden->setHidden(true);
    auto faded = named("faded", {200, 100, 100, 100});
    faded->setAlpha(0.005);
    auto inert = named("inert", {200, 200, 100, 100});
    inert->setUserInteractionEnabled(false);
    inert->addSubview(named("inert.child", {0, 0, 50, 50}));
    for (auto& v : {a, b, hidden, faded, inert}) root->addSubview(v);

    struct Case {
        Point point;
        const char* expected;
    } cases[] = {
        {{20, 20}, "a"},        {{70, 20}, "b"},       {{70, 70}, "a1"},
        {{150, 150}, "root"},   // a1's part outside a is not hit
        {{250, 50}, "root"},    {{250, 150}, "root"}, {{210, 210}, "root"},
        {{299.5, 0}, "root"},
    };
    for (const auto& c : cases) {
        auto hit = root->hitTest(c.point);
        ASSERT_TRUE(hit) << c.expected;
        EXPECT_EQ(hit->name(), c.expected) << c.point.x << "," << c.point.y;
    }
    EXPECT_EQ(root->hitTest({300, 10}), nullptr);
    EXPECT_EQ(root->hitTest({-1, 10}), nullptr);
}

TEST(UiView, AddingMovesAndBringsToFront) {
    auto p1 = View::create();
    auto p2 = View::create();
    auto child = View::create();
    auto other = View::create();
    p1->addSubview(child);
    p1->addSubview(other);
    p2->addSubview(child);
    EXPECT_EQ(p1->subviews().size(), 1u);
    EXPECT_EQ(child->superview(), p2);
    p1->addSubview(child); // back, on top
    EXPECT_EQ(p1->subviews().back(), child);
    EXPECT_TRUE(p2->subviews().empty());
    p1->addSubview(p1); // refused
    child->addSubview(p1);
    EXPECT_EQ(p1->superview(), nullptr);
    child->setTag(7);
    EXPECT_EQ(p1->viewWithTag(7), child);
    child->removeFromSuperview();
    EXPECT_EQ(p1->viewWithTag(7), nullptr);
}

TEST(UiWindow, LevelsOrderWindowsAndKeyWindowFollowsMakeKey) {
    TestDriver driver;
    auto& app = Application::instance();
    auto game = Window::create({0, 0, 375, 667});
    auto alert = Window::create({0, 0, 375, 667});
    alert->setWindowLevel(Window::kLevelAlert);
    auto later = Window::create({0, 0, 375, 667});
    EXPECT_TRUE(app.visibleWindows().empty());

    alert->makeKeyAndVisible();
    game->makeKeyAndVisible();
    later->makeKeyAndVisible();
    auto order = app.windows();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], game);
    EXPECT_EQ(order[1], later); // same level, made visible later: above
    EXPECT_EQ(order[2], alert); // the higher level stays on top
    EXPECT_TRUE(later->isKeyWindow());
    EXPECT_FALSE(game->isKeyWindow());
    game->makeKeyWindow();
    EXPECT_EQ(app.keyWindow(), game);
    EXPECT_EQ(app.delegateWindow(), game); // none set: the key window

    app.setDelegateWindow(later);
    EXPECT_EQ(app.delegateWindow(), later);
    order.clear();
    later.reset(); // the Application does not keep windows alive
    EXPECT_EQ(app.windows().size(), 2u);
    EXPECT_EQ(app.delegateWindow(), game);
}

TEST(UiWindow, RootViewFillsWindowAndTapsReachTheTopWindowOnly) {
    TestDriver driver;
    auto window = Window::create({0, 0, 375, 667});
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    EXPECT_EQ(root->view()->frame(), (Rect{0, 0, 375, 667}));
    EXPECT_EQ(window->subviews().front(), root->view());

    int rootTaps = 0, buttonTaps = 0;
    root->view()->setTapHandler([&] { ++rootTaps; });
    auto button = View::create({100, 100, 50, 50});
    button->setName("button");
    auto label = View::create({0, 0, 50, 50}); // unhandled: the tap goes up to the button
    button->addSubview(label);
    button->setTapHandler([&] { ++buttonTaps; });
    window->addSubview(button);

    EXPECT_TRUE(driver.tap(Point{110, 110}));
    EXPECT_TRUE(driver.tap(driver.findByName("button")));
    EXPECT_TRUE(driver.tap(Point{10, 10}));
    EXPECT_EQ(buttonTaps, 2);
    EXPECT_EQ(rootTaps, 1);

    // A window above takes the touch even when nothing in it handles it.
    auto cover = Window::create({0, 0, 375, 667});
    cover->setWindowLevel(Window::kLevelAlert);
    cover->makeKeyAndVisible();
    EXPECT_FALSE(driver.tap(Point{110, 110}));
    EXPECT_EQ(buttonTaps, 2);
    cover->setHidden(true);
    EXPECT_TRUE(driver.tap(Point{110, 110}));
    EXPECT_EQ(TestDriver::screenFrame(*label), (Rect{100, 100, 50, 50}));
}

TEST(UiView, TextLaidOverAControlLetsPressesThrough) {
    TestDriver driver;
    auto window = Window::create({0, 0, 375, 667});
    window->makeKeyAndVisible();
    // A row: a button over its whole width, a balance label over its right part.
    auto row = View::create({0, 100, 375, 36});
    window->addSubview(row);
    int presses = 0;
    auto button = Button::create({0, 0, 375, 36});
    button->setTouchUpInsideTarget([&](Button&) { ++presses; });
    row->addSubview(button);
    auto balance = Label::create({150, 8, 200, 20});
    balance->setText("balance");
    row->addSubview(balance);

    EXPECT_EQ(window->hitTest({250, 118}), button);
    EXPECT_TRUE(driver.tap(Point{250, 118}));
    EXPECT_TRUE(driver.tap(button));
    EXPECT_TRUE(driver.tapText("balance"));
    EXPECT_EQ(presses, 3);

    // A label asked to take touches covers the control again.
    balance->setUserInteractionEnabled(true);
    EXPECT_EQ(window->hitTest({250, 118}), balance);
    EXPECT_FALSE(driver.tap(Point{250, 118}));
    EXPECT_FALSE(driver.tap(button));
    EXPECT_EQ(presses, 3);
    // A hidden label is not pressed through.
    balance->setUserInteractionEnabled(false);
    balance->setHidden(true);
    EXPECT_FALSE(driver.tapText("balance"));
    EXPECT_EQ(presses, 3);
}
