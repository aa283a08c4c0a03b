// The sub-account screen as a player meets it: presented over the game,
// its list and additions answered by the fake platform (seeded accounts or
// scripted replies), taps through the test driver.

#include "LoginViewFixture.h"

#include "platform/foundation/TextValues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/SystemURL.h"
#include "sdk/gamebox/account/REZSubNameVC.h"

using namespace logintest;
using namespace platform::ui;
using platform::Value;
using sdk::gamebox::REZSubNameModel;
using sdk::gamebox::REZSubNameVC;
using sdk::gamebox::ShareVale;

namespace {

struct Chooser : sdk::gamebox::REZSubNameVCDelegate {
    bool takesChoice = true;
    std::vector<REZSubNameModel> chosen;
    int logouts = 0;
    std::function<void()> onChoice; // sees the screen's state at the report
    bool respondsToDidSelected() const override { return takesChoice; }
    void didSelectedREZSubNameVCTableViewWithResponse(const REZSubNameModel& model) override {
        if (onChoice) onChoice();
        chosen.push_back(model);
    }
    bool respondsToLoginOut() const override { return true; }
    void REZSubNameVCLoginOut() override { ++logouts; }
};

std::string subs(size_t count) {
    std::string out = "[";
    for (size_t i = 1; i <= count; ++i) {
        if (i > 1) out += ",";
        std::string n = std::to_string(i);
        out += R"({"nickname": "小号)" + n + R"(", "username": "main01_)" + n + R"(", "sign": "s)" + n +
               R"(abc", "login_time": "17000000)" + n + R"("})";
    }
    return out + "]";
}

} // namespace

class SubNameTest : public LoginViewTest {
protected:
    void seed(const std::string& subsJson) {
        control("/__accounts", R"({"reset": true, "accounts": [{"name": "main01", "password": "pw0001", "subs": )" +
                                   subsJson + "}]}");
    }
    // The screen presented over the game for main01, its first list in.
    std::shared_ptr<REZSubNameVC> open(size_t expectedRows) {
        const auto session = gbtest::loggingIn("main01");
        auto screen = std::dynamic_pointer_cast<REZSubNameVC>(Storyboard::instantiate("OVUserShow", "REZSubNameVC"));
        EXPECT_TRUE(screen);
        if (!screen) return screen;
        screen->setSession(session);
        screen->setDelegate(chooser_);
        EXPECT_TRUE(game_->rootViewController()->present(screen, true));
        driver_.advance(0.4);
        EXPECT_TRUE(waitFor([&] { return screen->dataSource().size() == expectedRows; }));
        driver_.settle();
        return screen;
    }
    std::shared_ptr<Chooser> chooser_ = std::make_shared<Chooser>();
};

// The add button by the number of sub-accounts: hidden from 10 on (the
// platform takes no more; 11 keeps it hidden).
TEST_F(SubNameTest, AddButtonHidesAtTenAndStaysHiddenAbove) {
    for (size_t count : {9u, 10u, 11u}) {
        SCOPED_TRACE(count);
        seed(subs(count));
        auto screen = open(count);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->tableView()->numberOfRows(0), int(count));
        EXPECT_EQ(TestDriver::isShown(*screen->addBtn()), count < 10);
        EXPECT_EQ(screen->nameL()->text(), "main01");
        EXPECT_EQ(screen->tableView()->rowHeight(), 50);
        auto cell = std::dynamic_pointer_cast<sdk::gamebox::REZSubNameCell>(screen->tableView()->cellForRow({0, 0}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->nickNameL()->text(), "小号1");
        screen->dismiss(false);
        driver_.settle();
    }
    // The list request carried the main account.
    auto sent = requests("login/iosxiaohao");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().get("params").get("z"), Value("main01"));
}

// Choosing a row: the screen leaves first, then the delegate gets the model
// (the sign without its first character; an empty sign stays empty).
// Without a delegate that takes the choice the screen stays.
TEST_F(SubNameTest, ChoosingDismissesThenReportsTheModel) {
    seed(R"([{"nickname": "甲", "username": "main01_1", "sign": "sXYZ", "login_time": "1700000001"},
             {"nickname": "乙", "username": "main01_2", "sign": "", "login_time": 1700000002}])");
    chooser_->takesChoice = false;
    auto screen = open(2);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver_.tapRow(screen->tableView(), {0, 1}));
    driver_.advance(1);
    EXPECT_TRUE(game_->rootViewController()->presentedViewController() == screen);
    EXPECT_TRUE(chooser_->chosen.empty());

    chooser_->takesChoice = true;
    bool goneAtReport = false;
    chooser_->onChoice = [&] { goneAtReport = !game_->rootViewController()->presentedViewController(); };
    ASSERT_TRUE(driver_.tapRow(screen->tableView(), {0, 1}));
    driver_.advance(1);
    ASSERT_EQ(chooser_->chosen.size(), 1u);
    EXPECT_TRUE(goneAtReport);
    EXPECT_EQ(chooser_->chosen[0].username, Value("main01_2"));
    EXPECT_EQ(chooser_->chosen[0].sign, Value(""));
    EXPECT_EQ(chooser_->chosen[0].login_time, Value(1700000002));
    EXPECT_EQ(screen->dataSource()[0].sign, Value("XYZ"));
}

