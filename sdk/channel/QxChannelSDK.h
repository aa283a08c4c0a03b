#pragma once
// The base of every channel class: the channel operations with defaults that
// only log, and the application's lifecycle, remote-notification and URL
// calls with defaults that do nothing. A channel class registers itself by
// name (PLATFORM_REGISTER_CLASS(MyChannel, sdk::QxChannelSDK)) and
// QxSDKFactory makes a new object of it for every call; anything lasting
// lives in shared objects of the class's own.
//
// Integer results: 0 means started (the outcome arrives later through the
// DataSDK result callbacks); SdkPay answering 1 means the payment failed at
// once. Main thread only.

#include "sdk/channel/LaunchOptions.h"

#include <cstdint>
#include <string>

namespace sdk {

class sdkInitConfigure;
class sdkpayinfo;
class sdkroleinfo;

class QxChannelSDK {
public:
    virtual ~QxChannelSDK() = default;

    virtual int32_t SdkInit(sdkInitConfigure& config, const LaunchOptions& options);
    virtual int32_t SdkLogin();
    virtual int32_t SdkLogout();
    virtual int32_t SdkPay(sdkpayinfo& order, sdkroleinfo& role);
    virtual void SdkSetdata(const std::string& roleJson, bool isCreate, bool levelUp);
    virtual void extend();

    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillTerminate() {}
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) {}
    virtual void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) {}
    virtual void didReceiveRemoteNotification(const LaunchOptions& userInfo) {}
    virtual bool handleOpenURL(const std::string& url) { return true; }
    virtual bool openURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation) {
        return true;
    }
    virtual bool openURL(const std::string& url, const LaunchOptions& options) { return true; }
    // An orientation mask (2 portrait, 4 upside down, 8 and 16 landscape).
    virtual uint64_t supportedInterfaceOrientationsForWindow() { return 1; }
};

} // namespace sdk
