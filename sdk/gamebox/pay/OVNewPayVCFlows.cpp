// The pay centre's pay flows: the pay button by style, refused orders, the
// web pay page and its result poll, the Alipay app way, coins and the
// voucher balance, and the result notice with its cover.
//
// Success is decided only by the platform's replies and the payment app's
// result, read as the platform's client reads them (PlatformCodes.h): "z"
// 1 of the coin and voucher payments, the code 11 (nothing to pay) of an
// order request, "z" equal to "1" of the poll, "9000" from the app-pay
// bridge. A reply to a payment that the client cannot read, and an order
// out without a verdict, are of unknown outcome, never a failure with the
// cancel's or a refusal's code, and never an invitation to pay again. Each reply and result acts only in the
// phase that waits for it; any other (the centre gone, ended or past that
// step) is dropped with a log line naming its way and result, so one
// payment reaches the caller once. An order reply is handed on only with
// what the next step needs.

#include "sdk/gamebox/pay/OVNewPayVC.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SystemURL.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/net/ApiCommon.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/net/HTTPParams.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/net/OVPayAPI.h"
#include "sdk/gamebox/net/PlatformCodes.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/pay/Decimal.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"
#include "sdk/gamebox/pay/OVPayPlug.h"
#include "sdk/gamebox/pay/OVWebPayVC.h"
#include "sdk/gamebox/ui/REZMessage.h"
#include "sdk/gamebox/ui/REZWindowManager.h"

#include <cstdio>

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

constexpr double kPollInterval = 2.0;
constexpr int kPollCount = 30; // the counter's start: 31 requests, 30 down to 0
// The ways as the log names them (the rows' log texts), and the poll.
const char* const kWayWx = "微信H5";
const char* const kWayAlipay = "支付宝H5";
const char* const kWayPtb = "平台币";
const char* const kWayDjq = "代金券支付";
const char* const kWayAlipayApp = "支付宝APP";
const char* const kWayGFWx = "官方微信H5";
const char* const kWayPoll = "Pay/getUserSuccess";
const char* const kWayPage = "pay page";

Text text(const std::string& s) { return Value(s); }
Text text(const std::optional<std::string>& s) { return s ? Text(Value(*s)) : std::nullopt; }

// A reply's text as the callbacks hand it: absent and null are "".
std::string shown(const Text& value) {
    if (!value || value->isNull()) return "";
    return value->type() == Value::Type::Text ? value->asText() : platform::description(*value);
}

std::shared_ptr<OVNewPayVC> lockCentre(const std::weak_ptr<ViewController>& weak) {
    return std::static_pointer_cast<OVNewPayVC>(weak.lock());
}

// A reply's text the next step can use: present, a text, not empty.
bool usable(const Text& value) {
    return value && value->type() == Value::Type::Text && !value->asText().empty();
}

// An answer that no centre waits for any more.
void dropped(const char* way, const std::string& result) {
    engine::log("OVNewPayVC: a %s answer reached no centre and is dropped: %s", way, result.c_str());
}

// The centre when it still waits for the order's answer; else the answer
// is dropped with a log line.
std::shared_ptr<OVNewPayVC> answered(const std::weak_ptr<ViewController>& weak, const char* way,
                                     const std::string& result) {
    auto s = lockCentre(weak);
    if (!s) {
        dropped(way, result);
        return nullptr;
    }
    return s->orderAnswered(way, result) ? s : nullptr;
}

// The ways paid by one request (coins, the voucher balance): the reply ends
// the payment, or a refusal leaves the centre open for another try.
template <class Reply>
std::function<void(const Reply&)> paidAtOnce(std::weak_ptr<ViewController> weak, const char* way) {
    return [weak, way](const Reply& result) {
        // The platform's message, when it wrote one as a text.
        const std::string message = codes::shownText(result.mesage).value_or("");
        if (auto s = answered(weak, way, "paid: " + message)) s->chargeTaken(message);
    };
}

std::function<void(const OVPayAPI::Message&, const OVPayAPI::Message&)> refusedAtOnce(
    std::weak_ptr<ViewController> weak, const char* way) {
    return [weak, way](const OVPayAPI::Message& message, const OVPayAPI::Message& code) {
        if (auto s = answered(weak, way, "refused: " + message.value_or("") + " (" + code.value_or("") + ")"))
            s->chargeRefused(message, code.value_or(""));
    };
}

