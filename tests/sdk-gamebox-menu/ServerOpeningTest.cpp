// The server-opening page as the player meets it: the two lists under their
// tabs (the second loaded only when first shown, each with its own rows and
// pages), a swipe selecting the tab, the "auto" notice, row colours and
// heights.

#include "ListServer.h"

#include "platform/ui/TextMeasure.h"

#include <cmath>
#include "sdk/gamebox/menu/OVSuKaiFuVC.h"

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

// Fixture for the page as the game shows it. Each test first scripts the fake platform with
// `lists`, then opens the page through `show`, and from there on compares what the lists hold with
// the requests the server has counted.
class ServerOpening : public gbtest::ListServer {
protected:
    // Returns once the first "Server/lists" request has reached the server, which can be before
    // its rows are in. A test that reads rows therefore waits on `itemCount` itself.
    std::shared_ptr<OVSuKaiFuVC> show() {
        auto pager = showPager<OVSuKaiFuVC>(OVSuKaiFuVC::kIdentifier);
        EXPECT_TRUE(asked("Server/lists", 1));
        return pager;
    }
    // A tab counts as selected when its background is exactly the accent colour; any other
    // background reads as not selected.
    static bool selected(const std::shared_ptr<OVTab>& tab, size_t index) {
        return tab->item(index)->backgroundColor() == listAccentColor();
    }
};

TEST_F(ServerOpening, TheSecondListLoadsWhenItsTabIsFirstShown) {
    // Joins two arrays into one: the first loses its closing bracket, the second its opening one,
    // and a comma goes between. The 14 rows marked "1" and the 3 marked "0" thus sit in a single
    // "servers" array, and each list must come out with its own kind only.
    lists(R"({"servers": )" + servers(14, "1").substr(0, servers(14, "1").size() - 1) + "," +
          servers(3, "0").substr(1) + "}");
    auto pager = show();
    ASSERT_TRUE(pager);
    auto first = pager->list(0), second = pager->list(1);
    // 14 open servers fill a first page of 10 and leave 4 for a second, hence the total of 2 pages
    // checked further down.
    ASSERT_TRUE(waitUntil([&] { return first->itemCount() == 10; }));
    EXPECT_FALSE(second->isViewLoaded());
    // Leaves time for a stray request to arrive, so the count of 1 really shows that the hidden
    // list asked for nothing.
    settleFor(0.3);
    EXPECT_EQ(countOf("Server/lists"), 1u);
    EXPECT_EQ(pager->tabView()->item(0)->title(), "已开服");
    EXPECT_EQ(pager->tabView()->item(1)->title(), "即将开服");

    ASSERT_TRUE(driver_.tap(pager->tabView()->item(1)));
    driver_.advance(0.4);
    EXPECT_EQ(pager->tabIndex(), 1u);
    // One page width: the second list lies at x = 300, and the scroll view has moved there in
    // full.
    EXPECT_EQ(pager->scrollView()->contentOffset().x, 300);
    ASSERT_TRUE(asked("Server/lists", 2));
    // Index 1 is the second request overall, the one the tap caused. It asks for the "0" rows, of
    // which there are 3.
    EXPECT_EQ(formsTo("Server/lists")[1].get("params").get("is_display").asText(), "0");
    ASSERT_TRUE(waitUntil([&] { return second->itemCount() == 3; }));
    EXPECT_EQ(second->view()->frame().x, 300);

    // Each keeps its own rows and pages; going back asks nothing.
    EXPECT_EQ(first->itemCount(), 10u);
    EXPECT_EQ(first->totalPage(), 2u);
    EXPECT_EQ(second->totalPage(), 1u);
    // 3 rows fit on one page, so this footer is at its end, while the first list still has page 2
    // to fetch and stays idle.
    EXPECT_EQ(second->footer()->state(), RefreshState::NoMoreData);
    EXPECT_EQ(first->footer()->state(), RefreshState::Idle);
    // There and back again: both lists are loaded by now, so the request count has to stay at 2.
    ASSERT_TRUE(driver_.tap(pager->tabView()->item(0)));
    driver_.advance(0.4);
    ASSERT_TRUE(driver_.tap(pager->tabView()->item(1)));
    driver_.advance(0.4);
    settleFor(0.3);
    EXPECT_EQ(countOf("Server/lists"), 2u);
}

TEST_F(ServerOpening, ASwipeSelectsTheMatchingTab) {
    auto pager = show();
    ASSERT_TRUE(pager);
    // The drag takes screen points, so the scroll view's place on the screen is needed, not its
    // frame in its parent.
    Rect frame = TestDriver::screenFrame(*pager->scrollView());
    double y = frame.y + 60;
    // 220 points to the left on a page 300 wide, well past the middle, so the scroll comes to rest
    // on the second page.
    driver_.drag({frame.x + 260, y}, {frame.x + 40, y}, 0.3, 10);
    driver_.advance(0.5);
    EXPECT_EQ(pager->scrollView()->contentOffset().x, 300);
    EXPECT_EQ(pager->tabIndex(), 1u);
    EXPECT_TRUE(selected(pager->tabView(), 1));
    EXPECT_FALSE(selected(pager->tabView(), 0));
    ASSERT_TRUE(asked("Server/lists", 2)); // the swipe showed the second list
    // The same path backwards must select the first tab again.
    driver_.drag({frame.x + 40, y}, {frame.x + 260, y}, 0.3, 10);
    driver_.advance(0.5);
    EXPECT_EQ(pager->tabIndex(), 0u);
    EXPECT_TRUE(selected(pager->tabView(), 0));
}

