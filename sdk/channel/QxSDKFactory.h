#pragma once
// Channel classes by name: the only link between the configuration
// ("channelsdkname") and code is the class registry (platform/runtime/
// ClassRegistry.h), where each channel class registers itself as a
// QxChannelSDK. Any thread.

#include "sdk/channel/QxChannelSDK.h"

#include <memory>
#include <string>

namespace sdk {

class QxSDKFactory {
public:
    // A new object of the class registered under `name` on every call, or
    // null with the line "can not find class <name>".
    static std::unique_ptr<QxChannelSDK> createSdkWithName(const std::string& name);
};

} // namespace sdk
