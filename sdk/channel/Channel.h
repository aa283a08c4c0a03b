#pragma once
// One channel behind the publisher SDK facade: it starts, logs in, logs out
// and pays, answering each later with its notification, and takes the role
// and chat reports. The facade records the calls; a channel only answers.
// Main thread only.

#include "sdk/channel/LaunchOptions.h"

#include <cstdint>
#include <string>

namespace sdk {

class sdkInitConfigure;
class sdkchatinfo;
class sdkpayinfo;
class sdkroleinfo;

class Channel {
public:
    virtual ~Channel() = default;

    // 0: under way, answered by "SDK_CALLBACK_INIT"; anything else: not started.
    virtual int32_t start(const sdkInitConfigure& config, const LaunchOptions& options) = 0;
    virtual int32_t login() = 0;
    virtual int32_t logout() = 0;
    // May set the order's sdkOrderID.
    virtual int32_t pay(sdkpayinfo& order, const sdkroleinfo& role) = 0;
    virtual void reportRole(const sdkroleinfo& role, bool isCreate, bool levelUp) = 0;
    virtual void reportChat(const sdkchatinfo& chat) = 0;

    virtual std::string userToken() const = 0;
    virtual std::string uid() const = 0;
    virtual std::string userNick() const = 0;
};

} // namespace sdk
