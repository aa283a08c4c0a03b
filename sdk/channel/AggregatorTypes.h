#pragma once
// What passes between QKsdk, the aggregation package and the channel
// adapter: the package's configuration, role and order objects, the
// adapter's product and role objects, and the notification names of both
// sides (user information as texts; numbers in decimal). Plain data.

#include <cstdint>
#include <map>
#include <string>

namespace sdk {

// Posted by the aggregation package (observed by QKsdk).
inline constexpr const char* kAggregatorInitDidFinishedNotification = "kAggregatorInitDidFinishedNotification";
inline constexpr const char* kAggregatorLoginNotification = "kAggregatorLoginNotification";
inline constexpr const char* kAggregatorLogoutNotification = "kAggregatorLogoutNotification";
inline constexpr const char* kAggregatorRechargeNotification = "kAggregatorRechargeNotification";
// Posted by the channel adapter (observed by the package).
inline constexpr const char* kChannelInitDidFinishedNotification = "kChannelInitDidFinishedNotification";
inline constexpr const char* kChannelLoginNotification = "kChannelLoginNotification";
inline constexpr const char* kChannelLogoutNotification = "kChannelLogoutNotification";
inline constexpr const char* kChannelRechargeResultNotification = "kChannelRechargeResultNotification";

struct AggregatorInitConfigure {
    std::string productKey;
    std::string productCode;
};

struct AggregatorGameRoleInfo {
    std::string serverName, gameRoleName, serverId, gameRoleID, gameUserBalance, vipLevel, gameUserLevel, partyName,
        roleCreateTime, fightPower;
};

struct AggregatorPayOrderInfo {
    std::string goodsID, productName, cpOrderID;
    uint64_t count = 0;
    double amount = 0;
    std::string callbackUrl, extrasParams;
};

// The adapter's side (filled by the package from the game's role and order).
struct AggregatorChannelRoleInfo {
    std::string serverId, serverName, gameRoleName, gameRoleID, gameUserBalance, vipLevel, gameUserLevel, partyName,
        roleCreatTime, fightPower, profession;
};

struct AggregatorChannelProductInfo {
    float amount = 0, price = 0;
    std::string goodsID, productName, productOrderID;
    uint64_t count = 0;
    std::string callbackUrl, extrasParams, quantifier, productDesc;
};

using ChannelConfiguration = std::map<std::string, std::string>;

} // namespace sdk
