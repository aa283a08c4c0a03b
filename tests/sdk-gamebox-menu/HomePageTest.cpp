// The menu's home page against the fake platform, in the menu as the player
// opens it: "Home/index" then "News/lists", the rebate heights (a fixed
// measurer, and once Pango), the box links (recorded by the system URL
// opener), the isRz rule, the message rows, the avatar placeholder, the
// real-name overlay and its notification, and the account switch.

#include "ListServer.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/FakeWebViewBackend.h"
#include "platform/ui/SystemURL.h"
#include "sdk/gamebox/account/REZRealNameView.h"
#include "sdk/gamebox/menu/OVSuHomeMsgVC.h"
#include "sdk/gamebox/menu/OVSuHomeVC.h"
#include "sdk/gamebox/menu/OVSuWebVC.h"
#include "sdk/gamebox/net/ApiPaths.h"

using namespace platform::ui;
using namespace sdk::gamebox;
using platform::Value;

namespace {

// Opens the menu over the game and checks its home page against scripted replies. openHome()
// presents the menu, takes its first child as the home page and waits for the home request and, if
// asked, for the message rows; tests then tap the page's controls or feed it data through
// initUIWithData(). Replies have to be set before openHome(), because presenting the menu sends
// the requests. Tests that open the menu repeatedly dismiss it and drop menu_ between rounds, so
// each round starts with a new page.
constexpr Color kRed{239 / 255.0, 86 / 255.0, 81 / 255.0, 1};
constexpr Color kBlue{90 / 255.0, 185 / 255.0, 253 / 255.0, 1};

// menu_ keeps the menu alive, and the menu keeps the home page as its child. Once the menu is
// dismissed and menu_ is reset, the page goes too, unless a test still holds its own pointer.
class HomePage : public gbtest::ListServer {
protected:
    void SetUp() override {
        ListServer::SetUp();
        SystemURL::reset();
        // This channel id is the `ag` value expected in the box download address.
        ShareVale::sharedInstance().setChanelid(Value("1200"));
        FakeWebViewBackend::install(false);
    }
    void TearDown() override {
        // The measurer is static and a test's lambda may capture its locals by reference, so it is
        // removed before it can be called in a later test.
        OVSuHomeVC::setHeightMeasurer(nullptr);
        // The menu goes first, while the game window and the web view factory are still in place;
        // the base teardown follows at the end.
        if (menu_) menu_->dismiss(false);
        driver_.settle();
        menu_.reset();
        SystemURL::reset();
        WebViewBackend::setFactory(nullptr);
        ListServer::TearDown();
    }
    // The menu presented over the game, on its home tab; waits for
    // "Home/index" (and, when `messages`, for the rows).
    std::shared_ptr<OVSuHomeVC> openHome(bool messages = true) {
        // Counted before the menu is presented, so that a second opening in the same test waits
        // for its own request: with one already logged, it waits for two.
        size_t before = countOf(api::kHomeIndex);
        menu_ = std::dynamic_pointer_cast<OVSuspendVC>(Storyboard::instantiate(OVSuspendVC::kBoard, OVSuspendVC::kIdentifier));
        EXPECT_TRUE(menu_);
        if (!menu_) return nullptr;
        game_->rootViewController()->present(menu_, false);
        driver_.settle();
        // The home tab is the first child. Pages opened later are added behind it, which is why
        // tests look for those with back().
        auto home = std::dynamic_pointer_cast<OVSuHomeVC>(menu_->childViewControllers().front());
        EXPECT_TRUE(home);
        if (!home) return nullptr;
        EXPECT_TRUE(asked(api::kHomeIndex, before + 1));
        // Pass false when no rows are expected or needed; this wait would otherwise fail for want
        // of messages.
        if (messages) EXPECT_TRUE(waitUntil([&] { return !home->msgData().empty(); }));
        driver_.settle();
        return home;
    }
    // Builds a JSON list in which the first message has the tag 活动 and the rest 公告, so that both
    // tag colours can be checked. messages(2) gives 消息1 and 消息2 with a comma between them.
    static std::string messages(int count) {
        std::string out = "[";
        for (int i = 1; i <= count; ++i)
            out += std::string(i > 1 ? "," : "") + R"({"tag": ")" + (i == 1 ? "活动" : "公告") +
                   R"(", "post_title": "消息)" + std::to_string(i) + R"(", "url": "", "time": "12-01", "pic": ""})";
        return out + "]";
    }
    std::shared_ptr<OVSuspendVC> menu_;
};

