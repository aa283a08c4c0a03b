// The login and registration panel as a player meets it: taps, typing and
// the return key through the test driver, replies from the fake platform
// (its default account routes, or scripted replies), delayed steps on
// virtual time.

#include "LoginViewFixture.h"

#include "platform/foundation/TextValues.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "sdk/gamebox/account/AccountTableView.h"
#include "sdk/gamebox/account/OVForgetPasswordVC.h"
#include "sdk/gamebox/account/OVShowHTMLVC.h"
#include "sdk/gamebox/ui/OVBaseNav.h"
#include "sdk/gamebox/ui/OVProgressDP.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace logintest;
using namespace platform::ui;
using platform::Value;
using sdk::gamebox::AccountSession;
using sdk::gamebox::AccountTableView;
using sdk::gamebox::OVLoginView;
using sdk::gamebox::ShareVale;

namespace {

// Folds an optional into one plain string, so a single EXPECT_EQ covers both presence and content.
// Tests compare with the marker directly where nothing may have been stored yet.
std::string text(const sdk::gamebox::Text& value) { return value ? platform::description(*value) : "(absent)"; }

// Reads one decoded parameter of an entry returned by requests(). A text comes back without its
// quotes and other types as JSON, so an expected value can be written as a bare string. The result
// is a copy because callers pass an element of a temporary vector, as in param(requests(path)[0],
// "i"); a reference into it would dangle after that statement.
std::string param(const Value& request, const std::string& key) {
    const Value& v = request.get("params").get(key);
    return v.type() == Value::Type::Text ? v.asText() : v.toJson();
}

} // namespace

// Mode → constants, the panel's height and the rows shown.
TEST_F(LoginViewTest, EachModeSizesItsRowsAndThePanel) {
    // One row holds the layout constants expected after the switch to a mode, in points, then the
    // panel's total height and the icon of the name row (nullptr where no icon is checked).
    struct Case {
        int mode;
        double loginViewH, registerH, signCodeH, distace, accountViewH, iphoneViewH, welcomeTitleH, progressH,
            changeBtnH, height;
        const char* icon;
    };
    // The waiting rows add up: mode 3 has 30 + 85 + 40 = 155 and a height of 213, mode 4 has 30 +
    // 85 = 115 and a height of 173. Both leave the same 58 points, so the 40 between them is just
    // the change button's row.
    const Case cases[] = {
        {0, 310, 0, 0, 0, 0, 0, 0, 0, 0, 310, nullptr},
        {1, 0, 310, 0, 50, 30, 0, 0, 0, 0, 310, "orv_new_user.png"},
        {2, 0, 310, 45, 20, 0, 30, 0, 0, 0, 310, "orv_new_phone.png"},
        {3, 0, 0, 45, 20, 0, 30, 30, 85, 40, 213, nullptr},
        {4, 0, 0, 45, 20, 0, 30, 30, 85, 0, 173, nullptr},
    };
    // One panel goes through the modes in order without being rebuilt, so each row also checks
    // that the switch undoes the mode before it: registerH, for example, must fall from 310 to 0
    // between modes 2 and 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        view_->setUsingStyle(c.mode);
        EXPECT_EQ(view_->UsingStyle(), c.mode);
        EXPECT_EQ(view_->loginViewH.constant, c.loginViewH);
        EXPECT_EQ(view_->registerH.constant, c.registerH);
        // These constants lie inside the registration form and are compared only while it is open.
        // The figures in the same columns for modes 0, 3 and 4 are not checked.
        if (c.mode == 1 || c.mode == 2) {
            EXPECT_EQ(view_->signCodeH.constant, c.signCodeH);
            EXPECT_EQ(view_->distace.constant, c.distace);
            EXPECT_EQ(view_->accountViewH.constant, c.accountViewH);
            EXPECT_EQ(view_->iphoneViewH.constant, c.iphoneViewH);
            EXPECT_EQ(TestDriver::isShown(*view_->iphoneCodeView.lock()), c.mode == 2);
            EXPECT_EQ(view_->state.lock()->text(), c.mode == 1 ? "账号注册" : "手机注册");
            EXPECT_EQ(view_->registerName.lock()->keyboardType(),
                      c.mode == 1 ? KeyboardType::Default : KeyboardType::NumberPad);
        }
        EXPECT_EQ(view_->welcomeTitleH.constant, c.welcomeTitleH);
        EXPECT_EQ(view_->progressH.constant, c.progressH);
        EXPECT_EQ(view_->changeBtnH.constant, c.changeBtnH);
        EXPECT_EQ(view_->frame().width, 300);
        EXPECT_EQ(view_->frame().height, c.height);
        // Keeping the centre while the height changes means the top edge must move: on the
        // 375-point screen it lies at (375 - 310) / 2 = 32.5 in mode 0 and at (375 - 213) / 2 = 81
        // in mode 3.
        EXPECT_DOUBLE_EQ(view_->center().y, 187.5); // stays centred
        // The three checks together show that a mode never leaves another mode's controls visible:
        // the login field belongs to 0, the registration field to 1 and 2, the change button to 3
        // alone.
        EXPECT_EQ(TestDriver::isShown(*view_->loginName.lock()), c.mode == 0);
        EXPECT_EQ(TestDriver::isShown(*view_->registerName.lock()), c.mode == 1 || c.mode == 2);
        EXPECT_EQ(TestDriver::isShown(*view_->changeButton.lock()), c.mode == 3);
        if (c.icon) {
            auto image = view_->registerNameIconView.lock()->image();
            ASSERT_TRUE(image);
            EXPECT_EQ(std::filesystem::path(image->path()).filename(), c.icon);
            EXPECT_EQ(image->size().width, 20);
        }
        if (c.mode >= 3) {
            auto dp = view_->dp();
            ASSERT_TRUE(dp);
            // The frame is relative to the holder, hence the zero origin, and its height of 85
            // equals progressH for the two waiting modes.
            EXPECT_EQ(dp->frame(), (Rect{0, 0, 144, 85}));
            EXPECT_TRUE(dp->isAnimating());
            EXPECT_EQ(dp->superview(), view_->progressView.lock());
        }
    }
    // Only the latest progress display stays in its holder.
    EXPECT_EQ(view_->progressView.lock()->subviews().size(), 1u);
    // Leaving a waiting mode has to take the display out of its holder and also drop the panel's
    // pointer to it; other tests read a null dp() as the sign that the wait is over.
    view_->setUsingStyle(0);
    EXPECT_TRUE(view_->progressView.lock()->subviews().empty());
    EXPECT_EQ(view_->dp(), nullptr);
}

