// The menu's web page and customer-service page in the menu opened from the
// floating button, on the scripted fake page view (loads ask should-start,
// start and finish from the loop): titles, the slide in and out over the
// content area, back through the history, the navigation rules (QQ
// addresses to the recording opener and the copy scheme only for a user's
// navigation, "OV_RZ_NOTIFI"), the cache keys and the cache purge.

#include "ListServer.h"

#include "platform/device/Clipboard.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/FakeWebViewBackend.h"
#include "platform/ui/Label.h"
#include "platform/ui/SystemURL.h"
#include "sdk/gamebox/menu/OVSuServiceVC.h"
#include "sdk/gamebox/menu/OVSuWebVC.h"
#include "sdk/gamebox/ui/OVWebProgressLayer.h"

#include <fstream>
#include <sstream>

using namespace platform::ui;
using namespace sdk::gamebox;
using NavType = WebViewBackend::NavigationType;

namespace {

// Fixture that starts a test with the menu already open over the game and the home page held in
// home_, from which the tests open their web pages. Tests drive the page view through fake() and
// move time on with step().
class MenuWeb : public gbtest::ListServer {
protected:
    void SetUp() override {
        ListServer::SetUp();
        // The fake goes in before the menu opens, so page views built from then on come from it;
        // fake() relies on that.
        FakeWebViewBackend::install(true);
        FakeWebViewBackend::clearLog();
        SystemURL::reset();
        // The variable has to be set before the endpoints are reloaded and the menu is opened,
        // because the service page's chat is expected on the test server.
        setenv("GAMEBOX_HELP_HOST", server_.url("").c_str(), 1);
        sdk::net::Endpoints::reload(scratch_ / "none");
        // A marker text: a test that still finds "kept" knows nothing was copied since.
        platform::Clipboard::setText("kept");
        menu_ = openMenuFromButton();
        ASSERT_TRUE(menu_);
        home_ = menu_->childViewControllers().front();
    }
    // The menu is closed and given half a second while the fake is still installed, then the
    // fixture drops its references, and only after that does the factory go back.
    void TearDown() override {
        if (verified_) platform::NotificationCenter::defaultCenter().removeObserver(verified_);
        if (menu_) menu_->goBackGameVC();
        step(0.5);
        menu_.reset();
        home_.reset();
        WebViewBackend::setFactory(nullptr);
        SystemURL::reset();
        unsetenv("GAMEBOX_HELP_HOST");
        ListServer::TearDown();
    }
    // The fake page answers on the main run loop, the driver's loop is its own.
    void step(double seconds) {
        // Three turns, so that a page callback queued by an earlier one can run as well. They come
        // before the driver's time moves, so a load's callbacks are delivered before the slide
        // advances.
        for (int i = 0; i < 3; ++i) platform::RunLoop::main().runOnce(0);
        driver_.advance(seconds);
    }
    // Gives null for any other back end, and most callers use the result unchecked.
    static FakeWebViewBackend* fake(WebViewBackend* web) { return dynamic_cast<FakeWebViewBackend*>(web); }
    // Opens a web page from the home page, its fake titled `title`, and lets it load.
    std::shared_ptr<OVSuWebVC> openWeb(const std::string& url, const std::string& name,
                                       const std::string& title = "page title") {
        auto page = subpage::loadWebVcWithUrl(*home_, url, name);
        EXPECT_TRUE(page);
        if (!page) return nullptr;
        // Set before the loop runs, since the title is read when the load finishes, inside the
        // step below.
        fake(page->webView())->setTitle(title);
        step(1);
        return page;
    }
    // True only while the page is both a child of the menu and attached to a view, so a page still
    // sliding out counts as in.
    bool inMenu(const std::shared_ptr<ViewController>& page) const {
        for (const auto& child : menu_->childViewControllers())
            if (child == page) return page->view()->superview() != nullptr;
        return false;
    }
    // Tab 4 and child 4 belong together: the five tab pages come first among the menu's children,
    // and pages opened later are added behind them. Gives null if that child is of another type.
    std::shared_ptr<OVSuServiceVC> service() {
        EXPECT_TRUE(driver_.tap(menu_->tab(4)));
        step(1);
        return std::dynamic_pointer_cast<OVSuServiceVC>(menu_->childViewControllers()[4]);
    }
    // Call this before reading verifiedCount_, which is null until then, and once per test: there
    // is room for one token, so TearDown could not remove an earlier observer. The callback shares
    // ownership of the counter and does not touch the fixture.
    void observeVerified() {
        auto count = std::make_shared<int>(0);
        verifiedCount_ = count;
        verified_ = platform::NotificationCenter::defaultCenter().addObserver(
            "OV_RZ_NOTIFI", [count](const platform::Notification&) { ++*count; });
    }

