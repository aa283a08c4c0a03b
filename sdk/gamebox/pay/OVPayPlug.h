#pragma once
// The app-pay bridge between the pay centre's Alipay app way and the
// payment app's client (platform/payapp). For now only the entry the
// facade's URL handling calls: setAlipayResultDic keeps the result
// dictionary and every call's argument; the pay flows build the rest
// (doPay, the result mapping and its callback).
//
// Ownership: one shared bridge for the process. Threads: main thread only.

#include "platform/foundation/Value.h"

#include <optional>
#include <vector>

namespace sdk::gamebox {

class OVPayPlug {
public:
    static OVPayPlug& sharedInstance();

    // The result the payment app returned ("resultStatus", "memo").
    void setAlipayResultDic(const platform::Value& dic);
    const std::optional<platform::Value>& alipayResultDic() const { return alipayResultDic_; }
    // Every dictionary received, in order.
    const std::vector<platform::Value>& receivedResults() const { return received_; }
    // Tests: forgets what was received.
    void reset();

private:
    OVPayPlug() = default;
    std::optional<platform::Value> alipayResultDic_;
    std::vector<platform::Value> received_;
};

} // namespace sdk::gamebox
