// The login screen in its own window over a game window, against the fake
// platform: opening (backdrop, drop-in, logo, speed-overlay question), the
// stored login styles, the hand-off after a login and the follow-up, and
// the close that ends the controller.

#include "LoginViewFixture.h"

#include "engine/network/HttpClient.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/WebImageLoader.h"
#include "sdk/gamebox/account/OVAlterLoginVC.h"
#include "sdk/gamebox/account/REZSubNameVC.h"
#include "sdk/gamebox/menu/PlayTimeLimit.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/ui/REZWindowManager.h"

#include <regex>

using namespace logintest;
using namespace platform::ui;
using platform::Value;
using sdk::gamebox::OVAlterLoginVC;
using sdk::gamebox::REZHelperBtn;
using sdk::gamebox::REZSubNameVC;
using sdk::gamebox::ShareVale;
using sdk::gamebox::Text;

namespace {

struct Success {
    Text loginTime, userName, sign, rzStatus;
};

} // namespace

class LoginScreenTest : public LoginViewTest {
protected:
    void SetUp() override {
        LoginViewTest::SetUp();
        view_->removeFromSuperview();
        view_.reset();
        sdk::gamebox::REZWindowManager::shared().reset();
        REZHelperBtn::resetShared();
        WebImageLoader::reset();
        WebImageLoader::setFetcher([](const std::string& url, std::function<void(bool, std::string)> done) {
            auto* request = new engine::network::HttpRequest();
            request->setUrl(url);
            request->setRequestType(engine::network::HttpRequest::Type::GET);
            request->setResponseCallback([done](engine::network::HttpClient*, engine::network::HttpResponse* r) {
                bool ok = r->isSucceed() && r->getResponseCode() == 200;
                auto* body = r->getResponseData();
                done(ok, ok ? std::string(body->data(), body->size()) : std::string());
            });
            engine::network::HttpClient::getInstance()->sendImmediately(request);
            request->release();
        });
        speedShown_ = std::make_shared<int>(0);
        auto shown = speedShown_;
        OVAlterLoginVC::setSpeedOverlayShower([shown] { ++*shown; });
        ShareVale::sharedInstance().setChanelid(Value("1001"));
        ShareVale::sharedInstance().setGameID(Value("g7"));
    }
    void TearDown() override {
        OVAlterLoginVC::setSpeedOverlayShower(nullptr);
        REZHelperBtn::resetShared();
        sdk::gamebox::REZWindowManager::shared().reset();
        WebImageLoader::reset();
        LoginViewTest::TearDown();
    }

    std::shared_ptr<OVAlterLoginVC> open() {
        auto screen = OVAlterLoginVC::loadAlterLoginVCResultSuccess(
            [this](const Text& t, const Text& u, const Text& s, const Text& r) { successes_.push_back({t, u, s, r}); },
            [this](const std::string& m, const std::string& c) { failures_.emplace_back(m, c); });
        EXPECT_TRUE(screen);
        return screen;
    }
    // Closes the screen and lets its window go.
    void close(const std::shared_ptr<OVAlterLoginVC>& screen) {
        screen->goBackToPreviousWindow();
        driver_.advance(0.6);
    }
    // Server log entries of a path.
    std::vector<Value> logOf(const std::string& path) {
        std::vector<Value> out;
        auto log = Value::fromJson(control("/__log"));
        if (log)
            for (size_t i = 0; i < log->size(); ++i)
                if (log->at(i).get("path").asText() == path) out.push_back(log->at(i));
        return out;
    }
    size_t windowCount() const { return Application::instance().windows().size(); }

    std::shared_ptr<int> speedShown_;
    std::vector<Success> successes_;
    std::vector<std::pair<std::string, std::string>> failures_;
};

