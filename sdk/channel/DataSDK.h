#pragma once
// The publisher channel SDK facade: initialisation, login, logout, payment
// and the role and chat reports, forwarded to the channel (the stand-in
// unless another is set). Outcomes arrive later as the notifications of
// ChannelNotifications.h. Every call is recorded as one JSON line without
// identifiers (user ids, tokens, role ids, order ids, IP addresses).
// Main thread only.

#include "sdk/channel/Channel.h"
#include "sdk/channel/LaunchOptions.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sdk {

class sdkInitConfigure;
class sdkpayinfo;
class sdkroleinfo;

class DataSDK {
public:
    static DataSDK& defaultInstance();

    // Replaces the channel (tests: a stand-in on their own run loop).
    void setChannel(std::unique_ptr<Channel> channel);
    Channel& channel();

    // 0 when the start is under way; the outcome is "SDK_CALLBACK_INIT".
    int32_t initWithConfig(const sdkInitConfigure& config, const LaunchOptions& options);
    int32_t login();
    int32_t logout();
    int32_t payOrderInfo(sdkpayinfo& order, const sdkroleinfo& role);
    void updateRoleInfoWith(const sdkroleinfo& role, bool isCreate, bool levelUp);
    // Reports the message held by sdkchatinfo::defaultInstance().
    void setChatMonitor();

    std::string userToken();
    std::string uid();
    std::string userNick();
    std::string channelId();

private:
    DataSDK() = default;
    std::unique_ptr<Channel> _channel;
};

} // namespace sdk
