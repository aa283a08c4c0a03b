// The my-vouchers page against the fake platform: the two-tab header, the
// path each tab asks, the sliding indicator, and the state stamps (a `use`
// that is no plain name shows none).

#include "ListServer.h"

#include "platform/ui/Animation.h"
#include "sdk/gamebox/menu/OVSuCouponVC.h"
#include "sdk/gamebox/net/ApiPaths.h"

#include <cmath>

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

// Puts the voucher page from the menu's storyboard into the game window and reads its tabs,
// indicator and cells after scripted replies. A test sets the platform's lists before show(),
// because showing the page already sends the first request. show() and each later tab change end
// in settled(), which waits for the reply before the lists are compared. page_ holds the shown
// page so that teardown can take its view out of the window.
class CouponPage : public gbtest::ListServer {
protected:
    // page_ is null when show() got no page, hence the check. The base teardown comes last because
    // the game window that holds the view belongs to the inherited fixture.
    void TearDown() override {
        if (page_) page_->view()->removeFromSuperview();
        page_.reset();
        ListServer::TearDown();
    }
    // The page from the menu's board in the game window, after its first reply.
    std::shared_ptr<OVSuCouponVC> show() {
        // The cast gives null when the board's scene is of another class; show() then records a
        // failure and returns null, so callers have to assert on its result.
        auto page = std::dynamic_pointer_cast<OVSuCouponVC>(Storyboard::instantiate("OVSuspendVC", "OVSuCouponVC"));
        EXPECT_TRUE(page);
        if (!page) return nullptr;
        game_->rootViewController()->view()->addSubview(page->view());
        page_ = page;
        EXPECT_TRUE(settled(page));
        return page;
    }
    bool settled(const std::shared_ptr<OVSuCouponVC>& page) {
        // The refresh header going back to Idle marks the end of a request. A header that is
        // already Idle ends the wait at once, so call this after a step that has started a
        // refresh.
        bool ok = waitUntil([&] { return page->header()->state() == RefreshState::Idle; });
        driver_.settle();
        return ok;
    }
    static double titleWidth(const Button& b) { return b.titleIntrinsicSize().width; }
    std::shared_ptr<OVSuCouponVC> page_;
};

TEST_F(CouponPage, StartsOnTheUsableTabAskingForItsFirstPage) {
    auto page = show();
    ASSERT_TRUE(page);
    auto usable = page->tabButton(0), all = page->tabButton(1);
    ASSERT_TRUE(usable && all);
    EXPECT_EQ(usable->title(), "可用代金券");
    EXPECT_EQ(all->title(), "全部记录");
    EXPECT_EQ(usable->frame(), (Rect{0, 0, 150, 40}));
    EXPECT_EQ(all->frame(), (Rect{150, 0, 150, 40}));
    EXPECT_EQ(page->chooseBtn(), usable);
    EXPECT_FALSE(usable->isEnabled());
    EXPECT_TRUE(all->isEnabled());
    EXPECT_EQ(usable->titleColor(usable->state()), listAccentColor());
    EXPECT_EQ(all->titleColor(all->state()), Color::black());
    auto bar = page->indicator()->frame();
    // The bar fills the last two points of the 40-point tab row: 38 + 2 = 40, where the table
    // begins.
    EXPECT_DOUBLE_EQ(bar.y, 38);
    EXPECT_DOUBLE_EQ(bar.height, 2);
    EXPECT_NEAR(bar.width, titleWidth(*usable), 1e-9);
    // 75 is the middle of the first tab, which runs from 0 to 150.
    EXPECT_NEAR(bar.x + bar.width / 2, 75, 1e-9);
    EXPECT_EQ(page->tableView()->frame(), (Rect{0, 40, 300, OVListPageVC::listAreaHeight() - 144}));
    auto forms = formsTo(api::kCoupons);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].get("params").get("pagecode").asText(), "1");
    EXPECT_EQ(forms[0].get("params").get("username").asText(), "u1");
    EXPECT_EQ(forms[0].get("params").get("gid").asText(), "g7");
}

TEST_F(CouponPage, TappingTheSelectedTabDoesNothing) {
    auto page = show();
    ASSERT_TRUE(page);
    size_t before = requests().size();
    size_t animations = Animation::runningCount();
    Rect bar = page->indicator()->frame();
    // The selected tab is disabled, so the handler is called directly to check its own test for
    // the current tab.
    page->btnClick(page->tabButton(0));
    EXPECT_EQ(Animation::runningCount(), animations);
    EXPECT_EQ(page->indicator()->frame(), bar);
    // Gives a wrongly sent request time to reach the server before the counts are compared.
    settleFor(0.5);
    EXPECT_EQ(requests().size(), before);
    EXPECT_EQ(page->chooseBtn(), page->tabButton(0));
}

