// The record singletons of the publisher SDK.

#include "sdk/channel/sdkchatinfo.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"
#include "sdk/channel/sdkuserinfo.h"

#include <cstdlib>

namespace sdk {

sdkroleinfo& sdkroleinfo::defaultInstance() {
    static sdkroleinfo instance;
    return instance;
}

sdkpayinfo& sdkpayinfo::defaultInstance() {
    static sdkpayinfo instance;
    return instance;
}

sdkchatinfo& sdkchatinfo::defaultInstance() {
    static sdkchatinfo instance;
    return instance;
}

sdkuserinfo::sdkuserinfo() {
    const char* id = getenv("SDK_CHANNEL_ID");
    _sdkChannelId = id && *id ? id : "1000";
}

sdkuserinfo& sdkuserinfo::defaultInstance() {
    static sdkuserinfo instance;
    return instance;
}

} // namespace sdk
