// The floating button as a player meets it after a login: where it starts,
// tapping it out and open, dragging and docking at each edge, the menu's
// back-to-game control, its window key, its icon from the platform (or the
// bundle's), and a logout chosen in the menu.

#include "MenuServer.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "tests/support/Spawn.h"

#include <cmath>

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

// Plays the floating button on the game's screen with taps, drags and steps of the driven clock.
// After login() the button is tucked with its centre on the right edge; one tap brings it out to
// 50 points inside, and a tap there opens the menu. buttonOut() does the first of these steps for
// tests that start from a button that is out. Movements take driven time, so a test advances the
// clock before it reads windowCenter().
class FloatingButton : public gbtest::MenuServer {
protected:
    // A press at `from`, moves along the way in steps of at most 20 points
    // (each given the time a 600 pt/s move needs), release at `to`.
    void dragButton(Point from, Point to) {
        double dx = to.x - from.x, dy = to.y - from.y;
        // The longer axis sets the number of steps, and there are at least two because the first
        // move does not drag. From (617, 130) to (300, 250) the axes differ by 317 and 120, so 317
        // / 20 rounds up to 16 steps over 0.8 s.
        int steps = std::max(2, int(std::ceil(std::max(std::fabs(dx), std::fabs(dy)) / 20)));
        driver_.drag(from, to, steps * 0.05, steps);
        // Lets the button finish its glide to the edge after the release.
        driver_.advance(1);
    }
    // Brings a new button out of its tuck at the right edge.
    std::shared_ptr<REZHelperBtn> buttonOut() {
        auto button = login();
        double W = Application::instance().screenBounds().width;
        // The tucked button's centre lies on the edge, so a tap 10 points inside meets the half
        // that is on screen.
        EXPECT_TRUE(driver_.tap(Point{W - 10, 130}));
        driver_.advance(1);
        EXPECT_EQ(windowCenter(), (Point{W - 50, 130}));
        return button;
    }
};

TEST_F(FloatingButton, StartsTuckedAtTheRightEdgeThenComesOutAndOpensTheMenu) {
    auto button = login();
    ASSERT_TRUE(button->window());
    EXPECT_EQ(windowCenter(), (Point{667, 130}));
    // Twice the alert level keeps the button's window above ordinary alert windows.
    EXPECT_EQ(button->window()->windowLevel(), Window::kLevelAlert * 2);
    EXPECT_EQ(button->status(), 0);
    EXPECT_EQ(REZWindowManager::windowForKey(button->md5Key()), button->window());

    ASSERT_TRUE(driver_.tap(Point{660, 130}));
    // The status changes with the tap itself, before the clock has moved the button.
    EXPECT_EQ(button->status(), 1);
    driver_.advance(1);
    EXPECT_EQ(windowCenter(), (Point{617, 130}));

    ASSERT_TRUE(driver_.tap(Point{617, 130}));
    // The button's window hides as soon as the menu opens and, below, returns with the tap on the
    // back control, before the menu has finished closing.
    EXPECT_TRUE(button->window()->isHidden());
    auto menu = button->menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->modalPresentationStyle(), ModalPresentationStyle::Custom);
    EXPECT_EQ(menu->presentingViewController(), game_->rootViewController());
    driver_.advance(0.3);
    EXPECT_TRUE(TestDriver::isShown(*menu->view()));

    ASSERT_TRUE(driver_.tapText("返回游戏"));
    EXPECT_FALSE(button->window()->isHidden());
    driver_.advance(0.5);
    EXPECT_FALSE(game_->rootViewController()->presentedViewController());
}

