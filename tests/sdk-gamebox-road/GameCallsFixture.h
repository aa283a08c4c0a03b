#pragma once
// The game's own calls on the login road: the bundle game-bundle/ is a game
// as games are written (its boot asks a login, its LOGOUT callback restarts
// it) that makes its calls through the class-method bridge from inside the
// shell's callbacks. The test decides what it calls in each moment
// (`arm`, `usual`) and keeps the story: every call the game made (with
// whether a player was playing then) and every callback it heard, in order.
// `expectEveryCallAnsweredOnce` reads the story: each login() is followed by
// one LOGIN or cancel (logins asked while one runs share its answer), each
// logout() or switchAccount() while somebody is logged in by one LOGOUT,
// and nothing else;
// each payment by one result, unless its game restarted before it.

#include "SessionFixture.h"

#include "platform/runtime/ClassMethodRegistry.h"
#include "sdk/gamebox/menu/PlayTimeLimit.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace gbtest {

class GameCalls : public Sessions {
public:
    struct Event {
        std::string what; // "call login", "heard LOGIN", ...
        bool playing;     // somebody was logged in when it came (a player, or a login's follow-up)
    };

    void SetUp() override {
        Sessions::SetUp();
        current() = this;
        registerTheGamesHooks();
        // The shell tells the game no payment result; its server would: the
        // game hears it while the result is posted.
        payToken_ = platform::NotificationCenter::defaultCenter().addObserver(
            "SDK_CALLBACK_PAY", [](const platform::Notification&) {
                se::ScriptEngine::getInstance()->evalString("gameHeard('PAY');", -1, nullptr, nullptr);
            });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(payToken_);
        if (HasFailure()) fprintf(stderr, "story: %s\n", story().c_str());
        Sessions::TearDown();
        current() = nullptr;
    }

    void launchTheGame() { launch("tests/sdk-gamebox-road/game-bundle/"); }

    // The player logs in from the login form the game opened.
    void playerLogsIn(const std::string& name) {
        const size_t before = heard("LOGIN");
        logInThroughTheScreens(runtime(), name, false, 0);
        EXPECT_TRUE(runtime().runUntil([&] { return heard("LOGIN") > before; })) << "the game heard LOGIN";
        runtime().frames(60);
    }

    // What the game calls whenever it hears `what` ("BOOT", "LOGIN",
    // "LOGOUT", "CANCEL", "PAY"), after any armed calls.
    void usual(const std::string& what, const std::string& calls) { usual_[what] = calls; }
    // What it calls, once, the next time it hears `what`.
    void arm(const std::string& what, const std::string& calls) { armed_[what].push_back(calls); }
    // The game calls now, as from a button of its own.
    void gameCalls(const std::string& what) {
        se::ScriptEngine::getInstance()->evalString(("call('" + what + "');").c_str(), -1, nullptr, nullptr);
    }
    // The game restarts, as it does itself, and its boot runs.
    void gameRestartsItself() {
        const size_t boots = heard("BOOT");
        gameCalls("restart");
        EXPECT_TRUE(runtime().runUntil([&] { return heard("BOOT") > boots; })) << "the game restarted";
        runtime().frames(5);
    }

    size_t heard(const std::string& what) const { return countOf("heard " + what); }
    size_t called(const std::string& what) const { return countOf("call " + what); }
    size_t countOf(const std::string& what) const {
        size_t n = 0;
        for (const auto& e : events_) n += e.what == what ? 1 : 0;
        return n;
    }
    const std::vector<Event>& events() const { return events_; }
    std::string story() const {
        std::string out;
        for (const auto& e : events_) out += e.what + (e.playing ? "+ " : " ");
        return out;
    }

    // The login screen on screen, open for a login.
    static bool loginScreenOpen() {
        auto screen = loginScreen();
        return screen && screen->isOpen();
    }
    static bool buttonShown() {
        auto window = REZHelperBtn::shared()->window();
        return window && !window->isHidden();
    }
    static bool countdownRuns() {
        auto timer = REZHelperBtn::shared()->timer();
        return timer && !timer->isCancelled();
    }
    static bool loginFlagsDown() {
        const auto& state = app::AppController::launchState();
        return !state.loginRunning && !state.loginPending;
    }

