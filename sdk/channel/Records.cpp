// The record singletons of the publisher SDK: made on first use, never released.

#include "sdk/channel/sdkchatinfo.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"
#include "sdk/channel/sdkuserinfo.h"

namespace sdk {

sdkroleinfo& sdkroleinfo::defaultInstance() {
    static sdkroleinfo* instance = new sdkroleinfo();
    return *instance;
}

sdkpayinfo& sdkpayinfo::defaultInstance() {
    static sdkpayinfo* instance = new sdkpayinfo();
    return *instance;
}

sdkchatinfo& sdkchatinfo::defaultInstance() {
    static sdkchatinfo* instance = new sdkchatinfo();
    return *instance;
}

sdkuserinfo& sdkuserinfo::defaultInstance() {
    static sdkuserinfo* instance = new sdkuserinfo();
    return *instance;
}

} // namespace sdk
