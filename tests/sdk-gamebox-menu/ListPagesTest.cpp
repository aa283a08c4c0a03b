// The paged lists' scheme, seen through the server-opening list against the
// fake platform: the form, the footer after each reply, page numbers taken
// from the reply, a failed load-more, a pull after several pages, a page
// closed before its reply, and the replies that count as failures.

#include "ListServer.h"

#include "sdk/gamebox/menu/OVSuKaiFuVC.h"

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

// Drives one server-opening list through its refresh header and load-more footer against a fake
// platform. A test either gives the platform a set of servers to page through or scripts the next
// reply, then shows the pager, which sends the first request by itself. Replies must therefore be
// scripted before the action that asks for them. Checks follow only after the request was counted
// and the header, footer or row count shows that the reply was handled.
class ListPages : public gbtest::ListServer {
protected:
    // The first list of a newly shown server pager, once its first reply is in.
    std::shared_ptr<OVKaifuBaseVC> firstList(size_t requestsBefore = 0) {
        auto pager = showPager<OVSuKaiFuVC>(OVSuKaiFuVC::kIdentifier);
        if (!pager) return nullptr;
        auto list = pager->list(0);
        // Requests are counted over the whole test, so a test that shows several pagers passes how
        // many were sent before. With requestsBefore 2 this waits for the third request.
        EXPECT_TRUE(asked("Server/lists", requestsBefore + 1));
        // The platform counts a request before the list has handled the reply; waiting for the
        // header to stop refreshing closes that gap.
        EXPECT_TRUE(waitUntil([&] { return list->header()->state() != RefreshState::Refreshing; }));
        return list;
    }
    // Builds one reply object, not the array that script() takes, so callers add the brackets.
    // Rows are named by page and index: page(5, 8, 10) gives p5-0 to p5-9, which tells them apart
    // from the platform's own s1, s2 and so on.
    static std::string page(int now, int total, int rows, const char* extra = "") {
        std::string lists = "[";
        for (int i = 0; i < rows; ++i)
            lists += std::string(i ? "," : "") + R"({"servername": "p)" + std::to_string(now) + "-" +
                     std::to_string(i) + R"(", "day": "1", "hour": "2"})";
        return R"({"encoding": "json", "body": {"total_page": )" + std::to_string(now == -1 ? 0 : total) +
               R"(, "now_page": )" + std::to_string(now) + R"(, "lists": )" + lists + "]" + extra + "}}";
    }
};

TEST_F(ListPages, AskAsAFormWithTheGameAndPage) {
    auto list = firstList();
    ASSERT_TRUE(list);
    auto form = formsTo("Server/lists").at(0);
    EXPECT_EQ(form.get("method").asText(), "POST");
    EXPECT_EQ(form.get("headers").get("Content-Type").asText(), "application/x-www-form-urlencoded");
    auto params = form.get("params");
    EXPECT_EQ(params.get("gid").asText(), "g7");
    EXPECT_EQ(params.get("pagecode").asText(), "1");
    EXPECT_EQ(params.get("is_display").asText(), "1");
    EXPECT_FALSE(params.has("username"));
    // The default platform has 12 open servers, 10 a page.
    EXPECT_EQ(list->itemCount(), 10u);
    EXPECT_EQ(list->dataSource()[0]->servername, "双线1服");
    EXPECT_EQ(list->currentPage(), 1u);
    // Twelve servers at ten a page round up to two pages.
    EXPECT_EQ(list->totalPage(), 2u);
}

TEST_F(ListPages, FooterAfterTheFirstReply) {
    struct Case {
        const char* name;
        std::string reply;
        size_t rows;
        RefreshState footer;
        uint64_t current, total;
    };
    // The footer follows the page numbers, not the rows: 2 of 4 stays Idle even with an empty
    // list, while 1 of 1 and 0 of 0 end it. Missing numbers read as 0, numbers sent as text still
    // count, and a "lists" that is an object gives no rows.
    const Case cases[] = {
        {"one page of one", page(1, 1, 3), 3, RefreshState::NoMoreData, 1, 1},
        {"nothing at all", page(0, 0, 0), 0, RefreshState::NoMoreData, 0, 0},
        {"first of three", page(1, 3, 10), 10, RefreshState::Idle, 1, 3},
        {"no page numbers", R"({"encoding": "json", "body": {"lists": [{"servername": "x"}]}})", 1,
         RefreshState::NoMoreData, 0, 0},
        {"page numbers as texts", R"({"encoding": "json", "body": {"total_page": "4", "now_page": "2", "lists": []}})",
         0, RefreshState::Idle, 2, 4},
        {"lists no array", R"({"encoding": "json", "body": {"total_page": 1, "now_page": 1, "lists": {"a": 1}}})", 0,
         RefreshState::NoMoreData, 1, 1},
    };
    size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script("Server/lists", "[" + c.reply + "]");
        // The post-increment passes 0 for the first case and 1 for the second, matching the one
        // request each earlier case has sent.
        auto list = firstList(before++);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->itemCount(), c.rows);
        EXPECT_EQ(list->tableView()->numberOfRows(0), int(c.rows));
        EXPECT_FALSE(list->footer()->isHidden());
        EXPECT_EQ(list->footer()->state(), c.footer);
        EXPECT_EQ(list->footer()->stateLabel()->text(), c.footer == RefreshState::NoMoreData ? "" : "点击或上拉加载更多");
        EXPECT_EQ(list->currentPage(), c.current);
        EXPECT_EQ(list->totalPage(), c.total);
        // Takes this case's list out of the window and drops the fixture's reference before the
        // next case shows its own pager.
        pager_->view()->removeFromSuperview();
        pager_.reset();
    }
}

