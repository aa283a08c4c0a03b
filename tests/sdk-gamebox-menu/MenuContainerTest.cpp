// The floating menu as the player opens it from the button: the red dots
// from "Home/number" against the counts last seen, tab switching, the
// panel's layout by orientation and bottom inset, and the form request.

#include "MenuServer.h"

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

// Opens the floating menu by tapping the button and checks what the player would see, with the
// fake platform answering the request for counts. The reply has to be scripted before open(),
// since opening the menu sends that request. Red dots come from comparing the reply with the
// counts stored in ShareVale, which opening a tab brings up to date, so both sides are set up per
// test. The layout tests skip login and button and build the menu straight from the storyboard.
class Menu : public gbtest::MenuServer {
protected:
    void SetUp() override {
        MenuServer::SetUp();
        ASSERT_TRUE(startServer());
        writePlist();
        gbtest::playAs("u1");
    }
    // "Home/number" answers this once.
    void countsReply(const std::string& reply) {
        script("Home/number", "[{\"encoding\": \"json\", \"body\": " + reply + "}]");
    }
    // Home goes to posts.log, gifts to card.total and coupons to card.log. The value of "a" is
    // inserted as raw JSON, so a caller can send the text "1" or the number 1, which the menu
    // treats differently.
    static std::string counts(int home, int gifts, int coupons, const char* a = "\"1\"") {
        return "{\"a\": " + std::string(a) + ", \"c\": {\"posts\": {\"log\": " + std::to_string(home) +
               "}, \"card\": {\"total\": " + std::to_string(gifts) + ", \"log\": " + std::to_string(coupons) + "}}}";
    }
    // Opens the menu from the button and waits for the counts' request.
    std::shared_ptr<OVSuspendVC> open() {
        auto button = REZHelperBtn::shared();
        // Only the first opening in a test logs in and makes the extra tap at x 660. Later ones
        // find the button already there and go straight to the tap that opens the menu.
        if (!REZHelperBtn::isCreate()) {
            login();
            EXPECT_TRUE(driver_.tap(Point{660, 130}));
            driver_.advance(1);
        }
        // Taken before the tap, so the wait below looks for exactly one new request however often
        // the menu was opened before.
        size_t asked = countOf("Home/number");
        EXPECT_TRUE(driver_.tap(Point{617, 130}));
        driver_.advance(0.5);
        auto menu = std::dynamic_pointer_cast<OVSuspendVC>(button->menu());
        EXPECT_TRUE(waitUntil([&] { return countOf("Home/number") == asked + 1; }));
        // The wait above ends when the request arrives; this gives the reply time to reach the
        // dots.
        settleFor(0.3);
        return menu;
    }
    void close(const std::shared_ptr<OVSuspendVC>& menu) {
        menu->goBackGameVC();
        driver_.advance(0.5);
    }
};

TEST_F(Menu, CountsAreAskedAsAForm) {
    countsReply(counts(0, 0, 0));
    auto menu = open();
    ASSERT_TRUE(menu);
    auto seen = requests();
    platform::Value last;
    // Runs through all requests without stopping, so the latest matching one is kept.
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen.at(i).get("path").asText() == "/sdkapicoupon/Home/number") last = seen.at(i);
    EXPECT_EQ(last.get("method").asText(), "POST");
    EXPECT_EQ(last.get("params").get("username").asText(), "u1");
    EXPECT_EQ(last.get("params").get("gid").asText(), "g7");
}

TEST_F(Menu, HomeDotShowsUntilTheHomeTabIsOpened) {
    ShareVale::sharedInstance().setSuHomeCount(3);
    countsReply(counts(5, 0, 0));
    auto menu = open();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->homeRed()->isHidden());
    EXPECT_TRUE(menu->welfareRed()->isHidden());
    // The home tab is selected when the menu opens and takes no tap, yet its dot still shows.
    // Going to another tab first makes it tappable, and that tap stores the 5 and hides the dot.
    ASSERT_TRUE(driver_.tap(menu->tab(1)));
    ASSERT_TRUE(driver_.tap(menu->tab(0)));
    EXPECT_EQ(ShareVale::sharedInstance().suHomeCount(), 5);
    EXPECT_TRUE(menu->homeRed()->isHidden());
    close(menu);
    // The same count again is not news: 5 against the stored 5 leaves the dot hidden.
    countsReply(counts(5, 0, 0));
    menu = open();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->homeRed()->isHidden());
}

