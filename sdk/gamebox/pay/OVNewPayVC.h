#pragma once
// The game-box pay centre: opened for one order by the facade, it asks the
// platform for the player's pay ways ("pay/getPayWayios"), shows the product,
// the struck-through amount, the discounted price and the balances, lets the
// player pick a pay way (styles 1 to 6) and a voucher (OVCouponsVC), and
// runs the pay flow of the chosen style (doPay, OVNewPayVCFlows.cpp): web
// pay through the platform's page and a result poll, official WeChat web
// pay, the Alipay app through OVPayPlug, platform coins, the voucher
// balance; web and app payments end in the result notice (OVPayNoticeView)
// over a dimming cover over the whole window of the centre.
//
// One payment at a time: an entry call while a payment is open fails at
// once; one asked after the previous payment's outcome opens, presented
// once the previous centre has left the window.
// Each centre keeps its own order and callbacks and lives in one phase at
// a time (Phase): loading its pay ways, ready, an order in flight, the pay
// page up, the payment app holding the order, the result notice up, ended.
// Only a ready or loading centre takes taps on its pay button, rows,
// vouchers and back; the notice's cover lies over the whole window, so
// nothing of the centre under it takes a tap, and both its buttons close
// the centre. The back button ends the payment as a failure ("取消充值",
// "1", amount), except while the payment app holds the order: then the
// app's answer or the platform's confirmation (the result poll) is the
// outcome, and without either by the poll's end the outcome is unknown
// (kOutcomeUnknown, kOutcomeUnknownCode); the order is then decided and a
// later answer of it only logs. Only the app's "9000", "6001" and "4000"
// are answers; any other leaves the outcome to the poll. A payment request
// (a charge or an order) without an answer that reads ends in the notice
// of unknown outcome: the platform may have taken it. A
// centre closes whole (its presenter's dismissal, whatever its stack holds
// or animates), and reports its outcome once; every later reply and result
// is dropped with a log line.
//
// What the game hears follows what the client knows (knownNow): a success
// it saw is a success, an order out without a verdict (in flight, on the
// page, in the app, a notice not confirmed) is the unknown outcome, and
// only a payment left or refused before any order, or answered as
// cancelled or failed by the app, is a failure with its code. Every order
// reply is checked for what the next step needs (a page address, an order
// string): one without it is a refusal (kOrderUnusable). A refusal asks
// the platform's prices again, so a retry goes out at the price it asks.
//
// A centre belongs to the account session the game plays when it opens
// (none played: no centre, the failure kNoPlayer). Its requests, the
// voucher chooser's, the poll's and the wait for the payment app name that
// session's account; when the session ends, the centre ends with it at once
// (closed, the wait and the poll stopped) and the game hears at once what
// the client knows then (knownNow; kAccountChanged when nothing was
// ordered); every later answer only logs, and no order goes out after that.
//
// A centre also belongs to the game that asked it (GameGeneration): when the
// game restarts, the centre ends with it at once in the same way, and its
// caller hears what the client knows then (kGameRestarted when nothing was
// ordered): the native side that asked outlives the restart. Every later
// answer only logs.
//
// Prices are Decimal texts cut down at two places, always made from the
// amount, the chosen voucher and the discount together (applyPrices); coin
// amounts are ⌈yuan × 10⌉ (Decimal.h).
//
// Ownership: the navigation controller presented on the top window holds
// the centre; request callbacks, the notice's buttons, the app-pay result
// and the poll's ticks hold it weakly. The centre holds the notice, the
// cover and the poll's timer source. Threads: main thread only.

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Timer.h"
#include "sdk/gamebox/pay/OVCouponsVC.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/GameGeneration.h"
#include "sdk/gamebox/ui/OVBaseVC.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sdk::gamebox {

class OVPayNoticeView;
class OVWebPayVC;

class OVNewPayVC : public OVBaseVC {
public:
    using Success = std::function<void(const std::string& message, const std::string& amount)>;
    using Failed = std::function<void(const std::string& message, const std::string& code, const std::string& amount)>;
    // The unknown outcome, told apart from every failure: no code a
    // platform reply carries can reach it.
    using Unknown = std::function<void(const std::string& message, const std::string& amount)>;

