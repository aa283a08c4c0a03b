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
// with "memo" as the error's ErrorInfo when the result has one. The
// callback stays set after a result (each bridge use replaces it). The
// return carries no order: a result belongs to the last order handed to
// the app, which the bridge tells apart by whether one is still awaited.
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

    // Stores the callback; pay way 0 starts the Alipay app payment.
    void doPay(Block block);
    // The three steps at once: order, pay way, doPay.
    void pay(const AlipayInfo& info, unsigned payWay, Block block);
    // Hands the signed order string and the return scheme to the client.
    void Alipay();
    // An order went to the payment app and its result has not come yet.
    bool isAwaitingResult() const { return awaiting_; }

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
    unsigned payWay_ = kPayWayAlipay;
    bool awaiting_ = false;
    AlipayInfo alipayInfo_;
    Block block_;
    std::optional<platform::Value> alipayResultDic_;
    std::vector<platform::Value> received_;
};

} // namespace sdk::gamebox
