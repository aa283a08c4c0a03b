#pragma once
// The logged-in user and the session of the publisher SDK: filled by the
// channel class or the test flow, read by the facade's getters and the
// reports. Texts; empty means none. A logout (DataSDK::QXLogoutCallBack)
// clears the user: uid, nick and token.
// A singleton. Main thread only (debug builds check the writers).

#include "sdk/channel/MainThreadCheck.h"

#include <string>

namespace sdk {

class sdkuserinfo {
public:
    static sdkuserinfo& defaultInstance();

#define SDK_USER_FIELD(getter, setter, member)                                                                         \
    const std::string& getter() const { return member; }                                                            \
    void setter(std::string v) {                                                                                     \
        assertMainThread();                                                                                          \
        member = std::move(v);                                                                                       \
    }
    SDK_USER_FIELD(sdkAppId, setSdkAppId, _sdkAppId)
    SDK_USER_FIELD(sdkChannelId, setSdkChannelId, _sdkChannelId)
    SDK_USER_FIELD(channel_code, setChannel_code, _channelCode)
    SDK_USER_FIELD(channel_sdk_v, setChannel_sdk_v, _channelSdkV)
    SDK_USER_FIELD(datasdk_sdk_v, setDatasdk_sdk_v, _datasdkSdkV)
    SDK_USER_FIELD(sdkUserNick, setSdkUserNick, _sdkUserNick)
    SDK_USER_FIELD(sdkChannelUID, setSdkChannelUID, _sdkChannelUID)
    SDK_USER_FIELD(testu, setTestu, _testu)
    SDK_USER_FIELD(sdkToken, setSdkToken, _sdkToken)
    SDK_USER_FIELD(session, setSession, _session)
#undef SDK_USER_FIELD

private:
    sdkuserinfo() = default;
    std::string _sdkAppId, _sdkChannelId, _channelCode, _channelSdkV, _datasdkSdkV, _sdkUserNick, _sdkChannelUID,
        _testu, _sdkToken, _session;
};

} // namespace sdk