TEST_F(FloatingButton, DropTable) {
    struct Case {
        const char* name;
        Size screen;
        double inset;
        Point drop; // relative: negative numbers count from W or H
        Point expected;
        int status;
    };
    // The right and bottom drops show the nearer edge winning: (335, 647) is 40 points from the
    // right but 20 from the bottom, so it docks at y = 667. A status of 0 goes with a centre on
    // the edge. At the portrait top, and at the left with an inset, the button stays 50 points
    // inside with status 1.
    const Case cases[] = {
        {"right edge", {375, 667}, 0, {-40, -400}, {375, 267}, 0},
        {"bottom edge", {375, 667}, 0, {-40, -20}, {335, 667}, 0},
        {"portrait top", {375, 667}, 0, {200, 30}, {200, 50}, 1},
        {"landscape left with inset", {812, 375}, 21, {30, 200}, {50, 200}, 1},
        {"landscape left without inset", {667, 375}, 0, {30, 200}, {0, 200}, 0},
        {"landscape top", {667, 375}, 0, {300, 30}, {300, 0}, 0},
        {"landscape top with inset", {812, 375}, 21, {300, 30}, {300, 0}, 0},
        {"inside", {667, 375}, 0, {300, 250}, {300, 250}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The button and the window manager are shared, so both are reset before the screen
        // changes; each row then starts with a new button tucked at its own right edge.
        REZHelperBtn::resetShared();
        REZWindowManager::shared().reset();
        useScreen(c.screen, c.inset);
        auto button = buttonOut();
        // A negative number counts back from the far side: -40 on a 375-point width gives 335.
        Point drop{c.drop.x < 0 ? c.screen.width + c.drop.x : c.drop.x,
                   c.drop.y < 0 ? c.screen.height + c.drop.y : c.drop.y};
        dragButton({c.screen.width - 50, 130}, drop);
        EXPECT_FALSE(button->isMoving());
        EXPECT_EQ(windowCenter(), c.expected);
        EXPECT_EQ(button->status(), c.status);
    }
}

TEST_F(FloatingButton, FirstMoveNeverDragsAndShortMovesAreTaps) {
    auto button = buttonOut();
    auto& app = Application::instance();
    // The first move, however far, moves nothing; the release is a tap.
    app.pressBegan(7, {617, 130});
    // Raw presses are used here so that the number of moves is exact. This one goes 200 points,
    // far beyond the drag distance, and still moves nothing because it is the first.
    app.pressMoved(7, {417, 130});
    driver_.advance(0.5);
    EXPECT_EQ(windowCenter(), (Point{617, 130}));
    EXPECT_FALSE(button->isMoving());
    app.pressEnded(7, {617, 130});
    EXPECT_TRUE(button->window()->isHidden()); // a tap on a button that is out opens the menu
    driver_.advance(0.5);
    ASSERT_TRUE(driver_.tapText("返回游戏"));
    driver_.advance(0.5);

    // Moves under 30 points from the centre never start a drag.
    app.pressBegan(8, {617, 130});
    app.pressMoved(8, {627, 130});
    // A second move could drag, but this point is 20 across and 10 down from the centre, about
    // 22.4 points, which is under the limit of 30.
    app.pressMoved(8, {637, 140});
    EXPECT_EQ(button->touchCount(), 1);
    EXPECT_FALSE(button->isMoving());
    app.pressEnded(8, {637, 140});
    EXPECT_TRUE(button->window()->isHidden());
}

TEST_F(FloatingButton, MovesAtSixHundredPointsASecond) {
    auto button = buttonOut();
    button->starMoveToCenter({317, 130}); // 300 points: half a second
    // 0.4375 and 0.0625 are exact binary fractions, so together they make exactly the half second
    // that 300 points need.
    driver_.advance(0.4375);
    EXPECT_GT(windowCenter().x, 317);
    EXPECT_LT(windowCenter().x, 617);
    driver_.advance(0.0625);
    EXPECT_EQ(windowCenter(), (Point{317, 130}));
}

TEST_F(FloatingButton, Md5KeyIsTheFirstDescriptionsUpperCaseDigest) {
    // Taken without a login, so that create() has yet to run and its change of frame can be seen
    // below.
    auto button = REZHelperBtn::shared();
    std::string description = button->description();
    std::string key = button->md5Key();
    // Python works out the digest independently. The description goes in as an argument and so
    // needs no quoting within the script; print adds the newline that the comparison appends to
    // the key.
    auto python = testsupport::spawn({"/usr/bin/python3", "-c",
                                      "import hashlib,sys; print(hashlib.md5(sys.argv[1].encode()).hexdigest().upper())",
                                      description});
    ASSERT_EQ(python.status, 0);
    EXPECT_EQ(key + "\n", python.out);
    button->create(); // the frame changes
    EXPECT_NE(button->description(), description);
    // The key has to outlast the change of description, because the window manager finds the
    // button's window by it.
    EXPECT_EQ(button->md5Key(), key);
}

TEST_F(FloatingButton, IconFromThePlatformElseTheBundles) {
    ASSERT_TRUE(startServer());
    ShareVale::sharedInstance().setChanelid(platform::Value("ag9"));
    auto button = login();
    ASSERT_TRUE(waitUntil([&] { return button->backgroundImage(ControlState::Normal) != nullptr; }));
    // The size tells the source: the platform's picture is 2 x 2 and the bundle's icon 60 x 60.
    EXPECT_EQ(button->backgroundImage(ControlState::Normal)->size(), (Size{2, 2}));
    auto seen = requests();
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen.at(0).get("path").asText(), "/appview/kefu/sdk_floaticon");
    EXPECT_EQ(seen.at(0).get("query").asText(), "ag=ag9&time+1700000000");

    // A 404: the bundle's icon.
    REZHelperBtn::resetShared();
    // Without this the picture loaded above could be served from the cache and the 404 would not
    // be met.
    platform::ui::WebImageLoader::clearCache();
    control("/__script", R"({"path": "/appview/kefu/sdk_floaticon", "replies": [{"status": 404, "encoding": "json"}]})");
    button = REZHelperBtn::shared();
    ASSERT_TRUE(waitUntil([&] { return button->backgroundImage(ControlState::Normal) != nullptr; }));
    EXPECT_EQ(button->backgroundImage(ControlState::Normal)->size(), (Size{60, 60}));
}

