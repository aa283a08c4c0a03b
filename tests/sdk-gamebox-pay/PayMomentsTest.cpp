// The table of moments: every tap a player can make on a pay centre (pay,
// a row, the vouchers, back, the notice's two buttons, the return from the
// page or the app) and every answer of the payment app, each twice in a
// row, at every moment of the centre's life: loading, idle, an order in
// flight, the pay page pushing and up, the notice during the page's pop,
// pending, confirmed and of unknown outcome, the app holding the order or
// answered, closing, waiting for the app after back, its verdict, the
// account changed meanwhile, a second centre in the app after an earlier
// app order was decided, and after the outcome. The app answers for the
// order in it ("9000", "6001" and "8000", which is no outcome), for the
// order before it, and naming none.
// Whatever comes, the payment then ends the way a player ends it, and:
// the fake platform took at most one order, at the price shown when it
// went out; the game heard exactly one outcome, a success wherever the
// money was taken or the app said "9000" first, never an answer of another
// order taken for this one; no app order holds the way once the game heard
// the outcome; nothing of the centre is left over the game, and the next
// payment opens.
//
// The restart rows (PayRestarts): the game restarts at a moment of its
// payment (as the application tells the SDK at each restart of the script
// engine), once or twice, and the restarted game pays at once, while the
// old centre still leaves; then every late tap and answer of the old
// payment comes. The old payment is answered once, at its restart, with
// what the client knew then (the success its notice shows included: the
// native side that asked outlives the restart), and never after; the
// restarted game's payment opens and is charged once at the price it
// showed, its one outcome reaches it, and no app order holds the way.

#include "PayFlowFixture.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/shared/GameGeneration.h"

#include <gtest/gtest.h>

#include <cctype>
#include <deque>

namespace {

using paytest::Outcome;
using namespace sdk::gamebox;
using platform::Value;

class PayMoments;

struct Moment {
    const char* name;
    std::string fake;  // the fake platform's settings for this moment
    unsigned style;    // the way paid (0: no pay tap)
    // Brings the centre to the moment (after the pay tap, when style is set).
    void (*reach)(PayMoments&, OVNewPayVC&);
    bool paid = false;   // the moment comes after the money was taken or confirmed
    bool loaded = true;  // the pay ways have answered
    double timeout = 10; // the transport's time-out
    // Before the centre opens (an earlier payment), or null.
    void (*before)(PayMoments&) = nullptr;
    // The restart rows (PayRestarts): the game restarts this many times at
    // the moment; with two, the restarted game's own centre has reached its
    // web notice before the second (else it is still waiting to be shown).
    int restarts = 0;
    bool secondToNotice = false;
    // The app answer rows (PayAppAnswers): the app's "resultStatus" at the
    // moment. The rows of both tables below: what the game then hears.
    std::string appStatus = {};
    bool heardPaid = false;
    const char* heardMessage = "";
    const char* heardCode = "";
};

void PrintTo(const Moment& m, std::ostream* os) { *os << m.name; }

enum class Action {
    Pay, Row, Voucher, Back, NoticeCancel, NoticeGo, Return, App9000, App6001,
    App8000,         // the app answers "8000" (processing): no outcome
    AppPrevious9000, // the app answers "9000" for the order handed before this centre's
    AppUnnamed9000,  // the app answers "9000" naming no order
};
constexpr Action kActions[] = {Action::Pay,          Action::Row,      Action::Voucher,
                               Action::Back,         Action::NoticeCancel, Action::NoticeGo,
                               Action::Return,       Action::App9000,  Action::App6001,
                               Action::App8000,      Action::AppPrevious9000, Action::AppUnnamed9000};
const char* nameOf(Action a) {
    switch (a) {
    case Action::Pay: return "pay";
    case Action::Row: return "row";
    case Action::Voucher: return "voucher";
    case Action::Back: return "back";
    case Action::NoticeCancel: return "notice back to the game";
    case Action::NoticeGo: return "notice to the box";
    case Action::Return: return "return from the page or app";
    case Action::App9000: return "app answers 9000";
    case Action::App6001: return "app answers 6001";
    case Action::App8000: return "app answers 8000";
    case Action::AppPrevious9000: return "app answers 9000 for the previous order";
    case Action::AppUnnamed9000: return "app answers 9000 naming no order";
    }
    return "?";
}

class PayMoments : public paytest::PayFlowFixture, public testing::WithParamInterface<Moment> {
public:
    void TearDown() override {
        NetWorkManager::setTimeoutSeconds(10);
        PayFlowFixture::TearDown();
    }

