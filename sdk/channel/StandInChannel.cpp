#include "sdk/channel/StandInChannel.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "sdk/channel/ChannelNotifications.h"
#include "sdk/channel/ProductSettings.h"
#include "sdk/channel/sdkInitConfigure.h"
#include "sdk/channel/sdkpayinfo.h"

namespace sdk {

StandInChannel::StandInChannel() : StandInChannel(Answers()) {}

StandInChannel::StandInChannel(Answers answers, platform::RunLoop* runLoop)
    : _answers(answers), _runLoop(runLoop ? runLoop : &platform::RunLoop::main()) {}

void StandInChannel::answer(const char* notification, int error) {
    if (!_answers.post) return;
    // Later, on the main queue, as a real channel answers from its own callbacks.
    std::string name = notification;
    _runLoop->post([name, error] {
        platform::NotificationCenter::defaultCenter().postNotification(name, {{kErrorKey, std::to_string(error)}});
    });
}

int32_t StandInChannel::start(const sdkInitConfigure& config, const LaunchOptions&) {
    if (_answers.startResult != 0) return _answers.startResult;
    // A real channel's initialisation check fails without a well-formed key and code.
    bool configured = ProductSettings::isProductKey(config.productKey()) &&
                      ProductSettings::isProductCode(config.productCode());
    if (!configured) engine::log("sdk-channel: the product key or code has the wrong shape");
    answer(kInitNotification, configured ? _answers.initError : 1);
    return 0;
}

int32_t StandInChannel::login() {
    _loggedIn = _answers.loginError == 0;
    answer(kLoginNotification, _answers.loginError);
    return 0;
}

int32_t StandInChannel::logout() {
    _loggedIn = false;
    answer(kLogoutNotification, _answers.logoutError);
    return 0;
}

int32_t StandInChannel::pay(sdkpayinfo& order, const sdkroleinfo&) {
    order.setSdkOrderID("standin-order-" + std::to_string(++_orders));
    answer(kPayNotification, _answers.payError);
    return 0;
}

void StandInChannel::reportRole(const sdkroleinfo&, bool, bool) {}

void StandInChannel::reportChat(const sdkchatinfo&) {}

} // namespace sdk
