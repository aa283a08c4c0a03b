#pragma once
// The login road's identity fixture: the fake platform's accounts with
// scripted delays and replies, the steps of the login screens as a player
// takes them (the game's login call, typing, the change-account button,
// the real-name form, the notice, the sub-account screen, the floating
// menu's logout), the requests the platform saw, and the check that who
// the game plays as and what the SDK holds agree.

#include "RoadRuntime.h"

#include "app/ShellMethods.h"
#include "sdk/gamebox/account/OrvikSDK.h"

#include <chrono>

namespace gbtest {

using namespace sdk::gamebox;
using platform::Value;
using platform::ui::TestDriver;

using Clock = std::chrono::steady_clock;

inline std::string text(const ShareVale::Text& value) {
    if (!value || value->isNull()) return {};
    return value->type() == Value::Type::Text ? value->asText() : platform::description(*value);
}

class Identity : public RoadRuntime {
public:
    using gbtest::RoadRuntime::fillRealName;
    using gbtest::RoadRuntime::tapAction;
    testsupport::InProcessRuntime& runtime() { return *runtime_; }
    TestDriver& driver() { return runtime_->driver(); }

    // Besides the default platform, "boxsoft": the real-name prompt, and a
    // form that may be refused. The road's bundle is a game frame only.
    void launch(const char* bundle = "tests/sdk-gamebox-road/road-bundle/") {
        platform(R"({"accounts": [{"name": "boxsoft", "password": "abc123", "rz": "1"}]})");
        auto& runtime = start(bundle);
        ASSERT_TRUE(runtime.launch());
        runtime.frames(5);
    }
    // The platform's account table ({"delays": ...}) and scripted replies.
    void platform(const std::string& spec) { control("/__accounts", spec); }
    void script(const std::string& path, const std::string& replies) {
        control("/__script", R"({"path": "/sdkapicoupon/)" + path + R"(", "replies": )" + replies + "}");
    }

    // The game asks for a login; the panel once it has dropped in.
    std::shared_ptr<OVLoginView> openLogin() {
        sdk::DataSDK::defaultInstance().login();
        return loginPanel(runtime());
    }
    // Types the account and taps login; the moment is marked (waitSince).
    void tryLogin(const OVLoginView& panel, const std::string& name) {
        typeAndLogIn(runtime(), panel, name);
        mark();
        runtime().frames(2);
    }
    void changeAccount(const OVLoginView& panel, int taps = 1) {
        for (int i = 0; i < taps; ++i) {
            driver().tap(panel.changeButton.lock());
            runtime().frames(2);
        }
        EXPECT_EQ(panel.UsingStyle(), 0);
    }
    std::shared_ptr<REZRealNameView> form(const OVLoginView& panel) { return realNameForm(runtime(), panel); }
    void untilNotice() {
        EXPECT_TRUE(runtime().runUntil([&] {
            auto close = driver().findByName("OVNoticeVC.close");
            return close && TestDriver::isShown(*close);
        }));
    }
    void closeNotice(int taps = 1) { closeTheNotice(runtime(), taps); }
    std::shared_ptr<REZSubNameVC> subs(const OVLoginView& panel) { return subAccountScreen(runtime(), panel); }
    // The sub-account screen once shown, its list loaded or not.
    std::shared_ptr<REZSubNameVC> emptySubs(const OVLoginView& panel) {
        std::shared_ptr<REZSubNameVC> screen;
        EXPECT_TRUE(runtime().runUntil([&] { return (screen = panel.subNameVC()) && TestDriver::isShown(*screen->view()); }));
        runtime().frames(30);
        return screen;
    }
    void choose(REZSubNameVC& screen, int row, int taps = 1) {
        for (int i = 0; i < taps; ++i) {
            driver().tapRow(screen.tableView(), {0, row});
            runtime().frames(1);
        }
    }
    void logOutThere(int taps = 1) {
        for (int i = 0; i < taps; ++i) {
            driver().tap(driver().findByName("REZSubNameVC.loginOut"));
            runtime().frames(1);
        }
    }
    // Adds a sub-account through the add button's alert.
    void addSub(REZSubNameVC& screen, const std::string& nickname) {
        ASSERT_TRUE(driver().tap(screen.addBtn()));
        std::shared_ptr<platform::ui::AlertController> alert;
        ASSERT_TRUE(runtime().runUntil([&] {
            alert = std::dynamic_pointer_cast<platform::ui::AlertController>(screen.presentedViewController());
            return alert != nullptr;
        }));
        runtime().frames(20);
        ASSERT_TRUE(driver().type(alert->textField(0), nickname));
        ASSERT_TRUE(tapAction(driver(), alert, "确认"));
        runtime().frames(2);
    }
    void untilLoggedIn(size_t logins) {
        EXPECT_TRUE(runtime().runUntil([&] { return count("SDK_CALLBACK_LOGIN") >= logins; }));
        runtime().frames(40); // the window goes
    }
    // A whole login from the game's call (no real-name prompt), on the first sub-account.
    void logIn(const std::string& name) {
        const size_t before = count("SDK_CALLBACK_LOGIN");
        sdk::DataSDK::defaultInstance().login();
        logInThroughTheScreens(runtime(), name, false, 0);
        untilLoggedIn(before + 1);
    }
    // The floating menu's "切换账号", tapped `taps` times.
    void menuLogout(int taps = 1) {
        const double W = platform::ui::Application::instance().screenBounds().width;
        ASSERT_TRUE(driver().tap(platform::ui::Point{W - 10, 130}));
        runtime().frames(60);
        ASSERT_TRUE(driver().tap(platform::ui::Point{W - 50, 130}));
        runtime().frames(30);
        for (int i = 0; i < taps; ++i) {
            driver().tapText("切换账号");
            runtime().frames(1);
        }
        runtime().frames(60);
    }