    void reachPage(OVNewPayVC& c, bool settled) {
        ASSERT_TRUE(waitUntil([&] { return webPage(c) != nullptr; }));
        ASSERT_TRUE(c.navigationController()->isTransitioning()) << "the push runs";
        if (settled) driver_.advance(0.5);
    }
    // The page was up and the player came back; then `after` seconds.
    void reachNotice(OVNewPayVC& c, double after) {
        reachPage(c, true);
        platform::ui::TestDriver::postDidBecomeActive();
        driver_.settle();
        ASSERT_TRUE(noticeShown(c));
        driver_.advance(after);
    }
    void reachConfirmed(OVNewPayVC& c) {
        reachNotice(c, 0.5);
        ASSERT_TRUE(waitUntil([&] { return noticeText(c) == "支付成功"; }));
    }
    void reachNoticeAtOnce(OVNewPayVC& c) { ASSERT_TRUE(waitUntil([&] { return noticeShown(c); }, 5)); }
    void reachApp(OVNewPayVC& c, const char* query) {
        ASSERT_TRUE(appHasTheOrder(previous_.empty() ? 1 : 2));
        driver_.settle();
        if (*query) {
            appReturns(query);
            ASSERT_TRUE(noticeShown(c));
        }
    }
    // The app said "8000" (processing) in the app: the notice waits for the
    // poll, which confirms when the platform does (its "confirmAt").
    void reachAppPending(OVNewPayVC& c) {
        reachApp(c, "resultStatus=8000");
        ASSERT_EQ(noticeText(c), "支付中...");
        ASSERT_TRUE(c.isPolling());
        ASSERT_TRUE(waitForPolls(1));
    }
    void reachAppPendingConfirmed(OVNewPayVC& c) {
        reachAppPending(c);
        ASSERT_TRUE(waitUntil([&] { return noticeText(c) == "支付成功"; }));
    }
    // Back while the app holds the order, and the poll after it has asked twice.
    void reachAppWaitPolling(OVNewPayVC& c) {
        reachAppWait(c);
        ASSERT_TRUE(pollUntil(2));
        driver_.settle();
    }
    void reachAppWait(OVNewPayVC& c) {
        reachApp(c, "");
        ASSERT_TRUE(driver_.tap(back(c)));
        driver_.advance(0.1);
    }
    void reachClosing(OVNewPayVC& c) {
        ASSERT_TRUE(driver_.tap(back(c)));
        driver_.advance(0.1);
    }
    // Back while the app holds the order, then the poll runs out: the verdict.
    void reachVerdict(OVNewPayVC& c) {
        reachAppWait(c);
        ASSERT_TRUE(pollUntil(31));
        driver_.advance(2);
        driver_.settle();
        ASSERT_EQ(o_.message, OVNewPayVC::kOutcomeUnknown);
    }
    // Back while the app holds the order, the poll ran out, and its last
    // request is still out: the verdict waits for that reply.
    void reachVerdictPending(OVNewPayVC& c) {
        reachAppWait(c);
        ASSERT_TRUE(pollUntil(31));
        driver_.advance(2);
        driver_.settle();
        ASSERT_EQ(o_.successes + o_.failures, 0) << "the verdict waits for the last poll";
        ASSERT_TRUE(c.isAwaitingAppResult());
    }
    // The voucher chooser up over the centre.
    void reachChooser(OVNewPayVC& c) {
        ASSERT_TRUE(driver_.tap(c.couponsBtn()));
        ASSERT_TRUE(waitUntil([&] { return c.presentedViewController() != nullptr; }));
        driver_.advance(0.5);
    }
    // Back while the app holds the order, then the account changes: the
    // order is out without a verdict.
    void reachAccountChanged(OVNewPayVC& c) {
        reachAppWait(c);
        gbtest::endSession();
        gbtest::playAs("player01");
        driver_.settle();
        ASSERT_EQ(o_.message, OVNewPayVC::kOutcomeUnknown);
    }
    // An earlier app payment left in the app by back and ended by the
    // account changing: its order was decided without an answer.
    void earlierAppOrderDecided() {
        Outcome earlier;
        ASSERT_TRUE(payInTheAppAndGoBack(earlier));
        gbtest::endSession();
        gbtest::playAs("player01");
        driver_.advance(1);
        ASSERT_EQ(earlier.failures, 1);
        previous_ = handedOrder();
        ASSERT_FALSE(previous_.empty());
    }
    void reachAfterCoins(OVNewPayVC&) {
        ASSERT_TRUE(waitUntil([&] { return o_.successes > 0; }));
        driver_.advance(1);
    }

