#include "sdk/gamebox/pay/OVPayPlug.h"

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

void OVPayPlug::doPay(Block block) {
    block_ = std::move(block);
    if (payWay_ == kPayWayAlipay) Alipay();
}

void OVPayPlug::pay(const AlipayInfo& info, unsigned payWay, Block block) {
    setAlipayInfo(info);
    setPayWay(payWay);
    doPay(std::move(block));
}

void OVPayPlug::Alipay() {
    // The order string goes exactly as the platform signed it.
    std::string order = alipayInfo_.signStr ? alipayInfo_.signStr->asText() : std::string();
    awaiting_ = true;
    platform::PaymentAppClient::defaultService().payOrder(order, returnScheme(), [](const platform::Value& result) {
        engine::log("回调 = %s", platform::description(result).c_str());
    });
}

void OVPayPlug::setAlipayResultDic(const platform::Value& dic) {
    alipayResultDic_ = dic;
    received_.push_back(dic);
    awaiting_ = false;
    const platform::Value status = dic.get("resultStatus");
    const std::string statusText = status.asText();
    engine::log("OVPayPlug: result %s", platform::description(status).c_str());
    if (!block_)
        engine::log("OVPayPlug: a 支付宝APP answer reached no centre and is dropped: resultStatus %s",
                    statusText.c_str());
    if (statusText == "9000") {
        if (block_) block_(payWay_, "充值成功", std::nullopt);
        return;
    }
    Error error;
    error.code = platform::integerValue(status);
    const platform::Value memo = dic.get("memo");
    if (!memo.asText().empty()) error.errorInfo = memo.asText();
    if (statusText == "6001") {
        error.domain = "支付失败,用户取消支付";
        if (block_) block_(payWay_, "取消充值", error);
    } else {
        error.domain = "支付失败";
        if (block_) block_(payWay_, "充值失败", error);
    }
}

void OVPayPlug::reset() {
    payWay_ = kPayWayAlipay;
    alipayInfo_ = AlipayInfo();
    block_ = nullptr;
    awaiting_ = false;
    alipayResultDic_.reset();
    received_.clear();
}

} // namespace sdk::gamebox