TEST_F(ServerOpening, AutoShowsTheNoticeOnRefreshOnly) {
    // 20 rows at 5 a page make 4 pages, so the load-more steps below always have a further page to
    // fetch.
    lists(R"({"pageSize": 5, "servers": )" + servers(20) + R"(, "auto": true})");
    auto pager = show();
    ASSERT_TRUE(pager);
    auto list = pager->list(0);
    ASSERT_TRUE(waitUntil([&] { return list->itemCount() == 5; }));
    EXPECT_FALSE(list->showL()->isHidden());
    EXPECT_EQ(list->showL()->text(), "—— 此游戏为动态开服 ——");
    EXPECT_EQ(list->showL()->textColor(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(list->showL()->superview(), list->view());
    EXPECT_EQ(list->view()->subviews().back(), list->showL()); // over the table

    // One reply and what it does to the notice. The steps run in order on the same list, and each
    // starts from the visibility the one before it left.
    struct Step {
        const char* name;
        bool refresh;
        const char* autoValue; // JSON, or null: absent
        bool shown;
    };
    // Load-more steps carry the opposite of the current state and must change nothing: "false"
    // leaves the notice shown, "true" leaves it hidden. Refresh steps do set it: false hides it, 1
    // shows it, and a null value hides it again.
    const Step steps[] = {
        {"load-more false", false, "false", true},
        {"refresh false", true, "false", false},
        {"load-more true", false, "true", false},
        {"refresh 1", true, "1", true},
        {"refresh absent", true, nullptr, false},
    };
    // `show` has already used up the first request, so the first step waits for the second.
    size_t sent = 1;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        lists(std::string(R"({"auto": )") + (s.autoValue ? s.autoValue : "null") + "}");
        size_t before = list->itemCount();
        if (s.refresh) list->loadNewData();
        else scrollToEnd(list->tableView());
        ASSERT_TRUE(asked("Server/lists", ++sent));
        // The row count goes 5, 10, 5, 10, 5 and then stays at 5 in the last step, a refresh that
        // follows a refresh. No change can be seen there, so a refresh starting from 5 rows passes
        // the wait at once and relies on the settling below.
        ASSERT_TRUE(waitUntil([&] { return list->itemCount() != before || (s.refresh && before == 5); }));
        settleFor(0.2);
        EXPECT_EQ(!list->showL()->isHidden(), s.shown);
    }
}

TEST_F(ServerOpening, RowsAlternateWhiteAndGreyAndFitTheName) {
    const std::string longName = "超长的服务器名字一二三四五六七八九";
    lists(R"({"servers": [{"servername": "s1", "day": "12-01", "hour": "10:00", "is_display": "1"},
                          {"servername": ")" + longName + R"(", "day": "12-02", "hour": "11:00", "is_display": "1"},
                          {"servername": "s3", "day": "12-03", "hour": "12:00", "is_display": "1"}]})");
    auto pager = show();
    ASSERT_TRUE(pager);
    auto list = pager->list(0);
    ASSERT_TRUE(waitUntil([&] { return list->itemCount() == 3; }));
    driver_.advance(0.5); // the header slides away
    auto table = list->tableView();
    EXPECT_EQ(table->frame(), (Rect{0, 0, 300, OVListPageVC::listAreaHeight() - 147}));
    const Color grey{240.0 / 255, 240.0 / 255, 240.0 / 255, 1};
    // Even rows are white and odd rows grey, counted from 0.
    const Color colours[] = {Color::white(), grey, Color::white()};
    for (int row = 0; row < 3; ++row) {
        auto cell = std::dynamic_pointer_cast<OVKaifuCell>(table->cellForRow({0, row}));
        // The cast gives null for a missing cell as well as for one of another class, so it is
        // checked before use.
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->backgroundColor(), colours[row]) << row;
    }
    auto cell = std::dynamic_pointer_cast<OVKaifuCell>(table->cellForRow({0, 1}));
    EXPECT_EQ(cell->dayL()->text(), "12-02");
    EXPECT_EQ(cell->timeL()->text(), "11:00");
    EXPECT_EQ(cell->serverL()->text(), longName);
    // Three lines at 100 points in 14 points (a label's whole points), plus 20.
    double name = std::ceil(TextMeasure::boundingRect(longName, 14, {100, 1e9}, TextWrap::Word).height);
    double line = TextMeasure::lineHeight(14);
    // Half a line of tolerance is enough to tell three lines from two or four without depending on
    // exact font metrics.
    EXPECT_NEAR(name, 3 * line, line / 2);
    EXPECT_DOUBLE_EQ(table->rectForRow({0, 1}).height, name + 20);
    // The row's model holds the same height the table uses, the name's height plus 20.
    EXPECT_DOUBLE_EQ(list->dataSource()[1]->height, name + 20);
}

TEST_F(ServerOpening, TheMenusServerTabShowsThePage) {
    lists(R"({"servers": )" + servers(2) + "}");
    auto menu = openMenuFromButton();
    ASSERT_TRUE(menu);
    // The tab's index is also the index of its child controller, which is how the page is fetched
    // next.
    ASSERT_TRUE(driver_.tap(menu->tab(1)));
    auto pager = std::dynamic_pointer_cast<OVSuKaiFuVC>(menu->childViewControllers()[1]);
    ASSERT_TRUE(pager);
    EXPECT_EQ(menu->tempView()->subviews()[0], pager->view());
    ASSERT_TRUE(asked("Server/lists", 1));
    ASSERT_TRUE(waitUntil([&] { return pager->list(0)->itemCount() == 2; }));
    EXPECT_TRUE(TestDriver::isShown(*pager->list(0)->tableView()->cellForRow({0, 1})));
    // Closes the menu and lets the closing finish before the fixture is torn down.
    menu->goBackGameVC();
    driver_.advance(0.5);
}

} // namespace