// Mode 3 greets the account being logged in; mode 4 shows no greeting.
TEST_F(LoginViewTest, WaitingModesShowTheirTitles) {
    // The name is set before the switch because the greeting is read straight after it.
    view_->setCurrentUserName("player01");
    view_->setUsingStyle(3);
    EXPECT_EQ(view_->tishiTitle.lock()->text(), "player01, 欢迎回来");
    // rfind with position 0 returning 0 is a prefix test. Only the start of the label is fixed
    // here, whatever follows it.
    EXPECT_EQ(view_->dp()->label()->text().rfind("正在登陆", 0), 0u);
    // Switching directly from mode 3 shows that the greeting is cleared and not merely left unset.
    view_->setUsingStyle(4);
    EXPECT_EQ(view_->tishiTitle.lock()->text(), "");
    EXPECT_EQ(view_->dp()->label()->text().rfind("正在注册", 0), 0u);
}

// The input check of each mode, through the main button.
TEST_F(LoginViewTest, CheckTableDecidesWhatTheMainButtonSends) {
    // The code and the tick are applied only in modes 1 and 2; in mode 0 they are ignored. A row
    // with an empty toast must pass the check, switch to a waiting mode and send exactly one
    // request.
    struct Case {
        int mode;
        const char *name, *password, *code;
        bool tick;
        const char* toast; // "" when the input passes
        int modeAfter;
    };
    // Rows with several bad inputs fix the order of the checks. With everything empty the password
    // is reported before the name, and in mode 2 a five-character password is reported before the
    // empty code. The limits are tried at their edges: five characters fail and six pass, ten
    // digits fail and eleven pass. The emoji name counts as 3 x 2 = 6 because each one takes a
    // surrogate pair in UTF-16.
    const Case cases[] = {
        {0, "", "", "", false, "密码不能为空", 0},
        {0, "player01", "", "", false, "密码不能为空", 0},
        {0, "", "secret1", "", false, "用户名不能为空", 0},
        {0, "player01", "secret1", "", false, "", 3}, // no tick needed
        {1, "", "", "", false, "密码不少于6位", 1},
        {1, "abcdef", "12345", "", true, "密码不少于6位", 1},
        {1, "abcde", "secret1", "", true, "用户名不少于6位", 1},
        {1, "abcdef", "secret1", "", false, "请确认协议", 1},
        {1, "abcdefghijklm", "secret1", "", true, "", 4}, // 13 characters: no upper bound
        {1, "😀😀😀", "secret1", "", true, "", 4},         // six UTF-16 units
        {2, "13800138000", "secret1", "", true, "验证码不能为空", 2},
        {2, "13800138000", "12345", "", true, "密码不少于6位", 2},
        {2, "1380013800", "secret1", "123456", true, "手机号码位数不对", 2},
        {2, "13800138000", "secret1", "123456", false, "请确认协议", 2},
        {2, "13800138000", "secret1", "123456", true, "", 4},
    };
    // Counts the rows that pass: one in mode 0, two in mode 1 and one in mode 2, so 4 at the end.
    // This must equal the sum of the three per-path counts below.
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.name + " " + c.password + " " + c.toast);
        // Every row gets a new panel, so texts, a tick or a waiting mode from the row before
        // cannot decide its result. makeView() takes the old panel off the window first.
        view_ = makeView();
        view_->setUsingStyle(c.mode);
        if (c.mode == 0) {
            view_->loginName.lock()->setText(c.name);
            view_->loginPwd.lock()->setText(c.password);
        } else {
            view_->registerName.lock()->setText(c.name);
            view_->registerpwd.lock()->setText(c.password);
            view_->signCode.lock()->setText(c.code);
            if (c.tick) {
                ASSERT_TRUE(driver_.tap(view_->selectBtn.lock()));
            }
            EXPECT_EQ(view_->selectBtn.lock()->isSelected(), c.tick);
        }
        auto button = c.mode == 0 ? view_->loginButton.lock() : view_->registerButton.lock();
        ASSERT_TRUE(driver_.tap(button));
        // Read directly after the tap, without waiting for a reply, so what shows here comes from
        // the input check.
        auto shown = toasts();
        if (*c.toast) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], c.toast);
        } else {
            EXPECT_TRUE(shown.empty());
            ++sent;
        }
        // The waiting mode is entered by the tap itself: 0 leads to 3, and 1 or 2 lead to 4. A
        // refused input leaves the mode as it was.
        EXPECT_EQ(view_->UsingStyle(), c.modeAfter);
        // Without this a toast would still be on screen in the next row, where exactly one or none
        // is expected.
        clearToasts();
    }
    // Only the inputs that passed reached the platform.
    view_.reset();
    // An empty path counts the requests of all API paths. This waits in real time, since the
    // server is a separate process that virtual time does not move.
    ASSERT_TRUE(waitForRequest("", sent));
    // Reaching the expected count does not rule out one request too many. The pause gives a
    // request wrongly sent by a refused row time to arrive before the exact comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto all = requests();
    ASSERT_EQ(all.size(), sent);
    EXPECT_EQ(requests("login/dologin").size(), 1u);
    EXPECT_EQ(requests("login/register").size(), 2u);
    EXPECT_EQ(requests("login/phoneRegister").size(), 1u);
    EXPECT_EQ(param(requests("login/phoneRegister")[0], "i"), "123456");
}

