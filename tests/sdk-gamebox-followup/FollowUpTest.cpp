// The login follow-up on the login panel over a game window: a real login
// against the fake platform, then the real-name prompt and form, the notice
// and the sub-account screen, driven through the test driver.

#include "LoginViewFixture.h"

#include "platform/foundation/TextValues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextView.h"
#include "sdk/gamebox/account/REZRealNameView.h"
#include "sdk/gamebox/account/REZSubNameVC.h"
#include "sdk/gamebox/ui/OVProgressDP.h"

using namespace logintest;
using namespace platform::ui;
using platform::Value;
using sdk::gamebox::LoginResult;
using sdk::gamebox::REZSubNameVC;
using sdk::gamebox::ShareVale;
using sdk::gamebox::Text;

namespace {

struct Reported {
    Text loginTime, userName, sign;
    LoginResult loginData;
};

struct Owner : Recorder {
    std::vector<Reported> successes;
    void ovLoginViewLoginSuccessLogintime(const Text& loginTime, const Text& userName, const Text& sign,
                                          const LoginResult& loginData) override {
        successes.push_back({loginTime, userName, sign, loginData});
    }
};

// A JSON scalar or container as a value.
Value json(const char* text) { return Value::fromJson(std::string("[") + text + "]").value().at(0); }

LoginResult reply(const char* json) { return LoginResult::responseWithDic(Value::fromJson(json).value()); }

} // namespace

class FollowUpTest : public LoginViewTest {
protected:
    void SetUp() override {
        LoginViewTest::SetUp();
        view_->setDelegate(owner_);
    }
    void logIn(const std::string& name, const std::string& password) {
        ASSERT_TRUE(driver_.type(view_->loginName.lock(), name));
        ASSERT_TRUE(driver_.type(view_->loginPwd.lock(), password));
        ASSERT_TRUE(driver_.tap(view_->loginButton.lock()));
        ASSERT_TRUE(waitFor([&] { return view_->loginData().has_value(); }));
        driver_.advance(1.6);
    }
    std::shared_ptr<REZSubNameVC> subScreen() const {
        return std::dynamic_pointer_cast<REZSubNameVC>(game_->rootViewController()->presentedViewController());
    }
    std::shared_ptr<TextView> noticeText() const {
        auto view = std::dynamic_pointer_cast<TextView>(driver_.findByName("OVNoticeVC.textView"));
        return view && TestDriver::isShown(*view) ? view : nullptr;
    }
    std::shared_ptr<Owner> owner_ = std::make_shared<Owner>();
};