TEST_F(HomePage, TheHomeTabShowsThePlayerAndAsksForMessagesAfterTheHomeReply) {
    auto home = openHome();
    ASSERT_TRUE(home);
    EXPECT_TRUE(TestDriver::isShown(*home->view()));
    EXPECT_EQ(home->nameL()->text(), "玩家:逍遥客");
    EXPECT_EQ(home->ptbL()->text(), "平台币:120个");
    EXPECT_EQ(home->djqL()->text(), "代金券:30元");
    EXPECT_EQ(home->activityL()->text(), "双旦狂欢：充值满100送50");
    auto seen = requests();
    std::vector<std::string> paths;
    for (size_t i = 0; i < seen.size(); ++i) paths.push_back(seen.at(i).get("path").asText());
    auto home_at = std::find(paths.begin(), paths.end(), "/sdkapicoupon/Home/index");
    auto news_at = std::find(paths.begin(), paths.end(), "/sdkapicoupon/News/lists");
    ASSERT_NE(news_at, paths.end());
    // This also proves that the home request was made: a missing one would leave home_at at the
    // end, which is not before news_at.
    EXPECT_LT(home_at, news_at);
    auto homeForm = formsTo(api::kHomeIndex).back().get("params");
    EXPECT_EQ(homeForm.get("username").asText(), "u1");
    EXPECT_EQ(homeForm.get("gid").asText(), "g7");
    auto newsForm = formsTo(api::kNewsLists).back().get("params");
    EXPECT_EQ(newsForm.get("num").asText(), "3");
    EXPECT_EQ(newsForm.get("gid").asText(), "g7");
    // The home page asks for a number of messages and sends no page code.
    EXPECT_TRUE(newsForm.get("pagecode").isNull());
}

TEST_F(HomePage, MessagesAreAskedOnlyAfterASuccessfulHomeReply) {
    struct Case {
        const char* name;
        const char* lists;  // the home reply's "a", set through POST /__lists
        const char* script; // or a scripted "Home/index" reply
    };
    // The last case pairs a 500 status with a body whose "a" is 1, so a good body must not make up
    // for a failed request.
    const Case cases[] = {
        {"a is 0", R"({"homeA": 0})", nullptr},
        {"a is the text \"2\"", R"({"homeA": "2"})", nullptr},
        {"the request fails", nullptr, R"([{"status": 500, "encoding": "json", "body": {"a": 1}}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request log runs on from case to case, so each is compared with the count it started
        // from.
        size_t before = countOf(api::kNewsLists);
        if (c.lists) lists(c.lists);
        if (c.script) script("Home/index", c.script);
        auto home = openHome(false);
        ASSERT_TRUE(home);
        // Leaves time for a wrongly sent message request to arrive before the count is read.
        settleFor(0.5);
        EXPECT_EQ(countOf(api::kNewsLists), before);
        EXPECT_EQ(home->nameL()->text(), "玩家:"); // the scene's own text stays
        menu_->dismiss(false);
        driver_.settle();
        menu_.reset();
        lists(R"({"reset": true})");
    }
    // The text "1" reads 1 as an integer.
    lists(R"({"homeA": "1"})");
    auto home = openHome();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->nameL()->text(), "玩家:逍遥客");
}

