#pragma once
// The app-pay bridge between the pay centre's Alipay app way and the
// payment app's client (platform/payapp). The pay centre sets the platform's
// signed order (AlipayInfo) and the pay way, then calls doPay with its
// result callback; pay way 0 (the Alipay app) hands the order string and
// the return scheme "OrvikAliPayScheme<game id>" to the client's pay-order.
// Results arrive only through setAlipayResultDic, which the facade's URL
// handling calls with what the client read from the return URL; they are
// mapped to a status text and an error:
//   "9000"      -> "充值成功", no error
//   "6001"      -> "取消充值", domain "支付失败,用户取消支付", code 6001
//   anything    -> "充值失败", domain "支付失败", code = the status as an
//                  integer (0 when not numeric)
// with "memo" as the error's ErrorInfo when the result has one.
//
// Every order handed to the app is kept with its own callback. A result is
// its order's: the return names it in "result" (the order string the app
// was handed, which our client puts back), and only that order's callback
// hears it, once. An order decided without the app's answer (its verdict:
// the platform's confirmation, the wait running out, its session ending)
// no longer holds the way; its answer, when it comes, is logged and
// dropped, and so is a second answer of an order, or one naming an order
// never handed. A return that names no order is taken only for the one
// order awaited, while no order decided without its answer could be the
// one answering; else it is logged and dropped.
//
// Ownership: one shared bridge for the process, never released. Threads:
// main thread only.

#include "platform/foundation/Value.h"
#include "sdk/gamebox/net/ReplyModels.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sdk::gamebox {

class OVPayPlug {
public:
    static constexpr unsigned kPayWayAlipay = 0;

    // The error of a result other than "9000".
    struct Error {
        std::string domain;
        int64_t code = 0;
        std::optional<std::string> errorInfo; // the result's "memo"
    };
    using Block = std::function<void(unsigned payWay, const std::string& status, const std::optional<Error>& error)>;

    static OVPayPlug& sharedInstance();
    // "OrvikAliPayScheme" followed by the game id.
    static std::string returnScheme();

    void setAlipayInfo(const AlipayInfo& info) { alipayInfo_ = info; }
    const AlipayInfo& alipayInfo() const { return alipayInfo_; }
    void setPayWay(unsigned payWay) { payWay_ = payWay; }
    unsigned payWay() const { return payWay_; }
    const Block& block() const { return block_; }

    // Stores the callback; pay way 0 hands a new order to the app, which
    // keeps this callback as its own.
    void doPay(Block block);
    // The three steps at once: order, pay way, doPay.
    void pay(const AlipayInfo& info, unsigned payWay, Block block);
    // Hands the signed order string and the return scheme to the client.
    void Alipay();
    // An order went to the payment app, its result has not come and its
    // verdict has not been given.
    bool isAwaitingResult() const;
    // The order string of the order handed last ("" before any).
    const std::string& handedOrder() const;
    // The verdict of `orderString` was given without the app's answer: it
    // no longer holds the way, and its answer will only be logged.
    void decide(const std::string& orderString);

    // The result the payment app returned ("resultStatus", "memo"): stored,
    // then reported through the callback when one is set.
    void setAlipayResultDic(const platform::Value& dic);
    const std::optional<platform::Value>& alipayResultDic() const { return alipayResultDic_; }
    // Every dictionary received, in order.
    const std::vector<platform::Value>& receivedResults() const { return received_; }
    // Tests: forgets what was received, the order and the callback.
    void reset();

private:
    OVPayPlug() = default;
    // An order handed to the app: awaited until its answer or its verdict.
    struct AppOrder {
        std::string orderString;
        Block block;
        enum class State { Awaited, Decided, Answered } state = State::Awaited;
    };
    // The order a result is for, or null (with a log line why none is).
    AppOrder* orderOf(const platform::Value& dic, const std::string& statusText);
    void report(const Block& block, const platform::Value& dic, const std::string& statusText);

    unsigned payWay_ = kPayWayAlipay;
    // The orders of this process, oldest first; the oldest are forgotten
    // past kKeptOrders.
    static constexpr size_t kKeptOrders = 64;
    std::vector<AppOrder> orders_;
    AlipayInfo alipayInfo_;
    Block block_;
    std::optional<platform::Value> alipayResultDic_;
    std::vector<platform::Value> received_;
};

} // namespace sdk::gamebox