TEST_F(Menu, DotTable) {
    struct Case {
        const char* name;
        int storedGifts, storedCoupons;
        std::string reply;
        bool homeDot, welfareDot;
    };
    // Either count growing is enough for the welfare dot: coupons 3 over 1, or gifts 4 over 2.
    // Unless "a" is the text "1", the counts are ignored, even 9 against a stored 0.
    const Case cases[] = {
        {"coupons grew", 2, 1, counts(0, 2, 3), false, true},
        {"gifts grew", 2, 1, counts(0, 4, 1), false, true},
        {"nothing new", 2, 1, counts(0, 2, 1), false, false},
        {"a is 0", 0, 0, counts(9, 9, 9, "\"0\""), false, false},
        {"a is the number 1", 0, 0, counts(9, 9, 9, "1"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShareVale::sharedInstance().setSuGiftCount(c.storedGifts);
        ShareVale::sharedInstance().setSuCouponCount(c.storedCoupons);
        countsReply(c.reply);
        auto menu = open();
        ASSERT_TRUE(menu);
        EXPECT_EQ(!menu->homeRed()->isHidden(), c.homeDot);
        EXPECT_EQ(!menu->welfareRed()->isHidden(), c.welfareDot);
        if (c.welfareDot) {
            ASSERT_TRUE(driver_.tap(menu->tab(2)));
            EXPECT_TRUE(menu->welfareRed()->isHidden());
            // Opening the welfare tab stores both counts, including the one that did not grow.
            EXPECT_EQ(ShareVale::sharedInstance().suCouponCount(), menu->suCouponCount());
            EXPECT_EQ(ShareVale::sharedInstance().suGiftCount(), menu->suGiftCount());
        }
        close(menu);
    }
    // A failed request changes nothing.
    script("Home/number", R"([{"status": 500, "encoding": "json", "body": {"a": "1"}}])");
    auto menu = open();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->homeRed()->isHidden());
    EXPECT_TRUE(menu->welfareRed()->isHidden());
}

TEST_F(Menu, TabSwitching) {
    countsReply(counts(0, 0, 0));
    auto menu = open();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->chooseBtn(), menu->tab(0));
    EXPECT_FALSE(menu->tab(0)->isEnabled());
    EXPECT_FALSE(driver_.tap(menu->tab(0))); // the selected tab takes no tap
    EXPECT_EQ(menu->tempView()->subviews().size(), 1u);
    // Tab 1 comes up twice to cover going back to a page already shown, and the run ends on tab 3,
    // which the checks below rely on.
    for (int index : {1, 2, 4, 1, 3}) {
        ASSERT_TRUE(driver_.tap(menu->tab(index)));
        EXPECT_EQ(menu->chooseBtn(), menu->tab(index));
        EXPECT_FALSE(menu->tab(index)->isEnabled());
    }
    for (int index : {0, 1, 2, 4}) EXPECT_TRUE(menu->tab(index)->isEnabled());
    // Still one subview after five switches, so each switch takes the former page out. An
    // assertion, because the next line reads the first element.
    ASSERT_EQ(menu->tempView()->subviews().size(), 1u);
    EXPECT_EQ(menu->tempView()->subviews()[0], menu->childViewControllers()[3]->view());
    EXPECT_EQ(menu->addView(), menu->childViewControllers()[3]->view());
    EXPECT_TRUE(driver_.findByTag(OVSuspendVC::kContentTag));
    const char* identifiers[] = {"OVSuHomeVC", "OVSuKaiFuVC", "OVSuWelfareVC", "OVSuTradeVC", "OVSuServiceVC"};
    for (const char* identifier : identifiers) EXPECT_TRUE(Storyboard::instantiate("OVSuspendVC", identifier));
}

TEST_F(Menu, LayoutTable) {
    struct Case {
        Size screen;
        double inset;
        double top, width, left, bottomH;
    };
    // In these rows the bottom bar is 83 high with an inset of either 34 or 21, and 49 without
    // one. Landscape with an inset also moves the panel 44 to the right and widens it from 300 to
    // 344.
    const Case cases[] = {
        {{375, 812}, 34, 44, 300, 0, 83},
        {{812, 375}, 21, 0, 344, 44, 83},
        {{375, 667}, 0, 22, 300, 0, 49},
        {{667, 375}, 0, 0, 300, 0, 49},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.width);
        // The shared button and window manager outlive a case, so they are reset before the screen
        // changes.
        REZHelperBtn::resetShared();
        REZWindowManager::shared().reset();
        useScreen(c.screen, c.inset);
        auto menu = std::dynamic_pointer_cast<OVSuspendVC>(Storyboard::instantiate("OVSuspendVC", "OVSuspendVC"));
        ASSERT_TRUE(menu);
        // Called for its effect: asking for the view loads it, and the measures are read only
        // after that.
        menu->view();
        EXPECT_EQ(menu->top(), c.top);
        EXPECT_EQ(menu->width(), c.width);
        EXPECT_EQ(menu->left(), c.left);
        EXPECT_EQ(menu->bottomH(), c.bottomH);
        auto panel = menu->view()->viewWithTag(OVSuspendVC::kContentTag);
        ASSERT_TRUE(panel);
        // The panel reaches from its top to the screen's lower edge: 812 - 44 gives a height of
        // 768 in the first case.
        EXPECT_EQ(panel->frame(), (Rect{c.left, c.top, c.width, c.screen.height - c.top}));
        EXPECT_EQ(menu->bottomView()->frame().height, c.bottomH);
    }
}

TEST_F(Menu, RotationRelaysOutThePanel) {
    useScreen({375, 812}, 34);
    auto menu = std::dynamic_pointer_cast<OVSuspendVC>(Storyboard::instantiate("OVSuspendVC", "OVSuspendVC"));
    ASSERT_TRUE(menu);
    menu->view();
    EXPECT_EQ(menu->screenFlag(), 1);
    EXPECT_EQ(menu->width(), 300);
    useScreen({812, 375}, 34);
    // The same menu object is kept through the rotation. The new screen size is set first, so that
    // the menu measures the landscape screen when the notice reaches it.
    TestDriver::postOrientationChange();
    EXPECT_EQ(menu->screenFlag(), 0);
    EXPECT_EQ(menu->top(), 0);
    EXPECT_EQ(menu->width(), 344);
    EXPECT_EQ(menu->left(), 44);
    EXPECT_EQ(menu->bottomH(), 83);
    // The menu lays itself out again on the notice, but still declines automatic rotation.
    EXPECT_FALSE(menu->shouldAutorotate());
}

} // namespace
