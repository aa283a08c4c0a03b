/*
 * Keeps a list of the orders handed to the payment client and matches each returned result to one
 * of them. doPay stores the callback and Alipay copies it into a new entry, so a later doPay
 * cannot change who hears an earlier order. setAlipayResultDic finds the entry through orderOf,
 * updates its state and passes the result to report. An entry moves from Awaited to Answered or
 * Decided and never back.
 */
#include "sdk/gamebox/pay/OVPayPlug.h"
#include "sdk/gamebox/net/PlatformCodes.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "platform/payapp/PaymentAppClient.h"
#include "sdk/gamebox/shared/ShareVale.h"

namespace sdk::gamebox {

OVPayPlug& OVPayPlug::sharedInstance() {
    // Never released: the facade may hand a result in at any time.
    static OVPayPlug* plug = new OVPayPlug();
    return *plug;
}

std::string OVPayPlug::returnScheme() {
    return "OrvikAliPayScheme" + platform::description(ShareVale::sharedInstance().gameID());
}

bool OVPayPlug::isOutcome(const std::string& resultStatus) {
    // The match is on the exact text, so an empty status is no outcome and leaves its order
    // awaited.
    return resultStatus == "9000" || resultStatus == "6001" || resultStatus == "4000";
}

OVPayPlug::OrderId OVPayPlug::doPay(Block block) {
    // This comes first because Alipay copies block_ into the order's entry. With another pay way
    // the callback is stored, but no order is made and 0 is returned.
    block_ = std::move(block);
    return payWay_ == kPayWayAlipay ? Alipay() : 0;
}

OVPayPlug::OrderId OVPayPlug::pay(const AlipayInfo& info, unsigned payWay, Block block) {
    // The order and the pay way must be in place before doPay, which reads both members.
    setAlipayInfo(info);
    setPayWay(payWay);
    return doPay(std::move(block));
}

OVPayPlug::OrderId OVPayPlug::Alipay() {
    // The order string goes exactly as the platform signed it.
    std::string order = alipayInfo_.signStr ? alipayInfo_.signStr->asText() : std::string();
    // Making room before the push keeps the list at 64 entries. If all of them are awaited,
    // forgetOne removes nothing and the list grows past that.
    if (orders_.size() >= kKeptOrders) forgetOne();
    // Incrementing first makes the first id 1, so 0 stays free to mean none.
    const OrderId id = ++lastId_;
    // The entry is added before payOrder is called, so a result that arrives during that call
    // already finds its order.
    orders_.push_back({id, order, block_, AppOrder::State::Awaited});
    // The completion given here only logs; it neither changes the order's state nor runs its
    // callback.
    platform::PaymentAppClient::defaultService().payOrder(order, returnScheme(), [](const platform::Value& result) {
        engine::log("回调 = %s", platform::description(result).c_str());
    });
    return id;
}

void OVPayPlug::forgetOne() {
    // The outer loop goes by state, so an answered order goes before an older decided one: with 1
    // decided, 2 awaited and 3 answered, order 3 is erased.
    for (auto state : {AppOrder::State::Answered, AppOrder::State::Decided})
        for (auto it = orders_.begin(); it != orders_.end(); ++it) {
            if (it->state != state) continue;
            if (state == AppOrder::State::Decided) {
                // Its answer may still come, and a nameless one could be it.
                decidedForgotten_ = true;
                engine::log("OVPayPlug: a decided order is forgotten; returns naming no order are dropped from now on");
            }
            // The erase invalidates the iterator, so the function returns at once; one free place
            // is enough for the caller.
            orders_.erase(it);
            return;
        }
}

// An order whose answer was no outcome still counts, as its state is unchanged.
bool OVPayPlug::isAwaitingResult() const {
    for (const auto& o : orders_)
        if (o.state == AppOrder::State::Awaited) return true;
    return false;
}

// New orders go to the back, and forgetOne runs only just before a push, so the last entry is the
// newest order.
OVPayPlug::OrderId OVPayPlug::handedOrderId() const { return orders_.empty() ? 0 : orders_.back().id; }

void OVPayPlug::decide(OrderId id) {
    for (auto& o : orders_) {
        if (o.id != id) continue;
        // Only an awaited order changes. A verdict for an answered or already decided order, or
        // for an unknown id, has no effect.
        if (o.state == AppOrder::State::Awaited) {
            o.state = AppOrder::State::Decided;
            // Dropping the callback releases whatever it captured. The entry itself stays, because
            // its string is needed to recognise a late answer.
            o.block = nullptr;
            engine::log("OVPayPlug: an order decided without the app's outcome (%zu characters); the way is free",
                        o.orderString.size());
        }
        return;
    }
}

OVPayPlug::AppOrder* OVPayPlug::orderOf(const platform::Value& dic, const std::string& statusText) {
    const std::string named = dic.get("result").asText();
    const char* way = "支付宝APP";
    if (!named.empty()) {
        // The latest of that string: an order string is the platform's, made afresh per order.
        for (auto it = orders_.rbegin(); it != orders_.rend(); ++it) {
            if (it->orderString != named) continue;
            // The pointer leads into the vector and is good only until orders_ next changes.
            if (it->state == AppOrder::State::Awaited) return &*it;
            engine::log("OVPayPlug: a %s answer of %s order reached no centre and is dropped: resultStatus %s", way,
                        it->state == AppOrder::State::Decided ? "a decided" : "an answered", statusText.c_str());
            return nullptr;
        }
        engine::log("OVPayPlug: a %s answer naming an order never handed to the app reached no centre and is "
                    "dropped: resultStatus %s", way, statusText.c_str());
        return nullptr;
    }
    // No name: only the one order awaited can be meant, and only while no
    // order decided without its answer could be the one answering.
    if (decidedForgotten_) {
        // forgetOne sets this flag and only reset clears it. Results that name their order were
        // handled above and are not affected.
        engine::log("OVPayPlug: a %s answer naming no order, while a forgotten decided order's answer may be owed, "
                    "reached no centre and is dropped: resultStatus %s", way, statusText.c_str());
        return nullptr;
    }
    // The whole list is scanned before anything is returned, because a decided order at any place
    // rejects the result: with 4 awaited and 5 decided, the answer could belong to either, so null
    // is returned.
    AppOrder* awaited = nullptr;
    for (auto& o : orders_) {
        if (o.state == AppOrder::State::Decided) {
            engine::log("OVPayPlug: a %s answer naming no order while a decided order's answer is owed reached "
                        "no centre and is dropped: resultStatus %s", way, statusText.c_str());
            return nullptr;
        }
        if (o.state == AppOrder::State::Awaited) awaited = &o;
    }
    if (!awaited)
        engine::log("OVPayPlug: a %s answer reached no centre and is dropped: resultStatus %s", way,
                    statusText.c_str());
    return awaited;
}

void OVPayPlug::setAlipayResultDic(const platform::Value& dic) {
    // The result is recorded before it is matched, so one that is dropped later still shows in
    // alipayResultDic and receivedResults.
    alipayResultDic_ = dic;
    received_.push_back(dic);
    if (received_.size() > kKeptResults) received_.pop_front();
    const platform::Value status = dic.get("resultStatus");
    const std::string statusText = status.asText();
    engine::log("OVPayPlug: result %s", platform::description(status).c_str());
    AppOrder* order = orderOf(dic, statusText);
    if (!order) return;
    // An answer that says nothing of the money leaves the order awaited:
    // its outcome, the app's or the platform's, is still to come.
    if (isOutcome(statusText)) order->state = AppOrder::State::Answered;
    else engine::log("OVPayPlug: resultStatus %s is no outcome; its order stays awaited", statusText.c_str());
    // Its own callback: a later order's centre never hears it.
    const Block block = order->block;
    // The block is a copy and the order pointer is not used from here on: the callback may start
    // another payment, which changes orders_ and can move its entries.
    report(block, dic, statusText);
}

void OVPayPlug::report(const Block& block, const platform::Value& dic, const std::string& statusText) {
    if (!block) return;
    if (statusText == "9000") return block(kPayWayAlipay, "充值成功", std::nullopt);
    Error error;
    error.status = statusText;
    error.code = codes::asInteger(dic.get("resultStatus"));
    const platform::Value memo = dic.get("memo");
    // An empty memo leaves errorInfo absent, so a reader need not tell an empty text from none.
    if (!memo.asText().empty()) error.errorInfo = memo.asText();
    if (statusText == "6001") {
        error.domain = "支付失败,用户取消支付";
        block(kPayWayAlipay, "取消充值", error);
    } else {
        // This branch also takes statuses that are no outcome. Such an order can be reported
        // twice: "8000" gives the failure text here, and a later "9000" for the same order gives
        // success.
        error.domain = "支付失败";
        block(kPayWayAlipay, "充值失败", error);
    }
}

// lastId_ is left alone, so an id from before the reset never matches a later order.
void OVPayPlug::reset() {
    payWay_ = kPayWayAlipay;
    alipayInfo_ = AlipayInfo();
    block_ = nullptr;
    orders_.clear();
    decidedForgotten_ = false;
    alipayResultDic_.reset();
    received_.clear();
}

} // namespace sdk::gamebox