TEST_F(HomePage, RebateHeightsWithAFixedMeasurer) {
    auto home = openHome();
    ASSERT_TRUE(home);
    // Wraps the given rebate text in home data whose other two sections are empty.
    auto data = [](const char* fanli) {
        return *Value::fromJson(std::string(R"({"uinfo": {}, "post": {}, "ginfo": {"fanli": ")") + fanli + "\"}}");
    };
    struct Case {
        double measured;
        bool shown;
        double fanH, midViewH, content;
    };
    // The rebate area is as high as its text, up to 47; the middle view adds 113 to that and the
    // content 550. So 30 gives 143 and 580, while 100 is cut to 47 and gives 160 and 597. The
    // button shows from 47 upwards, and 46.5 still hides it.
    const Case cases[] = {
        {30, false, 30, 143, 580},
        {100, true, 47, 160, 597},
        {47, true, 47, 160, 597},
        {46.5, false, 46.5, 159.5, 596.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measured);
        OVSuHomeVC::setHeightMeasurer([&](const std::string& text) {
            EXPECT_EQ(text, "返利");
            return c.measured;
        });
        // The same page takes every case in turn, so the heights must be worked out from fixed
        // bases; adding to the last result would carry one case into the next.
        home->initUIWithData(data("返利"));
        EXPECT_FLOAT_EQ(home->realHeight(), float(c.measured));
        EXPECT_EQ(!home->checkBtn()->isHidden(), c.shown);
        EXPECT_DOUBLE_EQ(home->fanH(), c.fanH);
        EXPECT_DOUBLE_EQ(home->fanliL()->frame().height, c.fanH);
        EXPECT_DOUBLE_EQ(home->midViewH(), c.midViewH);
        EXPECT_DOUBLE_EQ(home->scrollView()->contentSize().height, c.content);
    }
    // 100 points: expand, then collapse, by the button itself.
    OVSuHomeVC::setHeightMeasurer([](const std::string&) { return 100.0; });
    home->initUIWithData(data("返利"));
    // Brings the top of the page back into view so that the tap can reach the button.
    home->scrollView()->setContentOffset({0, 0});
    driver_.settle();
    ASSERT_TRUE(driver_.tap(home->checkBtn()));
    EXPECT_TRUE(home->checkBtn()->isSelected());
    // Expanded, the full 100 points count: 113 + 100 = 213 for the middle view and 550 + 100 = 650
    // for the content. Collapsing brings back the values for 47.
    EXPECT_DOUBLE_EQ(home->fanH(), 100);
    EXPECT_DOUBLE_EQ(home->midViewH(), 213);
    EXPECT_DOUBLE_EQ(home->scrollView()->contentSize().height, 650);
    ASSERT_TRUE(driver_.tap(home->checkBtn()));
    EXPECT_FALSE(home->checkBtn()->isSelected());
    EXPECT_DOUBLE_EQ(home->fanH(), 47);
    EXPECT_DOUBLE_EQ(home->midViewH(), 160);
    EXPECT_DOUBLE_EQ(home->scrollView()->contentSize().height, 597);
}

TEST_F(HomePage, RebateHeightWithPango) {
    const std::string longText(400, 'x');
    lists(R"({"home": {"uinfo": {"nicename": "p"}, "post": {}, "ginfo": {"fanli": ")" + longText + "\"}}}");
    auto home = openHome();
    ASSERT_TRUE(home);
    // The expected height comes from the same label measurer, at width 270 and size 13, so the
    // test does not depend on the metrics of the installed font. The check against 47 makes sure
    // that the text really is long enough for the button.
    float expected = float(UIViewLabelHeight::getLabelHeightByWidth(270, longText, 13));
    EXPECT_GT(expected, 47.f);
    EXPECT_FLOAT_EQ(home->realHeight(), expected);
    EXPECT_FALSE(home->checkBtn()->isHidden());
    // One short line: below 47, the button hidden and the areas shortened.
    home->initUIWithData(*Value::fromJson(R"({"ginfo": {"fanli": "返利10%"}})"));
    float line = float(UIViewLabelHeight::getLabelHeightByWidth(270, "返利10%", 13));
    EXPECT_GT(line, 10.f);
    EXPECT_LT(line, 47.f);
    EXPECT_FLOAT_EQ(home->realHeight(), line);
    EXPECT_TRUE(home->checkBtn()->isHidden());
    EXPECT_DOUBLE_EQ(home->midViewH(), 160 - (47 - double(line)));
}

