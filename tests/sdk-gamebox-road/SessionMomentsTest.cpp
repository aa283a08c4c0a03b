// The table of moments of the account session: every screen of the login
// and pay flows (and the floating menu) × what can end or cross a session
// there: the game's logout, login, switch account, payment and restart
// (its script engine's, "__restartVM"), and the player's own logout where
// the screen offers one. Each row reaches its
// screen through the road (shell, DataSDK, QKsdk, the package, the adapter,
// the game-box screens, the fake platform pricing orders itself), acts, and
// then ends the story the way a player would: whatever centre is open is
// closed, an open login is finished as another account, the menu goes back
// to the game, and whoever then plays pays once more. After every row:
// - the game's account (getUid, getSid, DataSDK, the package) and the
//   SDK's (the played session and the store) agree;
// - every request that named an account named one, and a sub-account of it;
// - every order the platform took went to the account whose game asked it,
//   at the price the centre showed;
// - each payment the game asked was answered once (the adapter's recharge
//   result), one its game restarted from at the restart and never after
//   (the login, the session and the menu are the player's and stay); the
//   shell heard each answer but the unknown outcome's, which the channel
//   class tells nobody;
// - nothing of an ended session (a centre, the menu) is left on screen.

#include "SessionFixture.h"

#include "platform/ui/NavigationController.h"
#include "sdk/gamebox/menu/OVSuHomeVC.h"
#include "sdk/gamebox/menu/OVSuspendVC.h"
#include "sdk/gamebox/pay/OVCouponsVC.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"
#include "sdk/gamebox/pay/OVPayPlug.h"
#include "sdk/gamebox/pay/OVWebPayVC.h"

using namespace sdk::gamebox;
using platform::Value;
using platform::ui::TestDriver;

namespace {

class SessionMoments;

enum class Screen {
    LoginForm,      // the game asked a login; nothing typed yet (no session)
    LoginWait,      // the login reply is in, the 1.5 s before the follow-up
    RealNamePrompt, // the real-name prompt
    RealNameForm,   // the real-name form on the panel
    LoginNotice,    // the notice
    SubAccounts,    // the sub-account list
    PanelDrop,      // the panel dropping after the choice, the game not told yet
    PayLoading,     // a pay centre asking its pay ways
    PayReady,       // a pay centre ready
    PayVouchers,    // the voucher chooser over the centre
    PayOrdering,    // a coin order in flight
    PayPage,        // the web pay page up
    PayNotice,      // the notice "支付中..." after the page, the poll running
    PayInApp,       // the Alipay app holds the order
    PayAppWait,     // the centre closed while the app holds the order
    Menu,           // the floating menu's home page
    MenuRealName,   // the menu's real-name form over the game
};

enum class Action { GameLogout, GameLogin, GameSwitch, GamePay, PlayerLogout, GameRestart };

struct Row {
    Screen screen;
    Action action;
};

const char* nameOf(Screen s) {
    switch (s) {
    case Screen::LoginForm: return "LoginForm";
    case Screen::LoginWait: return "LoginWait";
    case Screen::RealNamePrompt: return "RealNamePrompt";
    case Screen::RealNameForm: return "RealNameForm";
    case Screen::LoginNotice: return "LoginNotice";
    case Screen::SubAccounts: return "SubAccounts";
    case Screen::PanelDrop: return "PanelDrop";
    case Screen::PayLoading: return "PayLoading";
    case Screen::PayReady: return "PayReady";
    case Screen::PayVouchers: return "PayVouchers";
    case Screen::PayOrdering: return "PayOrdering";
    case Screen::PayPage: return "PayPage";
    case Screen::PayNotice: return "PayNotice";
    case Screen::PayInApp: return "PayInApp";
    case Screen::PayAppWait: return "PayAppWait";
    case Screen::Menu: return "Menu";
    case Screen::MenuRealName: return "MenuRealName";
    }
    return "?";
}
const char* nameOf(Action a) {
    switch (a) {
    case Action::GameLogout: return "GameLogout";
    case Action::GameLogin: return "GameLogin";
    case Action::GameSwitch: return "GameSwitch";
    case Action::GamePay: return "GamePay";
    case Action::PlayerLogout: return "PlayerLogout";
    case Action::GameRestart: return "GameRestart";
    }
    return "?";
}
void PrintTo(const Row& r, std::ostream* os) { *os << nameOf(r.screen) << "_" << nameOf(r.action); }

bool isLoginScreen(Screen s) { return s <= Screen::PanelDrop; }
// The screens where the player can log out: the panel's change-account
// button while it waits, the sub-account screen's logout, the menu's
// "切换账号" (also reached while the app holds a centre closed with back).
bool playerCanLogOut(Screen s) {
    return s == Screen::LoginWait || s == Screen::SubAccounts || s == Screen::Menu || s == Screen::PayAppWait;
}

class SessionMoments : public gbtest::Sessions, public ::testing::WithParamInterface<Row> {
public:
    // The price the centre showed when its pay button was tapped, by the
    // package's order id: "57" (coins) or "5.7" (yuan).
    void payShown(OVNewPayVC& centre, unsigned style) {
        ASSERT_TRUE(driver().tap(centre.rowButton(style)));
        runtime().frames(5);
        std::string price = centre.realMoneyL()->text();
        for (const char* unit : {"平台币", "元"})
            if (size_t at = price.find(unit); at != std::string::npos) price.erase(at);
        shown_[centre.order().cpExtend] = price;
        ASSERT_TRUE(driver().tap(centre.payBtn()));
    }