    // The back arrow of what is on top of the centre's stack (the page's own).
    std::shared_ptr<platform::ui::Button> topBack(OVNewPayVC& c) {
        auto nav = c.navigationController();
        if (!nav || nav->viewControllers().empty()) return nullptr;
        auto top = nav->viewControllers().back();
        auto item = top->navigationItem().leftBarButtonItem;
        if (!item || !item->customView || item->customView->subviews().empty()) return nullptr;
        return std::dynamic_pointer_cast<platform::ui::Button>(item->customView->subviews().front());
    }
    void act(OVNewPayVC& c, Action a) {
        switch (a) {
        case Action::Pay:
            if (shownAtPay_.empty()) shownAtPay_ = c.realMoneyL()->text();
            driver_.tap(c.payBtn());
            break;
        case Action::Row: driver_.tap(c.rowButton(c.payStyle() == 3 ? 1 : 3)); break;
        case Action::Voucher:
            if (driver_.tap(c.couponsBtn())) {
                driver_.advance(0.4);
                if (auto chooser = std::dynamic_pointer_cast<OVCouponsVC>(c.presentedViewController())) {
                    waitUntil([&] { return !chooser->dataSource().empty(); }, 3);
                    driver_.settle();
                    chooseRow(*chooser, 0);
                }
            }
            break;
        case Action::Back:
            if (auto b = topBack(c)) driver_.tap(b);
            break;
        case Action::NoticeCancel: driver_.tap(c.noticeView()->cancelButton()); break;
        case Action::NoticeGo: driver_.tap(c.noticeView()->goButton()); break;
        case Action::Return: platform::ui::TestDriver::postDidBecomeActive(); break;
        case Action::App9000:
            if (OVPayPlug::sharedInstance().isAwaitingResult() && o_.successes + o_.failures == 0) saidPaid_ = true;
            appReturns("resultStatus=9000");
            break;
        case Action::App6001: appReturns("resultStatus=6001"); break;
        case Action::App8000: appReturns("resultStatus=8000"); break;
        case Action::AppPrevious9000:
            appReturnsFor(previous_.empty() ? "order_string_never_handed" : previous_, "resultStatus=9000");
            break;
        case Action::AppUnnamed9000: appReturnsFor("", "resultStatus=9000"); break;
        }
        driver_.settle();
    }
    // Opens a centre for 6.00 (`o_` hears it) with the moment's settings,
    // taps its way's row and pay, and brings it to the moment.
    std::shared_ptr<OVNewPayVC> openAt(const Moment& m) {
        std::shared_ptr<OVNewPayVC> c;
        if (m.loaded) {
            c = open(kAllWays, o_, "6.00", m.fake);
        } else {
            payments(std::string(R"({"reset": true, "discount": "0.95", "ways": )") + kAllWays + m.fake + "}");
            openCentre("6.00", o_);
            driver_.advance(0.1);
            c = centre();
            EXPECT_TRUE(c && c->hud()) << "the pay ways load";
            if (c && !c->hud()) return nullptr;
        }
        if (!c) return nullptr;
        if (m.style) {
            if (!driver_.tap(c->rowButton(m.style))) return nullptr;
            driver_.settle();
            shownAtPay_ = c->realMoneyL()->text();
            if (!driver_.tap(c->payBtn())) return nullptr;
        }
        m.reach(*this, *c);
        return HasFatalFailure() ? nullptr : c;
    }
    // Ends the payment as a player does: closes a chooser, taps the notice,
    // answers an app that holds the order ("6001"), leaves the page, or
    // taps back; waits for what is in flight.
    void finish(OVNewPayVC& c) {
        for (int step = 0; step < 60 && o_.successes + o_.failures == 0; ++step) {
            if (auto chooser = std::dynamic_pointer_cast<OVCouponsVC>(c.presentedViewController())) {
                chooser->doCancel();
            } else if (noticeShown(c)) {
                driver_.tap(c.noticeView()->cancelButton());
            } else if (c.isAwaitingAppResult() || c.isAppPayOpen()) {
                appReturns("resultStatus=6001");
            } else if (webPage(c) && !c.hasEnded()) {
                platform::ui::TestDriver::postDidBecomeActive();
            } else if (!c.hasEnded() && !c.isOrdering() && c.hud() == nullptr) {
                driver_.tap(back(c));
            }
            driver_.advance(0.5);
            settleFor(0.1);
        }
        driver_.advance(1);
        settleFor(0.3);
    }