TEST_F(HomePage, BoxLinksOpenTheAppOrItsDownloadPageWithoutTheKey) {
    auto home = openHome();
    ASSERT_TRUE(home);
    const std::string download = boxDownloadPage() + "?ag=1200";
    EXPECT_NE(download.find("/cdcloud/welcome/box?ag=1200"), std::string::npos);
    // Holding the actions as member pointers lets one loop run all three, both with and without
    // the app.
    struct Link {
        void (OVSuHomeVC::*action)();
        const char* key;
    };
    const Link links[] = {
        {&OVSuHomeVC::goToGoldStore, "goldStoreURL"},
        {&OVSuHomeVC::goToFanli, "fanliURL"},
        {&OVSuHomeVC::getGoldCoin, "scoreMissionURL"},
    };
    for (bool installed : {true, false}) {
        for (const auto& link : links) {
            SCOPED_TRACE(std::string(link.key) + (installed ? " installed" : " not installed"));
            // Forgets the opened addresses and the installed schemes alike; the second round
            // relies on the app no longer counting as installed.
            SystemURL::reset();
            // The scheme is registered in lower case while the opened link is spelt zorbBox, so
            // the lookup has to ignore case, as is usual for URL schemes.
            if (installed) SystemURL::setInstalledSchemes({"zorbbox"});
            ((*home).*link.action)();
            ASSERT_EQ(SystemURL::opened().size(), 1u);
            // The key goes into the app's link only. Without the app, all three actions open the
            // same download page.
            EXPECT_EQ(SystemURL::opened().back(), installed ? std::string("zorbBox://") + link.key : download);
        }
    }
    // The gold-store control itself.
    SystemURL::reset();
    ASSERT_TRUE(driver_.tapText("金币商城"));
    ASSERT_EQ(SystemURL::opened().size(), 1u);
    EXPECT_EQ(SystemURL::opened().back(), download);
}

TEST_F(HomePage, TheRealNameButtonFollowsBoolValueOfIsRz) {
    struct Case {
        std::optional<const char*> isRz;
        bool enabled;
    };
    // The text is read as NSString's boolValue reads it: leading spaces, a sign and zeros are
    // passed over, then Y, T or a digit from 1 to 9 means true. "  +007" comes down to 7 and
    // disables the button; "no" begins with another letter and leaves it enabled.
    const Case cases[] = {
        {std::nullopt, true}, {"", true}, {"0", true}, {"1", false},
        {"Y", false},         {"  +007", false}, {"no", true},
    };
    auto home = openHome();
    ASSERT_TRUE(home);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isRz ? *c.isRz : "absent");
        // An absent value is stored as nullopt, which is a different case from the empty text.
        ShareVale::sharedInstance().setIsRz(c.isRz ? std::optional<Value>(Value(*c.isRz)) : std::nullopt);
        // Feeding the page its own data again applies the rule anew without another request.
        home->initUIWithData(home->data());
        EXPECT_EQ(home->rzBtn()->isEnabled(), c.enabled);
    }
}

TEST_F(HomePage, FiveMessagesFillFortyPointRowsOfAFixedTable) {
    script("News/lists", R"([{"encoding": "json", "body": {"lists": )" + messages(5) + "}}]");
    auto home = openHome();
    ASSERT_TRUE(home);
    auto table = home->tableView();
    EXPECT_EQ(table->superview(), home->bottomView());
    // The height of 120 is three rows of 40. As the table does not scroll, rows four and five are
    // counted but stay out of view.
    EXPECT_EQ(table->frame(), (Rect{0, 37, 300, 120}));
    EXPECT_FALSE(table->isScrollEnabled());
    ASSERT_EQ(table->numberOfRows(0), 5);
    for (int row = 0; row < 5; ++row) EXPECT_DOUBLE_EQ(table->rectForRow({0, row}).height, 40);
    // Only three fit.
    EXPECT_EQ(table->visibleCells().size(), 3u) << table->visibleCells().size();
    auto first = std::dynamic_pointer_cast<OVSuHomeCell>(table->cellForRow({0, 0}));
    auto second = std::dynamic_pointer_cast<OVSuHomeCell>(table->cellForRow({0, 1}));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->tagL()->text(), "活动");
    EXPECT_EQ(first->tagL()->backgroundColor(), kRed);
    EXPECT_EQ(first->contentL()->text(), "消息1");
    EXPECT_EQ(second->tagL()->text(), "公告");
    EXPECT_EQ(second->tagL()->backgroundColor(), kBlue);
}

