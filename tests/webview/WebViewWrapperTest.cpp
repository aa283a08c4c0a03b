// The web view's own decisions, on the fake back end: base URLs, the
// interface scheme, should-start, the frame in pixels, lazy creation.
#include "engine/foundation/Data.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/widgets/UIWebViewWrapper.h"
#include "engine/widgets/WebView.h"
#include "platform/ui/Application.h"
#include "platform/ui/FakeWebViewBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using engine::UIWebViewWrapper;
using engine::WebView;
using platform::ui::FakeWebViewBackend;

namespace {

// Drives the web view classes against a fake back end that records its calls as text lines, then
// compares those lines and the callbacks' answers with expected values. The log, the back end
// factory, the Application and the release pool are shared by the whole process, so the fixture
// installs the fake and empties the log before a test and cleans up after it. Most tests first
// cause a page view to exist, by a load or a frame, and only then fetch the newest fake with
// last(); before that there is nothing to inspect or to send events from.
class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeWebViewBackend::install(false);
        FakeWebViewBackend::clearLog();
    }
    // The pool is drained first, so objects still waiting in it are released while the fake
    // factory is installed. Resetting the Application keeps a screen set by one test from reaching
    // the next.
    void TearDown() override {
        drainPool();
        platform::ui::WebViewBackend::setFactory(nullptr);
        platform::ui::Application::instance().reset();
    }
    // Matches a whole line exactly, so callers put the fake's id in front and trailing blanks
    // count: a failed empty address is the id followed by "failLoad " with its final space.
    static bool logged(const std::string& line) {
        const auto& log = FakeWebViewBackend::log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // A WebView held by the test (create() autoreleases).
    static WebView* makeView() { return new WebView(); }
    // Releases it and drains the pool that holds its wrapper's creation count.
    static void destroy(WebView* view) {
        // Drops only the test's own count. The wrapper's creation count goes with the drain, so
        // the view must not be used after this helper.
        view->release();
        drainPool();
    }
    static void drainPool() {
        if (auto* stack = engine::ReleasePoolStack::getInstance())
            if (auto* pool = stack->currentPool()) pool->clear();
    }
};

// An empty base gives the resource folder, a relative one is joined to it and an absolute one
// stays outside it. Spaces become %20 and the result ends in exactly one slash, whether or not one
// was given.
TEST_F(WebViewTest, ResolveBaseUrlTable) {
    const std::string R = "/bundle/Res";
    struct Row {
        const char* given;
        std::string resolved;
    } rows[] = {
        {"", R + "/"},
        {"web", R + "/web/"},
        {"web/my page/", R + "/web/my%20page/"},
        {"/tmp/a b", "/tmp/a%20b/"},
        {"/srv/site/", "/srv/site/"},
    };
    for (const Row& row : rows) EXPECT_EQ(UIWebViewWrapper::resolveBaseUrl(row.given, R), row.resolved) << row.given;
}

TEST_F(WebViewTest, BaseUrlsBecomeFileUris) {
    using platform::ui::WebViewBackend;
    EXPECT_EQ(WebViewBackend::fileUriFromPath("/tmp/a%20b/"), "file:///tmp/a%20b/");
    // Only the %20 escape passes through by default: the percent sign of %25 is itself escaped,
    // giving %2525, while # becomes %23 and the two UTF-8 bytes become %C3%A9.
    EXPECT_EQ(WebViewBackend::fileUriFromPath("/w/a%20b#%25\xc3\xa9/"), "file:///w/a%20b%23%2525%C3%A9/");
    EXPECT_EQ(WebViewBackend::fileUriFromPath("/w/x?y/"), "file:///w/x%3Fy/");
    // With false as the second argument even %20 is taken as literal text, so its percent sign is
    // escaped to %2520.
    EXPECT_EQ(WebViewBackend::fileUriFromPath("/w/100%20/", false), "file:///w/100%2520/");
    EXPECT_EQ(WebViewBackend::fileUriFromPath(""), "");
    EXPECT_EQ(WebViewBackend::fileUriFromPath("relative/x"), "");
}

