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
// with "memo" as the error's ErrorInfo when the result has one, and the
// status's text as the error's `status`.
//
// Only "9000" (paid), "6001" (cancelled) and "4000" (failed) are outcomes
// (isOutcome). Any other status ("8000" processing, "6004" unknown, "6002"
// a network error, one never seen) says nothing of the money: it is
// reported through the callback all the same, but its order stays awaited,
// so the order's later answer still reaches it.
//
// Every order handed to the app is kept, under an id of its own (OrderId),
// with its own callback. A result is its order's: the return names it in
// "result" (the order string the app was handed, which our client puts
// back), and only that order's callback hears it; once it was an outcome,
// never again. An order decided without the app's answer (its verdict: the
// platform's confirmation, the wait running out, its session ending; by
// its id, whatever its string) no longer holds the way; its answer, when
// it comes, is logged and dropped, and so is a second outcome of an order,
// or one naming an order never handed. A return that names no order is
// taken only for the one order awaited, while no order decided without its
// answer could be the one answering; else it is logged and dropped. Of the
// orders kept, the answered ones are forgotten first, so a decided order
// is remembered for as long as it can matter.
//
// Ownership: one shared bridge for the process, never released. Threads:
// main thread only.

#include "platform/foundation/Value.h"
#include "sdk/gamebox/net/ReplyModels.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sdk::gamebox {

class OVPayPlug {
public:
    static constexpr unsigned kPayWayAlipay = 0;
    // An order handed to the app; 0 is none.
    using OrderId = uint64_t;

    // The error of a result other than "9000".
    struct Error {
        std::string domain;
        int64_t code = 0;
        std::optional<std::string> errorInfo; // the result's "memo"
        std::string status;                   // the result's "resultStatus" as it came
    };
    // "9000", "6001" or "4000": the app says paid, cancelled or failed.
    static bool isOutcome(const std::string& resultStatus);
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
    // keeps this callback as its own. The order's id (0: none handed).
    OrderId doPay(Block block);
    // The three steps at once: order, pay way, doPay.
    OrderId pay(const AlipayInfo& info, unsigned payWay, Block block);
    // Hands the signed order string and the return scheme to the client.
    OrderId Alipay();
    // An order went to the payment app, its result has not come and its
    // verdict has not been given.
    bool isAwaitingResult() const;
    // The id of the order handed last (0 before any).
    OrderId handedOrderId() const;
    // The verdict of order `id` was given without the app's answer (or
    // after an answer that was no outcome): it no longer holds the way,
    // and its answer will only be logged.
    void decide(OrderId id);

    // The result the payment app returned ("resultStatus", "memo"): stored,
    // then reported through the callback when one is set.
    void setAlipayResultDic(const platform::Value& dic);
    const std::optional<platform::Value>& alipayResultDic() const { return alipayResultDic_; }
    // The dictionaries received, in order: the last kKeptResults of them
    // (a return comes from outside, as often as it is sent).
    static constexpr size_t kKeptResults = 16;
    const std::deque<platform::Value>& receivedResults() const { return received_; }
    // Tests: forgets what was received, the order and the callback.
    void reset();

private:
    OVPayPlug() = default;
    // An order handed to the app: awaited until its answer or its verdict.
    struct AppOrder {
        OrderId id = 0;
        std::string orderString;
        Block block;
        enum class State { Awaited, Decided, Answered } state = State::Awaited;
    };
    // Makes room for one more order: the oldest answered is forgotten, else
    // the oldest decided (from then on no nameless return is taken), never
    // one awaited.
    void forgetOne();
    // The order a result is for, or null (with a log line why none is).
    AppOrder* orderOf(const platform::Value& dic, const std::string& statusText);
    void report(const Block& block, const platform::Value& dic, const std::string& statusText);

    unsigned payWay_ = kPayWayAlipay;
    // The orders of this process, oldest first; the oldest are forgotten
    // past kKeptOrders.
    static constexpr size_t kKeptOrders = 64;
    std::vector<AppOrder> orders_;
    OrderId lastId_ = 0;
    bool decidedForgotten_ = false;
    AlipayInfo alipayInfo_;
    Block block_;
    std::optional<platform::Value> alipayResultDic_;
    std::deque<platform::Value> received_;
};

} // namespace sdk::gamebox