    Outcome o_;
    bool saidPaid_ = false;
    std::string previous_; // the order string of the app order before this centre's
    std::string shownAtPay_; // the price label when the order went out
};

TEST_P(PayMoments, EveryTapAndAnswerEndsInOneOrderAndOneOutcome) {
    ASSERT_TRUE(startServer());
    const Moment& m = GetParam();
    int gameTaps = 0;
    auto gameButton = addGameButton(gameTaps);
    for (Action a : kActions) {
        SCOPED_TRACE(std::string(m.name) + ", " + nameOf(a) + " twice");
        platform::PaymentAppClient::defaultService().clear();
        OVPayPlug::sharedInstance().reset();
        platform::ui::SystemURL::reset();
        previous_.clear();
        if (m.before) {
            m.before(*this);
            ASSERT_FALSE(HasFatalFailure());
        }
        o_ = Outcome();
        saidPaid_ = false;
        shownAtPay_.clear();
        NetWorkManager::setTimeoutSeconds(m.timeout);
        std::shared_ptr<OVNewPayVC> centre = openAt(m);
        ASSERT_TRUE(centre) << "the moment was not reached";
        act(*centre, a);
        act(*centre, a);
        finish(*centre);

        EXPECT_EQ(o_.successes + o_.failures, 1) << "one outcome";
        EXPECT_EQ(o_.amount, "6.00");
        Value taken = orders();
        ASSERT_LE(taken.size(), 1u) << "one order for one payment";
        if (taken.size() == 1) {
            const Value& order = taken.at(0);
            bool coins = order.get("kind").asText() == "ptb";
            EXPECT_EQ(order.get("charged").asText() + (coins ? "平台币" : "元"), shownAtPay_) << "charged as shown";
            // Money taken at once is a success, or of unknown outcome when
            // its answer never came.
            if (coins || order.get("kind").asText() == "djq")
                EXPECT_TRUE(o_.successes == 1 || o_.message == OVNewPayVC::kOutcomeUnknown) << o_.message;
        }
        if (m.paid || saidPaid_) EXPECT_EQ(o_.successes, 1) << o_.message;
        // Another order's answer is never this one's.
        if (a == Action::AppPrevious9000 && !m.paid) EXPECT_NE(o_.message, "充值成功");
        // The outcome heard, no order in the app holds the way.
        EXPECT_FALSE(OVPayPlug::sharedInstance().isAwaitingResult());
        expectGoneAndTheNextOpens(*centre, gameButton, gameTaps);
        ASSERT_FALSE(HasFatalFailure());
    }
}

const Moment kMoments[] = {
    {"loading", R"(, "delays": {"pay/getPayWayios": 1.5})", 0, [](PayMoments&, OVNewPayVC&) {}, false, false},
    {"idle", "", 0, [](PayMoments&, OVNewPayVC&) {}},
    {"web order in flight", R"(, "delays": {"H5pay/pay": 1})", 1, [](PayMoments&, OVNewPayVC&) {}},
    {"coin order in flight", R"(, "delays": {"Ttbpaynew/ttbnew": 1})", 3, [](PayMoments&, OVNewPayVC&) {}},
    {"pay page pushing", "", 1, [](PayMoments& t, OVNewPayVC& c) { t.reachPage(c, false); }},
    {"pay page up", "", 6, [](PayMoments& t, OVNewPayVC& c) { t.reachPage(c, true); }},
    {"notice during the page's pop", "", 1, [](PayMoments& t, OVNewPayVC& c) { t.reachNotice(c, 0); }},
    {"notice pending", "", 2, [](PayMoments& t, OVNewPayVC& c) { t.reachNotice(c, 1); }},
    {"notice confirmed", R"(, "confirmAt": 1)", 1, [](PayMoments& t, OVNewPayVC& c) { t.reachConfirmed(c); }, true},
    {"notice nothing to pay", R"(, "code11": true)", 1,
     [](PayMoments& t, OVNewPayVC& c) { t.reachNoticeAtOnce(c); }, true},
    {"notice of unknown outcome", R"(, "delays": {"Ttbpaynew/ttbnew": 2})", 3,
     [](PayMoments& t, OVNewPayVC& c) { t.reachNoticeAtOnce(c); }, false, true, 1},
    {"app holds the order", "", 5, [](PayMoments& t, OVNewPayVC& c) { t.reachApp(c, ""); }},
    {"app answered", "", 5, [](PayMoments& t, OVNewPayVC& c) { t.reachApp(c, "resultStatus=9000"); }, true},
    {"closing", "", 0, [](PayMoments& t, OVNewPayVC& c) { t.reachClosing(c); }},
    {"waiting for the app after back", "", 5, [](PayMoments& t, OVNewPayVC& c) { t.reachAppWait(c); }},
    {"the verdict after back", "", 5, [](PayMoments& t, OVNewPayVC& c) { t.reachVerdict(c); }},
    {"the account changed while waiting for the app", "", 5,
     [](PayMoments& t, OVNewPayVC& c) { t.reachAccountChanged(c); }},
    {"a second centre in the app after an earlier app order's verdict", "", 5,
     [](PayMoments& t, OVNewPayVC& c) { t.reachApp(c, ""); }, false, true, 10,
     [](PayMoments& t) { t.earlierAppOrderDecided(); }},
    {"a second centre waiting for the app after an earlier app order's verdict", "", 5,
     [](PayMoments& t, OVNewPayVC& c) { t.reachAppWait(c); }, false, true, 10,
     [](PayMoments& t) { t.earlierAppOrderDecided(); }},
    {"after the outcome", "", 3, [](PayMoments& t, OVNewPayVC& c) { t.reachAfterCoins(c); }, true},
};

std::string rowName(const testing::TestParamInfo<Moment>& info) {
    std::string name;
    for (char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Moments, PayMoments, testing::ValuesIn(kMoments), rowName);

class PayRestarts : public PayMoments {
public:
    // What the application does at each restart of the game's script engine.
    void gameRestarts() {
        GameGeneration::restarted();
        driver_.settle();
    }
    // The orders the platform took for the caller's order id `order`.
    std::vector<Value> ordersFor(const std::string& order) {
        std::vector<Value> out;
        Value all = orders();
        for (size_t i = 0; i < all.size(); ++i) {
            const Value& params = all.at(i).get("params");
            const std::string kind = all.at(i).get("kind").asText();
            const bool atOnce = kind == "ptb" || kind == "djq";
            if (params.get(atOnce ? "y" : "n").asText() == order) out.push_back(all.at(i));
        }
        return out;
    }
    // The game that runs now asks a payment: it is not refused.
    void gameAsks(Outcome& o, const std::string& order) {
        openCentre("6.00", o, order);
        EXPECT_EQ(o.successes + o.failures, 0) << "refused: " << o.message;
    }
    // The newest centre once it is shown (the one before it has left on
    // the clock) and its pay ways answered.
    std::shared_ptr<OVNewPayVC> shownCentre() {
        std::shared_ptr<OVNewPayVC> c;
        for (int step = 0; step < 12 && !((c = centre()) && !c->hasEnded()); ++step) driver_.advance(0.25);
        EXPECT_TRUE(c && !c->hasEnded()) << driver_.dumpTree();
        if (!c || c->hasEnded()) return nullptr;
        EXPECT_TRUE(waitUntil([&] { return c->hud() == nullptr; }));
        driver_.advance(0.5);
        return c;
    }
};

TEST_P(PayRestarts, TheRestartedGamesPaymentOpensAndTheOldOutcomeNeverReachesIt) {
    ASSERT_TRUE(startServer());
    const Moment& m = GetParam();
    int gameTaps = 0;
    auto gameButton = addGameButton(gameTaps);
    // Every tap and answer that can still come for the old payment.
    const Action late[] = {Action::Pay,    Action::Back,    Action::NoticeCancel,    Action::Return,
                           Action::App9000, Action::App6001, Action::AppUnnamed9000};
    for (Action a : late) {
        SCOPED_TRACE(std::string(m.name) + ", then " + nameOf(a) + " twice");
        platform::PaymentAppClient::defaultService().clear();
        OVPayPlug::sharedInstance().reset();
        platform::ui::SystemURL::reset();
        previous_.clear();
        o_ = Outcome();
        NetWorkManager::setTimeoutSeconds(m.timeout);
        std::shared_ptr<OVNewPayVC> old = openAt(m);
        ASSERT_TRUE(old) << "the moment was not reached";
        const int heardBefore = o_.successes + o_.failures;

        testing::internal::CaptureStdout();
        gameRestarts();
        const std::string restartLog = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(OVPayPlug::sharedInstance().isAwaitingResult()) << "the old app order is decided";
        if (heardBefore == 0) {
            EXPECT_NE(restartLog.find("restarted while"), std::string::npos) << "the old outcome is logged";
            // Told at the restart, what the client knew then.
            EXPECT_EQ(o_.successes, m.heardPaid ? 1 : 0) << o_.message;
            EXPECT_EQ(o_.failures, m.heardPaid ? 0 : 1) << o_.message;
            EXPECT_EQ(o_.message, m.heardMessage);
            if (!m.heardPaid) EXPECT_EQ(o_.code, m.heardCode);
        }
        const int heardAtRestart = o_.successes + o_.failures;
        EXPECT_EQ(heardAtRestart, 1) << "the old payment answered once";
        // The restarted game pays at once, while the old centre leaves.
        Outcome second, last;
        if (m.restarts == 2) {
            gameAsks(second, "cp-second");
            if (m.secondToNotice) {
                auto c = shownCentre();
                ASSERT_TRUE(c);
                ASSERT_TRUE(pay(*c, 1));
                reachNotice(*c, 0.5);
                ASSERT_FALSE(HasFatalFailure());
            }
            gameRestarts();
        }
        // The old requests are out: the last game's go at once, with coins
        // enough whatever the old payment took.
        payments(R"({"delays": {}, "users": {"player01": {"ptb": 1000}}})");
        NetWorkManager::setTimeoutSeconds(10);
        gameAsks(last, "cp-last");
        ASSERT_FALSE(HasFatalFailure());
        act(*old, a);
        act(*old, a);
        settleFor(0.3);

        // The last game pays in coins, at the price its centre shows.
        auto c = shownCentre();
        ASSERT_TRUE(c);
        EXPECT_NE(c, old);
        ASSERT_TRUE(driver_.tap(c->rowButton(3)));
        driver_.settle();
        const std::string shown = c->realMoneyL()->text();
        ASSERT_TRUE(driver_.tap(c->payBtn()));
        ASSERT_TRUE(waitUntil([&] { return last.successes + last.failures > 0; }));
        // Whatever of the old payment is still on its way comes now.
        driver_.advance(3);
        settleFor(1);

        EXPECT_EQ(last.successes, 1) << last.message;
        EXPECT_EQ(last.failures, 0) << last.message;
        EXPECT_EQ(last.amount, "6.00");
        auto charged = ordersFor("cp-last");
        ASSERT_EQ(charged.size(), 1u) << "one order for the last game's payment";
        EXPECT_EQ(charged[0].get("charged").asText() + "平台币", shown) << "charged as shown";
        EXPECT_LE(ordersFor("cp9").size(), 1u) << "one order for the old payment";
        EXPECT_LE(ordersFor("cp-second").size(), 1u);
        // Nothing of a restarted game's payment reached a game after its restart.
        EXPECT_EQ(o_.successes + o_.failures, heardAtRestart) << o_.message;
        // The second game's payment was answered once, at the second restart,
        // and was no success.
        EXPECT_EQ(second.successes, 0) << second.message;
        EXPECT_EQ(second.failures, m.restarts == 2 ? 1 : 0) << second.message;
        EXPECT_FALSE(OVPayPlug::sharedInstance().isAwaitingResult());
        expectGoneAndTheNextOpens(*old, gameButton, gameTaps);
        ASSERT_FALSE(HasFatalFailure());
    }
}

// Each row: the moment of the old payment when the game restarts.
const Moment kRestartMoments[] = {
    {.name = "loading", .fake = R"(, "delays": {"pay/getPayWayios": 1.5})", .style = 0,
     .reach = [](PayMoments&, OVNewPayVC&) {}, .loaded = false, .restarts = 1, .heardPaid = false, .heardMessage = OVNewPayVC::kGameRestarted, .heardCode = "1"},
    {.name = "ready", .fake = "", .style = 0, .reach = [](PayMoments&, OVNewPayVC&) {}, .restarts = 1, .heardPaid = false, .heardMessage = OVNewPayVC::kGameRestarted, .heardCode = "1"},
    {.name = "the voucher chooser up", .fake = "", .style = 0,
     .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachChooser(c); }, .restarts = 1, .heardPaid = false, .heardMessage = OVNewPayVC::kGameRestarted, .heardCode = "1"},
    {.name = "web order in flight", .fake = R"(, "delays": {"H5pay/pay": 1})", .style = 1,
     .reach = [](PayMoments&, OVNewPayVC&) {}, .restarts = 1, .heardPaid = false, .heardMessage = OVNewPayVC::kOutcomeUnknown, .heardCode = OVNewPayVC::kOutcomeUnknownCode},
    {.name = "coin order in flight", .fake = R"(, "delays": {"Ttbpaynew/ttbnew": 1})", .style = 3,
     .reach = [](PayMoments&, OVNewPayVC&) {}, .restarts = 1, .heardPaid = false, .heardMessage = OVNewPayVC::kOutcomeUnknown, .heardCode = OVNewPayVC::kOutcomeUnknownCode},
    {.name = "pay page up", .fake = "", .style = 6,
     .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachPage(c, true); }, .restarts = 1, .heardPaid = false, .heardMessage = OVNewPayVC::kOutcomeUnknown, .heardCode = OVNewPayVC::kOutcomeUnknownCode},
    {.name = "web notice pending", .fake = "", .style = 2,
     .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachNotice(c, 1); }, .restarts = 1, .heardPaid = false, .heardMessage = OVNewPayVC::kOutcomeUnknown, .heardCode = OVNewPayVC::kOutcomeUnknownCode},
    {.name = "web notice confirmed", .fake = R"(, "confirmAt": 1)", .style = 1,
     .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachConfirmed(c); }, .restarts = 1, .heardPaid = true, .heardMessage = "支付成功"},
    {.name = "web notice, its poll confirming later", .fake = R"(, "confirmAt": 3)", .style = 1,
     .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachNotice(c, 0.5); }, .restarts = 1, .heardPaid = false, .heardMessage = OVNewPayVC::kOutcomeUnknown, .heardCode = OVNewPayVC::kOutcomeUnknownCode},
    {.name = "notice of unknown outcome", .fake = R"(, "delays": {"Ttbpaynew/ttbnew": 2})", .style = 3,
     .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachNoticeAtOnce(c); }, .timeout = 1, .restarts = 1, .heardPaid = false, .heardMessage = OVNewPayVC::kOutcomeUnknown, .heardCode = OVNewPayVC::kOutcomeUnknownCode},
    {.name = "app holds the order", .fake = "",
     .style = 5, .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachApp(c, ""); },
     .restarts = 1, .heardPaid = false, .heardMessage = OVNewPayVC::kOutcomeUnknown, .heardCode = OVNewPayVC::kOutcomeUnknownCode},
    {.name = "app answered, its notice up", .fake = "", .style = 5,
     .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachApp(c, "resultStatus=9000"); }, .restarts = 1, .heardPaid = true, .heardMessage = "充值成功"},
    {.name = "waiting for the app after back", .fake = "", .style = 5,
     .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachAppWait(c); }, .restarts = 1, .heardPaid = false, .heardMessage = OVNewPayVC::kOutcomeUnknown, .heardCode = OVNewPayVC::kOutcomeUnknownCode},
    {.name = "the unknown outcome's verdict waiting for the last poll",
     .fake = R"(, "confirmAt": 31, "delays": {"Pay/getUserSuccess": 1.5})", .style = 5,
     .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachVerdictPending(c); },
     .restarts = 1, .heardPaid = false, .heardMessage = OVNewPayVC::kOutcomeUnknown, .heardCode = OVNewPayVC::kOutcomeUnknownCode},
    {.name = "closing after back", .fake = "",
     .style = 0, .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachClosing(c); },
     .restarts = 1},
    {.name = "after the outcome", .fake = "",
     .style = 3, .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachAfterCoins(c); },
     .restarts = 1},
    {.name = "two restarts in a row", .fake = "", .style = 5,
     .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachAppWait(c); }, .restarts = 2, .heardPaid = false, .heardMessage = OVNewPayVC::kOutcomeUnknown, .heardCode = OVNewPayVC::kOutcomeUnknownCode},
    {.name = "two restarts, the second with the next centre's notice up", .fake = "", .style = 1,
     .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachNotice(c, 1); }, .restarts = 2, .secondToNotice = true, .heardPaid = false, .heardMessage = OVNewPayVC::kOutcomeUnknown, .heardCode = OVNewPayVC::kOutcomeUnknownCode},
};