// Opening: a shown floating button hides; the window dims to 0.5 over
// 0.5 s; the panel drops in from 600 points above with rounded, clipped
// corners; the logo and the speed question go out; closing fades the
// backdrop and releases window and controller.
TEST_F(LoginScreenTest, OpensInItsOwnWindowAndClosesForGood) {
    REZHelperBtn::shared()->create();
    ASSERT_TRUE(REZHelperBtn::isCreate());
    ASSERT_TRUE(TestDriver::isShown(*REZHelperBtn::shared()));
    size_t before = windowCount();
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(TestDriver::isShown(*REZHelperBtn::shared()));
    auto window = screen->keyWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(windowCount(), before + 1);
    auto panel = screen->loginView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->cornerRadius(), 8);
    EXPECT_TRUE(panel->clipsToBounds());
    EXPECT_EQ(panel->UsingStyle(), 0);
    EXPECT_NEAR(screen->dimView()->alpha(), 0, 0.01);
    EXPECT_NEAR(panel->transform().ty, -600, 1);
    driver_.advance(0.25);
    EXPECT_GT(screen->dimView()->alpha(), 0.05);
    EXPECT_LT(screen->dimView()->alpha(), 0.45);
    EXPECT_GT(panel->transform().ty, -590); // on its way (a spring swings past)
    driver_.advance(0.3);
    EXPECT_NEAR(screen->dimView()->alpha(), 0.5, 1e-9);
    EXPECT_TRUE(panel->transform().isIdentity());

    ASSERT_TRUE(waitFor([&] { return !logOf("/appview/kefu/sdk_logo").empty(); }));
    std::string query = logOf("/appview/kefu/sdk_logo")[0].get("query").asText();
    EXPECT_TRUE(std::regex_match(query, std::regex("ag=1001&time=[0-9]+"))) << query;
    ASSERT_TRUE(waitFor([&] { return panel->loginPic.lock()->image() != nullptr; }));
    ASSERT_TRUE(waitForRequest("pay/getjiasu"));
    EXPECT_EQ(requests("pay/getjiasu")[0].get("params"), Value::fromJson(R"({"g":"g7"})").value());

    std::weak_ptr<OVAlterLoginVC> weak = screen;
    std::weak_ptr<Window> weakWindow = window;
    window.reset();
    screen->goBackToPreviousWindow();
    screen.reset();
    driver_.advance(0.25);
    EXPECT_FALSE(weak.expired()); // still fading
    driver_.advance(0.3);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(weakWindow.expired());
    EXPECT_EQ(windowCount(), before);
    EXPECT_TRUE(game_->isKeyWindow()); // the game's window is key again
}

// The speed overlay's question: only a "b" whose integer value is 1 shows
// the overlay's button.
TEST_F(LoginScreenTest, SpeedOverlayShowsOnlyForBEqualToOne) {
    struct Case {
        const char* name;
        const char* reply;
        int shown;
    };
    const Case cases[] = {
        {"text 1", R"({"body": {"b": "1"}})", 1},
        {"number 1", R"({"body": {"b": 1}})", 1},
        {"text 0", R"({"body": {"b": "0"}})", 0},
        {"absent", R"({"body": {"a": "1"}})", 0},
        {"undecodable", R"({"mode": "garbage"})", 0},
        {"failure", R"({"mode": "close", "repeat": true})", 0},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *speedShown_ = 0;
        script("pay/getjiasu", std::string("[") + c.reply + "]");
        auto screen = open();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitForRequest("pay/getjiasu", ++sent));
        driver_.waitUntil([&] { return *speedShown_ > 0; }, c.shown ? 10 : 1);
        EXPECT_EQ(*speedShown_, c.shown);
        close(screen);
    }
}

// The stored login style: 1 logs the stored account in without a tap; 2
// shows the form with the stored name unless it is a WeChat or QQ account;
// 0 leaves the form empty.
TEST_F(LoginScreenTest, LoginStyleDecidesTheFormAndTheAutomaticLogin) {
    control("/__accounts", R"({"reset": true, "accounts": [{"name": "main06", "password": "pw0006"}]})");
    struct Case {
        uint64_t style;
        const char* name;
        const char* field; // the name field afterwards
        bool logsIn;
    };
    const Case cases[] = {
        {2, "weixin123", "", false}, {2, "qq88888", "", false}, {2, "abc123", "abc123", false},
        {0, "abc123", "", false},    {1, "main06", "main06", true},
    };
    ShareVale& share = ShareVale::sharedInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " " + c.name);
        share.setLoginStyle(c.style);
        share.setUserName(Value(c.name));
        share.setPassWord(Value("pw0006"));
        size_t before = requests("login/dologin").size();
        auto screen = open();
        ASSERT_TRUE(screen);
        auto panel = screen->loginView();
        EXPECT_EQ(panel->loginName.lock()->text(), c.field);
        if (c.logsIn) {
            EXPECT_EQ(panel->UsingStyle(), 3);
            EXPECT_EQ(panel->currentUserName(), "main06");
            ASSERT_TRUE(waitForRequest("login/dologin", before + 1));
            EXPECT_EQ(requests("login/dologin").back().get("params").get("z"), Value("main06"));
            EXPECT_EQ(requests("login/dologin").back().get("params").get("b"), Value("pw0006"));
            ASSERT_TRUE(waitFor([&] { return panel->loginData().has_value(); }));
        } else {
            EXPECT_EQ(panel->UsingStyle(), 0);
            EXPECT_EQ(requests("login/dologin").size(), before);
        }
        close(screen);
    }
}

