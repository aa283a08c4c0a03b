// The menu's trade page against the fake platform: the request, the head
// row and footer of a short list, the box-app links (recorded by the system
// URL opener; no browser starts), the platform marks, and a reused cell
// whose listing has no picture.

#include "ListServer.h"

#include "platform/ui/SystemURL.h"
#include "sdk/gamebox/menu/OVSuTradeVC.h"
#include "sdk/gamebox/net/ApiPaths.h"

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

// Shows the page directly in the game's view, without the menu around it, except in the last test.
// The system URL opener and the channel id are shared state, so they are set up anew for each
// test.
class TradePage : public gbtest::ListServer {
protected:
    void SetUp() override {
        ListServer::SetUp();
        SystemURL::reset();
        // This channel id comes back as "ag=1200" in the download links.
        ShareVale::sharedInstance().setChanelid(platform::Value("1200"));
    }
    void TearDown() override {
        // `page_` is null when a test has removed its page itself or never showed one. Otherwise
        // the page leaves the game's view before the base fixture takes the rest down.
        if (page_) page_->view()->removeFromSuperview();
        page_.reset();
        SystemURL::reset();
        ListServer::TearDown();
    }
    // `count` listings with the ids 57, 58, ...
    static std::string trades(int count, const char* devicetype = "2") {
        // "pic1" is empty, so these listings name no picture to load. The ids matter to the link
        // test, where the first listing must open number 57.
        std::string out = "[";
        for (int i = 0; i < count; ++i)
            out += std::string(i ? "," : "") + R"({"tradeId": )" + std::to_string(57 + i) +
                   R"(, "prices": "88", "server": "双线1服", "time": "2026-12-01", "devicetype": ")" + devicetype +
                   R"(", "gamename": "游戏", "title": "满级号", "pic1": ""})";
        return out + "]";
    }
    // The page from the menu's board, shown in the game window; waits for
    // its first reply.
    std::shared_ptr<OVSuTradeVC> show() {
        // Null when the board has no such controller or it is of another class. The caller then
        // stops at its own assertion.
        auto page = std::dynamic_pointer_cast<OVSuTradeVC>(Storyboard::instantiate("OVSuspendVC", "OVSuTradeVC"));
        EXPECT_TRUE(page);
        if (!page) return nullptr;
        // Read before the view is added, since showing the page is what sends the request. The
        // server's count runs on over several pages in one test, so only an increase proves that
        // this page has asked.
        size_t asked = countOf(api::kTransactionLists);
        game_->rootViewController()->view()->addSubview(page->view());
        // Kept in the fixture as well, so that `TearDown` can remove the page even when a test
        // stops at a failed assertion.
        page_ = page;
        // An idle header alone could mean that loading has not begun, and a counted request alone
        // that the reply is still on its way. Together they mean the first load is over.
        EXPECT_TRUE(waitUntil([&] { return page->header()->state() == RefreshState::Idle && countOf(api::kTransactionLists) > asked; }));
        driver_.settle();
        return page;
    }
    std::shared_ptr<OVSuTradeVC> page_;
};

