#pragma once
// The game-box login road in-process: the shell and the real engine
// (testsupport::InProcessRuntime) against the fake platform, with its
// default accounts; what the shell was told ("SDK_CALLBACK_LOGIN", "_LOGOUT"
// and "_PAY" in order), the platform's request log and the driver's way
// from the open login form to a chosen sub-account; the pay centre and what
// the platform charged.

#include "PrivateHome.h"
#include "ShownLoginScreen.h"

#include "engine/foundation/SchedulerHolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/CurlSetup.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/NavigationController.h"
#include "sdk/channel/AggregationPackage.h"
#include "sdk/channel/DataSDK.h"
#include "sdk/channel/QKsdk.h"
#include "sdk/gamebox/account/AggregatorChannel.h"
#include "sdk/gamebox/account/OVAlterLoginVC.h"
#include "sdk/gamebox/account/OrvikSDK.h"
#include "sdk/gamebox/account/REZRealNameView.h"
#include "sdk/gamebox/account/REZSubNameVC.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/ui/REZWindowManager.h"
#include "sdk/net/Endpoints.h"
#include "app/AppController.h"
#include "tests/support/InProcessRuntime.h"
#include "tests/support/LookupRecord.h"
#include "tests/support/Peer.h"
#include "tests/support/Spawn.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace gbtest {

inline constexpr const char* kPassword = "abc123";

struct Posted {
    std::string name, error;
    bool mainThread = false;
};

// An 18-digit identity number (good check character) of someone born on
// 1 January of `year`.
inline std::string identityNumber(int year) {
    std::string n = "110101" + std::to_string(year) + "0101" + "001";
    const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int total = 0;
    for (int i = 0; i < 17; ++i) total += (n[size_t(i)] - '0') * weights[i];
    return n + "10X98765432"[total % 11];
}

