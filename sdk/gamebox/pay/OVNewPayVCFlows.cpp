// The pay centre's pay flows: the pay button by style, refused orders, the
// web pay page and its result poll, the Alipay app way, coins and the
// voucher balance, and the result notice with its cover.
//
// Success is decided only by the platform's replies and the payment app's
// result: "z" 1 of the coin and voucher payments, the code 11 (nothing to
// pay) of an order request, "z" the text "1" of the poll, "9000" from the
// app-pay bridge. Every reply and result is dropped once the centre ends,
// so one payment reaches the caller once.

#include "sdk/gamebox/pay/OVNewPayVC.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SystemURL.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/net/HTTPParams.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/net/OVPayAPI.h"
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
const char* const kWebPayError = "支付失败";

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

// The ways paid by one request (coins, the voucher balance): the reply ends
// the payment, or a refusal leaves the centre open for another try.
template <class Reply>
std::function<void(const Reply&)> paidAtOnce(std::weak_ptr<ViewController> weak) {
    return [weak](const Reply& result) {
        auto s = lockCentre(weak);
        if (!s || !s->orderAnswered()) return;
        auto success = s->order().success;
        if (success) success(shown(result.mesage), s->order().money);
        s->closePayCentre();
    };
}

std::function<void(const OVPayAPI::Message&, const OVPayAPI::Message&)> refusedAtOnce(
    std::weak_ptr<ViewController> weak) {
    return [weak](const OVPayAPI::Message& message, const OVPayAPI::Message& code) {
        auto s = lockCentre(weak);
        if (!s || !s->orderAnswered()) return;
        REZMessage::showMessage(message, s->view());
        s->payBtn()->setEnabled(true);
        auto failed = s->order().failed;
        if (failed) failed(message.value_or(""), code.value_or(""), s->order().money);
    };
}

// A refused web, WeChat or app order; the centre stays open.
OVPayAPI::Failed refused(std::weak_ptr<ViewController> weak) {
    return [weak](const OVPayAPI::Message& message) {
        if (auto s = lockCentre(weak); s && s->orderAnswered()) s->orderRefused(message);
    };
}

// The code 11 of an order: nothing is left to pay.
OVPayAPI::NothingToPay nothingToPay(std::weak_ptr<ViewController> weak) {
    return [weak] {
        if (auto s = lockCentre(weak); s && s->orderAnswered()) s->payWithFree();
    };
}

} // namespace

OVNewPayVC::~OVNewPayVC() {
    // The loop holds a running source: the poll ends with its centre, and so
    // does the cover the top window holds.
    if (timer_) timer_->cancel();
    if (coverView_) coverView_->removeFromSuperview();
}

void OVNewPayVC::holdPrice() {
    couponsBtn_->setEnabled(!priceHeld());
}

void OVNewPayVC::setOrdering(bool ordering) {
    ordering_ = ordering;
    holdPrice();
    // The reply's handler decides when the pay button takes taps again.
    if (ordering) payBtn_->setEnabled(false);
    // The back arrow is the first subview of the bar's left item.
    auto item = navigationItem().leftBarButtonItem;
    if (!item || !item->customView) return;
    for (const auto& view : item->customView->subviews())
        if (auto back = std::dynamic_pointer_cast<Button>(view)) back->setEnabled(!ordering);
}

bool OVNewPayVC::orderAnswered() {
    if (ended_) {
        engine::log("OVNewPayVC: a payment reply after the centre closed is dropped");
        return false;
    }
    setOrdering(false);
    return true;
}

std::string OVNewPayVC::payDiscountText() const {
    char out[64];
    std::snprintf(out, sizeof out, "%.2f", double(discount_));
    return out;
}