TEST_F(CouponPage, SwitchingTabsSwapsTheButtonsSlidesTheIndicatorAndAsksTheOtherPath) {
    // The usable list is empty and the log holds one voucher, so the row count tells which path
    // filled the table.
    lists(R"({"coupons": [], "couponsLog": [{"status": "1", "gamename": "旧券", "coupon_money": "5", "pay_money": "50", "av_time": "已过期", "use": "0"}]})");
    auto page = show();
    ASSERT_TRUE(page);
    auto usable = page->tabButton(0), all = page->tabButton(1);
    ASSERT_TRUE(driver_.tap(all));
    EXPECT_FALSE(all->isEnabled());
    EXPECT_TRUE(usable->isEnabled());
    EXPECT_EQ(all->titleColor(all->state()), listAccentColor());
    EXPECT_EQ(usable->titleColor(usable->state()), Color::black());
    EXPECT_EQ(page->chooseBtn(), all);
    // On its way after 0.1 s, under the new title at 0.25 s.
    driver_.advance(0.1);
    auto mid = page->indicator()->frame();
    // The centre travels from 75 to 225; half a point of margin at both ends shows that it is
    // really between them.
    EXPECT_GT(mid.x + mid.width / 2, 75.5);
    EXPECT_LT(mid.x + mid.width / 2, 224.5);
    driver_.advance(0.15);
    auto bar = page->indicator()->frame();
    EXPECT_NEAR(bar.x + bar.width / 2, 225, 1e-6);
    EXPECT_NEAR(bar.width, titleWidth(*all), 1e-6);
    ASSERT_TRUE(settled(page));
    auto forms = formsTo(api::kCouponsLog);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].get("params").get("pagecode").asText(), "1");
    EXPECT_EQ(forms[0].get("params").get("username").asText(), "u1");
    ASSERT_EQ(page->dataSource().size(), 1u);
    EXPECT_EQ(page->dataSource()[0]->gamename, "旧券");
    // And back: the first path's page 1 again.
    ASSERT_TRUE(driver_.tap(usable));
    ASSERT_TRUE(settled(page));
    // The second "1" shows that returning to a tab starts over instead of going on to page 2.
    EXPECT_EQ(pagesAsked(api::kCoupons), (std::vector<std::string>{"1", "1"}));
    EXPECT_TRUE(page->dataSource().empty());
}

TEST_F(CouponPage, CellsShowTheVoucherAndItsStateStamp) {
    lists(R"({"coupons": [
        {"status": "1", "use": "2", "gamename": "a", "coupon_money": "10", "pay_money": "100", "av_time": "2026-12-31"},
        {"status": 0, "use": 2, "gamename": "b"},
        {"status": "0", "use": "../x", "gamename": "c"},
        {"status": "0", "use": "2/../../x", "gamename": "d"},
        {"status": "0", "gamename": "e"},
        {"status": "0", "use": "9", "gamename": "f"}]})");
    auto page = show();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->dataSource().size(), 6u);
    struct Case {
        const char* name;
        std::string image;
        bool shown;
    };
    // Row a has a `use` of 2, yet its status "1" wins and gives the end stamp. Row b has numbers
    // where the others have text and still gets stamp 2.
    const Case cases[] = {
        {"a", "OV_suCouponState_end.png", true},
        {"b", "OV_suCouponState_2.png", true},
        {"c", "", false},
        {"d", "", false},
        {"e", "", false},
        {"f", "OV_suCouponState_9.png", false}, // a plain name the bundle lacks
    };
    for (int i = 0; i < 6; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // Rows are 93 points high, so the later ones must be scrolled into view before the table
        // has a cell for them.
        page->tableView()->scrollToRow({0, i}, false);
        driver_.settle();
        auto cell = std::dynamic_pointer_cast<OVSuCouponCell>(page->tableView()->cellForRow({0, i}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->nameL()->text(), c.name);
        // The name and the picture are checked apart because row f yields a file name but no
        // picture.
        EXPECT_EQ(OVSuCouponCell::stateImageName(cell->model()), c.image);
        EXPECT_EQ(cell->stateImageView()->image() != nullptr, c.shown);
    }
    page->tableView()->scrollToRow({0, 0}, false);
    driver_.settle();
    auto first = std::dynamic_pointer_cast<OVSuCouponCell>(page->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->timeL()->text(), "· 有效期：2026-12-31");
    EXPECT_EQ(first->moneyL()->text(), "· 满100元可用");
    EXPECT_EQ(first->couponL()->text(), "10");
    EXPECT_DOUBLE_EQ(page->tableView()->rectForRow({0, 0}).height, 93);
}

} // namespace