    // The order of one pay centre.
    struct Order {
        std::string roleid, ServiceID, money, cpExtend, productName, productDesc;
        std::optional<std::string> realMoney, djqMoney, cid;
        Success success;
        Failed failed;
        Unknown unknown; // may be empty: the unknown outcome then goes to failed
    };

    static constexpr const char* kBoard = "OVNewPayVC";
    // The toast and the failure of a payment asked with an amount that is
    // no pay amount (isPayAmount): told on the next turn, nothing opened.
    static constexpr const char* kBadAmount = "金额格式异常";
    // The failure of a payment asked with no player logged in.
    static constexpr const char* kNoPlayer = "请先登录";
    // The failure of a payment whose account session ended before any order.
    static constexpr const char* kAccountChanged = "账号已变更";
    // The failure of a payment whose game restarted before any order.
    static constexpr const char* kGameRestarted = "游戏已重启";
    // The failure of a payment asked while another centre is open.
    static constexpr const char* kPaymentOpen = "已有支付正在进行";
    // The failure of a payment whose outcome the centre cannot know: a
    // charge or an order without an answer that reads, an order out when
    // the centre ended, an app order the app never answered while the
    // platform never confirmed it.
    static constexpr const char* kOutcomeUnknown = "支付结果未知";
    // Its code for a caller that gave no unknown callback: neither a
    // cancel's ("1") nor an order refusal's ("3"). A coin or voucher
    // refusal hands on the platform's code, which may be -1 as well: only
    // the unknown callback tells the two apart.
    static constexpr const char* kOutcomeUnknownCode = "-1";
    // The notice over a payment without an answer that reads.
    static constexpr const char* kOutcomeUnknownNotice = "支付结果未知，请勿重复支付";
    // The toast of the Alipay app way while an earlier app order's answer is owed.
    static constexpr const char* kAppAnswerOwed = "上一笔支付宝支付尚未返回结果";
    // The toast of an order reply without what the next step needs (the
    // pay page's address, the app's order string): a refusal.
    static constexpr const char* kOrderUnusable = "订单信息异常，请重试";
    static constexpr const char* kIdentifier = "OVNewPayVC";

    // The entry: a bad amount shows kBadAmount, opens nothing and fails
    // (kBadAmount, "1", amount) on the next turn; with no
    // player logged in (no account session the game plays: none, or a login
    // still under way) the payment fails at once (kNoPlayer, "1", amount)
    // before any request; while
    // another centre is open (on screen, or waiting for the payment app's
    // result) the payment fails at once (kPaymentOpen, "1", amount); else
    // the floating button hides and a centre opens on the top window.
    // `unknown`, when given, hears the unknown outcome (kOutcomeUnknown,
    // amount) in place of failed(kOutcomeUnknown, kOutcomeUnknownCode, amount).
    static void loadToPayVCWithroleid(const std::string& roleid, const std::string& ServiceID,
                                      const std::string& aliPayMoney, const std::string& cpExtend,
                                      const std::string& productName, const std::string& productDesc,
                                      Success success, Failed faild, Unknown unknown = nullptr);
    // Digits and one point at most, at least one digit, at most 8 digits
    // before the point and 4 after it.
    static bool isPayAmount(const std::string& amount);

    static std::shared_ptr<OVNewPayVC> create();
    ~OVNewPayVC() override;

    // The account session the centre belongs to.
    AccountSession::Id session() const { return session_; }
    // The game's generation that asked the payment.
    GameGeneration::Id generation() const { return generation_; }
    Order& order() { return order_; }
    const Order& order() const { return order_; }
    float discount() const { return discount_; }
    unsigned payStyle() const { return payStyle_; }
    unsigned firstSelected() const { return firstSelected_; }
    bool isAlipayTwo() const { return isAlipayTwo_; }
    // Where a centre is in its life; each takes its own taps and answers.
    enum class Phase {
        Loading,  // the pay ways are asked: rows, vouchers and back work, pay waits
        Ready,    // pay, rows, vouchers and back work
        Ordering, // a payment request is in flight: nothing takes a tap
        OnPage,   // the web pay page is pushed over the centre
        InApp,    // the payment app holds the order: only back works
        Notice,   // the result notice is up: only its buttons work
        Ended,    // closing or closed (or waiting for the app after back)
    };
    Phase phase() const { return phase_; }
    static const char* phaseName(Phase phase); // for log lines
    // A payment request is in flight: the pay and back buttons wait for it.
    bool isOrdering() const { return phase_ == Phase::Ordering; }
    // Closing or closed: the outcome has been reported, or is the app's.
    bool hasEnded() const { return phase_ == Phase::Ended; }
    // The result notice is up over the centre.
    bool isNoticeUp() const { return phase_ == Phase::Notice; }
    // Its payment is open: on screen before its outcome was reported,
    // waiting for the payment app's result, or waiting to be presented
    // until the previous centre has left; never once ended with its game.
    bool isOpen() const;
    bool isWxpayTwo() const { return isWxpayTwo_; }
    std::shared_ptr<platform::ui::ProgressHUD> hud() const { return hud_; }

