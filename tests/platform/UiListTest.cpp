// Lists: a table of 1,000 rows scrolled end to end with about a screenful of
// cells, rows tapped and selected, a paging scroll view's callbacks, and the
// refresh header's and load-more footer's states.

#include "platform/ui/Application.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// Feeds tables from a row count that the tests change, and checks what scrolling, tapping and
// reloading do to cells, offsets and attached header or footer. A table test registers the "row"
// cell, sets Rows as data source and then calls reloadData, which makes the table ask again for
// count, heights and cells. Changing count has no checked effect until that reload. The paging
// test uses a bare scroll view and logs its callbacks instead. Settling, springing back and
// animated scrolling run on virtual time, so tests advance the driver before they read the final
// offset.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int count = 1000;
    std::vector<IndexPath> selected;
    int numberOfRows(TableView&, int) override { return count; }
    // Even rows are 40 points high and odd rows 60, so each pair takes 100. The expected sizes
    // below rest on this: 1,000 rows make 50,000 points, 20 rows 1,000 and 2 rows 100.
    double heightForRow(TableView&, IndexPath path) override { return path.row % 2 ? 60 : 40; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) override {
        // The identifier must match the one the test registered, as the cell is used without a
        // check. A recycled cell may still carry another row's text, so the text is set on each
        // request.
        auto cell = table.dequeueReusableCell("row");
        cell->textLabel()->setText("row " + std::to_string(path.row));
        return cell;
    }
    void didSelectRow(TableView&, IndexPath path) override { selected.push_back(path); }
};

std::shared_ptr<Window> shownWindow() {
    auto window = Window::create({0, 0, 375, 667});
    window->makeKeyAndVisible();
    return window;
}

} // namespace

TEST(UiList, ThousandRowsScrolledEndToEndWithAScreenfulOfCells) {
    TestDriver driver;
    auto window = shownWindow();
    auto table = TableView::create({0, 0, 375, 500});
    auto rows = std::make_shared<Rows>();
    table->registerCell("row", [](const std::string& id) {
        return std::make_shared<TableViewCell>(id);
    });
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->setSeparatorStyle(TableView::SeparatorStyle::None);
    auto footer = View::create({0, 0, 375, 30});
    table->setTableFooterView(footer);
    window->addSubview(table);
    table->reloadData();
    EXPECT_EQ(table->contentSize().height, 500 * 40 + 500 * 60 + 30);
    EXPECT_EQ(footer->frame().y, 50000);
    // An upper bound, not an exact count: 500 / 40 is 12 in whole numbers, as if all rows had the
    // smaller height, plus 2 for rows cut off at the top and bottom, giving 14.
    size_t screenful = 500 / 40 + 2;
    EXPECT_LE(table->cellsMade(), screenful);
    // A step of 37 is less than the smallest row height, so no row is skipped on the way down. The
    // steps need not land on the last offset, 50,030 - 500 = 49,530, so the next line goes there
    // exactly.
    for (double y = 0; y <= table->maximumOffset().y; y += 37) table->setContentOffset({0, y});
    table->setContentOffset(table->maximumOffset());
    EXPECT_LE(table->cellsMade(), screenful);
    EXPECT_TRUE(table->cellForRow({0, 999}));
    EXPECT_FALSE(table->cellForRow({0, 0}));
    EXPECT_EQ(table->cellForRow({0, 999})->textLabel()->text(), "row 999");

    // Dragging scrolls too, and a tap selects a row.
    table->setContentOffset({0, 0});
    driver.drag({100, 400}, {100, 200}, 0.5, 10);
    // Lets any scrolling left over from the drag finish before the row is tapped.
    driver.advance(0.5);
    EXPECT_GT(table->contentOffset().y, 150);
    // Row 3 spans 140 to 200, so with the offset past 150 its top is already above the visible
    // area. Failing here stops the test before the cell lookups below are dereferenced.
    ASSERT_TRUE(driver.tapRow(table, {0, 3}));
    EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{0, 3}}));
    EXPECT_TRUE(table->hasSelection());
    EXPECT_TRUE(table->cellForRow({0, 3})->isSelected());
    table->deselectRow({0, 3}, true);
    EXPECT_FALSE(table->cellForRow({0, 3})->isSelected());
    rows->count = 2;
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(0), 2);
    EXPECT_EQ(table->contentSize().height, 100 + 30);
}

TEST(UiList, PagingScrollViewSettlesOnPagesWithItsCallbacks) {
    TestDriver driver;
    auto window = shownWindow();
    auto scroll = ScrollView::create({0, 0, 300, 200});
    scroll->setContentSize({900, 200});
    scroll->setPagingEnabled(true);
    scroll->setShowsHorizontalScrollIndicator(false);
    std::vector<std::string> calls;
    ScrollView::Delegate delegate;
    delegate.willBeginDragging = [&](ScrollView&) { calls.push_back("begin"); };
    delegate.didEndDragging = [&](ScrollView&, bool decelerate) {
        calls.push_back(decelerate ? "end+decelerate" : "end");
    };
    delegate.didEndDecelerating = [&](ScrollView& s) { calls.push_back("settled " + std::to_string(int(s.contentOffset().x))); };
    delegate.didEndScrollingAnimation = [&](ScrollView& s) { calls.push_back("animated " + std::to_string(int(s.contentOffset().x))); };
    scroll->setDelegate(delegate);
    window->addSubview(scroll);

    // Pages are 300 wide, so the resting offsets are 0, 300 and 600. A finger travel of 200 passes
    // the halfway mark of 150 and settles on 300, while the 50 of the next drag does not and
    // returns there.
    driver.drag({250, 100}, {50, 100}, 0.4, 8); // more than half a page
    driver.advance(0.3);
    EXPECT_EQ(scroll->contentOffset().x, 300);
    driver.drag({250, 100}, {200, 100}, 0.4, 8); // a short slow drag springs back
    driver.advance(0.3);
    EXPECT_EQ(scroll->contentOffset().x, 300);
    // An animated offset change reports only the end of its animation. It adds no begin, end or
    // settled entry to the log, which is why "animated 600" stands alone at the end.
    scroll->setContentOffset({600, 0}, true);
    driver.advance(0.3);
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "end+decelerate", "settled 300", "begin", "end+decelerate",
                                               "settled 300", "animated 600"}));
    // Without bounce the drag stops at the edge.
    scroll->setBounces(false);
    driver.drag({50, 100}, {250, 100}, 0.4, 8);
    EXPECT_LE(scroll->contentOffset().x, 600);
    EXPECT_GE(scroll->contentOffset().x, 0);
}