// A mode outside 0 to 4 is stored and changes nothing: the main button then does nothing.
TEST_F(LoginViewTest, ModeSevenLeavesThePanelAndTheMainButtonDoesNothing) {
    // Both fields are filled so that an empty input cannot be the reason why nothing is sent.
    view_->loginName.lock()->setText("player01");
    view_->loginPwd.lock()->setText("secret1");
    Rect before = view_->frame();
    view_->setUsingStyle(7);
    EXPECT_EQ(view_->UsingStyle(), 7);
    EXPECT_EQ(view_->frame(), before);
    EXPECT_EQ(view_->loginViewH.constant, 310);
    // The input check passes in mode 7, so the button stays without effect because of the mode and
    // not because of a refused input.
    EXPECT_TRUE(view_->check());
    ASSERT_TRUE(driver_.tap(view_->loginButton.lock()));
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(view_->UsingStyle(), 7);
    // Nothing is expected to arrive, so there is no event to wait for; a request sent by mistake
    // gets 200 ms to show up in the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    driver_.settle();
    EXPECT_TRUE(requests().empty());
}

// Registration success: "注册成功", then one second later a login with the
// platform's name and password rather than the typed ones.
TEST_F(LoginViewTest, RegistrationSuccessLogsInOneSecondLaterWithTheServersValues) {
    // The server's name and password differ from the typed ones so that the later login shows
    // which pair was used. The keys differ by direction: the reply carries the name in b and the
    // password in c, while the requests checked below send the name as z and the password as b.
    script("login/register", R"([{"body": {"z": "1", "b": "srv_user01", "c": "srv_pwd01", "d": "ok"}}])");
    view_->setUsingStyle(1);
    ASSERT_TRUE(driver_.type(view_->registerName.lock(), "typed01"));
    ASSERT_TRUE(driver_.type(view_->registerpwd.lock(), "typedpwd"));
    ASSERT_TRUE(driver_.tap(view_->selectBtn.lock()));
    ASSERT_TRUE(driver_.tap(view_->registerButton.lock()));
    EXPECT_EQ(view_->UsingStyle(), 4);
    // The toast marks the arrival of the reply, from which the one-second delay is measured. No
    // virtual time is advanced before this point.
    ASSERT_TRUE(waitFor([&] { return !toasts().empty(); }));
    EXPECT_EQ(toasts(), std::vector<std::string>{"注册成功"});
    auto reg = requests("login/register");
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(param(reg[0], "z"), "typed01");
    EXPECT_EQ(param(reg[0], "b"), "typedpwd");

    // The delay is bracketed: nothing may happen at 0.98 s, and the login must have started at
    // 0.98 + 0.04 = 1.02 s.
    driver_.advance(0.98);
    // In mode 4 the change button is not shown and could not be tapped, so its handler is called
    // directly in the next step.
    EXPECT_EQ(view_->UsingStyle(), 4);
    // Going back to the login form does not stop the pending login.
    view_->changeBtn(*view_->changeButton.lock());
    driver_.advance(0.04);
    // The panel had just been sent back to the login form, so mode 3 can only come from the
    // delayed login.
    EXPECT_EQ(view_->UsingStyle(), 3);
    EXPECT_EQ(view_->tishiTitle.lock()->text(), "srv_user01, 欢迎回来");
    ASSERT_TRUE(waitForRequest("login/dologin"));
    auto login = requests("login/dologin");
    // Exactly one login: the delayed step runs once, and going back to the form did not add
    // another.
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(param(login[0], "z"), "srv_user01");
    EXPECT_EQ(param(login[0], "b"), "srv_pwd01");
}

// The pending login after a registration holds the panel until it runs.
TEST_F(LoginViewTest, PendingLoginAfterRegistrationKeepsThePanel) {
    script("login/register", R"([{"body": {"z": "1", "b": "srv_user02", "c": "srv_pwd02"}}])");
    view_->setUsingStyle(1);
    view_->registerName.lock()->setText("player02");
    view_->registerpwd.lock()->setText("secret2");
    ASSERT_TRUE(driver_.tap(view_->selectBtn.lock()));
    ASSERT_TRUE(driver_.tap(view_->registerButton.lock()));
    ASSERT_TRUE(waitFor([&] { return !toasts().empty(); }));
    // A weak pointer watches the panel without keeping it alive, so it can show whether something
    // else does.
    std::weak_ptr<OVLoginView> weak = view_;
    // Taking the panel off the window and resetting the fixture's pointer removes the two owners
    // the test knows of. What remains must be the pending step; if that held the panel only
    // weakly, the pointer would expire here and no login would follow.
    view_->removeFromSuperview();
    view_.reset();
    EXPECT_FALSE(weak.expired());
    // Just past the one-second delay, which still runs although the panel is no longer on any
    // window.
    driver_.advance(1.01);
    ASSERT_TRUE(waitForRequest("login/dologin"));
    EXPECT_EQ(param(requests("login/dologin")[0], "z"), "srv_user02");
}