    std::shared_ptr<OVSuspendVC> menu_;
    std::shared_ptr<ViewController> home_;
    // Zero means no observer was added, and TearDown then skips the removal.
    platform::NotificationCenter::ObserverToken verified_ = 0;
    std::shared_ptr<int> verifiedCount_;
};

TEST_F(MenuWeb, AGivenNameBeatsTheDocumentTitle) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {{"专属活动", "专属活动"}, {"", "page title"}};
    for (const auto& c : cases) {
        // Opened directly, not through openWeb, because the label has to be looked at before the
        // loop runs the load.
        auto page = subpage::loadWebVcWithUrl(*home_, server_.url("/appview/User/sdkuser"), c.name);
        ASSERT_TRUE(page);
        fake(page->webView())->setTitle("page title");
        // Even a given name is not shown until the load has finished.
        EXPECT_EQ(page->titleL()->text(), "") << "before the load has finished";
        step(1);
        EXPECT_EQ(page->titleL()->text(), c.shown);
        // Slid out before the next case, so the pages do not pile up in the menu.
        page->removeClick();
        step(1);
    }
}

TEST_F(MenuWeb, SlidesInOverTheContentAreaAndOutAgain) {
    auto page = subpage::loadWebVcWithUrl(*home_, server_.url("/appview/User/sdkuser"), "t");
    ASSERT_TRUE(page);
    // The content area is found by its tag, 1000; opened pages are placed in it, not in the view
    // of the page that opened them.
    auto area = menu_->view()->viewWithTag(1000);
    EXPECT_EQ(page->view()->superview(), area);
    EXPECT_EQ(page->view()->frame(), area->bounds());
    EXPECT_EQ(page->parentViewController(), menu_);
    // The slide starts 300 points to the right, the full width of the area, and ends at no offset.
    EXPECT_DOUBLE_EQ(page->view()->transform().tx, 300);
    // The two steps bracket the slide without fixing its length: at 0.4 s it is still under way,
    // at 0.4 + 0.45 = 0.85 s it must be over.
    step(0.4);
    double midway = page->view()->transform().tx;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 300);
    step(0.45);
    EXPECT_TRUE(page->view()->transform().isIdentity());
    EXPECT_TRUE(inMenu(page));

    page->removeClick();
    step(0.4);
    EXPECT_GT(page->view()->transform().tx, 0);
    // The page stays a child of the menu until the slide out ends; removing it at the start would
    // cut the animation off.
    EXPECT_TRUE(inMenu(page)) << "still sliding";
    step(0.45);
    EXPECT_FALSE(page->view()->superview());
    EXPECT_FALSE(page->parentViewController());
}