inline int thisYear() {
    time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

class RoadRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::lookup::clear();
        platform::net::setOpenSocketHook(testsupport::lookup::loopbackSocketsOnly);
        useDefaultsIn(scratch_);
        ASSERT_TRUE(server_.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py")}));
        setenv("GAMEBOX_WEB_HOST", server_.url("").c_str(), 1);
        sdk::net::Endpoints::reload(scratch_ / "none");
        sdk::QKsdk::setSleep([](double) {});
        app::AppController::launchState() = {};
        // A player of the test before would be answered to this one's logins.
        sdk::gamebox::AccountSession::reset();
        sdk::gamebox::REZHelperBtn::resetShared();
        sdk::gamebox::REZWindowManager::shared().reset();
        sdk::gamebox::AggregatorChannelCooperator::defaultCooperater().reset();
        sdk::DataSDK::defaultInstance().forgetPaidOrders(); // the package's order ids start again
        sdk::gamebox::ShareVale::distroyInstance();
        for (const char* name : {"SDK_CALLBACK_LOGIN", "SDK_CALLBACK_LOGOUT", "SDK_CALLBACK_PAY"})
            tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, [this](const platform::Notification& n) {
                    auto it = n.userInfo.find("error");
                    posted_.push_back({n.name, it == n.userInfo.end() ? "" : it->second, platform::ui::isMainThread()});
                }));
    }
    void TearDown() override {
        // A scripted reply no request took: the moment the test wrote it for never came.
        if (server_.pid() > 0) {
            EXPECT_EQ(control("/__script"), "[]") << "scripted replies never played";
        }
        if (runtime_) {
            // Failures were printed into the runtime's captured output.
            if (HasFailure())
                fprintf(stderr, "%s\nserver: %s\n", runtime_->log().c_str(), control("/__log").c_str());
            runtime_.reset();
        }
        for (auto token : tokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
        engine::setEngineScheduler(nullptr);
        sdk::QKsdk::stopObserving();
        sdk::QKsdk::setSleep(nullptr);
        sdk::AggregationPackage::instance().reset();
        sdk::gamebox::REZHelperBtn::resetShared();
        sdk::gamebox::REZWindowManager::shared().reset();
        sdk::gamebox::AggregatorChannelCooperator::defaultCooperater().reset();
        sdk::gamebox::ShareVale::distroyInstance();
        unsetenv("GAMEBOX_WEB_HOST");
        sdk::net::Endpoints::reload(scratch_ / "none");
        platform::net::setOpenSocketHook(nullptr);
        server_.stop();
        EXPECT_TRUE(testsupport::lookup::strays().empty());
        EXPECT_TRUE(testsupport::lookup::refusedSockets().empty());
    }

    // The fake server's control API, from a child process (the runtime's
    // engine queue runs only with its frames).
    std::string control(const std::string& path, const std::string& body = "") {
        auto done = testsupport::spawn(
            {"/usr/bin/python3", "-c",
             "import sys,urllib.request as u\n"
             "d=sys.argv[2].encode() if sys.argv[2] else None\n"
             "sys.stdout.write(u.urlopen(u.Request(sys.argv[1],data=d)).read().decode())",
             server_.url(path), body});
        return done.out;
    }
    // The game-box API paths the server saw, in order.
    std::vector<std::string> apiPaths() {
        std::vector<std::string> out;
        auto log = platform::Value::fromJson(control("/__log"));
        if (!log) return out;
        for (size_t i = 0; i < log->size(); ++i) {
            const std::string& path = log->at(i).get("path").asText();
            if (path.rfind("/sdkapicoupon/", 0) == 0) out.push_back(path.substr(14));
        }
        return out;
    }
    // The default account's sub-accounts as the server holds them.
    platform::Value subAccounts(const std::string& account) {
        auto table = platform::Value::fromJson(control("/__accounts"));
        return table ? table->get(account).get("subs") : platform::Value();
    }
    static std::shared_ptr<sdk::gamebox::OVAlterLoginVC> loginScreen() { return shownLoginScreen(); }
    size_t count(const char* name) const {
        size_t n = 0;
        for (const auto& p : posted_) n += p.name == name ? 1 : 0;
        return n;
    }

    static bool tapAction(platform::ui::TestDriver& driver,
                          const std::shared_ptr<platform::ui::AlertController>& alert, const std::string& title) {
        if (!alert) return false;
        for (size_t i = 0; i < alert->actions().size(); ++i)
            if (alert->actions()[i].title == title)
                return driver.tap(driver.findByName("alert.action." + std::to_string(i)));
        return false;
    }

    // The steps of the login screens, for tests that act between them.
    // The open login panel, dropped in.
    std::shared_ptr<sdk::gamebox::OVLoginView> loginPanel(testsupport::InProcessRuntime& runtime) {
        std::shared_ptr<sdk::gamebox::OVAlterLoginVC> screen;
        EXPECT_TRUE(runtime.runUntil([&] { return (screen = loginScreen()) && screen->loginView(); }));
        if (!screen) return nullptr;
        runtime.frames(60); // the panel's drop-in
        return screen->loginView();
    }
    // Types the account (none: the field as it is) and the password, and taps login.
    void typeAndLogIn(testsupport::InProcessRuntime& runtime, const sdk::gamebox::OVLoginView& panel,
                      const std::string& name) {
        platform::ui::TestDriver& driver = runtime.driver();
        // Typing adds to a field: a field left by a refused login starts again.
        if (auto field = panel.loginName.lock(); field && !name.empty()) field->setText("");
        if (auto field = panel.loginPwd.lock()) field->setText("");
        if (!name.empty()) {
            EXPECT_TRUE(driver.type(panel.loginName.lock(), name));
        }
        EXPECT_TRUE(driver.type(panel.loginPwd.lock(), kPassword));
        EXPECT_TRUE(driver.tap(panel.loginButton.lock()));
    }
    // Answers the real-name prompt and waits for the form; null without one.
    std::shared_ptr<sdk::gamebox::REZRealNameView> realNameForm(testsupport::InProcessRuntime& runtime,
                                                               const sdk::gamebox::OVLoginView& panel) {
        platform::ui::TestDriver& driver = runtime.driver();
        EXPECT_TRUE(runtime.runUntil([&] { return panel.realNameAlert() != nullptr; }));
        runtime.frames(20);
        // The prompt is presented from the login controller, not the window's root.
        EXPECT_TRUE(tapAction(driver, panel.realNameAlert(), "确定"));
        std::shared_ptr<sdk::gamebox::REZRealNameView> form;
        EXPECT_TRUE(runtime.runUntil([&] {
            form = std::dynamic_pointer_cast<sdk::gamebox::REZRealNameView>(
                driver.findByTag(sdk::gamebox::OVLoginView::kRealNameTag));
            return form && platform::ui::TestDriver::isShown(*form);
        }));
        runtime.frames(30);
        return form;
    }
    // Fills the form with a minor's name and number.
    static void fillRealName(platform::ui::TestDriver& driver, const sdk::gamebox::REZRealNameView& form) {
        EXPECT_TRUE(driver.type(form.realNameF(), "张三"));
        EXPECT_TRUE(driver.type(form.userNumberF(), identityNumber(thisYear() - 10)));
    }
    // Waits for the notice and taps its close button `taps` times.
    void closeTheNotice(testsupport::InProcessRuntime& runtime, int taps = 1) {
        platform::ui::TestDriver& driver = runtime.driver();
        std::shared_ptr<platform::ui::View> close;
        EXPECT_TRUE(runtime.runUntil([&] {
            close = driver.findByName("OVNoticeVC.close");
            return close && platform::ui::TestDriver::isShown(*close);
        })) << driver.dumpTree();
        runtime.frames(30);
        // A second tap finds the notice gone or going.
        for (int i = 0; i < taps && close; ++i) {
            if (i == 0) EXPECT_TRUE(driver.tap(close));
            else driver.tap(close);
            runtime.frames(1);
        }
    }
    // The sub-account screen once its list is shown.
    std::shared_ptr<sdk::gamebox::REZSubNameVC> subAccountScreen(testsupport::InProcessRuntime& runtime,
                                                                 const sdk::gamebox::OVLoginView& panel) {
        std::shared_ptr<sdk::gamebox::REZSubNameVC> subs;
        EXPECT_TRUE(runtime.runUntil([&] {
            subs = panel.subNameVC();
            return subs && subs->tableView() && !subs->dataSource().empty() &&
                   platform::ui::TestDriver::isShown(*subs->view());
        })) << runtime.driver().dumpTree();
        if (subs) runtime.frames(30);
        return subs;
    }

    // From the open login form to the chosen sub-account (`row` of the
    // list): types the account, answers the real-name prompt when it comes
    // (with a minor's number), closes the notice. The chosen model.
    sdk::gamebox::REZSubNameModel logInThroughTheScreens(testsupport::InProcessRuntime& runtime,
                                                         const std::string& name, bool expectRealName, int row) {
        platform::ui::TestDriver& driver = runtime.driver();
        auto panel = loginPanel(runtime);
        if (!panel) return {};
        typeAndLogIn(runtime, *panel, name);
        if (expectRealName) {
            auto form = realNameForm(runtime, *panel);
            if (!form) return {};
            fillRealName(driver, *form);
            EXPECT_TRUE(driver.tap(form->btn()));
        }
        closeTheNotice(runtime);
        auto subs = subAccountScreen(runtime, *panel);
        if (!subs) return {};
        // The real-name form left when the sub-account screen opened.
        EXPECT_FALSE(driver.findByTag(sdk::gamebox::OVLoginView::kRealNameTag));
        sdk::gamebox::REZSubNameModel chosen = subs->dataSource().at(size_t(row));
        EXPECT_TRUE(driver.tapRow(subs->tableView(), {0, row}));
        return chosen;
    }

    // The pay road: the pay centre on screen (or null), its back arrow, a
    // pay way's row and pay button tapped, the errors of the shell's pay
    // lines in order, the orders the fake platform took from an account
    // (each with "charged"), every result poll it answered, and the Alipay
    // app returning to the game.
    static std::shared_ptr<sdk::gamebox::OVNewPayVC> payCentre() {
        for (const auto& window : platform::ui::Application::instance().windows()) {
            if (window->isHidden() || !window->rootViewController()) continue;
            for (auto c = window->rootViewController()->presentedViewController(); c; c = c->presentedViewController())
                if (auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(c))
                    if (auto centre = std::dynamic_pointer_cast<sdk::gamebox::OVNewPayVC>(nav->viewControllers().front()))
                        return centre;
        }
        return nullptr;
    }
    static std::shared_ptr<platform::ui::View> backButton(sdk::gamebox::OVNewPayVC& centre) {
        auto item = centre.navigationItem().leftBarButtonItem;
        if (!item || !item->customView || item->customView->subviews().empty()) return nullptr;
        return item->customView->subviews().front();
    }
    void payWith(testsupport::InProcessRuntime& runtime, sdk::gamebox::OVNewPayVC& centre, unsigned style) {
        ASSERT_TRUE(runtime.driver().tap(centre.rowButton(style)));
        runtime.frames(5);
        ASSERT_TRUE(runtime.driver().tap(centre.payBtn()));
    }
    std::vector<std::string> payErrors() const {
        std::vector<std::string> out;
        for (const auto& p : posted_)
            if (p.name == "SDK_CALLBACK_PAY") out.push_back(p.error);
        return out;
    }
    platform::Value ordersOf(const std::string& account) {
        return platform::Value::fromJson(control("/__pay")).value_or(platform::Value()).get(account);
    }
    platform::Value polls() { return platform::Value::fromJson(control("/__polls")).value_or(platform::Value::array()); }
    static void appAnswers(const std::string& status) {
        sdk::gamebox::OrvikSDK::handleOpenURL("OrvikAliPayScheme" +
                                              sdk::gamebox::ShareVale::sharedInstance().gameID()->asText() +
                                              "://safepay?resultStatus=" + status);
    }

    testsupport::InProcessRuntime& start(const char* bundle) {
        runtime_ = std::make_unique<testsupport::InProcessRuntime>(testsupport::sourceFile(bundle));
        return *runtime_;
    }

    Scratch scratch_;
    testsupport::Peer server_;
    std::unique_ptr<testsupport::InProcessRuntime> runtime_;
    std::vector<Posted> posted_;
    std::vector<platform::NotificationCenter::ObserverToken> tokens_;
};

} // namespace gbtest