// Registration failure: the message, the fields of the mode emptied, the
// mode back, and "-8" to the delegate whatever the platform said.
TEST_F(LoginViewTest, RegistrationFailureEmptiesTheFormAndReportsMinusEight) {
    // Both registration modes share the name and password fields but send to different paths. They
    // differ in the code field, which only mode 2 shows.
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        view_ = makeView();
        // The recorder outlives the panels. With the failure of mode 1 still in it, the wait in
        // the second round would end at once and check the old entry.
        recorder_->failures.clear();
        const char* path = mode == 1 ? "login/register" : "login/phoneRegister";
        script(path, R"([{"body": {"z": "3", "d": "用户名已存在"}}])");
        view_->setUsingStyle(mode);
        view_->registerName.lock()->setText(mode == 1 ? "player03" : "13800138000");
        view_->registerpwd.lock()->setText("secret3");
        // Filled in mode 1 too, where the field is hidden, so that the check below can show that a
        // failure there leaves it untouched.
        view_->signCode.lock()->setText("123456");
        ASSERT_TRUE(driver_.tap(view_->selectBtn.lock()));
        ASSERT_TRUE(driver_.tap(view_->registerButton.lock()));
        ASSERT_TRUE(waitFor([&] { return !recorder_->failures.empty(); }));
        // The reply's own code is "3", so the "-8" seen here cannot have been passed through from
        // the server.
        EXPECT_EQ(recorder_->failures.at(0), (std::pair<Message, Message>{"用户名已存在", "-8"}));
        EXPECT_EQ(toasts(), std::vector<std::string>{"用户名已存在"});
        // The tap had moved the panel to mode 4. The failure must bring back the mode the player
        // came from, not the login form.
        EXPECT_EQ(view_->UsingStyle(), mode);
        EXPECT_EQ(view_->registerName.lock()->text(), "");
        EXPECT_EQ(view_->registerpwd.lock()->text(), "");
        EXPECT_EQ(view_->signCode.lock()->text(), mode == 2 ? "" : "123456");
        EXPECT_TRUE(view_->selectBtn.lock()->isSelected()); // the tick stays
        clearToasts();
    }
}

// Login failure: the platform's "x" as the toast, its "z" to the delegate, mode 0.
TEST_F(LoginViewTest, LoginFailureShowsTheServersMessageAndReportsItsCode) {
    // A login failure carries its text in x, unlike the registration replies above, which use d. A
    // code other than "1" makes it a failure.
    script("login/dologin", R"([{"body": {"z": "7", "x": "账号已冻结"}}])");
    view_->loginName.lock()->setText("player04");
    view_->loginPwd.lock()->setText("secret4");
    ASSERT_TRUE(driver_.tap(view_->loginButton.lock()));
    // The waiting mode starts with the tap, before any reply, so the return to mode 0 below is a
    // real change.
    EXPECT_EQ(view_->UsingStyle(), 3);
    ASSERT_TRUE(waitFor([&] { return !recorder_->failures.empty(); }));
    EXPECT_EQ(recorder_->failures.at(0), (std::pair<Message, Message>{"账号已冻结", "7"}));
    EXPECT_EQ(toasts(), std::vector<std::string>{"账号已冻结"});
    EXPECT_EQ(view_->UsingStyle(), 0);
    EXPECT_EQ(view_->dp(), nullptr);
    // Other tests take a filled loginData() as the sign of a successful login, so a refused one
    // must leave it empty.
    EXPECT_FALSE(view_->loginData());
}

