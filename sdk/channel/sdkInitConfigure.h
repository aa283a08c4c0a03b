#pragma once
// The publisher SDK's configuration singleton: the product key and code, the
// init check's verdict, and the relay of the application delegate's
// lifecycle, remote-notification and URL calls to a new object of the
// channel class named by "channelsdkname" (QxSDKFactory): no class (no name,
// the test name "0", or a name that is no class) answers false or 0 after
// the factory's line. Each call is recorded (CallRecorder); the key itself
// is never recorded or logged.
// Main thread only (debug builds check the writers).

#include "sdk/channel/LaunchOptions.h"

#include <cstdint>
#include <string>

namespace sdk {

class sdkInitConfigure {
public:
    static sdkInitConfigure& defaultInstance();

    void setProductKey(std::string key);
    void setProductCode(std::string code);
    const std::string& productKey() const { return _productKey; }
    const std::string& productCode() const { return _productCode; }
    bool channelcheck() const { return _channelcheck; }
    void setChannelcheck(bool v);
    bool isdebug() const { return _isdebug; }
    void setIsdebug(bool v);

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    void didReceiveRemoteNotification(const LaunchOptions& userInfo);
    // What the channel answers: whether the URL was handled.
    bool handleOpenURL(const std::string& url);
    bool openURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation);
    bool openURL(const std::string& url, const LaunchOptions& options);
    // The channel's orientation mask (0 without a channel class).
    uint64_t supportedInterfaceOrientationsForWindow();

private:
    bool _channelcheck = false;
    bool _isdebug = false;
    std::string _productKey;
    std::string _productCode;
};

} // namespace sdk