// A payment the platform may have taken without an answer that says: no
// second order before it is known.
OVPayAPI::Unknown unreadable(std::weak_ptr<ViewController> weak, const char* way) {
    return [weak, way] {
        if (auto s = answered(weak, way, "no answer that reads")) s->outcomeUnknown(way);
    };
}

// A refused web, WeChat or app order; the centre stays open.
OVPayAPI::Failed refused(std::weak_ptr<ViewController> weak, const char* way) {
    return [weak, way](const OVPayAPI::Message& message) {
        if (auto s = answered(weak, way, "refused: " + message.value_or(""))) s->orderRefused(message);
    };
}

// The code 11 of an order: nothing is left to pay.
OVPayAPI::NothingToPay nothingToPay(std::weak_ptr<ViewController> weak, const char* way) {
    return [weak, way] {
        if (auto s = answered(weak, way, "nothing to pay (11)")) s->payWithFree();
    };
}

} // namespace

OVNewPayVC::~OVNewPayVC() {
    // The loop holds a running source: the poll ends with its centre, and so
    // does the cover the top window holds.
    if (timer_) timer_->cancel();
    if (coverView_) coverView_->removeFromSuperview();
    AccountSession::forget(sessionEnd_);
    GameGeneration::forget(generationEnd_);
    decideAppOrder();
    // A centre waiting for this one to leave must not wait for ever.
    dismissed();
}

void OVNewPayVC::setPhase(Phase phase) {
    phase_ = phase;
    if (!payBtn_) return; // not loaded yet
    // Only a centre that waits for the player takes these taps.
    payBtn_->setEnabled(phase == Phase::Ready);
    couponsBtn_->setEnabled(!priceHeld());
    bool back = phase == Phase::Loading || phase == Phase::Ready || phase == Phase::InApp;
    // The back arrow is the first subview of the bar's left item.
    auto item = navigationItem().leftBarButtonItem;
    if (!item || !item->customView) return;
    for (const auto& view : item->customView->subviews())
        if (auto button = std::dynamic_pointer_cast<Button>(view)) button->setEnabled(back);
}

bool OVNewPayVC::orderAnswered(const char* way, const std::string& result) {
    if (phase_ != Phase::Ordering) {
        dropped(way, result);
        return false;
    }
    return true;
}

void OVNewPayVC::chargeTaken(const std::string& message) {
    closePayCentre();
    report({true, message, ""});
}

void OVNewPayVC::chargeRefused(const std::optional<std::string>& message, const std::string& code) {
    REZMessage::showMessage(message, view());
    setPhase(Phase::Ready);
    if (auto failed = order_.failed) failed(message.value_or(""), code, order_.money);
    refreshPrices();
}

void OVNewPayVC::refreshPrices() {
    // The caller's failure callback may have ended the centre (a logout).
    if (phase_ != Phase::Ready) return;
    // The platform may refuse because its price changed: a retry at the
    // price shown would be refused again.
    engine::log("OVNewPayVC: an order was refused; the pay ways and prices are asked again");
    chosenWhileLoading_ = payStyle_;
    refreshing_ = true;
    setPhase(Phase::Loading);
    loadData();
    // A voucher withdrawn at the platform would have every retry refused.
    recheckCoupon();
}

void OVNewPayVC::outcomeUnknown(const char* way) {
    engine::log("OVNewPayVC: the %s payment got no answer that reads; its outcome is unknown (%s)", way,
                kOutcomeUnknown);
    auto notice = noticeView();
    notice->payError = std::string(kOutcomeUnknown);
    notice->payStatus = kOutcomeUnknown;
    notice->statusL()->setText(kOutcomeUnknownNotice);
    showNotice();
}

std::string OVNewPayVC::payDiscountText() const {
    char out[64];
    std::snprintf(out, sizeof out, "%.2f", double(discount_));
    return out;
}