// A reply that never ends (2 bytes a second) or does not decode ends the
// wait as a lost connection does: the toast, mode 0, the form usable again.
TEST_F(LoginViewTest, ADrippingOrUndecodableLoginReplyEndsTheWaitAndTheFormWorksAgain) {
    // The account must really exist on the platform, because the second half of each round logs in
    // with it through the normal route.
    control("/__accounts", R"({"reset": true, "accounts": [{"name": "player08", "password": "secret8"}]})");
    testsupport::Peer hostile;
    ASSERT_TRUE(hostile.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/hostile_http.py")}));
    // Caps a whole exchange at two seconds. The dripping reply keeps sending data, so only a limit
    // on the total time ends it, and it has to end well within the 15 s of waitFor().
    sdk::net::SdkRequest::setMaxExchangeSeconds(2);
    for (const char* reply : {"dripping", "undecodable"}) {
        SCOPED_TRACE(reply);
        recorder_->failures.clear();
        bool dripping = std::string(reply) == "dripping";
        // The dripping case points the SDK at the other server; the undecodable case keeps the
        // usual one and scripts a single bad reply. control() and script() use the fixture
        // server's own address, so they work in both.
        if (dripping) setenv("GAMEBOX_WEB_HOST", hostile.url("/drip").c_str(), 1);
        else script("login/dologin", R"([{"mode": "garbage"}])");
        // The changed host takes effect with this reload, so it has to come after setenv and
        // before the tap.
        sdk::net::Endpoints::reload(scratch_ + "/none");
        view_->loginName.lock()->setText("player08");
        view_->loginPwd.lock()->setText("secret8");
        ASSERT_TRUE(driver_.tap(view_->loginButton.lock()));
        EXPECT_EQ(view_->UsingStyle(), 3);
        ASSERT_TRUE(waitFor([&] { return !recorder_->failures.empty(); }));
        EXPECT_EQ(recorder_->failures.at(0), (std::pair<Message, Message>{"无法连接服务器", "501"}));
        // Searched rather than compared as a whole, so the test does not depend on this being the
        // only toast on screen.
        auto shown = toasts();
        EXPECT_NE(std::find(shown.begin(), shown.end(), "无法连接服务器"), shown.end());
        EXPECT_EQ(view_->UsingStyle(), 0);
        EXPECT_EQ(view_->dp(), nullptr);
        EXPECT_TRUE(TestDriver::isShown(*view_->loginButton.lock()));
        clearToasts();

        // The platform answers again: the same button logs in.
        setenv("GAMEBOX_WEB_HOST", server_.url("").c_str(), 1);
        sdk::net::Endpoints::reload(scratch_ + "/none");
        // The fields are not filled again: this login succeeds only if the failed one left the
        // name and password in the form. Its reply comes from the account route, as the scripted
        // reply was used up.
        ASSERT_TRUE(driver_.tap(view_->loginButton.lock()));
        ASSERT_TRUE(waitFor([&] { return view_->loginData().has_value(); }));
        // The successful login leaves its panel in the waiting mode with a follow-up pending, so
        // the next round starts on a new one.
        view_ = makeView();
    }
    // The limit is static and would otherwise stay at two seconds for later tests in the same
    // process.
    sdk::net::SdkRequest::setMaxExchangeSeconds(0);
}

// Login success: ShareVale takes the platform's values, and the follow-up
// starts 1.5 s later with the reply.
TEST_F(LoginViewTest, LoginSuccessStoresTheSessionAndStartsTheFollowUpAfterOneAndAHalfSeconds) {
    control("/__accounts",
            R"({"reset": true, "accounts": [{"name": "player05", "password": "secret5", "isck": "1"}]})");
    ASSERT_TRUE(driver_.type(view_->loginName.lock(), "player05"));
    ASSERT_TRUE(driver_.type(view_->loginPwd.lock(), "secret5"));
    ASSERT_TRUE(driver_.tap(view_->loginButton.lock()));
    ASSERT_TRUE(waitFor([&] { return view_->loginData().has_value(); }));
    // The reply begins an account session holding the account; the store
    // and the login style wait for the game to be told (the report).
    ASSERT_TRUE(AccountSession::isOpen(view_->session()));
    EXPECT_FALSE(AccountSession::played());
    // The account is held by the session, while the store is read separately below. Comparing both
    // shows that a login reply alone fills the first and leaves the second empty.
    const AccountSession::Account& account = AccountSession::account();
    EXPECT_EQ(text(account.userName), "player05");
    EXPECT_EQ(text(account.passWord), "secret5");
    EXPECT_EQ(text(account.sid), text(view_->loginData()->sid));
    EXPECT_NE(text(account.sid), "(absent)");
    EXPECT_EQ(text(account.isRz), "1");
    ShareVale& share = ShareVale::sharedInstance();
    EXPECT_EQ(text(share.userName()), "(absent)");
    EXPECT_EQ(text(share.sid()), "(absent)");
    EXPECT_EQ(share.loginStyle(), 0u);
    EXPECT_EQ(view_->currentUserName(), "player05");
    EXPECT_TRUE(recorder_->failures.empty());

    // Brackets the delay from both sides: nothing at 1.48 s after the reply, and the call present
    // at 1.48 + 0.04 = 1.52 s.
    driver_.advance(1.48);
    EXPECT_TRUE(view_->initGameViewCalls().empty());
    driver_.advance(0.04);
    ASSERT_EQ(view_->initGameViewCalls().size(), 1u);
    EXPECT_EQ(text(view_->initGameViewCalls()[0].userName), "player05");
    // Three more seconds without a second entry show that the delayed step does not repeat.
    driver_.advance(3);
    EXPECT_EQ(view_->initGameViewCalls().size(), 1u);
}

// The change-account button within the 1.5 s: back to the form, no
// follow-up; the login's session is left, and the store keeps what it had.
TEST_F(LoginViewTest, ChangeAccountWithinTheWaitCancelsTheFollowUp) {
    control("/__accounts", R"({"reset": true, "accounts": [{"name": "player06", "password": "secret6"}]})");
    view_->loginName.lock()->setText("player06");
    view_->loginPwd.lock()->setText("secret6");
    ASSERT_TRUE(driver_.tap(view_->loginButton.lock()));
    ASSERT_TRUE(waitFor([&] { return view_->loginData().has_value(); }));
    // Leaves 0.5 s of the wait, so the button is tapped while the follow-up is still pending and
    // mode 3 still shows it.
    driver_.advance(1.0);
    ASSERT_TRUE(driver_.tap(view_->changeButton.lock()));
    EXPECT_EQ(view_->UsingStyle(), 0);
    EXPECT_TRUE(TestDriver::isShown(*view_->loginName.lock()));
    // Far beyond the 1.5 s, so an uncancelled follow-up would have run. The login that waits after
    // a registration behaves differently: going back to the form does not stop it.
    driver_.advance(3);
    EXPECT_TRUE(view_->initGameViewCalls().empty());
    // Zero means that no session is open. Cancelling must close the one the reply had begun, or
    // the abandoned account would still count as current.
    EXPECT_EQ(AccountSession::current(), 0u);
    EXPECT_EQ(text(ShareVale::sharedInstance().userName()), "(absent)");
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 0u);
}