TEST_F(HomePage, AnAvatarThatFailsShowsThePlaceholder) {
    struct Case {
        const char* path;
        Size size; // of the button's background image
    };
    // The size shows which picture was set, as the placeholder and the platform's picture differ.
    const Case cases[] = {
        {"/images/missing", Size{100, 100}}, // 404: the bundle's placeholder
        {"/images/a.png", Size{2, 2}},      // the platform's picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        lists(R"({"home": {"uinfo": {"nicename": "p", "avatar": ")" + server_.url(c.path) + R"("}, "post": {}, "ginfo": {}}})");
        auto home = openHome(false);
        ASSERT_TRUE(home);
        // The picture arrives after the home reply, so the test polls for the expected size
        // instead of reading the button once.
        ASSERT_TRUE(waitUntil([&] {
            auto image = home->userBtn()->backgroundImage(ControlState::Normal);
            return image && image->size() == c.size;
        }));
        menu_->dismiss(false);
        driver_.settle();
        menu_.reset();
    }
}

TEST_F(HomePage, TheRealNameFormOverTheTopWindowThenTheButtonByRzStatus) {
    seed(R"({"accounts": [{"name": "u1", "password": "secret1"}]})");
    struct Case {
        const char* rzStatus;
        bool hidden;
    };
    for (const Case& c : {Case{"1", true}, Case{"0", false}}) {
        SCOPED_TRACE(c.rzStatus);
        // Clears what the round before stored; its "1" would leave the button disabled and the
        // form could not be opened.
        ShareVale::sharedInstance().setIsRz(std::nullopt);
        // The reply's nrz value is what the page is expected to store as isRz, and it decides
        // whether the button hides: "1" hides it and "0" leaves it.
        script("login/idcheck", std::string(R"([{"body": {"z": "1", "b": "认证成功", "nrz": ")") + c.rzStatus + R"("}}])");
        auto home = openHome(false);
        ASSERT_TRUE(home);
        ASSERT_TRUE(home->rzBtn()->isEnabled());
        ASSERT_TRUE(driver_.tap(home->rzBtn()));
        // Taken before the form is sent, so that the test can still see both views leave their
        // parents after the page has finished with them.
        auto cover = home->coverView();
        auto form = home->rzView();
        ASSERT_TRUE(cover && form);
        EXPECT_EQ(cover->superview(), REZWindowManager::topWindow());
        EXPECT_EQ(form->superview(), cover);
        EXPECT_EQ(cover->frame(), Application::instance().screenBounds());
        EXPECT_EQ(cover->backgroundColor(), (Color{0, 0, 0, 0.2}));
        EXPECT_EQ(form->center(), (Point{667.0 / 2, 375.0 / 2}));
        EXPECT_FALSE(form->reponse());
        ASSERT_TRUE(driver_.type(form->realNameF(), "张三"));
        ASSERT_TRUE(driver_.type(form->userNumberF(), "110105198001010016"));
        ASSERT_TRUE(driver_.tap(form->btn()));
        // The form reports a second after its toast.
        ASSERT_TRUE(waitUntil([&] {
            // Each poll also moves the driven clock by 0.1 s: the reply comes over the network in
            // real time, but the form's delay runs on the driver's clock and would not end by
            // waiting alone.
            driver_.advance(0.1);
            return !cover->superview();
        }));
        EXPECT_FALSE(form->superview());
        EXPECT_EQ(ShareVale::sharedInstance().isRz(), Value(c.rzStatus));
        EXPECT_EQ(home->rzBtn()->isHidden(), c.hidden);
        menu_->dismiss(false);
        driver_.settle();
        menu_.reset();
    }
}

TEST_F(HomePage, TheRealNameNotificationDisablesTheButtonAndStoresOne) {
    auto home = openHome();
    ASSERT_TRUE(home);
    ASSERT_TRUE(home->rzBtn()->isEnabled());
    platform::NotificationCenter::defaultCenter().postNotification("OV_RZ_NOTIFI");
    // Checked with no wait in between, so the observer has to act while the notification is being
    // posted.
    EXPECT_FALSE(home->rzBtn()->isEnabled());
    EXPECT_EQ(ShareVale::sharedInstance().isRz(), Value("1"));
    // The page stops observing when it goes.
    std::weak_ptr<OVSuHomeVC> gone = home;
    // The local pointer has to go as well, since it alone would keep the page alive and the weak
    // pointer would still lock.
    home.reset();
    menu_->dismiss(false);
    driver_.settle();
    menu_.reset();
    EXPECT_FALSE(gone.lock());
    // Set to "0" so that an observer left behind would show itself by turning the value back to
    // "1".
    ShareVale::sharedInstance().setIsRz(Value("0"));
    platform::NotificationCenter::defaultCenter().postNotification("OV_RZ_NOTIFI");
    EXPECT_EQ(ShareVale::sharedInstance().isRz(), Value("0"));
}

TEST_F(HomePage, ChangingTheAccountLogsOutThroughTheMenu) {
    std::vector<std::pair<std::string, std::string>> reported;
    // Opened through the floating button instead of openHome(), because the logout reports through
    // the button's callback and hides its window.
    auto menu = openMenuFromButton();
    ASSERT_TRUE(menu);
    REZHelperBtn::shared()->setFailedBlock(
        [&](const std::string& m, const std::string& c) { reported.emplace_back(m, c); });
    auto home = std::dynamic_pointer_cast<OVSuHomeVC>(menu->childViewControllers().front());
    ASSERT_TRUE(home);
    ASSERT_TRUE(driver_.tapText("切换账号"));
    driver_.advance(0.5);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], (std::pair<std::string, std::string>{"注销", "-9"}));
    EXPECT_TRUE(REZHelperBtn::shared()->window()->isHidden());
    EXPECT_FALSE(game_->rootViewController()->presentedViewController());
    EXPECT_TRUE(waitUntil([&] { return countOf(api::kLogout) == 1; }));
}