void OVNewPayVC::doPay() {
    if (phase_ != Phase::Ready) {
        engine::log("OVNewPayVC: pay tapped while %s; nothing is sent", phaseName(phase_));
        return;
    }
    if (payStyle_ >= 1 && payStyle_ <= 6 && !priceIsSound()) {
        // Never an order whose price did not come from the arithmetic.
        engine::log("OVNewPayVC: the price of style %u is no number; nothing is sent", payStyle_);
        REZMessage::showMessage(std::string("金额格式异常"), view());
        return;
    }
    switch (payStyle_) {
    case 1: return goToPayWithType("wx", "微信支付");
    case 2: return goToPayWithType("zfb", "支付宝支付");
    case 3: return goToPtbPay();
    case 4: return goToDjqPay();
    case 5: return goToAlipayAppPay();
    case 6: return goToGFWxPay();
    default: engine::log("OVNewPayVC: pay style %u has no flow", payStyle_);
    }
}

void OVNewPayVC::orderRefused(const std::optional<std::string>& message) {
    setPhase(Phase::Ready);
    REZMessage::showMessage(message, view());
    if (order_.failed) {
        auto failed = order_.failed;
        failed("无法通知服务器", "3", order_.money);
    }
    refreshPrices();
}

void OVNewPayVC::orderUnusable(const char* way, const char* what) {
    engine::log("OVNewPayVC: the %s order reply has no usable %s; refused", way, what);
    orderRefused(std::string(kOrderUnusable));
}

void OVNewPayVC::goToPayWithType(const std::string& type, const std::string& title) {
    setPhase(Phase::Ordering);
    const char* way = type == "wx" ? kWayWx : kWayAlipay;
    std::weak_ptr<ViewController> weak = weak_from_this();
    OVPayAPI(session_).doH5PayWithMoney(
        text(order_.money), text(order_.realMoney), text(order_.cid), text(NSStringURLEncode::getOrderNumber()),
        text(payDiscountText()), text(type), text(order_.roleid), text(order_.ServiceID), text(order_.productName),
        text(order_.productDesc), text(order_.cpExtend),
        [weak, title, way](const NotifyServer& result) {
            auto s = answered(weak, way, "page " + shown(result.url));
            if (!s) return;
            if (!usable(result.url)) return s->orderUnusable(way, "pay page address");
            s->pushWebPage(shown(result.url), false, title);
        },
        refused(weak, way), nothingToPay(weak, way), unreadable(weak, way));
}

void OVNewPayVC::goToGFWxPay() {
    setPhase(Phase::Ordering);
    std::string path = isWxpayTwo_ ? api::kWxH5PayOther : api::kWxH5Pay;
    std::weak_ptr<ViewController> weak = weak_from_this();
    OVPayAPI(session_).doWxPayWithMoney(
        text(order_.money), text(order_.realMoney), text(order_.cid), text(NSStringURLEncode::getOrderNumber()),
        text(payDiscountText()), text(order_.roleid), text(order_.ServiceID), text(order_.productName),
        text(order_.productDesc), text(order_.cpExtend), path,
        [weak](const NotifyServer& result) {
            auto s = answered(weak, kWayGFWx, "page " + shown(result.url));
            if (!s) return;
            if (!usable(result.url)) return s->orderUnusable(kWayGFWx, "pay page address");
            s->pushWebPage(shown(result.url), true, "微信支付");
        },
        refused(weak, kWayGFWx), nothingToPay(weak, kWayGFWx), unreadable(weak, kWayGFWx));
}

void OVNewPayVC::pushWebPage(const std::string& url, bool isGFWXH5, const std::string& title) {
    setPhase(Phase::OnPage);
    auto page = OVWebPayVC::create(url);
    page->setIsGFWXH5(isGFWXH5);
    page->navigationItem().title = title;
    std::weak_ptr<ViewController> weak = weak_from_this();
    page->setWebViewCallBack([weak](const std::shared_ptr<OVWebPayVC>& closed) {
        if (auto s = lockCentre(weak); s && closed) s->webPageClosed(*closed);
    });
    auto nav = navigationController();
    FAIL_IF(!nav, , "the pay centre has no navigation controller for the pay page");
    nav->pushViewController(page, true);
}