TEST_F(TradePage, AsksForIosListingsAndShowsTheHeadRowAndFooter) {
    struct Case {
        const char* name;
        int listings, pageSize;
        RefreshState footer;
    };
    // The pairs in the names are the current page and the total. 5 listings at 2 a page need 3
    // pages, so the footer stays idle, while 0 and 3 listings at 10 a page leave nothing more to
    // load.
    const Case cases[] = {
        {"empty: (1, 0)", 0, 10, RefreshState::NoMoreData},
        {"one page: (1, 1)", 3, 10, RefreshState::NoMoreData},
        {"more pages: (1, 3)", 5, 2, RefreshState::Idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lists(R"({"trades": )" + trades(c.listings) + R"(, "pageSize": )" + std::to_string(c.pageSize) + "}");
        auto page = show();
        ASSERT_TRUE(page);
        auto table = page->tableView();
        EXPECT_EQ(table->numberOfSections(), 2);
        EXPECT_EQ(table->numberOfRows(0), 1);
        // Only the first page is in: 2 rows of the 5 in the last case.
        EXPECT_EQ(table->numberOfRows(1), std::min(c.listings, c.pageSize));
        EXPECT_TRUE(std::dynamic_pointer_cast<OVSuTradeHeadCell>(table->cellForRow({0, 0})));
        EXPECT_DOUBLE_EQ(table->rectForRow({0, 0}).height, 82);
        // Without listings there is no row in section 1 to measure.
        if (c.listings) EXPECT_DOUBLE_EQ(table->rectForRow({1, 0}).height, 125);
        EXPECT_EQ(table->contentInset().bottom, 8);
        auto footer = page->footer();
        EXPECT_FALSE(footer->isHidden());
        EXPECT_EQ(footer->state(), c.footer);
        if (c.footer == RefreshState::NoMoreData) EXPECT_EQ(footer->stateLabel()->text(), "—— 我是有底线的 ——");
        // The latest form, as the rounds before have left theirs in the list.
        auto form = formsTo(api::kTransactionLists).back().get("params");
        EXPECT_EQ(form.get("type").asText(), "ios");
        EXPECT_EQ(form.get("gid").asText(), "g7");
        EXPECT_EQ(form.get("pagecode").asText(), "1");
        // The listings are asked for without naming the player.
        EXPECT_TRUE(form.get("username").isNull());
        // Each round needs a fresh page, because `show` waits for a first load.
        page->view()->removeFromSuperview();
        page_.reset();
    }
}

TEST_F(TradePage, ListingsAndTheHeadRowOpenTheBoxAppOrItsDownloadPage) {
    lists(R"({"trades": )" + trades(1) + "}");
    const std::string download = boxDownloadPage() + "?ag=1200";
    struct Case {
        bool installed;
        std::string listing, head;
    };
    // With the box app installed, the listing and the head row open different places in it.
    // Without it, both lead to the same download page.
    const Case cases[] = {
        {true, "zorbBox://tradeDetail_57", "zorbBox://tradeMode"},
        {false, download, download},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed ? "installed" : "not installed");
        // Clears the URLs recorded so far and the installed schemes, so each round counts from 0
        // and the second finds no box app.
        SystemURL::reset();
        // Registered in lower case although the links say "zorbBox": URL schemes are compared
        // without regard to case.
        if (c.installed) SystemURL::setInstalledSchemes({"zorbbox"});
        auto page = show();
        ASSERT_TRUE(page);
        ASSERT_TRUE(driver_.tapRow(page->tableView(), {1, 0}));
        ASSERT_EQ(SystemURL::opened().size(), 1u);
        EXPECT_EQ(SystemURL::opened().back(), c.listing);
        // The head row acts through its button only.
        auto head = std::dynamic_pointer_cast<OVSuTradeHeadCell>(page->tableView()->cellForRow({0, 0}));
        ASSERT_TRUE(head);
        // Calls the table's delegate method directly, as a tap on the row would. The count stays
        // at 1, so selecting the head row opens nothing.
        page->didSelectRow(*page->tableView(), {0, 0});
        EXPECT_EQ(SystemURL::opened().size(), 1u);
        ASSERT_TRUE(driver_.tap(head->button()));
        ASSERT_EQ(SystemURL::opened().size(), 2u);
        EXPECT_EQ(SystemURL::opened().back(), c.head);
        page->view()->removeFromSuperview();
        page_.reset();
    }
    EXPECT_NE(download.find("/cdcloud/welcome/box?ag=1200"), std::string::npos);
}