TEST_F(HomePage, PagesOpenInsideTheMenu) {
    // The activity and the message get different addresses, so a mix-up of the two shows in the
    // page's url().
    std::string activity = server_.url("/page?activity=1");
    lists(R"({"home": {"uinfo": {"nicename": "p"}, "post": {"t_desc": "活动", "url": ")" + activity +
          R"("}, "ginfo": {}}, "news": [{"tag": "活动", "post_title": "m", "url": ")" + server_.url("/page?m=1") +
          R"(", "time": "", "pic": ""}]})");
    gbtest::playAs("u1", "u1_1", "s-123");
    auto home = openHome();
    ASSERT_TRUE(home);
    struct Case {
        const char* name;
        std::function<void()> open;
        std::string url, title;
    };
    // The user centre's address is built here, before the loop, so its argument has to come out
    // the same when the page is opened. That page is opened by a direct call, the other two by
    // taps.
    const Case cases[] = {
        {"user centre", [&] { home->goToUserVC(); }, userCentrePage() + NSStringURLEncode::getWebViewURLArgument(), ""},
        {"activity", [&] { ASSERT_TRUE(driver_.tap(home->activityL())); }, activity, "专属活动"},
        {"message", [&] { ASSERT_TRUE(driver_.tapRow(home->tableView(), {0, 0})); }, server_.url("/page?m=1"), "消息详情"},
    };
    // The view with tag 1000 is the area of the menu in which opened pages are placed.
    auto area = menu_->view()->viewWithTag(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message rows lie at the foot of the scrolled content and the activity line at the
        // top, so each case first scrolls to where its tap can land.
        home->scrollView()->setContentOffset({0, std::string(c.name) == "message" ? home->scrollView()->maximumOffset().y : 0});
        driver_.settle();
        c.open();
        auto web = std::dynamic_pointer_cast<OVSuWebVC>(menu_->childViewControllers().back());
        ASSERT_TRUE(web);
        EXPECT_EQ(web->url(), c.url);
        EXPECT_EQ(web->name(), c.title);
        EXPECT_EQ(web->view()->superview(), area);
        driver_.advance(1);
        // An identity transform means that the page has finished sliding in and rests in its
        // place.
        EXPECT_TRUE(web->view()->transform().isIdentity());
        // Closes the page before the next case, whose tap has to reach the home page underneath.
        web->removeClick();
        driver_.advance(1);
        EXPECT_FALSE(web->view()->superview());
    }
    // The user centre's argument: the session and a sign.
    std::string argument = NSStringURLEncode::getWebViewURLArgument();
    EXPECT_NE(argument.find("sid=s-123"), std::string::npos);
    EXPECT_NE(argument.find("&sign="), std::string::npos);
    EXPECT_EQ(userCentrePage(), server_.url("/appview/User/sdkuser"));
    // More messages: the messages page, over the home page in the same area.
    home->scrollView()->setContentOffset({0, home->scrollView()->maximumOffset().y});
    driver_.settle();
    ASSERT_TRUE(driver_.tap(home->moreBtn()));
    auto messages = std::dynamic_pointer_cast<OVSuHomeMsgVC>(menu_->childViewControllers().back());
    ASSERT_TRUE(messages);
    EXPECT_EQ(messages->view()->superview(), area);
    // Before the clock moves, the page stands 300 points to the right, one width of the area,
    // ready to slide in.
    EXPECT_DOUBLE_EQ(messages->view()->transform().tx, 300);
    driver_.advance(1);
    EXPECT_TRUE(messages->view()->transform().isIdentity());
}