// loadURL parses the address once and judges it before the page view sees
// it: what does not parse, a relative address (a web view has no page to
// resolve it against) and a placeholder host fail at once, with no lookup;
// the page view loads the serialization, the address judged.
TEST_F(WebViewTest, LoadUrlGivesThePageViewTheParsedAddress) {
    using platform::ui::FakeWebViewBackend;
    const std::pair<const char*, const char*> rows[] = {
        {"http://127.0.0.1:8000/a?b=c#d", "loadRequest http://127.0.0.1:8000/a?b=c#d"},
        {"game://x?y=1", "loadRequest game://x?y=1"},
        {"about:blank", "loadRequest about:blank"},
        {"data:text/html,hi", "loadRequest data:text/html,hi"},
        {" HTTP://Example.TEST/a b/../c\\d\t", "loadRequest http://example.test/c/d"},
        {"http://2130706433/", "loadRequest http://127.0.0.1/"},
        {"http://x/\xc3\xa9<y>", "loadRequest http://x/%C3%A9%3Cy%3E"},
        {"", "failLoad "},
        {"not a url", "failLoad not a url"},
        {"no-scheme", "failLoad no-scheme"},
        {"config.json", "failLoad config.json"},
        {"://x", "failLoad ://x"},
        {"1http://x", "failLoad 1http://x"},
        {"http://a b/", "failLoad http://a b/"},
        {"http://x.invalid/", "failLoad http://x.invalid/"},
        {"https://%78.INVALID./p", "failLoad https://%78.INVALID./p"},
        {"http:///", "failLoad http:///"},
    };
    for (const auto& [given, expected] : rows) {
        const std::string url = given;
        FakeWebViewBackend::clearLog();
        WebView* view = makeView();
        view->loadURL(url);
        // Without this flag a row that logged neither a load nor a failure would pass, as the loop
        // would compare nothing.
        bool seen = false;
        for (const std::string& numbered : FakeWebViewBackend::log()) {
            // Cuts at the first blank only, so blanks inside the address survive for the
            // comparison.
            const std::string line = numbered.substr(numbered.find(' ') + 1); // "<fake's id> <call>"
            if (line.rfind("loadRequest", 0) == 0 || line.rfind("failLoad", 0) == 0) {
                EXPECT_EQ(line, expected) << testing::PrintToString(url);
                seen = true;
            }
        }
        EXPECT_TRUE(seen) << testing::PrintToString(url);
        view->release();
        drainPool();
    }
}

// An address with the interface scheme is refused and never reaches shouldStartLoading, even when
// no script callback is set. The scheme must match in full, so "gamex" is an ordinary address, and
// an unset or empty scheme claims nothing.
TEST_F(WebViewTest, SchemeRouting) {
    struct Row {
        const char* scheme; // null: never set
        bool withJsCallback;
        const char* url;
        bool answer;
        bool reachedJs;
        bool askedShouldStart;
    } rows[] = {
        {"game", true, "game://x?y=1", false, true, false},
        {"game", false, "game://x?y=1", false, false, false},
        {"game", true, "http://127.0.0.1/", true, false, true},
        {"game", true, "gamex://x", true, false, true},
        {nullptr, true, "game://x", true, false, true},
        {"", true, "game://x", true, false, true},
    };
    for (const Row& row : rows) {
        UIWebViewWrapper* wrapper = UIWebViewWrapper::webViewWrapper();
        wrapper->retain();
        std::string jsUrl, askedUrl;
        if (row.scheme) wrapper->setJavascriptInterfaceScheme(row.scheme);
        if (row.withJsCallback) wrapper->onJsCallback = [&](std::string url) { jsUrl = url; };
        // Answers true, so a refusal seen below can only come from the scheme check.
        wrapper->shouldStartLoading = [&](std::string url) {
            askedUrl = url;
            return true;
        };
        // Setting a frame makes the back end that the next line casts and uses.
        wrapper->setFrame(0, 0, 10, 10);
        auto* fake = static_cast<FakeWebViewBackend*>(wrapper->backend());
        EXPECT_EQ(fake->emitShouldStart(row.url), row.answer) << row.url;
        // Both strings start empty and no row has an empty address, so equality means the callback
        // ran with exactly this address.
        EXPECT_EQ(jsUrl == row.url, row.reachedJs) << row.url;
        EXPECT_EQ(askedUrl == row.url, row.askedShouldStart) << row.url;
        wrapper->release();
        drainPool();
    }
}

// Covers no handler, a refusing handler and a handler taken away again with null; the first and
// last allow the load.
TEST_F(WebViewTest, ShouldStartEmptyAllowsFalseDenies) {
    WebView* view = makeView();
    view->loadURL("http://127.0.0.1:1/");
    auto* fake = FakeWebViewBackend::last();
    ASSERT_NE(fake, nullptr);
    EXPECT_TRUE(fake->emitShouldStart("http://127.0.0.1:1/"));
    WebView* sender = nullptr;
    view->setOnShouldStartLoading([&](WebView* s, const std::string&) {
        sender = s;
        return false;
    });
    EXPECT_FALSE(fake->emitShouldStart("http://127.0.0.1:1/"));
    EXPECT_EQ(sender, view);
    view->setOnShouldStartLoading(nullptr);
    EXPECT_TRUE(fake->emitShouldStart("http://127.0.0.1:1/"));
    destroy(view);
}

