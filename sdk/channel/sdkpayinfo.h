#pragma once
// The order record of the publisher SDK: the shell fills it before a
// payment; the facade copies the given order into it, the test charge sets
// the joined pass-through, and the payment's result sets sdkOrderID, which
// stays until the next result overwrites it. Texts; empty means none.
// A singleton. Main thread only (debug builds check the writers).

#include "sdk/channel/MainThreadCheck.h"

#include <cstdint>
#include <string>

namespace sdk {

class sdkpayinfo {
public:
    static sdkpayinfo& defaultInstance();

    void setName(std::string v) { assertMainThread(); _name = std::move(v); }
    void setGoodsID(std::string v) { assertMainThread(); _goodsID = std::move(v); }
    void setProductName(std::string v) { assertMainThread(); _productName = std::move(v); }
    void setCpOrderID(std::string v) { assertMainThread(); _cpOrderID = std::move(v); }
    void setCallbackUrl(std::string v) { assertMainThread(); _callbackUrl = std::move(v); }
    void setExtrasParams(std::string v) { assertMainThread(); _extrasParams = std::move(v); }
    void setCount(int32_t v) { assertMainThread(); _count = v; }
    void setAmount(int32_t v) { assertMainThread(); _amount = v; }
    void setSdkOrderID(std::string v) { assertMainThread(); _sdkOrderID = std::move(v); }

    const std::string& name() const { return _name; }
    const std::string& goodsID() const { return _goodsID; }
    const std::string& productName() const { return _productName; }
    const std::string& cpOrderID() const { return _cpOrderID; }
    const std::string& callbackUrl() const { return _callbackUrl; }
    const std::string& extrasParams() const { return _extrasParams; }
    int32_t count() const { return _count; }
    int32_t amount() const { return _amount; }
    const std::string& sdkOrderID() const { return _sdkOrderID; }

private:
    std::string _name, _goodsID, _productName, _cpOrderID, _callbackUrl, _extrasParams, _sdkOrderID;
    int32_t _count = 0;
    int32_t _amount = 0;
};

} // namespace sdk