    void setPayStyle(unsigned style);
    void setPayViewWithPayStyle(unsigned style, const std::shared_ptr<platform::ui::Button>& currentBtn);
    // The product, the struck-through amount and the prices (applyPrices).
    void initUI();
    void loadData();
    // The voucher button: presents OVCouponsVC with the amount.
    void goToCoupons();
    // A voucher chosen in OVCouponsVC; one whose value is no number is
    // refused with a log line.
    void chooseCoupon(const OVCouponsModel& model);
    // An order is out (its request in flight, its page, the payment app or
    // the notice holding it) or the centre has ended: the voucher button is
    // disabled, and neither a row nor a voucher changes the price.
    bool priceHeld() const { return phase_ != Phase::Loading && phase_ != Phase::Ready; }
    // The pay button (enabled, and doing something, only while the centre
    // is ready): disables itself and starts the flow of payStyle
    // (1 "wx", 2 "zfb", 3 coins, 4 voucher balance, 5 Alipay app, 6 official
    // WeChat); any other style does nothing and leaves the button enabled.
    // The Alipay app way sends nothing, with the toast kAppAnswerOwed, while
    // an earlier app order's result is awaited and its verdict not given.
    void doPay();
    void goToPayWithType(const std::string& type, const std::string& title);
    void goToGFWxPay();
    void goToAlipayAppPay();
    void goToPtbPay();
    void goToDjqPay();
    // Nothing left to pay (code 11): the notice reads "支付成功", no poll.
    void payWithFree();
    // The refused web, WeChat or app order: toast, failure, centre open,
    // the prices asked again.
    void orderRefused(const std::optional<std::string>& message);
    // An order reply that lacks `what` the next step needs: refused with
    // kOrderUnusable.
    void orderUnusable(const char* way, const char* what);
    // A payment request of `way` answered with `result`: whether its reply
    // may still act (false, with a log line naming both, unless the centre
    // is waiting for it).
    bool orderAnswered(const char* way, const std::string& result);
    // A coin or voucher charge accepted: the centre closes, then success.
    void chargeTaken(const std::string& message);
    // A coin or voucher charge refused by the platform: toast, failure with
    // its message and code, the centre ready for another try once the
    // prices are asked again.
    void chargeRefused(const std::optional<std::string>& message, const std::string& code);
    // A payment request (a charge or an order) got no answer that reads:
    // the platform may have taken it. The notice kOutcomeUnknownNotice,
    // whose buttons report kOutcomeUnknown; no second order meanwhile.
    void outcomeUnknown(const char* way);
    // The web pay page was left: pop it, the notice "支付中..." of unknown
    // outcome until the poll confirms, and the poll; once per page, and
    // never over a confirmation.
    void webPageClosed(OVWebPayVC& page);
    // The app-pay bridge's result. An outcome ("9000", "6001", "4000"): the
    // notice shows the status; once the back button has closed the centre
    // while the app was open, the result is the outcome itself. Any other
    // status: in the app, the notice "支付中..." of unknown outcome and the
    // poll; after back, the poll goes on. `resultStatus` is the app's own.
    void appPayResult(unsigned payWay, const std::string& status, const std::optional<std::string>& error,
                      const std::string& resultStatus = "");
    // The payment app holds this centre's order and has not answered yet.
    bool isAppPayOpen() const { return phase_ == Phase::InApp || awaitingApp_; }
    // Closed by the back button while the app was open: the app's outcome
    // (9000, 6001, 4000) is the payment's when it comes first; meanwhile the result poll asks
    // the platform, whose confirmation is a success ("支付成功"), and a poll
    // that ends without one (its requests out answered) ends the payment as
    // of unknown outcome (kOutcomeUnknown, kOutcomeUnknownCode).
    bool isAwaitingAppResult() const { return awaitingApp_; }