TEST_F(TradePage, DeviceTypeSetsThePlatformMarks) {
    struct Case {
        const char* devicetype;
        bool android, ios;
        double iosLeft;
    };
    // The iOS mark stands at 30, to the right of the Android mark, and moves to 10 only when it is
    // alone. For "0" it is hidden but still placed at 30.
    const Case cases[] = {
        {"0", true, false, 30},
        {"1", false, true, 10},
        {"2", true, true, 30},
    };
    // A bare cell from its nib is enough here, with no page or request. The same cell goes through
    // all the cases, so each value also has to undo what the one before it set.
    auto cell = std::dynamic_pointer_cast<OVTradeCell>(Nib::load(OVTradeCell::kNib));
    ASSERT_TRUE(cell);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devicetype);
        // The price is a JSON number here, where the list fixture sends a string, and must still
        // read "¥9.5".
        auto entry = platform::Value::fromJson(R"({"devicetype": ")" + std::string(c.devicetype) +
                                               R"(", "time": "昨天", "prices": 9.5, "server": "1服", "gamename": "g", "title": "t"})");
        cell->setModel(*OVSuTradeModel::fromDictionary(*entry));
        EXPECT_EQ(!cell->anIcon()->isHidden(), c.android);
        EXPECT_EQ(!cell->iosIcon()->isHidden(), c.ios);
        EXPECT_DOUBLE_EQ(cell->iosIconLeft(), c.iosLeft);
        // The new left edge has to reach the icon's real frame too, not just the stored value.
        EXPECT_DOUBLE_EQ(cell->iosIcon()->frame().x, c.iosLeft);
    }
    EXPECT_EQ(cell->timeL()->text(), "上架时间：昨天");
    EXPECT_EQ(cell->moneyL()->text(), "¥9.5");
    EXPECT_EQ(cell->serverL()->text(), "区服：1服");
    // Another value leaves the marks as they were (both shown after "2").
    cell->setModel(*OVSuTradeModel::fromDictionary(*platform::Value::fromJson(R"({"devicetype": "7"})")));
    EXPECT_FALSE(cell->anIcon()->isHidden());
    EXPECT_FALSE(cell->iosIcon()->isHidden());
    EXPECT_DOUBLE_EQ(cell->iosIconLeft(), 30);
}

TEST_F(TradePage, AReusedCellWithoutAPictureKeepsThePreviousOne) {
    auto cell = std::dynamic_pointer_cast<OVTradeCell>(Nib::load(OVTradeCell::kNib));
    ASSERT_TRUE(cell);
    auto entry = [&](const std::string& pic) {
        return *OVSuTradeModel::fromDictionary(*platform::Value::fromJson(R"({"tradeId": "1", "pic1": ")" + pic + "\"}"));
    };
    cell->setModel(entry(server_.url("/images/a.png")));
    // The picture loads in the background, so the cell has none at first.
    ASSERT_TRUE(waitUntil([&] { return cell->gameIcon()->image() != nullptr; }));
    auto picture = cell->gameIcon()->image();
    cell->setModel(entry(""));
    // Gives a late change time to show before the picture is compared.
    settleFor(0.3);
    // The same image object as before: an empty address leaves the icon alone instead of clearing
    // it.
    EXPECT_EQ(cell->gameIcon()->image(), picture);
}

TEST_F(TradePage, TheMenusTradeTabShowsThePage) {
    lists(R"({"trades": )" + trades(2) + "}");
    auto menu = std::dynamic_pointer_cast<OVSuspendVC>(Storyboard::instantiate(OVSuspendVC::kBoard, OVSuspendVC::kIdentifier));
    ASSERT_TRUE(menu);
    game_->rootViewController()->present(menu, false);
    driver_.settle();
    ASSERT_TRUE(driver_.tap(menu->tab(3)));
    auto page = std::dynamic_pointer_cast<OVSuTradeVC>(menu->childViewControllers()[3]);
    ASSERT_TRUE(page);
    EXPECT_TRUE(TestDriver::isShown(*page->view()));
    EXPECT_TRUE(waitUntil([&] { return page->dataSource().size() == 2; }));
    // Opening the tab asks once, for page 1 only.
    EXPECT_EQ(pagesAsked(api::kTransactionLists), std::vector<std::string>{"1"});
    // The menu is presented over the game's controller, so it is dismissed, without animation,
    // before the fixture goes.
    menu->dismiss(false);
    driver_.settle();
}

} // namespace