    // The first account of the story: the login rows log in as it; the pay
    // and menu rows play it.
    static std::string firstAccount(Screen s) {
        if (s == Screen::RealNamePrompt || s == Screen::RealNameForm) return "boxplayer";
        return isLoginScreen(s) ? "boxminor" : "boxfull";
    }
    // Whoever logs in when the story goes on.
    static std::string nextAccount(Screen s) { return isLoginScreen(s) ? "boxfull" : "boxminor"; }

    void reach(Screen s) {
        const std::string first = firstAccount(s);
        if (isLoginScreen(s)) {
            gameLogsIn();
            panel_ = loginPanel(runtime());
            ASSERT_TRUE(panel_);
            if (s == Screen::LoginForm) return;
            tryLogin(*panel_, first);
            if (s == Screen::LoginWait) {
                ASSERT_TRUE(runtime().runUntil([&] { return panel_->session() != 0; }));
                return;
            }
            if (s == Screen::RealNamePrompt) {
                ASSERT_TRUE(runtime().runUntil([&] { return panel_->realNameAlert() != nullptr; }));
                runtime().frames(20);
                return;
            }
            if (s == Screen::RealNameForm) {
                ASSERT_TRUE(form(*panel_));
                return;
            }
            untilNotice();
            if (s == Screen::LoginNotice) return;
            closeNotice();
            auto screen = subs(*panel_);
            ASSERT_TRUE(screen);
            if (s == Screen::SubAccounts) return;
            choose(*screen, 0);
            ASSERT_TRUE(runtime().runUntil([&] { return panel_->transform().ty > 0; }));
            runtime().frames(6);
            return;
        }
        if (s == Screen::PayLoading) control("/__pay", R"({"delays": {"pay/getPayWayios": 3}})");
        if (s == Screen::PayOrdering) control("/__pay", R"({"delays": {"Ttbpaynew/ttbnew": 2}})");
        shellLogIn(first);
        if (s == Screen::Menu || s == Screen::MenuRealName) {
            openMenu();
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(menuShown());
            if (s == Screen::MenuRealName) {
                ASSERT_TRUE(driver().tapText("实名认证"));
                runtime().frames(30);
                ASSERT_TRUE(driver().findByName("OVSuHomeVC.coverView"));
            }
            return;
        }
        gamePays();
        if (s == Screen::PayLoading) {
            ASSERT_TRUE(runtime().runUntil([&] { return payCentre() != nullptr; }));
            runtime().frames(20);
            ASSERT_TRUE(payCentre()->hud()) << "the pay ways load";
            return;
        }
        auto centre = loadedCentre();
        ASSERT_TRUE(centre);
        switch (s) {
        case Screen::PayVouchers:
            ASSERT_TRUE(driver().tap(centre->couponsBtn()));
            ASSERT_TRUE(runtime().runUntil([&] { return centre->presentedViewController() != nullptr; }));
            runtime().frames(30);
            return;
        case Screen::PayOrdering:
            payShown(*centre, 3);
            runtime().frames(2);
            ASSERT_TRUE(centre->isOrdering());
            return;
        case Screen::PayPage:
        case Screen::PayNotice:
            payShown(*centre, 1);
            ASSERT_TRUE(runtime().runUntil([&] { return centre->phase() == OVNewPayVC::Phase::OnPage; }));
            runtime().frames(30);
            if (s == Screen::PayPage) return;
            TestDriver::postDidBecomeActive();
            ASSERT_TRUE(runtime().runUntil([&] { return centre->isNoticeUp(); }));
            runtime().frames(30);
            return;
        case Screen::PayInApp:
        case Screen::PayAppWait:
            payShown(*centre, 5);
            ASSERT_TRUE(runtime().runUntil([] { return !platform::PaymentAppClient::defaultService().lines().empty(); }));
            runtime().frames(5);
            if (s == Screen::PayInApp) return;
            ASSERT_TRUE(driver().tap(backButton(*centre)));
            runtime().frames(60);
            ASSERT_TRUE(centre->isAwaitingAppResult());
            return;
        default:
            return;
        }
    }

    void act(Screen s, Action a) {
        switch (a) {
        case Action::GameLogout: return gameLogsOut();
        case Action::GameLogin: return gameLogsIn();
        case Action::GameSwitch: return gameSwitches();
        case Action::GamePay: return gamePays();
        case Action::GameRestart: {
            // A payment open now was asked by the game that goes: it is
            // answered at the restart, with what the client knew, and never
            // after.
            for (const auto& [order, uid] : asked_) askedBeforeRestart_.insert(order);
            gameRestarts();
            heardAtRestart_ = rechargesOf(askedBeforeRestart_);
            return;
        }
        case Action::PlayerLogout:
            if (s == Screen::LoginWait) return changeAccount(*panel_);
            if (s == Screen::SubAccounts) return logOutThere();
            if (s == Screen::Menu) {
                ASSERT_TRUE(driver().tapText("切换账号"));
                return;
            }
            if (s == Screen::PayAppWait) return menuLogout();
            FAIL() << "no logout of the player's on this screen";
        }
    }

