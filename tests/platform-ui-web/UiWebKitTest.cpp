// The web view interface on WebKitGTK, on pages of the fake platform server:
// a custom-scheme navigation that should-start lets through fails and the
// view keeps the page it showed; a script's click and a driver's tap on the
// same link differ only in the user-gesture flag; loads WebKit refuses fail
// with the address asked, also when asked in the same turn as another load;
// a page's own navigation to about:blank is a load; only the page's own frame
// makes loads; clearing the cache keeps the cookies. Run under
// Xvfb (main prepares WebKit before anything else).

#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/WebViewBackend.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebKitWebViewBackend.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace platform::ui;
using Action = WebViewBackend::NavigationAction;

namespace {

class UiWebKit : public ::testing::Test {
protected:
    void SetUp() override {
        driver_ = std::make_unique<TestDriver>(platform::RunLoop::main());
        driver_->setPump([] { web::pumpWebViews(); });
        ASSERT_TRUE(server_.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py")}));
        page_ = WebViewBackend::make();
        ASSERT_TRUE(page_);
        window_ = Window::create(Application::instance().screenBounds());
        window_->makeKeyAndVisible();
        page_->addToSuperview(window_);
        page_->setFrame({0, 0, 400, 300});
        page_->setDelegate(recorder());
    }
    // Notes every event of a view in events_ and asked_.
    WebViewBackend::Delegate recorder() {
        WebViewBackend::Delegate delegate;
        delegate.shouldStartAction = [this](const Action& a) {
            asked_.push_back(a);
            return true; // custom schemes too: WebKit then fails them
        };
        delegate.didStart = [this](const std::string& url) { events_.push_back("start " + url); };
        delegate.didFinish = [this](const std::string& url) { events_.push_back("finish " + url); };
        delegate.didFail = [this](const std::string& url) { events_.push_back("fail " + url); };
        return delegate;
    }
    void TearDown() override {
        page_.reset();
        window_.reset();
        driver_.reset();
    }

    bool sawEvent(const std::string& event) const {
        for (const auto& e : events_)
            if (e == event) return true;
        return false;
    }
    // Loads a page of the server and waits for its did-finish.
    bool loadPage(const std::string& path) {
        std::string url = server_.url(path);
        page_->load({url});
        return driver_->waitUntil([&] { return sawEvent("finish " + url); }, 60);
    }
    // Turns WebKit's loop for a while (a navigation that must not happen).
    void pumpFor(double seconds) { driver_->waitUntil([] { return false; }, seconds); }

    testsupport::Peer server_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<WebViewBackend> page_;
    std::shared_ptr<Window> window_;
    std::vector<Action> asked_;
    std::vector<std::string> events_;
};

} // namespace

TEST_F(UiWebKit, CustomSchemeFailureKeepsThePage) {
    ASSERT_TRUE(loadPage("/page"));
    const std::string address = server_.url("/page");
    ASSERT_TRUE(driver_->waitUntil([&] { return page_->title() == "page"; }, 20));
    events_.clear();
    page_->load({"orvcopy://x?1"});
    ASSERT_TRUE(driver_->waitUntil([&] { return sawEvent("fail orvcopy://x?1"); }, 30));
    ASSERT_FALSE(asked_.empty());
    EXPECT_EQ(asked_.back().url, "orvcopy://x?1");
    pumpFor(0.5); // anything WebKit would show in its place
    EXPECT_EQ(page_->title(), "page");
    EXPECT_FALSE(sawEvent("finish orvcopy://x?1"));
    // The page is still the one shown: its script answers.
    page_->evaluateJS("document.title = location.href");
    EXPECT_TRUE(driver_->waitUntil([&] { return page_->title() == address; }, 20)) << page_->title();
}

TEST_F(UiWebKit, ScriptClickIsNoGestureAndATapIs) {
    // The page's own script clicks the link once loaded (a script the view
    // evaluates would run as the user's).
    page_->load({server_.url("/page?click=1")});
    ASSERT_TRUE(driver_->waitUntil([&] { return sawEvent("fail orvcopy://x?1"); }, 30));
    ASSERT_GE(asked_.size(), 2u);
    const Action& scripted = asked_.back();
    EXPECT_EQ(scripted.url, "orvcopy://x?1");
    EXPECT_EQ(scripted.type, WebViewBackend::NavigationType::LinkActivated);
    EXPECT_FALSE(scripted.userGesture);
    EXPECT_FALSE(asked_.front().userGesture); // the load itself
    // A tap on the same link: the link covers the page's top left 200 x 100
    // points (inside the body's margin).
    asked_.clear();
    events_.clear();
    driver_->tap(Point{50, 40});
    ASSERT_TRUE(driver_->waitUntil([&] { return !asked_.empty(); }, 30));
    EXPECT_EQ(asked_[0].url, "orvcopy://x?1");
    EXPECT_EQ(asked_[0].type, WebViewBackend::NavigationType::LinkActivated);
    EXPECT_TRUE(asked_[0].userGesture);
    EXPECT_TRUE(driver_->waitUntil([&] { return sawEvent("fail orvcopy://x?1"); }, 30));
}

// Loads WebKit refuses before or instead of showing a page (a port it
// keeps closed, a scheme it has no handler for, an answer it would only
// download) fail with the address asked, and nothing finishes.
TEST_F(UiWebKit, RefusedLoadsFailWithTheAddressAsked) {
    testsupport::Peer pages;
    ASSERT_TRUE(pages.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/scheme_pages.py")}));
    for (const std::string& url : {std::string("http://127.0.0.1:1/page"), std::string("http://127.0.0.1:6000/x"),
                                   std::string("http://127.0.0.1:22/"), std::string("gamebox-test://x"),
                                   pages.url("/download")}) {
        SCOPED_TRACE(url);
        events_.clear();
        page_->load({url});
        EXPECT_TRUE(driver_->waitUntil([&] { return sawEvent("fail " + url); }, 60));
        pumpFor(0.5); // a finish that would follow
        for (const auto& e : events_) EXPECT_NE(e.rfind("finish", 0), 0u) << e;
    }
}

TEST_F(UiWebKit, ClearingTheCacheKeepsCookies) {
    ASSERT_TRUE(loadPage("/cookie"));
    EXPECT_TRUE(driver_->waitUntil([&] { return page_->title() == "cookie:"; }, 20)) << page_->title(); // none sent yet
    page_->clearCache();
    pumpFor(0.5); // the clearing is WebKit's, asynchronous
    events_.clear();
    ASSERT_TRUE(loadPage("/cookie"));
    EXPECT_TRUE(driver_->waitUntil([&] { return page_->title() == "cookie:sid=kept"; }, 20)) << page_->title();
}

// A page that finished and then goes to about:blank itself (as payment and
// help pages do when they end) makes a load like any other: its own finish
// stays its last word, and the blank page starts and finishes.
TEST_F(UiWebKit, APagesOwnNavigationToAboutBlankIsALoad) {
    testsupport::Peer pages;
    ASSERT_TRUE(pages.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/scheme_pages.py")}));
    for (const char* path : {"/start/ended?to=about:blank", "/start/ended?to=about:blank&replace=1",
                             "/start/script?to=about:blank"}) {
        SCOPED_TRACE(path);
        const std::string url = pages.url(path);
        events_.clear();
        page_->load({url});
        EXPECT_TRUE(driver_->waitUntil([&] { return sawEvent("finish about:blank"); }, 60));
        pumpFor(0.5); // a failure that would follow
        EXPECT_EQ(events_, (std::vector<std::string>{"start " + url, "finish " + url, "start about:blank",
                                                     "finish about:blank"}));
    }
}

// Two loads asked in the same turn: the later one is the load, and its
// address is the one reported, whatever the view showed before; the earlier
// fails, replaced. A refused port fails under its own address (not the page
// shown before, and not as a finished blank page).
TEST_F(UiWebKit, OfTwoLoadsAskedAtOnceTheLaterCounts) {
    const std::string refused = "http://127.0.0.1:6000/x";
    const std::string page = server_.url("/page");
    struct Case {
        std::string shown, first, second;
        std::vector<std::string> events;
    } cases[] = {
        {page, page + "?again", refused, {"fail " + page + "?again", "start " + refused, "fail " + refused}},
        {"about:blank", page, refused, {"fail " + page, "start " + refused, "fail " + refused}},
        {page, refused, page + "?again", {"fail " + refused, "start " + page + "?again", "finish " + page + "?again"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown + " then " + c.first + " and " + c.second);
        events_.clear();
        page_->load({c.shown});
        ASSERT_TRUE(driver_->waitUntil([&] { return sawEvent("finish " + c.shown); }, 60));
        events_.clear();
        page_->load({c.first});
        page_->load({c.second});
        EXPECT_TRUE(driver_->waitUntil([&] { return events_.size() >= c.events.size(); }, 60));
        pumpFor(0.5); // anything that would follow
        EXPECT_EQ(events_, c.events);
    }
}

// A game's load replaced by its next load before it finished fails under
// its own address, once, however soon the next comes: in the same turn
// (WebKit never starts it), 100 ms later or 1.5 s later (its request waits
// for the server); the next then loads as usual.
TEST_F(UiWebKit, ALoadReplacedByTheNextFails) {
    testsupport::Peer pages;
    ASSERT_TRUE(pages.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/scheme_pages.py")}));
    for (double delay : {0.0, 0.1, 1.5}) {
        SCOPED_TRACE(delay);
        const std::string slow = pages.url("/slow?ms=4000&after=" + std::to_string(int(delay * 1000)));
        const std::string next = pages.url("/ok?after=" + std::to_string(int(delay * 1000)));
        events_.clear();
        page_->loadRequest(slow); // as the game's loadURL asks
        if (delay > 0) pumpFor(delay);
        page_->loadRequest(next);
        EXPECT_TRUE(driver_->waitUntil([&] { return sawEvent("finish " + next); }, 60));
        pumpFor(0.5); // a second outcome that would follow
        EXPECT_EQ(std::count(events_.begin(), events_.end(), "fail " + slow), 1);
        EXPECT_EQ(std::count(events_.begin(), events_.end(), "finish " + slow), 0);
        const auto fail = std::find(events_.begin(), events_.end(), "fail " + slow);
        const auto finish = std::find(events_.begin(), events_.end(), "finish " + next);
        EXPECT_TRUE(fail < finish) << "the replaced load's outcome comes first";
        EXPECT_EQ(std::count(events_.begin(), events_.end(), "start " + next), 1);
        EXPECT_EQ(std::count(events_.begin(), events_.end(), "finish " + next), 1);
    }
}

// A fresh view's first load replaced in the same turn (a page that loads
// its own address when made and is sent elsewhere at once): in every fresh
// view the replacing load starts, commits and finishes, after the replaced
// one's failure.
TEST_F(UiWebKit, AFreshViewsFirstLoadReplacedAtOnceGivesWay) {
    testsupport::Peer pages;
    ASSERT_TRUE(pages.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/scheme_pages.py")}));
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const std::string first = server_.url("/page?round=" + std::to_string(round));
        const std::string next = pages.url("/start/link?to=x&round=" + std::to_string(round));
        events_.clear();
        std::unique_ptr<WebViewBackend> page = WebViewBackend::make();
        ASSERT_TRUE(page);
        page->addToSuperview(window_);
        page->setDelegate(recorder());
        page->load({first});
        page->setFrame({0, 0, 400, 300});
        page->load({next});
        EXPECT_TRUE(driver_->waitUntil([&] { return sawEvent("finish " + next); }, 30))
            << ::testing::PrintToString(events_);
        EXPECT_TRUE(driver_->waitUntil([&] { return page->title() == "start"; }, 10)) << page->title();
        EXPECT_EQ(events_, (std::vector<std::string>{"fail " + first, "start " + next, "finish " + next}));
    }
}

// Only the page's own frame makes loads. Frames inside it (one deep or
// nested, eight of them each navigating every 15 ms) leave the address of
// the page's next load alone: a port WebKit refuses fails under its own
// address, round after round. A frame that sends its parent elsewhere makes
// a load of the page when that parent is the page, and none when it is
// another frame.
TEST_F(UiWebKit, OnlyThePagesOwnFrameMakesLoads) {
    testsupport::Peer pages;
    ASSERT_TRUE(pages.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/scheme_pages.py")}));
    const std::string refused = "http://127.0.0.1:6000/y";
    const std::string top = pages.url("/ok?top");
    const std::string to = "&to=" + top.substr(0, top.find('?')) + "%3Ftop";
    struct Case {
        std::string path;
        std::vector<std::string> after; // the loads of the page once it finished
        int rounds;                     // refused loads, each from the page at work
    } cases[] = {
        {"/frames/busy?depth=1&count=8", {}, 4},
        {"/frames/busy?depth=3&count=8", {}, 4},
        {"/frames/busy?depth=2&count=8" + to, {}, 1},                          // the parent is a frame
        {"/frames/busy?depth=1&count=8" + to, {"start " + top, "finish " + top}, 1}, // the parent is the page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = pages.url(c.path);
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(round);
            events_.clear();
            page_->load({url});
            ASSERT_TRUE(driver_->waitUntil([&] { return sawEvent("finish " + url); }, 60));
            events_.clear();
            // The frames at work. A parent sent elsewhere goes 0.3 s after its
            // frame loaded, which a loaded machine can delay well past a second.
            if (round == 0 && !c.after.empty())
                EXPECT_TRUE(driver_->waitUntil([&] { return sawEvent(c.after.back()); }, 30))
                    << ::testing::PrintToString(events_);
            pumpFor(round == 0 ? 1.0 : 0.2);
            if (round == 0) EXPECT_EQ(events_, c.after);
            events_.clear();
            page_->load({refused});
            EXPECT_TRUE(driver_->waitUntil([&] { return sawEvent("fail " + refused); }, 60));
            pumpFor(0.3);
            EXPECT_EQ(events_, (std::vector<std::string>{"start " + refused, "fail " + refused}));
        }
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        std::printf("no display: skipped\n");
        return 77;
    }
    // Before any script engine or page view of the process.
    web::prepareWebViews();
    return RUN_ALL_TESTS();
}