INSTANTIATE_TEST_SUITE_P(Restarts, PayRestarts, testing::ValuesIn(kRestartMoments), rowName);

} // namespace

namespace {

// What a row of the two tables below checks once the payment has ended:
// the game heard one outcome, the one the row names; the platform took at
// most one order, charged as shown; a charged order is never reported with
// the cancel's or a refusal's code unless the app itself answered 6001 or
// 4000; no app order holds the way; nothing is left over the game and the
// next payment opens.
class PayOutcomeRows : public PayMoments {
public:
    void expectHeard(const Moment& m) {
        EXPECT_EQ(o_.successes + o_.failures, 1) << "one outcome";
        EXPECT_EQ(o_.successes, m.heardPaid ? 1 : 0) << o_.message;
        EXPECT_EQ(o_.message, m.heardMessage);
        if (!m.heardPaid) {
            EXPECT_EQ(o_.code, m.heardCode);
        }
        EXPECT_EQ(o_.amount, "6.00");
    }
    void expectOrders(const Moment& m) {
        Value taken = orders();
        ASSERT_LE(taken.size(), 1u) << "one order for one payment";
        if (taken.size() == 1) {
            const Value& order = taken.at(0);
            const bool coins = order.get("kind").asText() == "ptb";
            EXPECT_EQ(order.get("charged").asText() + (coins ? "平台币" : "元"), shownAtPay_) << "charged as shown";
            const bool appSaidNo = m.appStatus == "6001" || m.appStatus == "4000";
            if (o_.failures == 1 && !appSaidNo) {
                EXPECT_EQ(o_.code, OVNewPayVC::kOutcomeUnknownCode) << "a charged order told as " << o_.message;
            }
        }
        EXPECT_FALSE(OVPayPlug::sharedInstance().isAwaitingResult()) << "an app order holds the way";
    }
    // The row's centre at its moment (the server started, the transport's
    // time-out set, a button of the game under it), or null.
    std::shared_ptr<OVNewPayVC> reachRow(const Moment& m) {
        if (!startServer()) return nullptr;
        gameButton_ = addGameButton(gameTaps_);
        NetWorkManager::setTimeoutSeconds(m.timeout);
        return openAt(m);
    }
    // Lets the poll run to its end (2 s steps), then ends what is left as a
    // player does.
    void runToTheEnd(OVNewPayVC& c) {
        auto running = [&] { return o_.successes + o_.failures == 0 && (c.isPolling() || c.isAwaitingAppResult()); };
        for (int step = 0; step < 40 && running(); ++step) {
            // Each tick's poll reaches the platform, and the replies before it are in.
            const size_t before = polls();
            driver_.advance(2);
            waitUntil([&] { return polls() > before || !running(); }, 3);
            settleFor(0.05);
        }
        if (o_.successes + o_.failures == 0 && c.isAwaitingAppResult())
            waitUntil([&] { return o_.successes + o_.failures > 0; }, 5);
        if (noticeShown(c)) driver_.tap(c.noticeView()->cancelButton());
        driver_.advance(1);
        settleFor(0.2);
    }