TEST_F(ListPages, FooterHiddenUntilTheFirstReply) {
    // The one-second delay leaves a stretch in which the request has arrived but its reply has
    // not, so the waiting state can be observed.
    script("Server/lists", R"([{"mode": "delay", "seconds": 1, "encoding": "json", "body": {"total_page": 2, "now_page": 1, "lists": []}}])");
    auto pager = showPager<OVSuKaiFuVC>(OVSuKaiFuVC::kIdentifier);
    auto list = pager->list(0);
    ASSERT_TRUE(asked("Server/lists", 1));
    EXPECT_TRUE(list->footer()->isHidden());
    EXPECT_EQ(list->header()->state(), RefreshState::Refreshing);
    // The footer appearing is the sign that the reply was handled. The header is then checked
    // without another wait, so it must already be idle by that time.
    ASSERT_TRUE(waitUntil([&] { return !list->footer()->isHidden(); }));
    EXPECT_EQ(list->header()->state(), RefreshState::Idle);
}

TEST_F(ListPages, TheReplysPageNumberIsAdoptedForTheNextLoadMore) {
    lists(R"({"pageSize": 5, "servers": )" + servers(40) + "}");
    // Page 1 is asked, but the scripted reply claims page 5 of 8. Later requests fall through to
    // the 40 servers set above, which at five a page also make eight pages.
    script("Server/lists", "[" + page(5, 8, 10) + "]");
    auto list = firstList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->currentPage(), 5u);
    scrollToEnd(list->tableView());
    ASSERT_TRUE(asked("Server/lists", 2));
    EXPECT_EQ(pagesAsked("Server/lists"), (std::vector<std::string>{"1", "6"}));
    ASSERT_TRUE(waitUntil([&] { return list->itemCount() == 15; }));
    // Page 6 at five a page starts after 25 servers, so its first row is s26. It lands at index
    // 10, right behind the ten scripted rows.
    EXPECT_EQ(list->dataSource()[10]->servername, "s26");
    EXPECT_EQ(list->currentPage(), 6u);
}

