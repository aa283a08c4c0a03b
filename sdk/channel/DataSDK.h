#pragma once
// The publisher channel SDK facade. Every call reads "channelsdkname" from
// the application's property list afresh and runs in one of three modes:
// no name (init and login fail, logout and pay succeed), "0" (the
// publisher's test flow: immediate init and logout, the RegisController
// login screen, the signed test charge; compiled only with the CMake option
// DATASDK_TEST_FLOWS, else each answers error 1 except logout), or the name
// of a channel class, of which QxSDKFactory makes a new object per call.
// Results come back through the four callbacks, which post
// "SDK_CALLBACK_INIT", "SDK_CALLBACK_LOGIN", "SDK_CALLBACK_LOGOUT" and
// "SDK_CALLBACK_PAY" ({"error": "0" or "1"}) and send the statistics
// reports (qxutil); a payment reports at most one success. Every call is also recorded as one JSON line without
// identifiers (CallRecorder).
//
// Threads: main thread only; every channel and reply calls back on it.

#include "sdk/channel/LaunchOptions.h"

#include <cstdint>
#include <set>
#include <string>

namespace sdk {

class sdkInitConfigure;
class sdkpayinfo;
class sdkroleinfo;

class DataSDK {
public:
    static constexpr const char* kVersion = "3.0.8";

    static DataSDK& defaultInstance();

    // Each answers 0; the outcome is its notification.
    int32_t initWithConfig(sdkInitConfigure& config, const LaunchOptions& options);
    int32_t login();
    int32_t logout();
    int32_t payOrderInfo(sdkpayinfo& order, sdkroleinfo& role);
    void updateRoleInfoWith(sdkroleinfo& role, bool isCreate, bool levelUp);
    // Reports the message held by sdkchatinfo::defaultInstance() while the
    // chat monitor is on.
    void setChatMonitor();
    // Asks the IP-check service for the client address and the two switches.
    void initCheck(const std::string& text);

    std::string uid();
    std::string userToken();
    std::string userNick();
    std::string channelId(); // remapped (remapChannelId)
    std::string channelcode(); // the channel id, or "0"
    std::string AppId();
    std::string OrderId();

    static std::string getiPhoneName();
    static std::string getSystemVersion();
    static std::string getUUID();

    // Result callbacks of the channels and the test flow: code "0" success.
    void QXInitCallBack(const std::string& code, const std::string& message);
    void QXLoginCallBack(const std::string& code, const std::string& message);
    // Clears the user (uid, nick, token) and posts the logout, whatever the code.
    void QXLogoutCallBack(const std::string& code, const std::string& message);
    // At most one success per order reaches the game: a second success, or
    // any result after the order's success, is logged and dropped (failures
    // before it pass). `order`: the channel's order id; without one, no more
    // successes pass than payOrderInfo was called.
    void QXPayCallBack(const std::string& code, const std::string& message, const std::string& order = "");
    // Tests: forgets the paid orders, as a new process would.
    void forgetPaidOrders();

    // The channel id the reports of some channels use from a product code on.
    static std::string remapChannelId(const std::string& channelId, const std::string& productCode);
    // The amount of whole yuan in cents, as text (64-bit: no overflow).
    static std::string feeText(int32_t amount);
    // The product key and code: the property list's value when it has one,
    // else the settings SDK_PRODUCT_KEY / SDK_PRODUCT_CODE (ProductSettings).
    static std::string productKeySetting();
    static std::string productCodeSetting();

private:
    DataSDK() = default;

    uint64_t _payments = 0;  // payOrderInfo calls so far
    uint64_t _successes = 0; // successes passed to the game
    std::set<std::string> _paidOrders;
};

} // namespace sdk
