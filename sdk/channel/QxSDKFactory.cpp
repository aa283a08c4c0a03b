/*
 * Turns a class name into a fresh channel object through the registry; an empty name skips the
 * lookup and ends as null.
 */
#include "sdk/channel/QxSDKFactory.h"

#include "engine/foundation/Log.h"
#include "platform/runtime/ClassRegistry.h"

namespace sdk {

std::unique_ptr<QxChannelSDK> QxSDKFactory::createSdkWithName(const std::string& name) {
    auto create = name.empty() ? nullptr : platform::ClassRegistry::lookup<QxChannelSDK>(name);
    if (!create) {
        engine::log("can not find class %s", name.empty() ? "(null)" : name.c_str());
        return nullptr;
    }
    return create();
}

} // namespace sdk