void OVNewPayVC::webPageClosed(OVWebPayVC& page) {
    // A page closes once: another return to the app while it leaves would
    // restart the poll and write the pending outcome over a confirmation.
    if (phase_ != Phase::OnPage) {
        if (phase_ == Phase::Ended) dropped(kWayPage, "closed");
        else engine::log("OVNewPayVC: the pay page closed again; ignored");
        return;
    }
    if (auto nav = page.navigationController()) {
        // Pop only the page itself: a repeated close must not take the centre.
        if (!nav->viewControllers().empty() && nav->viewControllers().back().get() == &page)
            nav->popViewController(true);
    }
    // The pay button stays disabled: the notice ends this payment.
    showPending();
}

void OVNewPayVC::showPending() {
    // The order is out and may be paid: until the poll confirms, closing
    // the notice tells the game the outcome is unknown. The player reads
    // the platform's "支付中...".
    auto notice = noticeView();
    notice->payError = std::string(kOutcomeUnknown);
    notice->payStatus = kOutcomeUnknown;
    notice->statusL()->setText("支付中...");
    showNotice();
    loadTimer();
}

void OVNewPayVC::goToAlipayAppPay() {
    // The app's return names no order: with two out, one's answer could be
    // taken for the other's.
    if (OVPayPlug::sharedInstance().isAwaitingResult()) {
        engine::log("OVNewPayVC: an earlier order's result from the payment app is awaited; no new app order");
        REZMessage::showMessage(std::string(kAppAnswerOwed), view());
        return;
    }
    setPhase(Phase::Ordering);
    std::string path = isAlipayTwo_ ? api::kAlipayAppOther : api::kAlipayApp;
    std::weak_ptr<ViewController> weak = weak_from_this();
    OVPayAPI(session_).doAlipayAppPayWithMoney(
        text(order_.money), text(order_.realMoney), text(order_.cid), text(NSStringURLEncode::getOrderNumber()),
        text(payDiscountText()), text(order_.roleid), text(order_.ServiceID), text(order_.productName),
        text(order_.productDesc), text(order_.cpExtend), path,
        [weak](const AlipayInfo& info) {
            auto s = answered(weak, kWayAlipayApp, "order string");
            if (!s) return;
            // An order string the app cannot take would hold the way with
            // an order nobody can pay.
            if (!usable(info.signStr)) return s->orderUnusable(kWayAlipayApp, "order string");
            auto& plug = OVPayPlug::sharedInstance();
            plug.setAlipayInfo(info);
            plug.setPayWay(OVPayPlug::kPayWayAlipay);
            s->setPhase(Phase::InApp);
            s->appOrder_ = plug.doPay(
                [weak](unsigned payWay, const std::string& status, const std::optional<OVPayPlug::Error>& error) {
                    const std::string code = error ? error->status : std::string("9000");
                    auto s = lockCentre(weak);
                    if (!s) return dropped(kWayAlipayApp, status + " (" + code + ")");
                    s->appPayResult(payWay, status, error ? std::optional<std::string>(error->domain) : std::nullopt,
                                    code);
                });
        },
        refused(weak, kWayAlipayApp), nothingToPay(weak, kWayAlipayApp), unreadable(weak, kWayAlipayApp));
}

void OVNewPayVC::appPayResult(unsigned, const std::string& status, const std::optional<std::string>& error,
                              const std::string& resultStatus) {
    // Processing, unknown, a network error, a status never seen: nothing
    // is known of the money, and the platform's confirmation may still come.
    const bool outcome = OVPayPlug::isOutcome(resultStatus);
    const bool pendingNotice = phase_ == Phase::Notice && appNoticePending_;
    if (!outcome && (awaitingApp_ || pendingNotice)) {
        engine::log("OVNewPayVC: the payment app answered %s, no outcome; the poll goes on", resultStatus.c_str());
        return;
    }
    if (awaitingApp_) return appOutcome(status, !error);
    if (phase_ == Phase::InApp && !outcome) {
        engine::log("OVNewPayVC: the payment app answered %s, no outcome; the poll decides", resultStatus.c_str());
        appNoticePending_ = true;
        return showPending();
    }
    // A second result, or one after the centre closed, would bring the
    // notice back or overwrite its outcome.
    if (phase_ != Phase::InApp && !pendingNotice) return dropped(kWayAlipayApp, status + " (" + resultStatus + ")");
    appNoticePending_ = false;
    pause();
    auto notice = noticeView();
    notice->statusL()->setText(status);
    notice->payError = error;
    notice->payStatus = status;
    if (phase_ != Phase::Notice) showNotice();
}