TEST_F(FloatingButton, WithoutAWebHostTheBundleIconAndNoLookup) {
    auto button = login();
    ASSERT_TRUE(waitUntil([&] { return button->backgroundImage(ControlState::Normal) != nullptr; }, 5));
    EXPECT_EQ(button->backgroundImage(ControlState::Normal)->size(), (Size{60, 60}));
    // With no server started there is no web host, and the count shows that no fetch was tried.
    EXPECT_EQ(fetches_->load(), 0);
}

TEST_F(FloatingButton, MenuLogoutLogsOutAndReports) {
    ASSERT_TRUE(startServer());
    writePlist();
    gbtest::playAs("u1");
    ShareVale::sharedInstance().setLoginStyle(1);
    LoginResult limited;
    limited.isMustRZ = true;
    limited.rzStatus = platform::Value("2");
    // One hour after kEpoch, in milliseconds. A login with this limit gives the button the
    // countdown that is checked next.
    limited.lmitTime = platform::Value((kEpoch + 3600) * 1000);
    std::vector<std::pair<std::string, std::string>> reported;
    auto button = login(limited, [&](const std::string& m, const std::string& c) { reported.emplace_back(m, c); });
    ASSERT_TRUE(button->timer());
    // A reference of its own, because the button drops its timer at logout and the test still has
    // to see that it was cancelled.
    auto countdown = button->timer();
    ASSERT_TRUE(driver_.tap(Point{660, 130}));
    driver_.advance(1);
    ASSERT_TRUE(driver_.tap(Point{617, 130}));
    driver_.advance(0.5);
    ASSERT_TRUE(driver_.tapText("切换账号"));
    driver_.advance(0.5);

    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], (std::pair<std::string, std::string>{"注销", "-9"}));
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 2u);
    EXPECT_TRUE(button->window()->isHidden());
    EXPECT_FALSE(button->timer());
    EXPECT_TRUE(countdown->isCancelled());
    EXPECT_FALSE(game_->rootViewController()->presentedViewController());
    ASSERT_TRUE(waitUntil([&] { return countOf("login/logout") == 1; }));
    // The old countdown reports nothing more.
    tickClock_->advance(1000.0);
    settleFor(0.3);
    EXPECT_EQ(countOf("login/setTime"), 0u);
    EXPECT_EQ(notices(), 0u);
}

TEST_F(FloatingButton, MenuLogoutWithoutACallbackReportsNothingAndCloses) {
    // This login passes no callback; the logout must still hide the button and close the menu.
    auto button = buttonOut();
    ASSERT_TRUE(driver_.tap(Point{617, 130}));
    driver_.advance(0.5);
    ASSERT_TRUE(driver_.tapText("切换账号"));
    driver_.advance(0.5);
    EXPECT_TRUE(button->window()->isHidden());
    EXPECT_FALSE(game_->rootViewController()->presentedViewController());
}

} // namespace