// The SMS code: the number's length, the request, and the 30-second count-down.
TEST_F(LoginViewTest, SmsCodeCountsDownThirtySecondsAfterTheRequest) {
    view_->setUsingStyle(2);
    auto codeBtn = view_->sendCodeBtn.lock();
    // Ten digits, one short. The number is refused on the panel itself, which the single logged
    // request further down confirms.
    view_->registerName.lock()->setText("1380013800");
    ASSERT_TRUE(driver_.tap(codeBtn));
    EXPECT_EQ(toasts(), std::vector<std::string>{"请填写正确的手机号"});
    clearToasts();

    script("login/yzm", R"([{"body": {"z": "1", "d": "验证码已发送"}}])");
    view_->registerName.lock()->setText("13800138000");
    ASSERT_TRUE(driver_.tap(codeBtn));
    // The count-down begins with the successful reply and not with the tap, so the test waits for
    // it before it moves virtual time.
    ASSERT_TRUE(waitFor([&] { return codeBtn->isCounting(); }));
    auto sent = requests("login/yzm");
    ASSERT_EQ(sent.size(), 1u); // the short number sent nothing
    EXPECT_EQ(param(sent[0], "b"), "13800138000");
    EXPECT_EQ(toasts(), std::vector<std::string>{"验证码已发送"});
    EXPECT_EQ(codeBtn->currentTitle(), "剩余30秒");
    EXPECT_FALSE(codeBtn->isEnabled());
    driver_.advance(1);
    EXPECT_EQ(codeBtn->currentTitle(), "剩余29秒");
    // 1 + 28 = 29 seconds have passed and one is left. The button must still be disabled here; the
    // thirtieth second releases it.
    driver_.advance(28);
    EXPECT_EQ(codeBtn->currentTitle(), "剩余1秒");
    EXPECT_FALSE(codeBtn->isEnabled());
    driver_.advance(1);
    EXPECT_EQ(codeBtn->currentTitle(), "重新获取");
    EXPECT_TRUE(codeBtn->isEnabled());
    EXPECT_FALSE(codeBtn->isCounting());
}

TEST_F(LoginViewTest, ModeSwitchStopsTheCountDownAndFailureReEnablesTheButton) {
    view_->setUsingStyle(2);
    auto codeBtn = view_->sendCodeBtn.lock();
    // Two replies for the same path, played in order: the first starts the count-down, the second
    // refuses. Both must be used, because TearDown() fails the test when scripted replies are left
    // over.
    script("login/yzm", R"([{"body": {"z": "1", "d": "已发送"}}, {"body": {"z": "0", "d": "发送太频繁"}}])");
    view_->registerName.lock()->setText("13800138000");
    ASSERT_TRUE(driver_.tap(codeBtn));
    ASSERT_TRUE(waitFor([&] { return codeBtn->isCounting(); }));
    // 30 - 5 = 25 seconds are left when the mode changes, so the count-down is stopped halfway.
    driver_.advance(5);
    EXPECT_EQ(codeBtn->currentTitle(), "剩余25秒");
    ASSERT_TRUE(driver_.tap(button("accountRegister"))); // to mode 1
    EXPECT_EQ(view_->UsingStyle(), 1);
    EXPECT_FALSE(codeBtn->isCounting());
    // Stopped, the codeBtn can ask again.
    EXPECT_TRUE(codeBtn->isEnabled());
    EXPECT_EQ(codeBtn->currentTitle(), "重新获取");
    // Longer than the 25 seconds that were left. A timer that was still running would rewrite the
    // title or finish in this time.
    driver_.advance(30);
    EXPECT_EQ(codeBtn->currentTitle(), "重新获取");
    clearToasts();

    ASSERT_TRUE(driver_.tap(button("phoneRegister")));
    view_->registerName.lock()->setText("13800138000");
    ASSERT_TRUE(driver_.tap(codeBtn));
    ASSERT_TRUE(waitFor([&] { return !toasts().empty(); }));
    EXPECT_EQ(toasts(), std::vector<std::string>{"发送太频繁"});
    EXPECT_TRUE(codeBtn->isEnabled());
    // The button read "重新获取" before this tap, so a failure puts back the first title and not the
    // one that follows a count-down.
    EXPECT_EQ(codeBtn->currentTitle(), "获取验证码");
    EXPECT_FALSE(codeBtn->isCounting());
}