    // The result poll: "Pay/getUserSuccess" at once and then every 2 s on the
    // main loop's clock, 31 requests at most; a confirmation ("z" "1") turns
    // the notice into "支付成功" and stops it. loadTimer restarts a running
    // poll; pause stops it; resume is loadTimer.
    void loadTimer();
    void pause();
    void resume() { loadTimer(); }
    bool isPolling() const { return timer_ != nullptr; }

    // Made on first use and kept.
    std::shared_ptr<platform::ui::View> coverView();
    std::shared_ptr<OVPayNoticeView> noticeView();
    // The notice's phase: the cover over the whole window of the centre
    // (else the top window), the notice in its middle; what the centre
    // presented (the voucher chooser) goes first.
    void showNotice();
    std::shared_ptr<platform::ui::Button> payBtn() const { return payBtn_; }

    // The back button: the closing steps, then failure("取消充值", "1", amount);
    // nothing (a log line) unless the centre is loading, ready or the app
    // holds its order, when the outcome waits for the app's result.
    void popAction() override;
    // The closing steps alone (used by the pay flows): the centre ends, the
    // notice's cover goes, the floating button shows again when a player is
    // logged in, and the centre's presenter dismisses it whole.
    void closePayCentre();
    bool shouldAutorotate() const override { return false; }

