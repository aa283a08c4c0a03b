#pragma once
// The publisher SDK's configuration singleton: the product key and code, and
// the application delegate's lifecycle, remote-notification and URL calls,
// which the stand-in records (the key itself is never recorded or logged).
// Main thread only.

#include "sdk/channel/LaunchOptions.h"

#include <string>

namespace sdk {

class sdkInitConfigure {
public:
    static sdkInitConfigure& defaultInstance();

    void setProductKey(std::string key);
    void setProductCode(std::string code);
    const std::string& productKey() const { return _productKey; }
    const std::string& productCode() const { return _productCode; }

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    void didReceiveRemoteNotification(const LaunchOptions& userInfo);
    // The answers are returned to the system: whether the URL was handled.
    bool handleOpenURL(const std::string& url);
    bool openURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation);
    bool openURL(const std::string& url, const LaunchOptions& options);
    // An orientation mask; 2 is portrait.
    int supportedInterfaceOrientationsForWindow();

private:
    std::string _productKey;
    std::string _productCode;
};

} // namespace sdk
