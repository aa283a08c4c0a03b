#pragma once
// The account session on the login road: the identity fixture plus what the
// game asks through the shell (login, logout, switch account, role report,
// payment, as a script calls them), the floating menu opened, and the
// checks that span a whole story: every request the platform saw that
// names an account and a sub-account names a pair that belongs together,
// none names the empty account, and every order the platform charged went
// to the account whose game asked it.

#include "IdentityFixture.h"

#include "engine/foundation/EngineGeneration.h"
#include "engine/script-engine/ScriptEngine.h"
#include "sdk/channel/AggregatorTypes.h"
#include "platform/payapp/PaymentAppClient.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/pay/OVCouponsVC.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"
#include "sdk/gamebox/pay/OVPayPlug.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gbtest {

class Sessions : public Identity {
public:
    void SetUp() override {
        Identity::SetUp();
        platform::PaymentAppClient::defaultService().clear();
        // Every recharge result the adapter gives the package, by order.
        tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            sdk::kChannelRechargeResultNotification, [this](const platform::Notification& n) {
                recharges_.push_back({n.userInfo.at("orderId"), n.userInfo.at("error")});
            }));
    }
    struct Recharge {
        std::string orderId, error;
    };
    // The recharge results of the orders in `orders`.
    size_t rechargesOf(const std::set<std::string>& orders) const {
        size_t n = 0;
        for (const auto& r : recharges_) n += orders.count(r.orderId);
        return n;
    }
    // The results the shell hears of (0 paid, -31 not paid); -1, the
    // unknown outcome, reaches no game.
    size_t rechargesTold() const {
        size_t n = 0;
        for (const auto& r : recharges_) n += r.error != "-1";
        return n;
    }

    // What the game asks, through the shell's class methods.
    void gameLogsIn() { app::ShellMethods::login(); }
    void gameLogsOut() { app::ShellMethods::logout(); }
    void gameSwitches() { app::ShellMethods::switchAccount(); }
    void gameReportsRole() {
        app::ShellMethods::reportRole(app::ShellMethods::RoleReport::Submit,
                                      {"s1", "Server", "role-1", "Hero", "12", "1700000000", "3", "500"});
    }
    // A payment of `amount` yuan; the package names it "agg-<n>", and the
    // game's user at the moment is the one who asked it.
    void gamePays(const std::string& amount = "6") {
        const std::string n = std::to_string(++pays_);
        asked_["agg-" + n] = app::ShellMethods::getUid();
        app::ShellMethods::pay({"goods-" + n, "元宝", "cp-order-" + n, "1", amount, "x"});
    }
    size_t pays() const { return pays_; }
    // The game restarts its script engine, as a script does ("__restartVM"),
    // and the restarted game's first frames run.
    void gameRestarts() {
        const uint64_t before = engine::EngineGeneration::current();
        se::ScriptEngine::getInstance()->evalString("__restartVM();", -1, nullptr, nullptr);
        EXPECT_TRUE(runtime().runUntil([&] { return engine::EngineGeneration::current() != before; }))
            << "the game restarted";
        runtime().frames(5);
    }

    // A whole login from the game's call through the shell, on sub-account `row`.
    void shellLogIn(const std::string& name, int row = 0) {
        const size_t before = logins();
        gameLogsIn();
        logInThroughTheScreens(runtime(), name, false, row);
        untilLoggedIn(before + 1);
    }
    // `first` plays and reports its role; the game switches account and
    // asks a login, and the player takes that one to `next`'s sub-account
    // screen (changing the account if the screen logs `first` in by itself).
    std::pair<std::shared_ptr<OVLoginView>, std::shared_ptr<REZSubNameVC>> secondLoginToTheSubAccounts(
        const std::string& first, const std::string& next) {
        shellLogIn(first);
        gameReportsRole();
        gameSwitches();
        gameLogsIn();
        auto panel = loginPanel(runtime());
        if (!panel) return {};
        if (panel->UsingStyle() == 3) changeAccount(*panel);
        tryLogin(*panel, next);
        closeNotice();
        return {panel, subs(*panel)};
    }
    // The pay centre once its pay ways have answered.
    std::shared_ptr<OVNewPayVC> loadedCentre() {
        std::shared_ptr<OVNewPayVC> centre;
        EXPECT_TRUE(runtime().runUntil([&] { return (centre = payCentre()) && centre->hud() == nullptr; }))
            << driver().dumpTree();
        runtime().frames(40);
        return centre;
    }
    // Picks the Alipay app and pays; returns once the app holds the order.
    void payInTheApp(OVNewPayVC& centre) {
        payWith(runtime(), centre, 5);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(runtime().runUntil([] { return !platform::PaymentAppClient::defaultService().lines().empty(); }));
        runtime().frames(5);
    }
    // The floating button out of its tuck, then the menu.
    void openMenu() {
        const double W = platform::ui::Application::instance().screenBounds().width;
        ASSERT_TRUE(driver().tap(platform::ui::Point{W - 10, 130}));
        runtime().frames(60);
        ASSERT_TRUE(driver().tap(platform::ui::Point{W - 50, 130}));
        runtime().frames(30);
    }
    // The floating menu on screen.
    static bool menuShown() {
        auto menu = REZHelperBtn::shared()->menu();
        return menu && menu->presentingViewController() && menu->isViewLoaded() && menu->view()->window() &&
               TestDriver::isShown(*menu->view());
    }

    // Ends whatever payment is open as a player ends it.
    void closePayments() {
        for (int guard = 0; guard < 30; ++guard) {
            auto centre = payCentre();
            if (!centre) break;
            if (auto chooser = std::dynamic_pointer_cast<OVCouponsVC>(centre->presentedViewController())) {
                chooser->doCancel();
                runtime().frames(40);
                continue;
            }
            switch (centre->phase()) {
            case OVNewPayVC::Phase::Notice: driver().tap(centre->noticeView()->cancelButton()); break;
            case OVNewPayVC::Phase::InApp: appAnswers("6001"); break;
            case OVNewPayVC::Phase::OnPage: TestDriver::postDidBecomeActive(); break;
            case OVNewPayVC::Phase::Ordering: runtime().runUntil([&] { return !centre->isOrdering(); }, 15); break;
            case OVNewPayVC::Phase::Loading:
            case OVNewPayVC::Phase::Ready: driver().tap(backButton(*centre)); break;
            case OVNewPayVC::Phase::Ended: break;
            }
            runtime().frames(40);
        }
        // A centre closed while the app held its order waits for the app.
        if (OVPayPlug::sharedInstance().isAwaitingResult()) {
            appAnswers("6001");
            runtime().frames(40);
        }
    }

    // Finishes a login screen that is open, whatever its step, as `name`.
    void finishAnyLogin(const std::string& name) {
        for (int guard = 0; guard < 60; ++guard) {
            auto screen = loginScreen();
            if (!screen || !screen->isOpen()) {
                runtime().frames(40);
                return;
            }
            auto panel = screen->loginView();
            ASSERT_TRUE(panel);
            if (auto alert = panel->realNameAlert(); alert && alert->presentingViewController()) {
                tapAction(driver(), alert, "确定");
                runtime().frames(30);
                continue;
            }
            if (auto form = std::dynamic_pointer_cast<REZRealNameView>(panel->viewWithTag(OVLoginView::kRealNameTag));
                form && TestDriver::isShown(*form)) {
                if (form->refuseBtn() && TestDriver::isShown(*form->refuseBtn())) {
                    driver().tap(form->refuseBtn());
                } else if (form->btn()->isEnabled()) {
                    fillRealName(driver(), *form);
                    driver().tap(form->btn());
                }
                runtime().frames(90);
                continue;
            }
            if (auto close = driver().findByName("OVNoticeVC.close"); close && TestDriver::isShown(*close)) {
                driver().tap(close);
                runtime().frames(30);
                continue;
            }
            if (auto list = panel->subNameVC(); list && list->isViewLoaded() && TestDriver::isShown(*list->view()) &&
                                                 !list->dataSource().empty()) {
                choose(*list, 0);
                runtime().frames(60);
                continue;
            }
            if (!panel->isHidden() && panel->UsingStyle() == 0 && panel->transform().isIdentity() &&
                TestDriver::isShown(*panel->loginButton.lock())) {
                typeAndLogIn(runtime(), *panel, name);
                runtime().frames(10);
                continue;
            }
            runtime().frames(30);
        }
        FAIL() << "the login screen did not finish: " << driver().dumpTree();
    }

    // The platform's account table: main account → its sub-accounts' names.
    std::map<std::string, std::vector<std::string>> subsByAccount() {
        std::map<std::string, std::vector<std::string>> out;
        auto table = Value::fromJson(control("/__accounts"));
        if (!table) return out;
        for (const auto& [name, account] : table->entries()) {
            const Value& subs = account.get("subs");
            for (size_t i = 0; i < subs.size(); ++i) out[name].push_back(subs.at(i).get("username").asText());
        }
        return out;
    }

    // Every request that names an account names one (never ""), and with
    // a sub-account, one of that account's.
    void expectRequestsAgree() {
        struct Keys {
            const char* path;
            const char* main;
            const char* sub; // null: the path names no sub-account
        };
        static const Keys kKeys[] = {
            {"User/setRole", "z", "xh"},          {"H5pay/pay", "c", "tr"},
            {"wxh5/h5pay", "c", "tr"},            {"Wxh5other/h5pay", "c", "tr"},
            {"Alipayapp/apppayios", "c", "tr"},   {"Alipayappother/apppayios", "c", "tr"},
            {"Ttbpaynew/ttbnew", "f", "tr"},      {"Ttbpaynew/djqpay", "f", "tr"},
            {"login/idcheck", "i", nullptr},      {"Sdkmsg/indexios", "z", nullptr},
            {"login/iosxiaohao", "z", nullptr},   {"login/iosaddxiaohao", "z", nullptr},
            {"login/setTime", "n", nullptr},      {"pay/getPayWayios", "zz", nullptr},
            {"pay/getcoupons", "z", nullptr},     {"Pay/getUserSuccess", "z", nullptr},
        };
        auto subs = subsByAccount();
        auto log = Value::fromJson(control("/__log"));
        ASSERT_TRUE(log);
        for (size_t i = 0; i < log->size(); ++i) {
            const Value& entry = log->at(i);
            const std::string& path = entry.get("path").asText();
            for (const Keys& keys : kKeys) {
                if (path != std::string("/sdkapicoupon/") + keys.path) continue;
                const Value& params = entry.get("params");
                const std::string main = params.get(keys.main).asText();
                SCOPED_TRACE(std::string(keys.path) + " " + params.toJson());
                EXPECT_FALSE(main.empty()) << "a request for nobody";
                if (!keys.sub || !params.has(keys.sub)) continue;
                const std::string sub = params.get(keys.sub).asText();
                const auto& own = subs[main];
                EXPECT_TRUE(std::find(own.begin(), own.end(), sub) != own.end())
                    << sub << " is no sub-account of " << main;
            }
        }
    }

    // Every order the platform took went to the sub-account whose game
    // asked it (none for a payment asked with nobody playing), with the
    // account that sub-account belongs to.
    void expectOrdersOfTheirAskers() {
        auto subs = subsByAccount();
        auto all = Value::fromJson(control("/__pay"));
        ASSERT_TRUE(all);
        for (const auto& [account, orders] : all->entries()) {
            for (size_t i = 0; i < orders.size(); ++i) {
                const Value& params = orders.at(i).get("params");
                // The package's order id: "n" of the web and app ways, "y" of coins and vouchers.
                const std::string agg = params.has("n") ? params.get("n").asText() : params.get("y").asText();
                SCOPED_TRACE("order " + agg + " charged to " + account + ": " + params.toJson());
                auto asker = asked_.find(agg);
                ASSERT_NE(asker, asked_.end()) << "an order the game never asked";
                EXPECT_FALSE(asker->second.empty()) << "asked with nobody playing";
                EXPECT_EQ(params.get("tr").asText(), asker->second);
                const auto& own = subs[account];
                EXPECT_TRUE(std::find(own.begin(), own.end(), asker->second) != own.end())
                    << "charged to another account than the asker's";
            }
        }
    }

    // The orders the platform took, of every account.
    size_t ordersTaken() {
        size_t n = 0;
        if (auto all = Value::fromJson(control("/__pay")))
            for (const auto& [account, orders] : all->entries()) n += orders.size();
        return n;
    }

protected:
    std::vector<Recharge> recharges_;
    size_t pays_ = 0;
    std::map<std::string, std::string> asked_; // package order id → the game's uid when asked
};

} // namespace gbtest