    // The row of a style 1..6 (its view's height is 0 when hidden), and labels.
    std::shared_ptr<platform::ui::View> row(unsigned style) const;
    std::shared_ptr<platform::ui::Button> rowButton(unsigned style) const;
    std::shared_ptr<platform::ui::Label> realMoneyL() const { return realMoneyL_; }
    std::shared_ptr<platform::ui::Label> discountL() const { return discountL_; }
    std::shared_ptr<platform::ui::Label> moneyL() const { return moneyL_; }
    std::shared_ptr<platform::ui::Label> remainPtbL() const { return remainPtbL_; }
    std::shared_ptr<platform::ui::Label> remainDjqL() const { return remainDjqL_; }
    std::shared_ptr<platform::ui::Button> couponsBtn() const { return couponsBtn_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    // The centre the last entry call opened.
    static std::weak_ptr<OVNewPayVC>& openCentre();
    void handlePayWays(const std::optional<platform::Value>& reply);
    // No way selected: nothing on a hidden row can be paid.
    void selectNone();
    // realMoney, djqMoney and cid from the amount, the voucher and the
    // discount, and the price label of the selected style.
    void applyPrices();
    void showPrice(unsigned style);
    // The price the selected style sends reads as a number.
    bool priceIsSound() const;
    // Enters a phase; the pay, voucher and back buttons follow it.
    void setPhase(Phase phase);
    void failureExit();
    // The pay-ways request has ended (any way): the HUD goes, pay works.
    void waysAnswered();
    // Ready once the pay ways, and the voucher asked again, have answered.
    void readyWhenAnswered();
    // After a refusal: the chosen voucher asked again; one the platform no
    // longer offers (withdrawn, used, unavailable) is unchosen.
    void recheckCoupon();
    void couponListed(const std::vector<OVCouponsModel>& listed);
    void hideHud();
    std::string discountText() const; // "%f" of the discount
    std::string discountLabel() const; // "（%.1f折）"
    void setRowHeight(unsigned style, double height);
    void layoutRows();
    void pushWebPage(const std::string& url, bool isGFWXH5, const std::string& title);
    // A notice button: the cover goes, the centre closes, the callback the
    // notice's error selects; `toBox` then opens the game-box app or page.
    void noticeClosed(const std::optional<std::string>& error, const std::string& status, bool toBox);
    void pollTick();
    // The outcome of a centre closed while the payment app was open.
    void appOutcome(const std::string& status, bool paid);
    // Runs `then` once this centre has left the window (at once when it is
    // not on it).
    void afterDismissal(std::function<void()> then);
    void dismissed();
    // Its session ended: the centre ends, its outcome what the client knows (knownNow).
    void sessionEnded();
    // The game that asked it restarted: the centre ends, its outcome what
    // the client knows (knownNow; kGameRestarted when nothing was ordered).
    void gameRestarted();
    // Ends the centre now, whatever its phase: closed, or the wait for the
    // payment app and its poll stopped.
    void endNow();
    // What the client knows of the payment now, as the game would hear it:
    // paid, the unknown outcome (its own signal, never read from the code),
    // or a failure with its code.
    struct Known {
        bool paid;
        std::string message, code;
        bool unknown = false;
    };
    static Known unknownOutcome() { return {false, kOutcomeUnknown, kOutcomeUnknownCode, true}; }
    // The outcome of the wait for the payment app: the poll and the wait end.
    void appDecided(const Known& known);
    // The payment's one outcome to the caller; a second is dropped.
    void report(const Known& known);
    // `nothingOrdered`: the failure's message when no order is out.
    Known knownNow(const char* nothingOrdered);
    // The notice's outcome: none for success, else its status.
    static Known noticeKnows(const std::optional<std::string>& error, const std::string& status);
    // The notice "支付中..." of unknown outcome until the poll confirms.
    void showPending();
    // After a refusal: the pay ways and prices asked again.
    void refreshPrices();
    std::string payDiscountText() const; // "%.2f" of the discount

    Order order_;
    AccountSession::Id session_ = 0;
    AccountSession::Token sessionEnd_ = 0;
    GameGeneration::Id generation_ = 0;
    GameGeneration::Token generationEnd_ = 0;
    float discount_ = 1.0f;
    unsigned payStyle_ = 0, firstSelected_ = 0;
    unsigned chosenWhileLoading_ = 0; // the row tapped before the pay ways answered
    bool isAlipayTwo_ = false, isWxpayTwo_ = false;
    Phase phase_ = Phase::Loading;
    bool awaitingApp_ = false, reported_ = false;
    // The pay ways are asked again after a refusal.
    bool refreshing_ = false;
    // Requests a loading centre waits for before pay works.
    bool waysAsked_ = false, couponAsked_ = false;
    // The notice waits over an app order that answered no outcome.
    bool appNoticePending_ = false;
    // The order this centre handed to the payment app (0 before one).
    uint64_t appOrder_ = 0;
    // Poll requests sent whose reply or failure has not come; the verdict
    // of the wait for the app waits for them (verdictDue_).
    int pollsOut_ = 0;
    bool verdictDue_ = false;
    // Its order handed to the app is decided (no-op once answered or when
    // none was handed).
    void decideAppOrder();
    // The end of the wait for the app without an answer or confirmation.
    void appVerdict();
    // A poll's reply or failure came.
    void pollAnswered();
    // After a reply that confirmed nothing: the verdict that waited for the
    // last poll out.
    void lastPollUnconfirmed();
    // While awaiting the app's result the centre is off screen: it holds
    // itself until the outcome; the poll holds it weakly.
    std::shared_ptr<OVNewPayVC> keepAlive_;
    // Opened while the previous centre still leaves: presented once it has.
    bool presentPending_ = false;
    std::vector<std::function<void()>> whenDismissed_;
    std::optional<OVCouponsModel> coupon_;
    std::weak_ptr<platform::ui::Button> selectedIconBtn_;
    std::shared_ptr<platform::ui::ProgressHUD> hud_;
    std::shared_ptr<platform::ui::Label> productNameL_, moneyL_, realMoneyL_, discountL_, remainPtbL_, remainDjqL_;
    std::shared_ptr<platform::ui::Button> couponsBtn_, payBtn_;
    std::shared_ptr<platform::ui::View> rowsView_;
    std::array<std::shared_ptr<platform::ui::View>, 6> rows_;
    std::array<std::shared_ptr<platform::ui::Button>, 6> rowButtons_;
    std::array<double, 6> rowHeights_{};
    std::shared_ptr<platform::ui::View> coverView_;
    std::shared_ptr<OVPayNoticeView> noticeView_;
    std::shared_ptr<platform::ui::TimerSource> timer_;
    int pollCounter_ = 30;
};

} // namespace sdk::gamebox