// rz "1": the prompt comes first, "确定" puts the form (tag 1000) on the
// panel, and the notice is asked only once the form reports (here a
// refusal); the form leaves when the sub-account screen opens; the chosen
// sub-account reaches the delegate after the panel's 0.6 s drop.
TEST_F(FollowUpTest, RealNameThenNoticeThenSubAccountReachesTheDelegate) {
    control("/__accounts", R"({"reset": true, "notice": {"id": 3, "status": "1", "content": "停服公告"},
        "accounts": [{"name": "main02", "password": "pw0002", "rz": "1", "frz": "0", "nrz": "0",
                      "subs": [{"nickname": "甲", "username": "main02_1", "sign": "sQRS", "login_time": "1700000009"}]}]})");
    logIn("main02", "pw0002");
    driver_.advance(0.4); // the prompt fades in
    auto alert = driver_.presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "根据国家相关规定，需要用户进行实名认证");
    ASSERT_EQ(alert->actions().size(), 1u);
    ASSERT_TRUE(alert->attributedTitle());
    EXPECT_EQ(alert->attributedTitle()->fontSize, 18);
    EXPECT_EQ(alert->attributedMessage()->fontSize, 15);
    EXPECT_TRUE(alert->actions()[0].hasTitleColor);
    EXPECT_TRUE(requests("Sdkmsg/indexios").empty());

    ASSERT_TRUE(driver_.tapAlertAction("确定"));
    driver_.advance(0.5);
    auto form = std::dynamic_pointer_cast<sdk::gamebox::REZRealNameView>(view_->viewWithTag(1000));
    ASSERT_TRUE(form);
    EXPECT_TRUE(TestDriver::isShown(*form->refuseBtn()));
    EXPECT_TRUE(requests("Sdkmsg/indexios").empty());

    ASSERT_TRUE(driver_.tap(form->refuseBtn()));
    ASSERT_TRUE(waitFor([&] { return noticeText() != nullptr; }));
    EXPECT_EQ(noticeText()->text(), "停服公告");
    EXPECT_TRUE(view_->isHidden());
    EXPECT_EQ(ShareVale::sharedInstance().noticeId(), Value(3));
    EXPECT_TRUE(view_->viewWithTag(1000)); // the form stays until the sub-accounts

    ASSERT_TRUE(driver_.tap(driver_.findByName("OVNoticeVC.close")));
    driver_.advance(0.5);
    EXPECT_FALSE(driver_.findByName("OVNoticeVC.textView"));
    auto screen = subScreen();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(view_->viewWithTag(1000));
    ASSERT_TRUE(waitFor([&] { return screen->dataSource().size() == 1; }));
    driver_.settle();

    ASSERT_TRUE(driver_.tapRow(screen->tableView(), {0, 0}));
    driver_.advance(0.4);
    EXPECT_FALSE(subScreen());
    EXPECT_TRUE(owner_->successes.empty()); // the panel is still dropping
    // The store takes the account with the report, not before.
    EXPECT_FALSE(ShareVale::sharedInstance().subUserName());
    EXPECT_FALSE(ShareVale::sharedInstance().userName());
    driver_.advance(0.7);
    ASSERT_EQ(owner_->successes.size(), 1u);
    EXPECT_EQ(ShareVale::sharedInstance().subUserName(), Value("main02_1"));
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 1u);
    EXPECT_TRUE(sdk::gamebox::AccountSession::played());
    const Reported& r = owner_->successes[0];
    EXPECT_EQ(r.userName, Value("main02_1"));
    EXPECT_EQ(r.sign, Value("QRS"));
    EXPECT_EQ(r.loginTime, Value("1700000009"));
    EXPECT_EQ(r.loginData.userName, Value("main02"));
    EXPECT_EQ(ShareVale::sharedInstance().userName(), Value("main02"));
    EXPECT_EQ(view_->transform(), AffineTransform::translation(0, 600));
    EXPECT_FALSE(view_->dp() && view_->dp()->isAnimating());
}

// The notice step by status, id and content. Ids compare by value and
// type; a JSON-null id shows the notice and removes the stored id; null
// content is skipped and stores nothing; a failed request goes straight on.
TEST_F(FollowUpTest, NoticeShownOrSkippedByStatusIdAndContent) {
    struct Case {
        const char* name;
        const char* stored; // JSON, or nullptr for none
        const char* reply;  // a scripted reply
        bool shown;
        const char* storedAfter; // JSON, or nullptr for none
    };
    const Case cases[] = {
        {"status 1, same id", "5", R"({"encoding":"json","body":{"code":"1","data":{"id":5,"status":"1","content":"a"}}})",
         true, "5"},
        {"status 0, same id", "5", R"({"encoding":"json","body":{"code":"1","data":{"id":5,"status":"0","content":"a"}}})",
         false, "5"},
        {"status 0, new id", "5", R"({"encoding":"json","body":{"code":"1","data":{"id":6,"status":"0","content":"a"}}})",
         true, "6"},
        {"status 0, same id as text", "5",
         R"({"encoding":"json","body":{"code":"1","data":{"id":"5","status":"0","content":"a"}}})", true, R"("5")"},
        {"null content", "5", R"({"encoding":"json","body":{"code":"1","data":{"id":8,"status":"1","content":null}}})",
         false, "5"},
        {"null id", "5", R"({"encoding":"json","body":{"code":"1","data":{"id":null,"status":"0","content":"a"}}})",
         true, nullptr},
        {"failure", "5", R"({"encoding":"json","status":500,"body":{}})", false, "5"},
    };
    control("/__accounts", R"({"reset": true, "accounts": [{"name": "main03", "password": "pw0003"}]})");
    size_t logins = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShareVale::sharedInstance().setNoticeId(c.stored ? Text(json(c.stored)) : std::nullopt);
        script("Sdkmsg/indexios", std::string("[") + c.reply + "]");
        size_t before = requests("Sdkmsg/indexios").size();
        // A login (rz "0": no prompt), whose follow-up starts 1.5 s after its reply.
        view_->setCurrentUserName("main03");
        view_->setCurrenPwd("pw0003");
        view_->postLogin();
        ASSERT_TRUE(waitFor([&] { return view_->session() != 0; })); // the reply came
        driver_.advance(1.6);
        ASSERT_EQ(view_->initGameViewCalls().size(), logins + 1);
        ++logins;
        EXPECT_FALSE(driver_.presentedAlert());
        ASSERT_TRUE(view_->hud());
        ASSERT_TRUE(waitFor([&] { return noticeText() != nullptr || subScreen() != nullptr; }));
        EXPECT_EQ(requests("Sdkmsg/indexios").size(), before + 1);
        EXPECT_FALSE(view_->hud());
        EXPECT_EQ(noticeText() != nullptr, c.shown);
        EXPECT_EQ(view_->isHidden(), c.shown);
        Text after = ShareVale::sharedInstance().noticeId();
        if (c.storedAfter) EXPECT_EQ(after, json(c.storedAfter));
        else EXPECT_FALSE(after);
        if (c.shown) {
            ASSERT_TRUE(driver_.tap(driver_.findByName("OVNoticeVC.close")));
            driver_.settle();
        }
        ASSERT_TRUE(subScreen());
        game_->rootViewController()->dismiss(false);
        driver_.advance(0.4);
        view_->setHidden(false);
    }
}

