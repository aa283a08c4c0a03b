/*
 * Default channel operations that only log and return 0, so a subclass that leaves one out still
 * looks started to its caller, although nothing here produces a result callback afterwards.
 */
#include "sdk/channel/QxChannelSDK.h"

#include "engine/foundation/Log.h"
#include "platform/runtime/ClassRegistry.h"

namespace sdk {

int32_t QxChannelSDK::SdkInit(sdkInitConfigure&, const LaunchOptions&) {
    engine::log("sdk初始化");
    return 0;
}

int32_t QxChannelSDK::SdkLogin() {
    engine::log("sdk登录");
    return 0;
}

int32_t QxChannelSDK::SdkLogout() {
    engine::log("sdk注销");
    return 0;
}

int32_t QxChannelSDK::SdkPay(sdkpayinfo&, sdkroleinfo&) {
    engine::log("sdk支付");
    return 0;
}

void QxChannelSDK::SdkSetdata(const std::string&, bool, bool) { engine::log("sdk数据上传"); }

void QxChannelSDK::extend() { engine::log("sdk退出"); }

// The base class answers nothing: a build naming it gets no results.
PLATFORM_REGISTER_CLASS(QxChannelSDK, QxChannelSDK);

} // namespace sdk
