#pragma once
// The game-box channel adapter that the aggregation package drives (class
// name "AggregatorChannel", sdk/channel/AggregatorChannelAdapter.h): it
// opens the game-box screens through OrvikSDK and answers the package with
// the four kChannel... notifications, made by the payload classes below.
// AggregatorChannelCooperator keeps the adapter's state (login flag, user,
// the last payment).
//
// A logout notification tells of somebody leaving: the floating menu's
// logout (handed to the login screen apart from its failures), or the
// game's logout while a player plays or a login's follow-up runs; a logout
// with nobody logged in, and a refused login (whatever its code reads as,
// "-9" included), post nothing.
//
// A payment posts at most one success per package order: a second success,
// or any result after the order's success, is logged and dropped (failures
// before it, a refused way and then another try, are posted).
//
// The login sign is a session credential: the login line logs its first
// four characters only.
//
// Ownership: the cooperator lives for the process; the package owns its
// adapter object, whose state is the cooperator's. Threads: main thread
// only; notifications are posted synchronously on it.

#include "platform/foundation/NotificationCenter.h"
#include "sdk/channel/AggregatorChannelAdapter.h"
#include "sdk/channel/AggregatorTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sdk::gamebox {

// Payloads: each gives its notification's name and user information.
struct AggregatorChannelInitNotifyInfo {
    int64_t state = 1;
    std::string message = "init message";
    static AggregatorChannelInitNotifyInfo info() { return {}; }
    static AggregatorChannelInitNotifyInfo successInfo() { return {}; }
    std::string getNotifyName() const;
    platform::UserInfo getNotifyDic() const;
};

struct AggregatorChannelLoginNotifyInfo {
    int64_t state = 1; // 1 login, 2 logout
    std::string uid, userNick, sessionId, message;
    static AggregatorChannelLoginNotifyInfo info() { return {}; }
    static AggregatorChannelLoginNotifyInfo zhuxiaoInfo();
    std::string getNotifyName() const;
    // State 1: "error" 0, "msg" "login success", "userId" and "sessionId"
    // each only when not empty. State 2: "error" 0, "msg" "logout".
    platform::UserInfo getNotifyDic() const;
};

struct AggregatorChannelRechargeNotifyInfo {
    // 1 paid, 3 failed, 2 of unknown outcome (the pay centre saw no verdict:
    // the platform may have charged).
    int64_t state = 1;
    std::string message = "recharge message";
    std::string aggregatorOrderID, cpOrderID, channelSDKOrderID;
    static AggregatorChannelRechargeNotifyInfo info() { return {}; }
    std::string getNotifyName() const;
    // "error" 0 (state 1), -31 (state 3) or -1 (state 2), "msg", "orderId",
    // "cpOrderId", "sdkOrderId". The channel class tells the game 0 and the
    // package's failures (-400, -401) and nothing of any other value, so the
    // unknown outcome reaches the game as neither a success nor a failure.
    platform::UserInfo getNotifyDic() const;
};

class AggregatorChannelCooperator {
public:
    static AggregatorChannelCooperator& defaultCooperater();

    bool isLogin = false;
    bool isOnLogin = false;
    ChannelConfiguration channelCfgDic;
    std::string orderId;
    AggregatorChannelProductInfo productInfo;
    AggregatorChannelRoleInfo roleInfo;
    std::string userId, userNick, sessionId;
    std::map<std::string, std::string> userDict, payDict;
    // The package's orders whose success was posted: nothing more is posted for them.
    std::set<std::string> paidOrders;

    // State 1 logs in, 2 logs out (any other does nothing): copies the user
    // fields and posts the payload's notification.
    void loginStateChange(const AggregatorChannelLoginNotifyInfo& info);
    void updateLoginInfo(const AggregatorChannelLoginNotifyInfo& info);
    // All four orientation keys "0": 30; else the sum of the bits of the
    // keys that are "1" (portrait 2, upside down 4, home left 16, home right 8).
    static uint64_t intValueToInterfaceOrientationMask(const ChannelConfiguration& configuration);
    static int64_t interfaceOrientationMaskToInterfaceOrientation(uint64_t mask);
    static int64_t countOfUIinterfaceOrientationMask(uint64_t mask);

    // Tests: back to the state of a fresh process.
    void reset();

private:
    AggregatorChannelCooperator() = default;
};

class AggregatorChannel : public sdk::AggregatorChannelAdapter {
public:
    // The process's adapter (the package makes its own object by name; both
    // share the cooperator).
    static AggregatorChannel& defaultChannel();

    void initWithDictionary(const ChannelConfiguration& configuration, const LaunchOptions& options) override;
    std::string channelName() const { return "zorb"; }
    std::string channelVersion() const { return "1.4.1"; }
    std::string channelCode() const { return "977"; }
    std::string frameworkVersion() const { return "v1"; }
    std::string appId() const { return ""; }
    std::string appKey() const { return ""; }
    std::string appName() const { return ""; }

    int64_t login() override;
    int64_t logout() override;
    int64_t isLogined(const std::function<void(bool)>& completion) const;
    std::string userId() const override;
    std::string userNick() const override;
    std::string sessionId() const override;
    void updateUserId(const std::string&) {}
    void updateUserNick(const std::string&) {}
    void updateUserDict(const std::map<std::string, std::string>& dict);
    void updatePayDict(const std::map<std::string, std::string>& dict);
    int64_t loginCheckLevel() const { return 1; }
    void updateRoleInfoWith(const AggregatorChannelRoleInfo& role, bool isCreate) override;
    // The pay centre for the order: its success is state 1, its unknown
    // outcome (a callback of its own) state 2, every failure state 3,
    // whatever its code (a platform refusal may carry -1).
    int64_t buyOrderId(const std::string& orderId, const AggregatorChannelProductInfo& product,
                       const AggregatorChannelRoleInfo& role) override;
    int64_t showToolBar(int64_t) { return 0; }
    void hideToolBar() {}
    int64_t openURL(const std::string& url) override;
    int64_t openURL(const std::string& url, const std::string& sourceApplication,
                    const std::string& annotation) override;
    int64_t openURL(const std::string& url, const LaunchOptions& options) override;
    // Relays to OrvikSDK and answers 0 (QKsdk answers the shell itself).
    int64_t supportedInterfaceOrientationsForWindow() override;
    int64_t applicationWillTerminate() override { return 0; }

    // "a=1&b=2" → {a: 1, b: 2}; each piece split at every "=", the last part
    // stored under the first ("a=b=c" → {a: c}; "a" → {a: a}).
    static std::map<std::string, std::string> praramsDicFromAtEqualStr(const std::string& text);
    // The role upload's log text for a status: "服务连接失败" (0), "提交成功"
    // (1), "信息不全" (2), else the code in decimal.
    static std::string roleUploadMessage(int64_t code);
    // The money handed to the pay centre: the amount as "%.2f".
    static std::string moneyText(float amount);
    // The login line's sign: its first four characters and "…".
    static std::string signForLog(const std::string& sign);

    std::vector<std::string> unsupportedFunctionList;
};

} // namespace sdk::gamebox