void OVNewPayVC::doPay() {
    if (ended_ || ordering_) return;
    if (!waysLoaded_) {
        engine::log("OVNewPayVC: pay tapped while the pay ways load; nothing is sent");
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
    payBtn_->setEnabled(true);
    REZMessage::showMessage(message, view());
    if (order_.failed) {
        auto failed = order_.failed;
        failed("无法通知服务器", "3", order_.money);
    }
}

void OVNewPayVC::goToPayWithType(const std::string& type, const std::string& title) {
    setOrdering(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    OVPayAPI().doH5PayWithMoney(
        text(order_.money), text(order_.realMoney), text(order_.cid), text(NSStringURLEncode::getOrderNumber()),
        text(payDiscountText()), text(type), text(order_.roleid), text(order_.ServiceID), text(order_.productName),
        text(order_.productDesc), text(order_.cpExtend),
        [weak, title](const NotifyServer& result) {
            if (auto s = lockCentre(weak); s && s->orderAnswered()) s->pushWebPage(shown(result.url), false, title);
        },
        refused(weak), nothingToPay(weak));
}

void OVNewPayVC::goToGFWxPay() {
    setOrdering(true);
    std::string path = isWxpayTwo_ ? api::kWxH5PayOther : api::kWxH5Pay;
    std::weak_ptr<ViewController> weak = weak_from_this();
    OVPayAPI().doWxPayWithMoney(
        text(order_.money), text(order_.realMoney), text(order_.cid), text(NSStringURLEncode::getOrderNumber()),
        text(payDiscountText()), text(order_.roleid), text(order_.ServiceID), text(order_.productName),
        text(order_.productDesc), text(order_.cpExtend), path,
        [weak](const NotifyServer& result) {
            if (auto s = lockCentre(weak); s && s->orderAnswered()) s->pushWebPage(shown(result.url), true, "微信支付");
        },
        refused(weak), nothingToPay(weak));
}

void OVNewPayVC::pushWebPage(const std::string& url, bool isGFWXH5, const std::string& title) {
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
    if (ended_) return;
    // A page closes once: another return to the app while it leaves would
    // restart the poll and write the pending failure over a confirmation.
    if (closedPage_.lock().get() == &page || confirmed_) {
        engine::log("OVNewPayVC: the pay page closed again; ignored");
        return;
    }
    closedPage_ = page.weak_from_this();
    payBtn_->setEnabled(true);
    if (auto nav = page.navigationController()) {
        // Pop only the page itself: a repeated close must not take the centre.
        if (!nav->viewControllers().empty() && nav->viewControllers().back().get() == &page)
            nav->popViewController(true);
    }
    auto notice = noticeView();
    notice->payError = std::string(kWebPayError);
    notice->payStatus = "支付失败";
    notice->statusL()->setText("支付中...");
    showNotice();
    loadTimer();
}

void OVNewPayVC::goToAlipayAppPay() {
    setOrdering(true);
    std::string path = isAlipayTwo_ ? api::kAlipayAppOther : api::kAlipayApp;
    std::weak_ptr<ViewController> weak = weak_from_this();
    OVPayAPI().doAlipayAppPayWithMoney(
        text(order_.money), text(order_.realMoney), text(order_.cid), text(NSStringURLEncode::getOrderNumber()),
        text(payDiscountText()), text(order_.roleid), text(order_.ServiceID), text(order_.productName),
        text(order_.productDesc), text(order_.cpExtend), path,
        [weak](const AlipayInfo& info) {
            auto s = lockCentre(weak);
            if (!s || !s->orderAnswered()) return;
            auto& plug = OVPayPlug::sharedInstance();
            plug.setAlipayInfo(info);
            plug.setPayWay(OVPayPlug::kPayWayAlipay);
            s->appPayOpen_ = true;
            s->holdPrice();
            plug.doPay([weak](unsigned payWay, const std::string& status, const std::optional<OVPayPlug::Error>& error) {
                if (auto s = lockCentre(weak))
                    s->appPayResult(payWay, status,
                                    error ? std::optional<std::string>(error->domain) : std::nullopt);
            });
        },
        refused(weak), nothingToPay(weak));
}

void OVNewPayVC::appPayResult(unsigned, const std::string& status, const std::optional<std::string>& error) {
    if (awaitingApp_) return appOutcome(status, !error);
    // A second result while the centre closes would bring the notice back.
    if (ended_) return;
    appPayOpen_ = false;
    holdPrice();
    if (confirmed_) {
        engine::log("OVNewPayVC: a payment app result after the confirmation is dropped");
        return;
    }
    confirmed_ = !error;
    auto notice = noticeView();
    notice->statusL()->setText(status);
    notice->payError = error;
    notice->payStatus = status;
    showNotice();
}

void OVNewPayVC::appOutcome(const std::string& status, bool paid) {
    awaitingApp_ = false;
    appPayOpen_ = false;
    if (appWait_) appWait_->invalidate();
    appWait_.reset();
    // Released when this call returns, not before.
    auto keep = std::move(keepAlive_);
    if (paid) {
        if (auto success = order_.success) success(status, order_.money);
    } else if (auto failed = order_.failed) {
        failed(status, "1", order_.money);
    }
}

void OVNewPayVC::goToPtbPay() {
    setOrdering(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    OVPayAPI().doPtbPayWithMoney(
        text(std::to_string(coinAmount(order_.money))),
        text(std::to_string(coinAmount(order_.realMoney.value_or(order_.money)))), text(order_.cid),
        text(NSStringURLEncode::getOrderNumber()), text(payDiscountText()), text(order_.roleid),
        text(order_.ServiceID), text(order_.productName), text(order_.productDesc), text(order_.cpExtend),
        paidAtOnce<PtbPay>(weak), refusedAtOnce(weak));
}

void OVNewPayVC::goToDjqPay() {
    setOrdering(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    OVPayAPI().doDjqPayWithMoney(
        text(order_.money), text(order_.djqMoney), text(order_.cid), text(order_.roleid), text(order_.ServiceID),
        text(order_.productName), text(order_.productDesc), text(order_.cpExtend),
        paidAtOnce<DiscountPayWay>(weak), refusedAtOnce(weak));
}

void OVNewPayVC::payWithFree() {
    if (ended_) return;
    payBtn_->setEnabled(false); // the notice ends this payment
    confirmed_ = true;
    auto notice = noticeView();
    notice->payError.reset();
    notice->payStatus = "支付成功";
    notice->statusL()->setText("支付成功");
    showNotice();
}

std::shared_ptr<View> OVNewPayVC::coverView() {
    if (!coverView_) {
        coverView_ = View::create(view()->frame());
        coverView_->setName("OVNewPayVC.cover");
        coverView_->setBackgroundColor(Color{0, 0, 0, 0.2});
    }
    return coverView_;
}

std::shared_ptr<OVPayNoticeView> OVNewPayVC::noticeView() {
    if (!noticeView_) {
        noticeView_ = OVPayNoticeView::create();
        Rect bounds = view()->frame();
        noticeView_->setCenter({bounds.width / 2, bounds.height / 2});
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
    if (notice->superview() != cover) cover->addSubview(notice);
    auto top = REZWindowManager::topWindow();
    FAIL_IF(!top, , "no window to show the payment notice on");
    if (cover->superview().get() != top.get()) top->addSubview(cover);
}

void OVNewPayVC::noticeClosed(const std::optional<std::string>& error, const std::string& status, bool toBox) {
    if (ended_) return; // the other button, or a second tap, while closing
    auto keep = std::static_pointer_cast<OVNewPayVC>(shared_from_this());
    closePayCentre();
    if (!error) {
        if (auto success = order_.success) success(status, order_.money);
    } else if (auto failed = order_.failed) {
        failed(status, "1", order_.money);
    }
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

void OVNewPayVC::pause() {
    if (!timer_) return;
    timer_->cancel();
    timer_.reset();
}

void OVNewPayVC::pollTick() {
    if (pollCounter_ < 0) return pause();
    // The platform asks by account name only: its protocol has no order here.
    Value p = Value::dictionary();
    setObjectForField(p, ShareVale::sharedInstance().userName(), "z");
    std::weak_ptr<ViewController> weak = weak_from_this();
    NetWorkManager::sharedInstance().POST(
        apiBase() + api::kPayResult, p,
        [weak](const std::optional<Value>& reply) {
            auto s = lockCentre(weak);
            if (!s || s->hasEnded() || !reply || reply->type() != Value::Type::Dictionary) return;
            // Only the text "1" confirms: a number, true or 1.0 is no answer of the platform's.
            const Value& z = reply->get("z");
            if (!(z.type() == Value::Type::Text && z.asText() == "1")) return;
            auto notice = s->noticeView();
            notice->payError.reset();
            notice->payStatus = "支付成功";
            notice->statusL()->setText("支付成功");
            s->confirmed_ = true;
            s->pause();
        },
        [](const std::optional<std::string>& error) { engine::log("error = %s", error.value_or("(null)").c_str()); });
    --pollCounter_;
}

} // namespace sdk::gamebox
