// The menu's messages page, opened from the home page's more-messages
// control against the fake platform: "News/lists" ten at a time with
// "pagecode" a number, the header idle during the first load, the rows
// (picture or none, eleven leading spaces, tag colours), and a message
// opened in the menu web page (a scripted fake back end) and backed out of.

#include "ListServer.h"

#include "platform/ui/FakeWebViewBackend.h"
#include "sdk/gamebox/menu/OVSuHomeMsgVC.h"
#include "sdk/gamebox/menu/OVSuHomeVC.h"
#include "sdk/gamebox/menu/OVSuWebVC.h"
#include "sdk/gamebox/net/ApiPaths.h"

using namespace platform::ui;
using namespace sdk::gamebox;
using platform::Value;

namespace {

class MessagesPage : public gbtest::ListServer {
protected:
    void SetUp() override {
        ListServer::SetUp();
        FakeWebViewBackend::install(true);
    }
    void TearDown() override {
        if (menu_) menu_->dismiss(false);
        driver_.settle();
        menu_.reset();
        WebViewBackend::setFactory(nullptr);
        ListServer::TearDown();
    }
    // `count` messages; every third with a picture, the first tagged "活动".
    std::string news(int count) {
        std::string out = "[";
        for (int i = 1; i <= count; ++i)
            out += std::string(i > 1 ? "," : "") + R"({"tag": ")" + (i == 1 ? "活动" : "公告") + R"(", "post_title": "消息)" +
                   std::to_string(i) + R"(", "url": ")" + server_.url("/page?m=" + std::to_string(i)) +
                   R"(", "time": "12-01", "pic": ")" + (i % 3 == 0 ? server_.url("/images/a.png") : "") + "\"}";
        return out + "]";
    }
    // The menu over the game, its home page loaded, then the messages page
    // opened by the more-messages control and slid in.
    std::shared_ptr<OVSuHomeMsgVC> openMessages() {
        menu_ = std::dynamic_pointer_cast<OVSuspendVC>(Storyboard::instantiate(OVSuspendVC::kBoard, OVSuspendVC::kIdentifier));
        EXPECT_TRUE(menu_);
        if (!menu_) return nullptr;
        game_->rootViewController()->present(menu_, false);
        driver_.settle();
        home_ = std::dynamic_pointer_cast<OVSuHomeVC>(menu_->childViewControllers().front());
        EXPECT_TRUE(home_);
        if (!home_) return nullptr;
        EXPECT_TRUE(asked(api::kNewsLists, 1)); // the home page's three
        size_t before = countOf(api::kNewsLists);
        // The player scrolls down to the messages.
        auto scroll = home_->scrollView();
        scroll->setContentOffset({0, scroll->maximumOffset().y});
        driver_.settle();
        EXPECT_TRUE(driver_.tap(home_->moreBtn()));
        auto page = std::dynamic_pointer_cast<OVSuHomeMsgVC>(menu_->childViewControllers().back());
        EXPECT_TRUE(page);
        if (!page) return nullptr;
        // The first load leaves the header idle.
        EXPECT_EQ(page->header()->state(), RefreshState::Idle);
        EXPECT_TRUE(asked(api::kNewsLists, before + 1));
        EXPECT_TRUE(waitUntil([&] { return page->itemCount() > 0; }));
        driver_.advance(1);
        return page;
    }
    std::shared_ptr<OVSuspendVC> menu_;
    std::shared_ptr<OVSuHomeVC> home_;
};

TEST_F(MessagesPage, TenAtATimeWithTheNextPageAskedAsANumber) {
    lists(R"({"news": )" + news(25) + "}");
    auto page = openMessages();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->view()->transform(), AffineTransform{}); // slid in
    EXPECT_EQ(page->view()->superview()->tag(), 1000);
    EXPECT_EQ(page->totalPage(), 3u);
    EXPECT_EQ(page->currentPage(), 1u);
    EXPECT_EQ(page->tableView()->numberOfRows(0), 10);
    EXPECT_EQ(page->header()->state(), RefreshState::Idle);
    EXPECT_FALSE(page->footer()->isHidden());
    scrollToEnd(page->tableView());
    ASSERT_TRUE(waitUntil([&] { return page->itemCount() == 20; }));
    auto forms = formsTo(api::kNewsLists);
    ASSERT_GE(forms.size(), 3u);
    auto first = forms[forms.size() - 2].get("params"), next = forms.back().get("params");
    EXPECT_EQ(first.get("pagecode").asText(), "1");
    EXPECT_EQ(next.get("pagecode").asText(), "2");
    EXPECT_EQ(next.get("num").asText(), "10");
    EXPECT_EQ(next.get("gid").asText(), "g7");
    EXPECT_EQ(page->currentPage(), 2u);
}