TEST_F(MenuWeb, BackStepsThroughTheHistoryThenSlidesOut) {
    auto page = openWeb(server_.url("/appview/User/sdkuser"), "t");
    ASSERT_TRUE(page);
    auto* web = fake(page->webView());
    web->setCanGoBack(true);
    // The entries of the first load are dropped, so the comparison below can demand that "back" is
    // the one thing asked of the page view.
    FakeWebViewBackend::clearLog();
    ASSERT_TRUE(driver_.tap(page->backButton()));
    step(1);
    EXPECT_EQ(FakeWebViewBackend::log(), (std::vector<std::string>{std::to_string(web->id()) + " back"}));
    EXPECT_TRUE(inMenu(page));
    // With no history left, the same button removes the page.
    web->setCanGoBack(false);
    ASSERT_TRUE(driver_.tap(page->backButton()));
    step(1);
    EXPECT_FALSE(inMenu(page));
}

TEST_F(MenuWeb, APageOpenedFromASubPageRevealsThatSubPage) {
    auto first = openWeb(server_.url("/appview/User/sdkuser"), "消息");
    ASSERT_TRUE(first);
    // Opened from the first page, not from home, yet it becomes a sibling in the same area. The
    // last subview is the topmost, which is how the order is checked before and after.
    auto second = subpage::loadWebVcWithUrl(*first, server_.url("/appview/User/sdkuser?step=2"), "消息详情");
    ASSERT_TRUE(second);
    step(1);
    auto area = menu_->view()->viewWithTag(1000);
    ASSERT_EQ(second->view()->superview(), area);
    EXPECT_EQ(area->subviews().back(), second->view());
    second->removeClick();
    step(1);
    EXPECT_FALSE(inMenu(second));
    EXPECT_TRUE(inMenu(first));
    EXPECT_EQ(area->subviews().back(), first->view());
    EXPECT_TRUE(first->view()->transform().isIdentity());
}

TEST_F(MenuWeb, NavigationRules) {
    auto page = openWeb(server_.url("/appview/User/sdkuser"), "t");
    ASSERT_TRUE(page);
    observeVerified();
    auto* web = fake(page->webView());
    // `opened` says whether the address goes to the system opener, `posts` how many "OV_RZ_NOTIFI"
    // notifications it causes.
    struct Case {
        std::string url;
        bool opened;
        int posts;
    } cases[] = {
        {"mqq://im/chat?uin=1", true, 0},
        {"mqqapi://card/show", true, 0},
        {server_.url("/a?next=mqqapi://x"), true, 0}, // a substring anywhere
        {server_.url("/identifySuccess"), false, 1},
        {server_.url("/x?identifySuccess=1"), false, 1},
        {server_.url("/plain"), false, 0},
    };
    for (const auto& c : cases) {
        SystemURL::reset();
        *verifiedCount_ = 0;
        // Handled, and only an http address opens in the page.
        EXPECT_EQ(web->emitShouldStart({c.url, NavType::LinkActivated, true}), c.url.rfind("http", 0) == 0) << c.url;
        EXPECT_EQ(SystemURL::opened().size(), c.opened ? 1u : 0u) << c.url;
        if (c.opened && !SystemURL::opened().empty()) {
            EXPECT_NE(SystemURL::opened().front().find("mqq"), std::string::npos);
        }
        EXPECT_EQ(*verifiedCount_, c.posts) << c.url;
    }
    // Once per navigation, and the page loads it.
    *verifiedCount_ = 0;
    FakeWebViewBackend::clearLog();
    EXPECT_TRUE(web->tapLink(server_.url("/identifySuccess")));
    EXPECT_TRUE(web->tapLink(server_.url("/identifySuccess")));
    // Two taps on one address give two posts: repeats are not merged.
    EXPECT_EQ(*verifiedCount_, 2);
}