void OVNewPayVC::appOutcome(const std::string& status, bool paid) {
    appDecided({paid, status, "1"});
}

void OVNewPayVC::appDecided(const Known& known) {
    awaitingApp_ = false;
    verdictDue_ = false;
    pause();
    // Released when this call returns, not before.
    auto keep = std::move(keepAlive_);
    report(known);
}

void OVNewPayVC::appVerdict() {
    // The app never answered and the platform never confirmed: nobody
    // knows whether the money was taken.
    engine::log("OVNewPayVC: no result from the payment app and no confirmation from the platform; %s",
                kOutcomeUnknown);
    appDecided(unknownOutcome());
}

void OVNewPayVC::decideAppOrder() {
    if (appOrder_) OVPayPlug::sharedInstance().decide(appOrder_);
}

void OVNewPayVC::goToPtbPay() {
    setPhase(Phase::Ordering);
    std::weak_ptr<ViewController> weak = weak_from_this();
    OVPayAPI(session_).doPtbPayWithMoney(
        text(std::to_string(coinAmount(order_.money))),
        text(std::to_string(coinAmount(order_.realMoney.value_or(order_.money)))), text(order_.cid),
        text(NSStringURLEncode::getOrderNumber()), text(payDiscountText()), text(order_.roleid),
        text(order_.ServiceID), text(order_.productName), text(order_.productDesc), text(order_.cpExtend),
        paidAtOnce<PtbPay>(weak, kWayPtb), refusedAtOnce(weak, kWayPtb), unreadable(weak, kWayPtb));
}

void OVNewPayVC::goToDjqPay() {
    setPhase(Phase::Ordering);
    std::weak_ptr<ViewController> weak = weak_from_this();
    OVPayAPI(session_).doDjqPayWithMoney(
        text(order_.money), text(order_.djqMoney), text(order_.cid), text(order_.roleid), text(order_.ServiceID),
        text(order_.productName), text(order_.productDesc), text(order_.cpExtend),
        paidAtOnce<DiscountPayWay>(weak, kWayDjq), refusedAtOnce(weak, kWayDjq), unreadable(weak, kWayDjq));
}

void OVNewPayVC::payWithFree() {
    if (phase_ == Phase::Ended) return;
    auto notice = noticeView();
    notice->payError.reset();
    notice->payStatus = "支付成功";
    notice->statusL()->setText("支付成功");
    showNotice();
}

std::shared_ptr<View> OVNewPayVC::coverView() {
    if (!coverView_) {
        coverView_ = View::create(view()->frame()); // showNotice sets the frame it covers
        coverView_->setName("OVNewPayVC.cover");
        coverView_->setBackgroundColor(Color{0, 0, 0, 0.2});
    }
    return coverView_;
}

std::shared_ptr<OVPayNoticeView> OVNewPayVC::noticeView() {
    if (!noticeView_) {
        noticeView_ = OVPayNoticeView::create();
        std::weak_ptr<ViewController> weak = weak_from_this();
        noticeView_->setGoToGameBlock([weak](const OVPayNoticeView::PayError& error, const std::string& status) {
            if (auto s = lockCentre(weak)) s->noticeClosed(error, status, false);
        });
        noticeView_->setGoToApplyBlock([weak](const OVPayNoticeView::PayError& error, const std::string& status) {
            if (auto s = lockCentre(weak)) s->noticeClosed(error, status, true);
        });
    }
    return noticeView_;
}

void OVNewPayVC::showNotice() {
    auto cover = coverView();
    auto notice = noticeView();
    // The centre's own window (the top window when it has none): a cover
    // anywhere else would leave the centre open beside it.
    auto nav = navigationController();
    std::shared_ptr<Window> window = nav && nav->isViewLoaded() ? nav->view()->window() : nullptr;
    if (!window) window = REZWindowManager::topWindow();
    FAIL_IF(!window, , "no window to show the payment notice on");
    // What the centre presented (the voucher chooser) would lie above the cover.
    if (presentedViewController()) dismiss(false);
    // The whole window, taken when shown: the centre's view moves during a
    // push or pop, and the bar above it is the centre's too.
    cover->setFrame(window->bounds());
    notice->setCenter(cover->bounds().center());
    if (notice->superview() != cover) cover->addSubview(notice);
    window->addSubview(cover); // in front of everything the window holds
    setPhase(Phase::Notice);
}