TEST_F(MessagesPage, RowsShowThePictureOnlyWhenThereIsOne) {
    lists(R"({"news": )" + news(3) + "}");
    auto page = openMessages();
    ASSERT_TRUE(page);
    struct Case {
        int row;
        double imageW;
        Color tag;
    };
    const Case cases[] = {
        {0, 0, Color{239 / 255.0, 86 / 255.0, 81 / 255.0, 1}},
        {1, 0, Color{90 / 255.0, 185 / 255.0, 253 / 255.0, 1}},
        {2, 70, Color{90 / 255.0, 185 / 255.0, 253 / 255.0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto cell = std::dynamic_pointer_cast<OVSuHomeMsgCell>(page->tableView()->cellForRow({0, c.row}));
        ASSERT_TRUE(cell);
        EXPECT_DOUBLE_EQ(cell->imageW(), c.imageW);
        EXPECT_DOUBLE_EQ(cell->iconView()->frame().width, c.imageW);
        EXPECT_EQ(cell->iconView()->isHidden(), c.imageW == 0);
        EXPECT_EQ(cell->tagL()->backgroundColor(), c.tag);
        EXPECT_EQ(cell->contentL()->text(), "           消息" + std::to_string(c.row + 1));
        EXPECT_EQ(cell->timeL()->text(), "12-01");
        if (c.imageW > 0) EXPECT_TRUE(waitUntil([&] { return cell->iconView()->image() != nullptr; }));
    }
    // A reused cell given a message without a picture hides it again.
    auto cell = std::dynamic_pointer_cast<OVSuHomeMsgCell>(page->tableView()->cellForRow({0, 2}));
    cell->setModel(page->dataSource()[0]);
    EXPECT_TRUE(cell->iconView()->isHidden());
    EXPECT_DOUBLE_EQ(cell->imageW(), 0);
}

TEST_F(MessagesPage, AMessageOpensItsPageAndBackingOutShowsTheListUnchanged) {
    lists(R"({"news": )" + news(12) + "}");
    auto page = openMessages();
    ASSERT_TRUE(page);
    size_t asked = countOf(api::kNewsLists);
    ASSERT_TRUE(driver_.tapRow(page->tableView(), {0, 1}));
    auto web = std::dynamic_pointer_cast<OVSuWebVC>(menu_->childViewControllers().back());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), server_.url("/page?m=2"));
    EXPECT_EQ(web->name(), "消息详情");
    driver_.advance(1);
    // The page's load as the page view reports it.
    auto* fake = dynamic_cast<FakeWebViewBackend*>(web->webView());
    ASSERT_TRUE(fake);
    fake->setTitle("page title");
    ASSERT_TRUE(fake->emitShouldStart(web->url()));
    fake->emitStart(web->url());
    fake->emitFinish(web->url());
    EXPECT_EQ(web->titleL()->text(), "消息详情");
    // Above the messages page in the same area.
    auto area = page->view()->superview();
    ASSERT_TRUE(area);
    EXPECT_EQ(web->view()->superview(), area);
    auto& subs = area->subviews();
    EXPECT_GT(std::find(subs.begin(), subs.end(), web->view()) - subs.begin(),
              std::find(subs.begin(), subs.end(), page->view()) - subs.begin());
    web->goBack();
    driver_.advance(1);
    EXPECT_FALSE(web->view()->superview());
    EXPECT_EQ(menu_->childViewControllers().back(), page);
    EXPECT_TRUE(TestDriver::isShown(*page->view()));
    EXPECT_EQ(page->itemCount(), 10u);
    EXPECT_EQ(countOf(api::kNewsLists), asked);
    // Its own back control slides it out to the home page.
    ASSERT_TRUE(driver_.tap(page->backButton()));
    driver_.advance(1);
    EXPECT_FALSE(page->view()->superview());
    EXPECT_TRUE(TestDriver::isShown(*home_->view()));
}

} // namespace