    // Each call answered once (see the top of this file).
    void expectEveryCallAnsweredOnce() {
        SCOPED_TRACE("story: " + story());
        int owedLogin = 0, owedLogout = 0, owedPay = 0;
        for (const auto& e : events_) {
            if (e.what == "call login") ++owedLogin;
            if ((e.what == "call logout" || e.what == "call switchAccount") && e.playing) ++owedLogout;
            if (e.what == "call pay") ++owedPay;
            if (e.what == "heard LOGIN" || e.what == "heard CANCEL") {
                EXPECT_GT(owedLogin, 0) << "a login answer nobody asked";
                owedLogin = 0;
            }
            if (e.what == "heard LOGOUT") {
                EXPECT_GT(owedLogout, 0) << "a logout nobody asked, or for nobody";
                --owedLogout;
            }
            if (e.what == "heard PAY") {
                EXPECT_GT(owedPay, 0) << "a payment result nobody asked";
                --owedPay;
            }
            // A payment's result never reaches the game after its game restarted.
            if (e.what == "heard BOOT") owedPay = 0;
        }
        EXPECT_EQ(owedLogin, 0) << "a login never answered";
        EXPECT_EQ(owedLogout, 0) << "a logout never answered";
        EXPECT_EQ(owedPay, 0) << "a payment never answered";
    }

    // What the game believes (its last LOGIN or LOGOUT since its boot), the
    // shell and the SDK agree on who plays.
    void expectTheGameKnowsItsPlayer() {
        bool gameThinksPlaying = false;
        for (const auto& e : events_) {
            if (e.what == "heard BOOT" || e.what == "heard LOGOUT") gameThinksPlaying = false;
            if (e.what == "heard LOGIN") gameThinksPlaying = true;
        }
        EXPECT_EQ(gameThinksPlaying, AccountSession::played() != 0) << story();
        EXPECT_EQ(gameThinksPlaying, !app::ShellMethods::getUid().empty()) << story();
    }

    // No "login/logout" for the empty account.
    void expectNoLogoutForNobody() {
        for (const auto& request : requests("login/logout"))
            EXPECT_NE(request.get("params").get("z").asText(), "") << "a logout request for nobody";
    }

private:
    static GameCalls*& current() {
        static GameCalls* fixture = nullptr;
        return fixture;
    }
    static void registerTheGamesHooks() {
        static const bool registered = [] {
            using platform::BridgeObject;
            using platform::BridgeResult;
            using platform::BridgeValue;
            platform::ClassMethodRegistry::registerClassMethod(
                "GameScript", "heard:", {"@"}, "@", [](const std::vector<BridgeValue>& args) {
                    GameCalls* self = current();
                    return BridgeResult::object(BridgeObject::string(self ? self->onHeard(args.at(0).object.text) : ""));
                });
            platform::ClassMethodRegistry::registerClassMethod(
                "GameScript", "calling:", {"@"}, "@", [](const std::vector<BridgeValue>& args) {
                    GameCalls* self = current();
                    return BridgeResult::object(BridgeObject::string(self ? self->onCalling(args.at(0).object.text) : ""));
                });
            return true;
        }();
        (void)registered;
    }
    static bool somebody() {
        return AccountSession::current() != 0 || AggregatorChannelCooperator::defaultCooperater().isLogin;
    }
    std::string onHeard(const std::string& what) {
        events_.push_back({"heard " + what, somebody()});
        std::string calls;
        if (auto it = armed_.find(what); it != armed_.end() && !it->second.empty()) {
            calls = it->second.front();
            it->second.pop_front();
        }
        const std::string& usual = usual_[what];
        if (!usual.empty()) calls += (calls.empty() ? "" : ",") + usual;
        return calls;
    }
    std::string onCalling(const std::string& what) {
        events_.push_back({"call " + what, somebody()});
        if (what != "pay") return "";
        const std::string n = std::to_string(++pays_);
        asked_["agg-" + n] = app::ShellMethods::getUid();
        return n;
    }

    std::vector<Event> events_;
    std::map<std::string, std::string> usual_ = {{"BOOT", "login"}, {"LOGOUT", "restart"}};
    std::map<std::string, std::deque<std::string>> armed_;
    platform::NotificationCenter::ObserverToken payToken_ = 0;
};

} // namespace gbtest
