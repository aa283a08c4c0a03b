#pragma once
// The order record of the publisher SDK: the shell fills it before a payment;
// the channel sets its own order number (sdkOrderID) when the payment starts.
// A singleton. Main thread only.

#include <cstdint>
#include <string>

namespace sdk {

class sdkpayinfo {
public:
    static sdkpayinfo& defaultInstance();

    void setGoodsID(std::string v) { _goodsID = std::move(v); }
    void setProductName(std::string v) { _productName = std::move(v); }
    void setCpOrderID(std::string v) { _cpOrderID = std::move(v); }
    void setCallbackUrl(std::string v) { _callbackUrl = std::move(v); }
    void setExtrasParams(std::string v) { _extrasParams = std::move(v); }
    void setCount(int32_t v) { _count = v; }
    void setAmount(int32_t v) { _amount = v; }
    void setSdkOrderID(std::string v) { _sdkOrderID = std::move(v); }

    const std::string& goodsID() const { return _goodsID; }
    const std::string& productName() const { return _productName; }
    const std::string& cpOrderID() const { return _cpOrderID; }
    const std::string& callbackUrl() const { return _callbackUrl; }
    const std::string& extrasParams() const { return _extrasParams; }
    int32_t count() const { return _count; }
    int32_t amount() const { return _amount; }
    const std::string& sdkOrderID() const { return _sdkOrderID; }

private:
    std::string _goodsID, _productName, _cpOrderID, _callbackUrl, _extrasParams, _sdkOrderID;
    int32_t _count = 0;
    int32_t _amount = 0;
};

} // namespace sdk