// The activity and a message open the address the platform's replies name
// only when it is http or https; any other is refused with one log line and
// fails in the page view, which loads nothing.
TEST_F(HomePage, ActivityAndMessagePagesLoadOnlyWebAddresses) {
    FakeWebViewBackend::install(true);
    const std::string web = server_.url("/page?m=1");
    const std::string addresses[] = {web, "file:///etc/passwd", "data:text/html,<script>document.title='ran'</script>",
                                     "javascript:alert(document.cookie)", "about:blank"};
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        // The reply is built from values and written by toJson(), which takes care of escaping
        // whatever the addresses contain.
        Value post = Value::dictionary();
        post.set("t_desc", Value("活动"));
        post.set("url", Value(address));
        Value homeData = Value::dictionary();
        homeData.set("uinfo", Value::dictionary());
        homeData.set("post", post);
        homeData.set("ginfo", Value::dictionary());
        Value message = Value::dictionary();
        // The other fields are present but empty, so that the address alone makes the difference
        // between rounds.
        for (const char* key : {"tag", "post_title", "time", "pic"}) message.set(key, Value(""));
        message.set("url", Value(address));
        Value news = Value::array();
        news.append(message);
        Value spec = Value::dictionary();
        spec.set("home", homeData);
        spec.set("news", news);
        lists(spec.toJson());
        auto home = openHome();
        ASSERT_TRUE(home);
        const bool loads = address == web;
        for (const char* opened : {"activity", "message"}) {
            SCOPED_TRACE(opened);
            bool isMessage = std::string(opened) == "message";
            home->scrollView()->setContentOffset({0, isMessage ? home->scrollView()->maximumOffset().y : 0});
            driver_.settle();
            // Cleared after the scrolling and just before the tap, so that the counts below belong
            // to this opening.
            FakeWebViewBackend::clearLog();
            // Capture starts before the tap because the refusal may be logged while the page is
            // still being opened.
            testing::internal::CaptureStdout();
            if (isMessage)
                ASSERT_TRUE(driver_.tapRow(home->tableView(), {0, 0}));
            else
                ASSERT_TRUE(driver_.tap(home->activityL()));
            auto page = std::dynamic_pointer_cast<OVSuWebVC>(menu_->childViewControllers().back());
            ASSERT_TRUE(page);
            // Queued work is run both before and after the clock moves, since the load and the
            // slide may each leave more to do.
            for (int i = 0; i < 3; ++i) platform::RunLoop::main().runOnce(0);
            driver_.advance(1);
            for (int i = 0; i < 3; ++i) platform::RunLoop::main().runOnce(0);
            std::string out = testing::internal::GetCapturedStdout();
            // The page keeps the address it was given even when it refuses to load it.
            EXPECT_EQ(page->url(), address);
            auto* fake = dynamic_cast<FakeWebViewBackend*>(page->webView());
            ASSERT_TRUE(fake);
            // Log entries begin with the backend's id, so pages opened in earlier rounds are not
            // counted.
            const std::string id = std::to_string(fake->id()) + " ";
            const auto& log = FakeWebViewBackend::log();
            // Exactly one of the two entries is expected: a load for the web address, a failure
            // for the others.
            EXPECT_EQ(std::count(log.begin(), log.end(), id + "loadRequest GET " + address), loads ? 1 : 0);
            EXPECT_EQ(std::count(log.begin(), log.end(), id + "failLoad " + address), loads ? 0 : 1);
            // The refusal line must appear for each refused address and must be absent for the one
            // that loads.
            EXPECT_EQ(out.find("OVSuWebVC: load refused: only http and https addresses open") != std::string::npos,
                      !loads)
                << out;
            page->removeClick();
            driver_.advance(1);
        }
        menu_->dismiss(false);
        driver_.settle();
        menu_.reset();
    }
}

} // namespace