// The add alert's check: 1 to 8 UTF-16 units are sent as "x" with the main
// account and the game's fields, and the reply's list replaces the rows;
// 9 characters or none show "请输入有效字符" and send nothing.
TEST_F(SubNameTest, NicknameLengthDecidesWhatIsSent) {
    seed(subs(1));
    ShareVale::sharedInstance().setGameID(Value("g7"));
    ShareVale::sharedInstance().setChanelid(Value("1001"));
    ShareVale::sharedInstance().setAppID(Value("a3"));
    auto screen = open(1);
    ASSERT_TRUE(screen);
    struct Case {
        const char* nickname;
        bool sent;
    };
    const Case cases[] = {{"一二三四五六七八九", false}, {"", false}, {"一二三四五六七八", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nickname);
        clearToasts();
        ASSERT_TRUE(driver_.tap(screen->addBtn()));
        driver_.advance(0.4);
        auto alert = driver_.presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "添加新小号");
        EXPECT_EQ(alert->textField(0)->placeholder(), "名称不能超过8个字符");
        if (*c.nickname) ASSERT_TRUE(driver_.fillAlertField(0, c.nickname));
        ASSERT_TRUE(driver_.tapAlertAction("确认"));
        driver_.advance(0.4);
        if (!c.sent) {
            EXPECT_EQ(toasts(), std::vector<std::string>{"请输入有效字符"});
            EXPECT_TRUE(requests("login/iosaddxiaohao").empty());
            continue;
        }
        EXPECT_TRUE(screen->hud());
        ASSERT_TRUE(waitFor([&] { return screen->dataSource().size() == 2; }));
        EXPECT_FALSE(screen->hud());
        auto sent = requests("login/iosaddxiaohao");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].get("params"),
                  Value::fromJson(R"({"z":"main01","c":"g7","e":"1001","f":"a3","x":"一二三四五六七八"})").value());
        EXPECT_EQ(screen->dataSource()[1].nickname, Value("一二三四五六七八"));
    }
}

// A refusal shows "小号" with the platform's message and keeps the list; a
// transport failure only takes the HUD away.
TEST_F(SubNameTest, RefusalAndTransportFailureKeepTheList) {
    seed(subs(2));
    auto screen = open(2);
    ASSERT_TRUE(screen);
    script("login/iosaddxiaohao", R"([{"encoding": "gzip", "body": {"code": "0", "msg": "数量已达上限"}},
                                     {"mode": "close", "repeat": true}])");
    screen->confirmNickName("新号");
    ASSERT_TRUE(ProgressHUD::hudFor(screen->view()));
    ASSERT_TRUE(waitFor([&] { return !screen->hud(); }));
    driver_.advance(0.1);
    EXPECT_EQ(toasts(), std::vector<std::string>{"小号数量已达上限"});
    EXPECT_EQ(screen->dataSource().size(), 2u);

    clearToasts();
    screen->confirmNickName("新号");
    ASSERT_TRUE(screen->hud());
    ASSERT_TRUE(waitFor([&] { return !screen->hud(); }));
    driver_.advance(0.5);
    EXPECT_FALSE(ProgressHUD::hudFor(screen->view()));
    EXPECT_TRUE(toasts().empty()) << toasts().front();
    EXPECT_EQ(screen->dataSource().size(), 2u);
}

// A sub-account whose "username" is no non-empty text would log the game in
// as nobody: the list and an addition's reply leave such entries out (the
// add button still counts every entry the platform sent).
TEST_F(SubNameTest, EntriesWithoutAUserNameAreLeftOut) {
    seed(R"([{"nickname": "缺", "sign": "sA", "login_time": "1"},
             {"nickname": "空", "username": null, "sign": "sB", "login_time": "2"},
             {"nickname": "数", "username": 17, "sign": "sC", "login_time": "3"},
             {"nickname": "组", "username": ["main01_4"], "sign": "sD", "login_time": "4"},
             {"nickname": "无", "username": "", "sign": "sE", "login_time": "5"},
             {"nickname": "好", "username": "main01_6", "sign": "sF", "login_time": "6"}])");
    auto screen = open(1);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->dataSource()[0].username, Value("main01_6"));
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 1);
    auto cell = std::dynamic_pointer_cast<sdk::gamebox::REZSubNameCell>(screen->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nickNameL()->text(), "好");
    EXPECT_TRUE(TestDriver::isShown(*screen->addBtn()));

    std::string ten = R"({"encoding": "gzip", "body": {"code": "1", "data": [)";
    for (int i = 1; i <= 9; ++i) ten += R"({"nickname": "n", "username": null},)";
    ten += R"({"nickname": "新", "username": "main01_7", "sign": "sG", "login_time": "7"}]}})";
    script("login/iosaddxiaohao", "[" + ten + "]");
    screen->confirmNickName("新");
    ASSERT_TRUE(waitFor([&] { return !screen->hud(); }));
    driver_.settle();
    ASSERT_EQ(screen->dataSource().size(), 1u);
    EXPECT_EQ(screen->dataSource()[0].username, Value("main01_7"));
    EXPECT_FALSE(TestDriver::isShown(*screen->addBtn()));
}

