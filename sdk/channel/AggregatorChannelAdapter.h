#pragma once
// The channel adapter that the aggregation package drives: a class
// registered by name (PLATFORM_REGISTER_CLASS(Name, sdk::AggregatorChannelAdapter)),
// named by the package's configuration under "adapterClass". The package
// makes one object of it and keeps it for the process (its defaultChannel).
// The adapter answers with the kChannel... notifications (AggregatorTypes.h),
// posted on the main thread. Main thread only.

#include "sdk/channel/AggregatorTypes.h"
#include "sdk/channel/LaunchOptions.h"

#include <cstdint>
#include <string>

namespace sdk {

class AggregatorChannelAdapter {
public:
    virtual ~AggregatorChannelAdapter() = default;

    virtual void initWithDictionary(const ChannelConfiguration& configuration, const LaunchOptions& options) = 0;
    virtual int64_t login() = 0;
    virtual int64_t logout() = 0;
    virtual std::string userId() const = 0;
    virtual std::string userNick() const = 0;
    virtual std::string sessionId() const = 0;
    virtual int64_t buyOrderId(const std::string& orderId, const AggregatorChannelProductInfo& product,
                               const AggregatorChannelRoleInfo& role) = 0;
    virtual void updateRoleInfoWith(const AggregatorChannelRoleInfo& role, bool isCreate) {}
    virtual int64_t openURL(const std::string& url) { return 0; }
    virtual int64_t openURL(const std::string& url, const std::string& sourceApplication,
                            const std::string& annotation) {
        return 0;
    }
    virtual int64_t openURL(const std::string& url, const LaunchOptions& options) { return 0; }
    virtual int64_t supportedInterfaceOrientationsForWindow() { return 0; }
    virtual int64_t applicationWillTerminate() { return 0; }
};

} // namespace sdk