// Frames are given in pixels and reach the back end divided by the screen scale: at scale 3,
// 30,60,300,90 becomes 10,20,100,30.
TEST_F(WebViewTest, FramesArePixelsOfTheGlView) {
    struct Row {
        double scale;
        float x, y, w, h;
        const char* logged;
    } rows[] = {
        {2, 0, 0, 750, 1334, "frame 0,0,375,667"},
        {3, 30, 60, 300, 90, "frame 10,20,100,30"},
    };
    for (const Row& row : rows) {
        platform::ui::Application::instance().setScreen({320, 480}, row.scale);
        FakeWebViewBackend::clearLog();
        WebView* view = makeView();
        view->setFrame(row.x, row.y, row.w, row.h);
        view->setFrame(row.x, row.y, row.w, row.h);
        auto* fake = FakeWebViewBackend::last();
        ASSERT_NE(fake, nullptr);
        EXPECT_TRUE(logged(std::to_string(fake->id()) + " " + row.logged)) << row.logged;
        EXPECT_EQ(fake->frameChanges(), 1) << "the same frame twice acts once";
        destroy(view);
    }
}

// Unlike a frame or loadURL, loadData does not create the page view. Once one exists, empty data
// is still passed on, with length 0 and the base folder as a file URI.
TEST_F(WebViewTest, LoadDataNeedsAViewAndCopiesEmptyData) {
    WebView* view = makeView();
    view->loadData(engine::Data(), "text/html", "utf-8", "/srv/");
    EXPECT_EQ(FakeWebViewBackend::liveCount(), 0) << "loadData before a view exists makes none";
    view->setFrame(0, 0, 10, 10);
    view->loadData(engine::Data(), "text/html", "utf-8", "/srv/");
    auto* fake = FakeWebViewBackend::last();
    ASSERT_NE(fake, nullptr);
    EXPECT_TRUE(logged(std::to_string(fake->id()) + " loadData 0 text/html utf-8 file:///srv/"));
    destroy(view);
}

// The early hide is not remembered: the page view made later by loadURL starts out shown, and only
// a hide after that takes effect.
TEST_F(WebViewTest, HidingBeforeAViewExistsIsLost) {
    WebView* view = makeView();
    view->setVisible(false);
    EXPECT_EQ(FakeWebViewBackend::liveCount(), 0);
    view->loadURL("http://127.0.0.1:1/");
    auto* fake = FakeWebViewBackend::last();
    ASSERT_NE(fake, nullptr);
    EXPECT_FALSE(fake->hidden());
    view->setVisible(false);
    EXPECT_TRUE(fake->hidden());
    destroy(view);
}

// A missing file is reported with no address after "failLoad ", a bad address with its own text.
// Both lines carry the same id because the second call reuses the page view made by the first.
TEST_F(WebViewTest, MissingFileAndBadUrlFail) {
    WebView* view = makeView();
    view->loadFile("no/such/file.html");
    view->loadURL("not a url");
    auto* fake = FakeWebViewBackend::last();
    ASSERT_NE(fake, nullptr);
    std::string id = std::to_string(fake->id());
    EXPECT_TRUE(logged(id + " failLoad "));
    EXPECT_TRUE(logged(id + " failLoad not a url"));
    for (const auto& line : FakeWebViewBackend::log()) EXPECT_EQ(line.find("loadRequest"), std::string::npos) << line;
    destroy(view);
}

// The game's load is read as WebKit reads it: blanks around it and tabs or
// newlines in it dropped before it is judged, and what loads is that reading.
TEST_F(WebViewTest, LoadsAreReadAsWebKitReadsThem) {
    WebView* view = makeView();
    view->loadURL(" \thttp://127.0.0.1:1/a\tb?c\n \x01");
    // The tab sits inside the scheme, so it has to be dropped before the scheme is recognised.
    view->loadURL("ht\ttp://127.0.0.1:1/x");
    view->loadURL(" \t\n");
    auto* fake = FakeWebViewBackend::last();
    ASSERT_NE(fake, nullptr);
    const std::string id = std::to_string(fake->id());
    EXPECT_TRUE(logged(id + " loadRequest http://127.0.0.1:1/ab?c"));
    EXPECT_TRUE(logged(id + " loadRequest http://127.0.0.1:1/x"));
    // Nothing is left once the blanks are dropped, so the load fails, but the report keeps the
    // original text: the first space separates, the second belongs to the address.
    EXPECT_TRUE(logged(id + " failLoad  \t\n"));
    destroy(view);
}

// Setting the scheme alone makes no page view, and destroying a wrapper that has none must not
// create or call one.
TEST_F(WebViewTest, DestroyingBeforeAViewTouchesNone) {
    WebView* view = makeView();
    view->setJavascriptInterfaceScheme("game");
    destroy(view);
    EXPECT_TRUE(FakeWebViewBackend::log().empty());
}

TEST_F(WebViewTest, DestroyingRemovesThePageView) {
    WebView* view = makeView();
    view->loadURL("http://127.0.0.1:1/");
    // The id is copied now because the fake goes away with the view, while its log lines remain to
    // be checked.
    std::string id = std::to_string(FakeWebViewBackend::last()->id());
    destroy(view);
    EXPECT_TRUE(logged(id + " remove"));
    EXPECT_TRUE(logged(id + " destroy"));
}

} // namespace