// A name of white space or control characters alone is no user name
// either: it would be reported to the game as the user id.
TEST_F(SubNameTest, BlankUserNamesAreLeftOut) {
    seed(R"([{"nickname": "空格", "username": " ", "sign": "sA", "login_time": "1"},
             {"nickname": "全角", "username": "\u3000", "sign": "sB", "login_time": "2"},
             {"nickname": "换行", "username": "\n", "sign": "sC", "login_time": "3"},
             {"nickname": "零", "username": "\u0000", "sign": "sD", "login_time": "4"},
             {"nickname": "混", "username": " \t\u3000\r\n", "sign": "sE", "login_time": "5"},
             {"nickname": "好", "username": " main01_6 ", "sign": "sF", "login_time": "6"}])");
    auto screen = open(1);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->dataSource().size(), 1u);
    EXPECT_EQ(screen->dataSource()[0].username, Value(" main01_6 "));
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 1);
}

// A refusal without a readable message toasts nothing ("小号(null)" would
// reach the player); a number is shown as the platform sent it.
TEST_F(SubNameTest, RefusalWithoutAMessageShowsNoToast) {
    seed(subs(2));
    auto screen = open(2);
    ASSERT_TRUE(screen);
    struct Case {
        const char* body;
        std::vector<std::string> toasts;
    };
    const Case cases[] = {{R"({"code": "0", "msg": null})", {}},
                          {R"({"code": "0"})", {}},
                          {R"({"code": "0", "msg": ""})", {}},
                          {R"({"code": "0", "msg": [null]})", {}},
                          // Only a text is a message: a number's digits are never shown.
                          {R"({"code": "0", "msg": 17})", {}},
                          {R"({"code": "0", "msg": "已满"})", {"小号已满"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        clearToasts();
        script("login/iosaddxiaohao", std::string(R"([{"encoding": "gzip", "body": )") + c.body + "}]");
        screen->confirmNickName("新号");
        ASSERT_TRUE(waitFor([&] { return !screen->hud(); }));
        driver_.advance(0.1);
        EXPECT_EQ(toasts(), c.toasts);
        EXPECT_EQ(screen->dataSource().size(), 2u);
        driver_.advance(3); // a toast goes
    }
}

// The two links: the box app when its scheme is installed, else the
// download page with the channel id; logout dismisses and then reports.
TEST_F(SubNameTest, LinksFallBackToTheDownloadPageAndLogoutReports) {
    seed(subs(1));
    ShareVale::sharedInstance().setChanelid(Value("1001"));
    auto screen = open(1);
    ASSERT_TRUE(screen);
    SystemURL::reset();
    ASSERT_TRUE(driver_.tap(driver_.findByName("REZSubNameVC.activity")));
    ASSERT_TRUE(driver_.tap(driver_.findByName("REZSubNameVC.fanli")));
    SystemURL::setInstalledSchemes({"zorbbox"});
    ASSERT_TRUE(driver_.tap(driver_.findByName("REZSubNameVC.fanli")));
    const auto& opened = SystemURL::opened();
    ASSERT_EQ(opened.size(), 3u);
    std::string page = server_.url("/cdcloud/welcome/box?ag=1001");
    EXPECT_NE(opened[0].find(page), std::string::npos) << opened[0];
    EXPECT_NE(opened[1].find(page), std::string::npos) << opened[1];
    EXPECT_NE(opened[2].find("zorbBox://fanliURL"), std::string::npos) << opened[2];
    SystemURL::reset();

    ASSERT_TRUE(driver_.tap(driver_.findByName("REZSubNameVC.loginOut")));
    EXPECT_EQ(chooser_->logouts, 0); // only once the screen has gone
    driver_.advance(1);
    EXPECT_EQ(chooser_->logouts, 1);
    EXPECT_FALSE(game_->rootViewController()->presentedViewController());
}