TEST(UiList, RefreshHeaderAndLoadMoreFooterStates) {
    TestDriver driver;
    auto window = shownWindow();
    auto table = TableView::create({0, 0, 375, 600});
    auto rows = std::make_shared<Rows>();
    rows->count = 20; // 1000 points of rows
    table->registerCell("row", [](const std::string& id) { return std::make_shared<TableViewCell>(id); });
    table->setDataSource(rows);
    window->addSubview(table);
    table->reloadData();
    int refreshes = 0, loads = 0;
    auto header = RefreshHeader::attach(table, [&] { ++refreshes; });
    auto footer = LoadMoreFooter::attach(table, [&] { ++loads; });
    EXPECT_EQ(header->state(), RefreshState::Idle);
    EXPECT_EQ(header->alpha(), 0);

    // A short pull only shows the header partly.
    auto& app = platform::ui::Application::instance();
    (void)app;
    driver.drag({100, 100}, {100, 140}, 0.2, 4); // 30 points past the slop, halved by the bounce
    EXPECT_EQ(refreshes, 0);
    driver.advance(0.3);
    EXPECT_EQ(header->state(), RefreshState::Idle);
    // By the same arithmetic as the short pull, 150 points of travel give (150 - 10) / 2 = 70
    // points of pull, against 15 before.
    driver.drag({100, 100}, {100, 250}, 0.3, 6); // far enough
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(header->state(), RefreshState::Refreshing);
    EXPECT_EQ(header->alpha(), 1);
    // While refreshing, the table keeps a top inset of the header's height, so the header has room
    // to stay in view. It remains until endRefreshing is called and the closing animation has had
    // its time.
    EXPECT_EQ(table->contentInset().top, RefreshControl::kHeight);
    EXPECT_EQ(header->stateLabel()->text(), "正在刷新数据中...");
    header->endRefreshing();
    driver.advance(0.3);
    EXPECT_EQ(header->state(), RefreshState::Idle);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->contentOffset().y, 0);

    // Scrolling to the end loads more once; no more data stops it.
    footer->setTriggerFraction(0.5);
    // The rows end at 1,000 and the table is 600 high, so offset 400 shows the last row and
    // anything beyond it uncovers the footer. At a fraction of 0.5, 20 uncovered points are too
    // few and 28 are enough.
    table->setContentOffset({0, 1000 - 600 + 20});
    EXPECT_EQ(loads, 0);
    table->setContentOffset({0, 1000 - 600 + 28});
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(footer->state(), RefreshState::Refreshing);
    // Uncovering more of the footer while it is still refreshing must not start a second load.
    table->setContentOffset({0, 1000 - 600 + 40});
    EXPECT_EQ(loads, 1);
    footer->endRefreshingWithNoMoreData();
    // Going back to 400 hides the footer again, so the move to 454 is a fresh approach to the end
    // and not a continuation of the last one.
    table->setContentOffset({0, 400});
    table->setContentOffset({0, 454});
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(footer->stateLabel()->text(), "已经全部加载完毕");
    // Clearing the no-more-data state first leaves the hidden flag as the only thing that can hold
    // back the load.
    footer->resetNoMoreData();
    footer->setHidden(true);
    table->setContentOffset({0, 400});
    table->setContentOffset({0, 454});
    EXPECT_EQ(loads, 1);
}

// A list attaches its footer before the first reply: rows that arrive
// without scrolling still push it below them, and loading more waits for
// the player.
TEST(UiList, LoadMoreFooterFollowsReloadsThatDoNotScroll) {
    TestDriver driver;
    auto window = shownWindow();
    auto table = TableView::create({0, 0, 375, 600});
    auto rows = std::make_shared<Rows>();
    rows->count = 0;
    table->registerCell("row", [](const std::string& id) { return std::make_shared<TableViewCell>(id); });
    table->setDataSource(rows);
    window->addSubview(table);
    table->reloadData();
    int loads = 0;
    auto footer = LoadMoreFooter::attach(table, [&] { ++loads; });
    EXPECT_EQ(footer->frame().y, 0);
    // The counts grow and then shrink, giving heights of 140, 240 and 100, so the footer has to
    // move up as well as down.
    for (int count : {3, 5, 2}) {
        rows->count = count;
        table->reloadData();
        EXPECT_EQ(footer->frame().y, table->contentSize().height) << count << " rows";
        EXPECT_GT(footer->frame().y, 0) << count << " rows";
    }
    // All three heights are below the table's 600 points, so the footer lay within the visible
    // area after each reload and still started no load.
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(footer->state(), RefreshState::Idle);
}