// Thirty servers at five a page give six pages. Pages 1 and 2 load, page 3 fails, and the next
// load-more asks for page 4, because the page number advances with the request and is not taken
// back on failure.
TEST_F(ListPages, AFailedLoadMoreSkipsItsPageAndAPullStartsAgain) {
    lists(R"({"pageSize": 5, "servers": )" + servers(30) + "}");
    auto list = firstList();
    ASSERT_TRUE(list);
    scrollToEnd(list->tableView());
    ASSERT_TRUE(waitUntil([&] { return list->itemCount() == 10; }));
    script("Server/lists", R"([{"status": 500, "encoding": "json", "body": {}}])");
    scrollToEnd(list->tableView());
    ASSERT_TRUE(asked("Server/lists", 3));
    // Load-more has its own end signal: the footer going back to Idle shows that the failure was
    // handled and another scroll can ask again.
    ASSERT_TRUE(waitUntil([&] { return list->footer()->state() == RefreshState::Idle; }));
    EXPECT_EQ(list->itemCount(), 10u);
    EXPECT_EQ(list->currentPage(), 3u); // kept advanced
    scrollToEnd(list->tableView());
    ASSERT_TRUE(waitUntil([&] { return list->itemCount() == 15; }));
    EXPECT_EQ(pagesAsked("Server/lists"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(list->dataSource()[10]->servername, "s16"); // page 3's rows never came

    // The player pulls the list down past the header's height.
    list->tableView()->setContentOffset({0, 0});
    // The drag takes screen points, hence the table's screen frame. With the offset back at the
    // top, dragging down 150 points pulls out the header instead of scrolling through rows.
    Rect table = TestDriver::screenFrame(*list->tableView());
    driver_.drag({table.x + 150, table.y + 20}, {table.x + 150, table.y + 170}, 0.5, 15);
    ASSERT_TRUE(asked("Server/lists", 5));
    EXPECT_EQ(pagesAsked("Server/lists").back(), "1");
    // A pull replaces the rows instead of adding to them: fifteen become the five of page 1.
    ASSERT_TRUE(waitUntil([&] { return list->itemCount() == 5; }));
    EXPECT_EQ(list->dataSource()[0]->servername, "s1");
    EXPECT_EQ(list->currentPage(), 1u);
    EXPECT_EQ(list->footer()->state(), RefreshState::Idle);
}

TEST_F(ListPages, TheLastPageStopsTheFooterAndAPullMakesItReadyAgain) {
    lists(R"({"pageSize": 5, "servers": )" + servers(8) + "}");
    auto list = firstList();
    ASSERT_TRUE(list);
    scrollToEnd(list->tableView());
    // Page 1 brings five rows and page 2 the remaining three, so page 2 of 2 ends the list.
    ASSERT_TRUE(waitUntil([&] { return list->itemCount() == 8; }));
    EXPECT_EQ(list->footer()->state(), RefreshState::NoMoreData);
    scrollToEnd(list->tableView());
    // Nothing signals a request that is not sent, so the test lets some time pass before counting.
    settleFor(0.3);
    EXPECT_EQ(countOf("Server/lists"), 2u); // no more asking
    // No page size is given here, and the expected total of 3 for twelve servers shows that the
    // earlier size of five still applies.
    lists(R"({"servers": )" + servers(12) + "}");
    list->loadNewData();
    ASSERT_TRUE(waitUntil([&] { return list->totalPage() == 3; }));
    EXPECT_EQ(list->footer()->state(), RefreshState::Idle);
}

TEST_F(ListPages, RepliesThatAreNoObjectFail) {
    struct Case {
        const char* name;
        std::string reply;
    };
    // Most bodies carry page 9 of 9 with no rows, so a reply wrongly accepted would show up as
    // changed page numbers, an emptied list and a finished footer. The text/plain case holds valid
    // JSON and fails by its content type alone.
    const Case cases[] = {
        {"an array", R"({"encoding": "json", "body": [{"total_page": 9, "now_page": 9, "lists": []}]})"},
        {"served as text/plain",
         R"({"encoding": "json", "contentType": "text/plain", "body": {"total_page": 9, "now_page": 9, "lists": []}})"},
        {"no JSON", R"({"mode": "garbage"})"},
        {"status 404", R"({"status": 404, "encoding": "json", "body": {"total_page": 9, "now_page": 9, "lists": []}})"},
    };
    auto list = firstList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->itemCount(), 10u);
    // Starts at 1 for the load made by firstList(); each case adds one more request.
    size_t sent = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A pull that fails keeps rows, page numbers and footer.
        script("Server/lists", "[" + c.reply + "]");
        list->header()->beginRefreshing();
        ASSERT_TRUE(asked("Server/lists", ++sent));
        ASSERT_TRUE(waitUntil([&] { return list->header()->state() == RefreshState::Idle; }));
        EXPECT_EQ(list->itemCount(), 10u);
        EXPECT_EQ(list->currentPage(), 1u);
        EXPECT_EQ(list->totalPage(), 2u);
        EXPECT_EQ(list->footer()->state(), RefreshState::Idle);
    }
}

TEST_F(ListPages, APageClosedBeforeItsReplyDropsIt) {
    script("Server/lists",
           R"([{"mode": "delay", "seconds": 1, "encoding": "json", "body": {"total_page": 1, "now_page": 1, "lists": [{"servername": "late"}]}}])");
    // A weak pointer lets the test see the list destroyed without keeping it alive itself.
    std::weak_ptr<OVKaifuBaseVC> gone;
    {
        auto pager = showPager<OVSuKaiFuVC>(OVSuKaiFuVC::kIdentifier);
        gone = pager->list(0);
        ASSERT_TRUE(asked("Server/lists", 1));
        // The window's view tree, the parent controller and the fixture's pager_ each have to let
        // go, and the local pointer goes with the scope. One left holding on would keep the list
        // alive.
        pager->view()->removeFromSuperview();
        pager->removeFromParentViewController();
        pager_.reset();
    }
    // Checked while the reply is still held back, so the pending request must not own the list
    // either.
    EXPECT_TRUE(gone.expired());
    // Longer than the reply's one-second delay, so the late reply arrives while the test is still
    // running.
    settleFor(1.5); // the reply comes and finds nobody
    EXPECT_EQ(countOf("Server/lists"), 1u);
}

} // namespace