// Logging out on the sub-account screen brings the login form back (also
// after a notice hid the panel) and stops the automatic login.
TEST_F(FollowUpTest, LogoutOnTheSubAccountScreenShowsTheForm) {
    control("/__accounts", R"({"reset": true, "notice": {"id": 4, "status": "1", "content": "公告"},
        "accounts": [{"name": "main04", "password": "pw0004"}]})");
    ShareVale::sharedInstance().setLoginStyle(1); // an earlier login's
    logIn("main04", "pw0004");
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 1u);
    ASSERT_TRUE(waitFor([&] { return noticeText() != nullptr; }));
    EXPECT_TRUE(view_->isHidden());
    ASSERT_TRUE(driver_.tap(driver_.findByName("OVNoticeVC.close")));
    driver_.advance(0.5);
    ASSERT_TRUE(subScreen());
    ASSERT_TRUE(driver_.tap(driver_.findByName("REZSubNameVC.loginOut")));
    driver_.advance(0.5);
    EXPECT_FALSE(subScreen());
    EXPECT_FALSE(view_->isHidden());
    EXPECT_EQ(view_->UsingStyle(), 0);
    EXPECT_TRUE(TestDriver::isShown(*view_->loginName.lock()));
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 0u);
    EXPECT_TRUE(owner_->successes.empty());
}

// No login is reported without a user name: the screen lists no nameless
// sub-account, and a choice without one (had it come) opens the screen
// again instead of reaching the delegate.
TEST_F(FollowUpTest, NoLoginIsReportedWithoutAUserName) {
    control("/__accounts", R"({"reset": true, "notice": null,
        "accounts": [{"name": "main05", "password": "pw0005",
                      "subs": [{"nickname": "空", "username": null, "sign": "sA", "login_time": "1700000001"},
                               {"nickname": "数", "username": 5, "sign": "sB", "login_time": "1700000002"},
                               {"nickname": "好", "username": "main05_3", "sign": "sC", "login_time": "1700000003"}]}]})");
    logIn("main05", "pw0005");
    ASSERT_TRUE(waitFor([&] { return subScreen() != nullptr; }));
    auto screen = subScreen();
    ASSERT_TRUE(waitForRequest("login/iosxiaohao"));
    ASSERT_TRUE(waitFor([&] { return screen->dataSource().size() == 1; }));
    driver_.settle();
    EXPECT_EQ(screen->dataSource()[0].username, Value("main05_3"));

    sdk::gamebox::REZSubNameModel nameless;
    nameless.initWithDictionary(json(R"({"nickname": "空", "username": 5, "sign": "sB", "login_time": "1"})"));
    screen->dismiss(false);
    driver_.settle();
    view_->didSelectedREZSubNameVCTableViewWithResponse(nameless);
    driver_.advance(1);
    EXPECT_TRUE(owner_->successes.empty());
    EXPECT_FALSE(ShareVale::sharedInstance().subUserName());
    auto again = subScreen();
    ASSERT_TRUE(again);
    EXPECT_NE(again, screen);
    ASSERT_TRUE(waitFor([&] { return again->dataSource().size() == 1; }));
    driver_.settle();
    ASSERT_TRUE(driver_.tapRow(again->tableView(), {0, 0}));
    driver_.advance(1.2);
    ASSERT_EQ(owner_->successes.size(), 1u);
    EXPECT_EQ(owner_->successes[0].userName, Value("main05_3"));
}