TEST_F(MenuWeb, EveryFinishedLoadWritesTheCacheKeysAndTheEndPurgesTheCache) {
    auto page = openWeb(server_.url("/appview/User/sdkuser"), "t");
    ASSERT_TRUE(page);
    // Read from the file on disk, not through the defaults object, so the test also shows that the
    // values were saved.
    std::ifstream in(platform::UserDefaults::standard().path());
    std::stringstream text;
    text << in.rdbuf();
    auto stored = platform::Value::fromJson(text.str());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->get("WebKitCacheModelPreferenceKey"), platform::Value(0));
    EXPECT_EQ(stored->get("WebKitDiskImageCacheEnabled"), platform::Value(false));
    EXPECT_EQ(stored->get("WebKitOfflineWebApplicationCacheEnabled"), platform::Value(false));
    // The id is taken now because the log is searched for it after the page is gone.
    int id = fake(page->webView())->id();
    FakeWebViewBackend::clearLog();
    page->removeClick();
    step(1);
    // The test's own reference would otherwise keep the page alive, and its page view with it.
    page.reset();
    auto log = FakeWebViewBackend::log();
    EXPECT_NE(std::find(log.begin(), log.end(), std::to_string(id) + " clearCache"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), std::to_string(id) + " destroy"), log.end());
}

TEST_F(MenuWeb, TheProgressLineRunsWhileLoadingAndGoes) {
    auto page = subpage::loadWebVcWithUrl(*home_, server_.url("/appview/User/sdkuser"), "t");
    ASSERT_TRUE(page);
    auto* web = fake(page->webView());
    // Reported by hand, without turning the loop, so the line can be examined at the very start of
    // a load.
    web->emitStart(server_.url("/appview/User/sdkuser"));
    auto line = page->progressLayer();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->frame(), (Rect{0, 44, 300, 2}));
    EXPECT_EQ(line->superview(), page->view());
    // A second start before the first load ends leaves no line standing.
    web->emitStart(server_.url("/appview/User/sdkuser"));
    auto second = page->progressLayer();
    ASSERT_NE(second, line);
    step(0.5);
    EXPECT_FALSE(line->superview());
    // A load that fails must leave no line behind either.
    web->emitFail(server_.url("/appview/User/sdkuser"));
    step(0.5);
    EXPECT_FALSE(second->superview());
}

// The customer-service page.

TEST_F(MenuWeb, TheServiceTabLoadsTheHelpDeskChat) {
    auto page = service();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->backBtn()->isHidden());
    // The host is the one SetUp put in the environment; receiveId stays in the address without a
    // value.
    EXPECT_EQ(fake(page->webView())->lastRequest().url,
              server_.url("/robot/h5chat.html?sysNum=800123&receiveId=&sourceId=1"));
}

TEST_F(MenuWeb, CopyLinksCopyOnlyWhenTheUserStartedThem) {
    auto page = service();
    ASSERT_TRUE(page);
    auto* web = fake(page->webView());
    struct Case {
        const char* url;
        const char* copied;
    } cases[] = {
        {"orvcopy://x?12345", "12345"},
        {"orvcopy://a?b?678", "678"},
        {"orvcopy://whole", "orvcopy://whole"},
        {"orvcopy://x?", ""},
        {"orvcopy://x?%E4%BD%A0", "%E4%BD%A0"}, // unchanged
    };
    for (const auto& c : cases) {
        // Both navigation types are tried with the last field false and then true, which shows
        // that the user's gesture decides and the type does not.
        for (NavType type : {NavType::LinkActivated, NavType::Other}) {
            clearToasts();
            // Put back for every pass, so a copy made by the previous one cannot pass for this
            // one's.
            platform::Clipboard::setText("kept");
            // Copied or not, the page stays: only http and https open.
            EXPECT_FALSE(web->emitShouldStart({c.url, type, false})) << c.url;
            EXPECT_EQ(platform::Clipboard::getText(), "kept") << c.url << " without a gesture";
            EXPECT_TRUE(toasts().empty()) << c.url;
            EXPECT_FALSE(web->emitShouldStart({c.url, type, true})) << c.url;
            EXPECT_EQ(platform::Clipboard::getText(), c.copied) << c.url;
            EXPECT_EQ(toasts(), (std::vector<std::string>{"复制成功"})) << c.url;
        }
    }
    EXPECT_TRUE(SystemURL::opened().empty());
}