// The saved-accounts list: 0, 1 and 5 stored pairs give 0, 1 and 3 rows, newest first.
TEST_F(LoginViewTest, SavedAccountsListShowsTheThreeNewestFirst) {
    struct Case {
        int stored;
        std::vector<std::string> rows;
    };
    // -1 stands for no stored value at all and 0 for a stored empty array; both must give an empty
    // list. With five pairs only user5, user4 and user3 are shown, although the array holds user1
    // first.
    const Case cases[] = {{-1, {}}, {0, {}}, {1, {"user1"}}, {5, {"user5", "user4", "user3"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Value pairs = Value::array();
        for (int i = 1; i <= c.stored; ++i)
            pairs.append(Value(Value::Array{Value("user" + std::to_string(i)), Value("pwd" + std::to_string(i))}));
        // The pairs are stored before the panel is made, so each round's panel finds them in
        // place.
        platform::UserDefaults::standard().setObject(c.stored < 0 ? Value() : pairs, "OV_accounts");
        view_ = makeView();
        auto toggle = view_->accuntChange.lock();
        ASSERT_TRUE(driver_.tap(toggle));
        auto list = view_->tableView();
        ASSERT_TRUE(list);
        EXPECT_TRUE(toggle->isSelected());
        EXPECT_EQ(list->superview(), view_);
        // The height is 3 x 42 = 126 in every case, also with no row or one row, since it does not
        // depend on how many accounts are stored.
        EXPECT_EQ(list->frame(), (Rect{18, 116, 264, 126}));
        EXPECT_EQ(list->rowHeight(), 42);
        EXPECT_EQ(list->backgroundColor(), (Color{240 / 255.0, 240 / 255.0, 240 / 255.0, 1}));
        // Grows from the middle of its top edge.
        EXPECT_EQ(list->anchorPoint(), (Point{0.5, 0}));
        // d is the vertical scale. It runs from 0 to 1 in about 0.3 s: strictly between them at
        // 0.15 s and exactly 1 at 0.15 + 0.16 = 0.31 s.
        EXPECT_EQ(list->transform().d, 0);
        driver_.advance(0.15);
        EXPECT_GT(list->transform().d, 0);
        EXPECT_LT(list->transform().d, 1);
        driver_.advance(0.16);
        EXPECT_EQ(list->transform().d, 1);
        ASSERT_EQ(list->numberOfRows(0), int(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            auto cell = list->cellForRow({0, int(i)});
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->reuseIdentifier(), "accountCell");
            EXPECT_EQ(cell->textLabel()->text(), c.rows[i]);
            EXPECT_TRUE(TestDriver::isShown(*cell->textLabel()));
            EXPECT_GT(cell->textLabel()->frame().width, 200);
            EXPECT_EQ(cell->textLabel()->frame().height, 42);
            EXPECT_EQ(list->rectForRow({0, int(i)}).height, 42);
        }
        // The same button closes it.
        ASSERT_TRUE(driver_.tap(toggle));
        // No time is advanced after the tap: closing takes the list off the panel at once, unlike
        // the animated opening.
        EXPECT_FALSE(list->superview());
        EXPECT_FALSE(toggle->isSelected());
    }
}

// Choosing a row fills name and password; an entry stored with the name
// alone gives the name as the password.
TEST_F(LoginViewTest, ChoosingASavedAccountFillsTheForm) {
    // New pairs are appended, so the array runs from the oldest to the newest while the rows run
    // the other way: row 0 is "newest", row 1 "older" and row 2 "solo_name".
    Value pairs = Value::array();
    pairs.append(Value(Value::Array{Value("solo_name")}));
    pairs.append(Value(Value::Array{Value("older"), Value("oldpwd")}));
    pairs.append(Value(Value::Array{Value("newest"), Value("newpwd")}));
    platform::UserDefaults::standard().setObject(pairs, "OV_accounts");
    struct Case {
        int row;
        const char *name, *password;
    };
    // The rows are chosen out of order on the same panel, so every choice has to replace both
    // texts left by the one before.
    for (const Case& c : {Case{1, "older", "oldpwd"}, Case{2, "solo_name", "solo_name"}, Case{0, "newest", "newpwd"}}) {
        SCOPED_TRACE(c.name);
        auto toggle = view_->accuntChange.lock();
        ASSERT_TRUE(driver_.tap(toggle));
        driver_.advance(0.35); // rows take taps once grown
        auto list = view_->tableView();
        ASSERT_TRUE(list);
        // Fetched before the tap, because choosing a row closes the list and the chosen cell's
        // colour is checked afterwards.
        auto cell = list->cellForRow({0, c.row});
        ASSERT_TRUE(driver_.tapRow(list, {0, c.row}));
        EXPECT_EQ(view_->loginName.lock()->text(), c.name);
        EXPECT_EQ(view_->loginPwd.lock()->text(), c.password);
        EXPECT_EQ(cell->textLabel()->textColor(), (Color{1, 0, 0, 1}));
        EXPECT_FALSE(list->hasSelection());
        EXPECT_FALSE(toggle->isSelected());
        EXPECT_FALSE(list->superview());
        // The test's own pointers would keep the closed list alive. Once they are gone tableView()
        // must be null, which shows that the panel does not hold on to it.
        list.reset();
        cell.reset();
        EXPECT_EQ(view_->tableView(), nullptr);
    }
}

// An entry without a name (a login reply without one stores []) or with a
// JSON null shows an empty row and fills nothing: never "<null>".
TEST_F(LoginViewTest, SavedAccountsWithoutTextsShowNothing) {
    // Read from the newest, row 0 is the empty entry, row 1 has a null name and row 2 a null
    // password.
    Value pairs = Value::array();
    pairs.append(Value(Value::Array{Value("named"), Value()}));
    pairs.append(Value(Value::Array{Value(), Value("pw")}));
    pairs.append(Value::array());
    platform::UserDefaults::standard().setObject(pairs, "OV_accounts");
    struct Case {
        int row;
        const char *shown, *name, *password;
    };
    // A missing element and a null one differ. The empty entry leaves both fields at "keep", while
    // a null empties its own field: row 1 gives "" and "pw". In row 2 the null counts as a
    // password that is present, so the name is not used in its place as it is for an entry with
    // one element.
    for (const Case& c : {Case{0, "", "keep", "keep"}, Case{1, "", "", "pw"}, Case{2, "named", "named", ""}}) {
        SCOPED_TRACE(c.row);
        // Refilled for every row, so an untouched field can be told from an emptied one.
        view_->loginName.lock()->setText("keep");
        view_->loginPwd.lock()->setText("keep");
        auto toggle = view_->accuntChange.lock();
        ASSERT_TRUE(driver_.tap(toggle));
        driver_.advance(0.35);
        auto list = view_->tableView();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->numberOfRows(0), 3);
        auto cell = list->cellForRow({0, c.row});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), c.shown);
        ASSERT_TRUE(driver_.tapRow(list, {0, c.row}));
        EXPECT_EQ(view_->loginName.lock()->text(), c.name);
        EXPECT_EQ(view_->loginPwd.lock()->text(), c.password);
    }
}