    int gameTaps_ = 0;
    std::shared_ptr<platform::ui::Button> gameButton_;
};

class PayAppAnswers : public PayOutcomeRows {};

TEST_P(PayAppAnswers, OnlyPaidCancelledOrFailedIsAnOutcome) {
    const Moment& m = GetParam();
    auto c = reachRow(m);
    ASSERT_TRUE(c) << "the moment was not reached";
    const int heardBefore = o_.successes + o_.failures;
    appReturns("resultStatus=" + m.appStatus);
    appReturns("resultStatus=" + m.appStatus);
    if (heardBefore) {
        EXPECT_EQ(o_.successes + o_.failures, heardBefore) << "an answer after the verdict is dropped";
    }
    runToTheEnd(*c);
    expectHeard(m);
    expectOrders(m);
    expectGoneAndTheNextOpens(*c, gameButton_, gameTaps_);
}

// The statuses the payment app returns: paid, cancelled, failed, and those
// that say neither.
struct AppStatus {
    const char* status;
    enum Kind { Paid, Cancelled, Failed, NotKnown } kind;
};
constexpr AppStatus kAppStatuses[] = {
    {"9000", AppStatus::Paid},     {"8000", AppStatus::NotKnown}, {"6004", AppStatus::NotKnown},
    {"6002", AppStatus::NotKnown}, {"6001", AppStatus::Cancelled}, {"4000", AppStatus::Failed},
    {"5000", AppStatus::NotKnown},
};

// A moment of the app way and what the game hears for each kind of answer.
struct AppMoment {
    const char* name;
    std::string fake;
    void (*reach)(PayMoments&, OVNewPayVC&);
    // paid, cancelled, failed, not known: {paid, message, code}
    struct Heard {
        bool paid;
        const char* message;
        const char* code;
    } heard[4];
};

constexpr AppMoment::Heard kPaidInTheApp{true, "充值成功", ""}, kCancelled{false, "取消充值", "1"},
    kFailedInTheApp{false, "充值失败", "1"}, kConfirmed{true, "支付成功", ""},
    kUnknown{false, OVNewPayVC::kOutcomeUnknown, OVNewPayVC::kOutcomeUnknownCode};

const AppMoment kAppMoments[] = {
    {"in the app", R"(, "confirmAt": 3)", [](PayMoments& t, OVNewPayVC& c) { t.reachApp(c, ""); },
     {kPaidInTheApp, kCancelled, kFailedInTheApp, kConfirmed}},
    {"in the app after its 8000", R"(, "confirmAt": 3)",
     [](PayMoments& t, OVNewPayVC& c) { t.reachAppPending(c); },
     {kPaidInTheApp, kCancelled, kFailedInTheApp, kConfirmed}},
    {"after back", R"(, "confirmAt": 3)", [](PayMoments& t, OVNewPayVC& c) { t.reachAppWait(c); },
     {kPaidInTheApp, kCancelled, kFailedInTheApp, kConfirmed}},
    {"while polling after back", R"(, "confirmAt": 3)",
     [](PayMoments& t, OVNewPayVC& c) { t.reachAppWaitPolling(c); },
     {kPaidInTheApp, kCancelled, kFailedInTheApp, kConfirmed}},
    {"the verdict waiting for the last poll", R"(, "delays": {"Pay/getUserSuccess": 1.5})",
     [](PayMoments& t, OVNewPayVC& c) { t.reachVerdictPending(c); },
     {kPaidInTheApp, kCancelled, kFailedInTheApp, kUnknown}},
    {"after the verdict", "", [](PayMoments& t, OVNewPayVC& c) { t.reachVerdict(c); },
     {kUnknown, kUnknown, kUnknown, kUnknown}},
};

std::vector<Moment> appAnswerRows() {
    static std::deque<std::string> names;
    std::vector<Moment> rows;
    for (const auto& moment : kAppMoments)
        for (const auto& status : kAppStatuses) {
            names.push_back(std::string(status.status) + " " + moment.name);
            const auto& heard = moment.heard[status.kind];
            rows.push_back({.name = names.back().c_str(), .fake = moment.fake, .style = 5, .reach = moment.reach,
                            .appStatus = status.status, .heardPaid = heard.paid, .heardMessage = heard.message,
                            .heardCode = heard.code});
        }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(AppAnswers, PayAppAnswers, testing::ValuesIn(appAnswerRows()), rowName);

class PaySessionEnds : public PayOutcomeRows {};

TEST_P(PaySessionEnds, TheGameHearsAtOnceWhatTheClientKnows) {
    const Moment& m = GetParam();
    auto c = reachRow(m);
    ASSERT_TRUE(c) << "the moment was not reached";
    const int heardBefore = o_.successes + o_.failures;
    const size_t handed = handedToTheApp();

    gbtest::endSession();
    driver_.settle();
    if (!heardBefore) {
        SCOPED_TRACE("at once");
        expectHeard(m);
    }
    // Whatever was still on its way comes now, and the app answers "paid".
    if (handed) appReturns("resultStatus=9000");
    driver_.advance(3);
    settleFor(1);
    expectHeard(m);
    expectOrders(m);
    gbtest::playAs("player01");
    expectGoneAndTheNextOpens(*c, gameButton_, gameTaps_);
}

// A row of the session's end: the moment, and what the game hears.
Moment endsAt(Moment m, const char* message, const char* code = "", bool paid = false) {
    m.heardPaid = paid;
    m.heardMessage = message;
    m.heardCode = code;
    return m;
}

const char* const kUnknownMsg = OVNewPayVC::kOutcomeUnknown;
const char* const kUnknownCode = OVNewPayVC::kOutcomeUnknownCode;

const Moment kSessionEnds[] = {
    endsAt({.name = "loading", .fake = R"(, "delays": {"pay/getPayWayios": 1.5})", .style = 0,
            .reach = [](PayMoments&, OVNewPayVC&) {}, .loaded = false},
           OVNewPayVC::kAccountChanged, "1"),
    endsAt({.name = "ready", .fake = "", .style = 0, .reach = [](PayMoments&, OVNewPayVC&) {}},
           OVNewPayVC::kAccountChanged, "1"),
    endsAt({.name = "the voucher chooser up", .fake = "", .style = 0,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachChooser(c); }},
           OVNewPayVC::kAccountChanged, "1"),
    endsAt({.name = "web order in flight", .fake = R"(, "delays": {"H5pay/pay": 1})", .style = 1,
            .reach = [](PayMoments&, OVNewPayVC&) {}},
           kUnknownMsg, kUnknownCode),
    endsAt({.name = "app order in flight", .fake = R"(, "delays": {"Alipayapp/apppayios": 1})", .style = 5,
            .reach = [](PayMoments&, OVNewPayVC&) {}},
           kUnknownMsg, kUnknownCode),
    endsAt({.name = "coin charge in flight", .fake = R"(, "delays": {"Ttbpaynew/ttbnew": 1})", .style = 3,
            .reach = [](PayMoments&, OVNewPayVC&) {}},
           kUnknownMsg, kUnknownCode),
    endsAt({.name = "voucher balance charge in flight", .fake = R"(, "delays": {"Ttbpaynew/djqpay": 1})",
            .style = 4, .reach = [](PayMoments&, OVNewPayVC&) {}},
           kUnknownMsg, kUnknownCode),
    endsAt({.name = "pay page up", .fake = "", .style = 6,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachPage(c, true); }},
           kUnknownMsg, kUnknownCode),
    endsAt({.name = "web notice pending", .fake = "", .style = 2,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachNotice(c, 1); }},
           kUnknownMsg, kUnknownCode),
    endsAt({.name = "web notice confirmed", .fake = R"(, "confirmAt": 1)", .style = 1,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachConfirmed(c); }},
           "支付成功", "", true),
    endsAt({.name = "notice nothing to pay", .fake = R"(, "code11": true)", .style = 1,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachNoticeAtOnce(c); }},
           "支付成功", "", true),
    endsAt({.name = "in the app", .fake = "", .style = 5,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachApp(c, ""); }},
           kUnknownMsg, kUnknownCode),
    endsAt({.name = "app notice 9000", .fake = "", .style = 5,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachApp(c, "resultStatus=9000"); }},
           "充值成功", "", true),
    endsAt({.name = "app notice 6001", .fake = "", .style = 5,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachApp(c, "resultStatus=6001"); },
            .appStatus = "6001"},
           "取消充值", "1"),
    endsAt({.name = "app notice 4000", .fake = "", .style = 5,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachApp(c, "resultStatus=4000"); },
            .appStatus = "4000"},
           "充值失败", "1"),
    endsAt({.name = "app notice 8000 pending", .fake = "", .style = 5,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachAppPending(c); }},
           kUnknownMsg, kUnknownCode),
    endsAt({.name = "app notice 8000 confirmed", .fake = R"(, "confirmAt": 1)", .style = 5,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachAppPendingConfirmed(c); }},
           "支付成功", "", true),
    endsAt({.name = "notice of unknown outcome", .fake = R"(, "delays": {"Ttbpaynew/ttbnew": 2})", .style = 3,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachNoticeAtOnce(c); }, .timeout = 1},
           kUnknownMsg, kUnknownCode),
    endsAt({.name = "waiting for the app after back", .fake = "", .style = 5,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachAppWait(c); }},
           kUnknownMsg, kUnknownCode),
    endsAt({.name = "the verdict waiting for the last poll", .fake = R"(, "delays": {"Pay/getUserSuccess": 1.5})",
            .style = 5, .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachVerdictPending(c); }},
           kUnknownMsg, kUnknownCode),
    endsAt({.name = "after a coin payment", .fake = "", .style = 3,
            .reach = [](PayMoments& t, OVNewPayVC& c) { t.reachAfterCoins(c); }},
           "支付成功", "", true),
};

INSTANTIATE_TEST_SUITE_P(SessionEnds, PaySessionEnds, testing::ValuesIn(kSessionEnds), rowName);

} // namespace