TEST_F(MenuWeb, ServiceHandsQQAddressesToTheOpener) {
    auto page = service();
    ASSERT_TRUE(page);
    auto* web = fake(page->webView());
    // Handed over; the page itself stays.
    EXPECT_FALSE(web->tapLink("mqq://im/chat?uin=10001"));
    EXPECT_FALSE(web->emitShouldStart({"mqqapi://card/show", NavType::LinkActivated, true}));
    EXPECT_EQ(SystemURL::opened(), (std::vector<std::string>{"mqq://im/chat?uin=10001", "mqqapi://card/show"}));
    EXPECT_EQ(platform::Clipboard::getText(), "kept");
}

// A page's own script (no tap) may name any address holding "mqq://": none
// reaches the system opener, which would start the player's browser, however
// often the page tries; the player's tap on the same address does, once.
TEST_F(MenuWeb, QQAddressesGoToTheSystemOnlyForATap) {
    // Both are plain http addresses with the QQ scheme inside the query, so the page may load
    // them, and the substring rule also matches them.
    const std::string phish = server_.url("/phish?x=mqq://"), phishApi = server_.url("/phish?x=mqqapi://");
    auto chat = service();
    ASSERT_TRUE(chat);
    // Opened from the chat, so both kinds of page are alive at once and the loop below holds them
    // to the same rule.
    auto web = subpage::loadWebVcWithUrl(*chat, server_.url("/appview/User/sdkuser"), "t");
    ASSERT_TRUE(web);
    step(1);
    for (auto* view : {fake(web->webView()), fake(chat->webView())}) {
        SCOPED_TRACE(view->id());
        SystemURL::reset();
        // The refusal shows in the printed log; the capture ends before the tap, so the message
        // found comes from the page's own attempts.
        testing::internal::CaptureStdout();
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(view->scriptClickLink(phish));
            view->evaluateJS("location.href='" + phishApi + "'");
            EXPECT_FALSE(view->emitShouldStart({"mqq://im/chat?uin=1", NavType::Other, false}));
            EXPECT_TRUE(view->emitShouldStart({phish, NavType::FormSubmitted, false}));
        }
        // Navigations the scripts left waiting on the loop get their turn before the opener is
        // checked.
        step(1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(SystemURL::opened(), std::vector<std::string>{});
        EXPECT_NE(out.find("a QQ address the player did not start is not opened"), std::string::npos) << out;
        EXPECT_TRUE(view->tapLink(phish));
        // Exactly one entry: the refused attempts were not saved up and released by the tap.
        EXPECT_EQ(SystemURL::opened(), (std::vector<std::string>{phish}));
    }
    EXPECT_EQ(platform::Clipboard::getText(), "kept");
}

TEST_F(MenuWeb, FeedbackOpensOverTheServicePageAndClosingShowsTheChat) {
    auto page = service();
    ASSERT_TRUE(page);
    ASSERT_TRUE(driver_.tap(page->feedbackButton()));
    step(1);
    auto feedback = std::dynamic_pointer_cast<OVSuWebVC>(menu_->childViewControllers().back());
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->titleL()->text(), "问题反馈");
    // Only the start of the address is compared, up to the game id; the parameters after it are
    // left open.
    EXPECT_EQ(feedback->url().rfind(server_.url("/sdkapicoupon/Servicesdk/feedback?gid=g7&"), 0), 0u)
        << feedback->url();
    auto area = menu_->view()->viewWithTag(1000);
    EXPECT_EQ(area->subviews().back(), feedback->view());
    // Unlike the back button, which steps through the history first, this one is expected to
    // remove the page at once.
    ASSERT_TRUE(driver_.tap(feedback->closeButton()));
    step(1);
    EXPECT_FALSE(feedback->view()->superview());
    EXPECT_TRUE(page->view()->superview());
    // Just the five tab pages remain, so the feedback page was detached as a child and not only
    // taken off the screen.
    EXPECT_EQ(menu_->childViewControllers().size(), 5u);
}

} // namespace