// The eye button flips the password between bullets and plain text.
TEST_F(LoginViewTest, PasswordVisibilityFollowsTheEyeButton) {
    auto password = view_->loginPwd.lock();
    auto eye = view_->showOrHiddenBtn.lock();
    EXPECT_TRUE(password->isSecureTextEntry());
    EXPECT_FALSE(eye->isSelected());
    ASSERT_TRUE(driver_.tap(eye));
    EXPECT_FALSE(password->isSecureTextEntry());
    EXPECT_TRUE(eye->isSelected());
    EXPECT_EQ(eye->currentTitle(), "隐藏");
    ASSERT_TRUE(driver_.tap(eye));
    EXPECT_TRUE(password->isSecureTextEntry());
    EXPECT_FALSE(eye->isSelected());
    // Mode 0 again does not attach the action a second time.
    view_->setUsingStyle(1);
    view_->setUsingStyle(0);
    // With the action attached twice, one tap would flip the field twice and leave it hidden as
    // before, so a single tap that changes it proves a single action.
    ASSERT_TRUE(driver_.tap(eye));
    EXPECT_FALSE(password->isSecureTextEntry());
    EXPECT_TRUE(eye->isSelected());
}

// Return moves the focus down each form and leaves the last field.
TEST_F(LoginViewTest, ReturnKeyChainOfEachMode) {
    // The names are those the driver finds fields by, in the order the focus must take. In mode 2
    // the code field stands between the name and the password.
    struct Case {
        int mode;
        std::vector<std::string> chain;
    };
    const Case cases[] = {
        {0, {"loginName", "loginPwd"}},
        {1, {"registerName", "registerpwd"}},
        {2, {"registerName", "signCode", "registerpwd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        view_->setUsingStyle(c.mode);
        auto first = std::dynamic_pointer_cast<TextInputView>(driver_.findByName(c.chain[0]));
        ASSERT_TRUE(first);
        ASSERT_TRUE(driver_.tap(first));
        for (size_t i = 0; i < c.chain.size(); ++i) {
            // Each pass checks who has the focus and then presses return, so the press made on one
            // field is verified at the start of the next pass, and the last press by the check
            // after the loop.
            auto responder = firstResponder();
            ASSERT_TRUE(responder);
            EXPECT_EQ(responder->name(), c.chain[i]);
            ASSERT_TRUE(driver_.pressReturn());
        }
        EXPECT_EQ(firstResponder(), nullptr);
    }
}

// The main button and the links end editing first; a touch on the panel does too.
TEST_F(LoginViewTest, ButtonsAndTouchesEndEditing) {
    ASSERT_TRUE(driver_.tap(view_->loginName.lock()));
    ASSERT_TRUE(firstResponder());
    // Both fields are empty, so the tap only brings up a toast and the panel stays in mode 0,
    // where the name field can be tapped again.
    ASSERT_TRUE(driver_.tap(view_->loginButton.lock()));
    EXPECT_EQ(firstResponder(), nullptr);
    clearToasts();
    ASSERT_TRUE(driver_.tap(view_->loginName.lock()));
    // An empty spot of the panel, left of the logo.
    driver_.tap(view_->convertToScreen({40, 30}));
    EXPECT_EQ(firstResponder(), nullptr);
    ASSERT_TRUE(driver_.tap(view_->loginName.lock()));
    ASSERT_TRUE(driver_.tap(button("regist")));
    EXPECT_EQ(view_->UsingStyle(), 2);
    EXPECT_EQ(firstResponder(), nullptr);
    ASSERT_TRUE(driver_.tap(button("backLogin.phone")));
    EXPECT_EQ(view_->UsingStyle(), 0);
}

// The nearest controller is found from the superview up.
TEST_F(LoginViewTest, ViewControllerIsTheNearestAncestorsController) {
    EXPECT_EQ(view_->viewController(), game_->rootViewController());
    // A plain view without a controller between the panel and the root view: the search has to go
    // past it rather than stop at the direct superview.
    auto holder = View::create({0, 0, 300, 300});
    game_->rootViewController()->view()->addSubview(holder);
    holder->addSubview(view_);
    EXPECT_EQ(view_->viewController(), game_->rootViewController());
    // Without a superview there is nowhere to search, so callers must be ready for a null result.
    view_->removeFromSuperview();
    EXPECT_EQ(view_->viewController(), nullptr);
}

// The agreement link and "忘记密码?" push their pages on the login screen's
// navigation controller.
TEST_F(LoginViewTest, LinksPushTheAgreementAndForgotPasswordPages) {
    auto screen = std::make_shared<ViewController>();
    auto navigation = sdk::gamebox::OVBaseNav::create(screen);
    // The fixture's root is a plain controller. The links need a navigation controller above the
    // panel to push on, so the root is replaced and the panel moved to the new screen.
    game_->setRootViewController(navigation);
    driver_.settle();
    screen->view()->addSubview(view_);
    view_->setCenter({333.5, 187.5});
    ASSERT_TRUE(driver_.tap(button("forgetPassword")));
    // Lets the push finish before the pages are counted: the login screen and the new page make
    // two.
    driver_.advance(0.5);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<sdk::gamebox::OVForgetPasswordVC>(navigation->viewControllers().back()));
    // Back to one page, so the count of two after the next link again means exactly one push.
    navigation->popViewController(false);
    driver_.advance(0.5);
    // The agreement link is part of the registration form and cannot be tapped in mode 0.
    view_->setUsingStyle(1);
    ASSERT_TRUE(driver_.tap(view_->protocalbtn.lock()));
    driver_.advance(0.5);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<sdk::gamebox::OVShowHTMLVC>(navigation->viewControllers().back()));
}