void OVNewPayVC::noticeClosed(const std::optional<std::string>& error, const std::string& status, bool toBox) {
    if (phase_ != Phase::Notice) {
        engine::log("OVNewPayVC: a notice tap while %s is dropped", phaseName(phase_));
        return; // the other button, or a second tap, while closing
    }
    auto keep = std::static_pointer_cast<OVNewPayVC>(shared_from_this());
    closePayCentre();
    report(noticeKnows(error, status));
    if (!toBox) return;
    const std::string box = std::string(api::kBoxScheme) + api::kFanli;
    if (SystemURL::canOpenURL(box)) {
        SystemURL::openURL(box);
    } else {
        SystemURL::openURL(boxDownloadPage() + "?ag=" + shown(ShareVale::sharedInstance().chanelid()));
    }
}

void OVNewPayVC::loadTimer() {
    pause();
    verdictDue_ = false;
    pollCounter_ = kPollCount;
    timer_ = TimerSource::create(TimerSource::Queue::Main);
    timer_->setTimer(0, kPollInterval, 0);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The source is the one this centre holds now: a cancelled poll's late
    // tick must not touch the new one.
    std::weak_ptr<TimerSource> source = timer_;
    timer_->setHandler([weak, source] {
        auto s = lockCentre(weak);
        if (s && s->timer_ && s->timer_ == source.lock()) s->pollTick();
    });
    timer_->resume();
}

void OVNewPayVC::pollAnswered() {
    if (pollsOut_ > 0) --pollsOut_;
}

void OVNewPayVC::lastPollUnconfirmed() {
    if (awaitingApp_ && verdictDue_ && pollsOut_ == 0) appVerdict();
}

void OVNewPayVC::pause() {
    if (!timer_) return;
    timer_->cancel();
    timer_.reset();
}

void OVNewPayVC::pollTick() {
    if (pollCounter_ < 0) {
        pause();
        if (!awaitingApp_) return;
        // A poll still out may confirm: the platform's answer decides.
        if (pollsOut_ > 0) {
            verdictDue_ = true;
            engine::log("OVNewPayVC: the last tick came with %d poll(s) out; their replies decide", pollsOut_);
            return;
        }
        return appVerdict();
    }
    // The platform asks by account name only: its protocol has no order
    // here. The account is this centre's, whoever plays now.
    if (!AccountSession::stillOpen(session_, "the result poll")) return pause();
    Value p = Value::dictionary();
    setObjectForField(p, AccountSession::account().userName, "z");
    std::weak_ptr<ViewController> weak = weak_from_this();
    ++pollsOut_;
    NetWorkManager::sharedInstance().POST(
        apiBase() + api::kPayResult, p,
        [weak](const std::optional<Value>& reply) {
            auto s = lockCentre(weak);
            if (s) s->pollAnswered();
            const bool dictionary = reply && reply->type() == Value::Type::Dictionary;
            const Value z = dictionary ? reply->get("z") : Value();
            if (!s || !(s->isNoticeUp() || s->awaitingApp_)) {
                return dropped(kWayPoll, "z " + (dictionary ? platform::description(z) : std::string("(no reply)")));
            }
            // "z" equal to "1" confirms (the number 1 by its text); nothing
            // else, "01" and true included, says the order was paid.
            if (!codes::equals(z, "1")) return s->lastPollUnconfirmed();
            if (s->awaitingApp_) return s->appOutcome("支付成功", true);
            auto notice = s->noticeView();
            notice->payError.reset();
            notice->payStatus = "支付成功";
            notice->statusL()->setText("支付成功");
            s->pause();
            // The platform's verdict: an app order out no longer holds the way.
            s->appNoticePending_ = false;
            s->decideAppOrder();
        },
        [weak](const std::optional<std::string>& error) {
            engine::log("error = %s", error.value_or("(null)").c_str());
            if (auto s = lockCentre(weak)) {
                s->pollAnswered();
                s->lastPollUnconfirmed();
            }
        });
    --pollCounter_;
}

} // namespace sdk::gamebox