    // Takes the menu (and its real-name form) back to the game.
    void closeMenu() {
        auto menu = std::dynamic_pointer_cast<OVSuspendVC>(REZHelperBtn::shared()->menu());
        if (!menuShown() || !menu) return;
        if (auto home = std::dynamic_pointer_cast<OVSuHomeVC>(menu->childViewControllers().front()))
            if (auto form = home->rzView(); form && form->window() && form->refuseBtn()) {
                driver().tap(form->refuseBtn());
                runtime().frames(30);
            }
        driver().tap(menu->closeButton());
        runtime().frames(60);
    }

    // Who the game plays as and what the SDK holds agree: the played
    // session's account and sub-account are the game's and the store's.
    void expectAgreement() {
        const std::string uid = app::ShellMethods::getUid();
        EXPECT_EQ(gbtest::text(AccountSession::account().subUserName), uid);
        EXPECT_EQ(AccountSession::played() != 0, !uid.empty());
        expectOnePlayer(uid.empty() ? "" : gbtest::text(AccountSession::account().userName));
    }

    // Every order taken was charged at the price shown when it went out.
    void expectChargedAsShown() {
        auto all = Value::fromJson(control("/__pay"));
        ASSERT_TRUE(all);
        for (const auto& [account, orders] : all->entries())
            for (size_t i = 0; i < orders.size(); ++i) {
                const Value& params = orders.at(i).get("params");
                const std::string agg = params.has("n") ? params.get("n").asText() : params.get("y").asText();
                auto shown = shown_.find(agg);
                ASSERT_NE(shown, shown_.end()) << "order " << agg << " went out without a tap on a shown price";
                EXPECT_EQ(orders.at(i).get("charged").asText(), shown->second) << "order " << agg;
            }
    }

protected:
    std::shared_ptr<OVLoginView> panel_;
    std::map<std::string, std::string> shown_;
    std::set<std::string> askedBeforeRestart_;
    size_t heardAtRestart_ = 0;
};

TEST_P(SessionMoments, WhatASessionOpenedEndsWithIt) {
    const Row row = GetParam();
    launch();
    // Coins enough for every order a row may place.
    control("/__pay", R"({"reset": true, "users": {"boxfull": {"ptb": 1000}, "boxminor": {"ptb": 1000}}})");
    reach(row.screen);
    ASSERT_FALSE(HasFatalFailure()) << "the screen was not reached";
    act(row.screen, row.action);
    ASSERT_FALSE(HasFatalFailure());
    runtime().frames(60);
    {
        SCOPED_TRACE("right after the action");
        expectAgreement();
    }

    // The story goes on as a player takes it.
    closePayments();
    closeMenu();
    finishAnyLogin(nextAccount(row.screen));
    closePayments();
    EXPECT_FALSE(payCentre()) << "a centre is left over the game";
    EXPECT_FALSE(menuShown()) << "the menu is left over the game";
    EXPECT_FALSE(driver().findByName("OVSuHomeVC.coverView")) << "the menu's real-name cover is left";
    expectAgreement();
    if (row.action == Action::GameRestart)
        EXPECT_EQ(rechargesOf(askedBeforeRestart_), heardAtRestart_)
            << "a payment was answered after its game restarted";

    // Whoever plays now pays once more, in coins: charged to them, as shown.
    if (!app::ShellMethods::getUid().empty()) {
        const size_t heard = payErrors().size();
        gamePays();
        auto centre = loadedCentre();
        ASSERT_TRUE(centre) << "the next payment opens";
        payShown(*centre, 3);
        ASSERT_TRUE(runtime().runUntil([&] { return payErrors().size() > heard; }));
        runtime().frames(60);
        EXPECT_EQ(payErrors().back(), "0");
    }
    runtime().frames(30);
    EXPECT_EQ(recharges_.size(), pays()) << "each payment the game asked is answered once";
    EXPECT_EQ(payErrors().size(), rechargesTold()) << "the shell heard every answer but the unknown outcome's";
    expectAgreement();
    expectRequestsAgree();
    expectOrdersOfTheirAskers();
    expectChargedAsShown();
}

std::vector<Row> allRows() {
    std::vector<Row> rows;
    for (int s = int(Screen::LoginForm); s <= int(Screen::MenuRealName); ++s)
        for (Action a : {Action::GameLogout, Action::GameLogin, Action::GameSwitch, Action::GamePay,
                         Action::PlayerLogout, Action::GameRestart}) {
            if (a == Action::PlayerLogout && !playerCanLogOut(Screen(s))) continue;
            rows.push_back({Screen(s), a});
        }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Road, SessionMoments, ::testing::ValuesIn(allRows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(nameOf(info.param.screen)) + "_" + nameOf(info.param.action);
                         });

} // namespace