    // Real time for replies scripted to come late: since the last mark.
    void mark() { mark_ = Clock::now(); }
    void waitSince(double seconds) {
        const auto until = mark_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        runtime().runUntil([&] { return Clock::now() >= until; }, seconds + 10);
        runtime().frames(30);
    }
    double sinceMark() const { return std::chrono::duration<double>(Clock::now() - mark_).count(); }

    // The requests of a game-box path the platform saw, and those naming `account` ("z", or "i" for idcheck).
    std::vector<Value> requests(const std::string& path, const std::optional<std::string>& account = std::nullopt) {
        std::vector<Value> out;
        auto log = Value::fromJson(control("/__log"));
        if (!log) return out;
        const char* key = path == "login/idcheck" ? "i" : "z";
        for (size_t i = 0; i < log->size(); ++i) {
            const Value& entry = log->at(i);
            if (entry.get("path").asText() != "/sdkapicoupon/" + path) continue;
            if (account && entry.get("params").get(key).asText() != *account) continue;
            out.push_back(entry);
        }
        return out;
    }
    size_t logins() const { return count("SDK_CALLBACK_LOGIN"); }
    size_t logouts() const { return count("SDK_CALLBACK_LOGOUT"); }

    // Who the game plays as and what the SDK holds agree: the main account
    // `main` (its latest session) with one of its sub-accounts, or nobody.
    void expectOnePlayer(const std::string& main) {
        SCOPED_TRACE("playing: " + (main.empty() ? std::string("nobody") : main));
        ShareVale& share = ShareVale::sharedInstance();
        const std::string uid = app::ShellMethods::getUid();
        EXPECT_EQ(sdk::DataSDK::defaultInstance().userNick(), uid);
        EXPECT_EQ(sdk::AggregationPackage::instance().userId(), uid);
        EXPECT_EQ(text(share.subUserName()), uid);
        if (main.empty()) {
            EXPECT_EQ(uid, "");
            EXPECT_EQ(app::ShellMethods::getSid(), "");
            EXPECT_EQ(text(share.userName()), "");
            EXPECT_FALSE(share.sid());
            EXPECT_FALSE(share.passWord());
            return;
        }
        auto table = Value::fromJson(control("/__accounts"));
        ASSERT_TRUE(table);
        const Value& account = table->get(main);
        EXPECT_EQ(text(share.userName()), main);
        EXPECT_EQ(text(share.sid()), account.get("sid").asText());
        EXPECT_EQ(text(share.passWord()), account.get("password").asText());
        bool found = false;
        const Value& subs = account.get("subs");
        for (size_t i = 0; i < subs.size(); ++i) {
            if (subs.at(i).get("username").asText() != uid) continue;
            found = true;
            EXPECT_EQ(app::ShellMethods::getSid(), subs.at(i).get("sign").asText().substr(1));
        }
        EXPECT_TRUE(found) << uid << " is no sub-account of " << main;
    }

    // From the notice (closed) to the login of the first sub-account.
    void pastTheNotice(const OVLoginView& panel) {
        closeNotice();
        if (auto screen = subs(panel)) choose(*screen, 0);
        untilLoggedIn(logins() + 1);
    }
    // From an open panel to the chosen first sub-account, no real-name prompt.
    void finishLogin(const OVLoginView& panel, const std::string& name) {
        tryLogin(panel, name);
        pastTheNotice(panel);
    }
    // The game asks a login; `name`'s sub-account screen, its list shown
    // (`loaded`) or not.
    std::pair<std::shared_ptr<OVLoginView>, std::shared_ptr<REZSubNameVC>> toTheSubAccounts(
        bool loaded = true, const std::string& name = "boxminor") {
        auto p = openLogin();
        tryLogin(*p, name);
        closeNotice();
        mark();
        return {p, loaded ? subs(*p) : emptySubs(*p)};
    }

    // From the game's login call (or the open `panel`) through the
    // real-name form of `name` (`sheet` acts on it, filled) to the first
    // sub-account's login.
    void throughTheForm(const std::string& name, void (*sheet)(Identity&, REZRealNameView&),
                        std::shared_ptr<OVLoginView> panel = nullptr) {
        if (!panel) panel = openLogin();
        ASSERT_TRUE(panel);
        tryLogin(*panel, name);
        auto filled = form(*panel);
        ASSERT_TRUE(filled);
        fillRealName(driver(), *filled);
        sheet(*this, *filled);
        closeNotice();
        if (auto screen = subs(*panel)) choose(*screen, 0);
        untilLoggedIn(1);
    }

protected:
    Clock::time_point mark_ = Clock::now();
};

} // namespace gbtest