// After the follow-up: "登录成功", the sub-account's time, name and sign
// with the login's rzStatus to the caller, the floating button made with
// the failure callback, the reply and its countdown; then the window and
// the controller go. The button hidden at the opening comes back.
TEST_F(LoginScreenTest, SuccessHandsTheSubAccountOverAndCloses) {
    control("/__accounts", R"({"reset": true, "notice": null, "accounts": [{"name": "main07", "password": "pw0007",
        "frz": "1", "nrz": "2", "lmit": "99999999999999",
        "subs": [{"nickname": "甲", "username": "main07_1", "sign": "sK1", "login_time": "1700000100"}]}]})");
    ShareVale::sharedInstance().setLoginStyle(1);
    ShareVale::sharedInstance().setUserName(Value("main07"));
    ShareVale::sharedInstance().setPassWord(Value("pw0007"));
    REZHelperBtn::shared()->create(); // shown from an earlier login
    size_t before = windowCount();
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(TestDriver::isShown(*REZHelperBtn::shared()));
    ASSERT_TRUE(waitFor([&] { return screen->loginView()->loginData().has_value(); }));
    driver_.advance(1.6);
    std::shared_ptr<REZSubNameVC> sub;
    ASSERT_TRUE(waitFor([&] {
        sub = std::dynamic_pointer_cast<REZSubNameVC>(screen->presentedViewController());
        return sub && sub->dataSource().size() == 1;
    }));
    driver_.advance(0.4);
    ASSERT_TRUE(driver_.tapRow(sub->tableView(), {0, 0}));
    driver_.advance(1.0);
    ASSERT_EQ(successes_.size(), 1u);
    EXPECT_EQ(successes_[0].userName, Value("main07_1"));
    EXPECT_EQ(successes_[0].sign, Value("K1"));
    EXPECT_EQ(successes_[0].loginTime, Value("1700000100"));
    EXPECT_EQ(successes_[0].rzStatus, Value("2"));
    EXPECT_EQ(ShareVale::sharedInstance().isRz(), Value("2"));
    EXPECT_EQ(toasts(), std::vector<std::string>{"登录成功"});
    ASSERT_TRUE(REZHelperBtn::isCreate());
    auto button = REZHelperBtn::shared();
    EXPECT_TRUE(TestDriver::isShown(*button));
    EXPECT_TRUE(button->failedBlock());
    EXPECT_EQ(button->loginData().userName, Value("main07"));
    EXPECT_TRUE(button->timer());

    std::weak_ptr<OVAlterLoginVC> weak = screen;
    screen.reset();
    sub.reset();
    driver_.advance(0.6);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(windowCount(), before); // the floating button's own window stays
    // The button's failure callback is the screen's: the menu's logout reaches the caller.
    button->failedBlock()("注销", "-9");
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_EQ(failures_[0], (std::pair<std::string, std::string>{"注销", "-9"}));
    button->timer()->cancel();
}

// A failed login stays on the screen and reaches the caller; a tap on the
// background within the 1.5 s after a login stops the follow-up, and the
// change-account button leads back to the form.
TEST_F(LoginScreenTest, FailureReportsAndABackgroundTapStopsTheFollowUp) {
    control("/__accounts", R"({"reset": true, "accounts": [{"name": "main08", "password": "pw0008"}]})");
    auto screen = open();
    ASSERT_TRUE(screen);
    driver_.advance(0.6);
    auto panel = screen->loginView();
    ASSERT_TRUE(driver_.type(panel->loginName.lock(), "main08"));
    ASSERT_TRUE(driver_.type(panel->loginPwd.lock(), "wrong"));
    ASSERT_TRUE(driver_.tap(panel->loginButton.lock()));
    ASSERT_TRUE(waitFor([&] { return !failures_.empty(); }));
    EXPECT_EQ(failures_[0], (std::pair<std::string, std::string>{"用户名或密码错误", "0"}));
    EXPECT_TRUE(screen->keyWindow());

    panel->loginPwd.lock()->setText("pw0008");
    ASSERT_TRUE(driver_.tap(panel->loginButton.lock()));
    ASSERT_TRUE(waitFor([&] { return panel->loginData().has_value(); }));
    driver_.advance(0.5);
    Rect screenRect = Application::instance().screenBounds();
    driver_.tap(Point{10, screenRect.height - 10}); // the backdrop: no control takes it
    driver_.advance(2);
    EXPECT_TRUE(panel->initGameViewCalls().empty());
    EXPECT_EQ(panel->UsingStyle(), 3);
    ASSERT_TRUE(driver_.tap(panel->changeButton.lock()));
    EXPECT_EQ(panel->UsingStyle(), 0);
    close(screen);
}
