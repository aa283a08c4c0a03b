#pragma once
// The channel's user record: the channel id, a decimal number as text. The
// stand-in takes it from SDK_CHANNEL_ID in the environment (default "1000").
// A singleton. Main thread only.

#include <string>

namespace sdk {

class sdkuserinfo {
public:
    static sdkuserinfo& defaultInstance();

    const std::string& sdkChannelId() const { return _sdkChannelId; }
    void setSdkChannelId(std::string id) { _sdkChannelId = std::move(id); }

private:
    sdkuserinfo();
    std::string _sdkChannelId;
};

} // namespace sdk
